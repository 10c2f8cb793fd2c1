// The computer description routes: "/pcinfo" answers one line of text, "/211/pcinfo" a JSON object;
// both combine the system, the CPU load histories, the versions, the publisher's encoder and audio
// device, the desktop application's own report and the addresses of the push hosts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/CAssistant.h"
#include "core/CPartner.h"
#include "core/SystemInfo.h"
#include "httpserver/CAssistHttpHandler.h"
#include "httpserver/RestJson.h"
#include "httpserver/RestRoute.h"
#include "log.h"
#include "utils/utils.h"
#include "win32/base.h"

namespace {

// FormatPerformanceText writes with this size and its caller allocates with it, so change both
// through this constant. Longer text is cut by snprintf and stays terminated.
constexpr size_t kPerformanceTextSize = 1024;
constexpr size_t kOsTextSize = 128;
// The desktop application's report begins with an item of this key (its version), and writes its
// CPU and memory values behind the same word.
constexpr char kPartnerReportKey[] = "Kinmate";
// Where the report carries no such prefix, the value starts behind two double-byte characters.
constexpr size_t kLegacyValuePrefix = 4;

// Reads the version from the running executable's own file on each call, so nothing is cached
// here.
std::string OwnVersionText() { return FormatFileVersion(QueryFileVersion(Utf8ToWide(Win32ExecutablePath()).c_str())); }

// Takes either history getter and formats its five values, oldest first, with a comma after each,
// the last included: 0 and 12.5 become "0.00,12.50,".
std::string HistoryText(void (*history)(float[5])) {
  float values[5] = {};
  history(values);
  std::string text;
  char number[32];
  for (float value : values) {
    std::snprintf(number, sizeof(number), "%.2f,", static_cast<double>(value));
    text += number;
  }
  return text;
}

// The number of a report value behind its prefix; 0 when the text has nothing behind it.
int PrefixedNumber(const char* text) {
  const size_t length = std::strlen(text);
  const size_t keyLength = sizeof(kPartnerReportKey) - 1;
  // "Kinmate12" skips seven bytes and gives 12. Text without that word skips four bytes whatever
  // they are, so "abcd35" gives 35.
  const size_t prefix = std::strncmp(text, kPartnerReportKey, keyLength) == 0 ? keyLength : kLegacyValuePrefix;
  // The length test keeps the pointer inside the text: "123" is shorter than the four-byte prefix
  // and gives 0. atoi stops at the first character that is no digit, so a unit behind the number
  // does no harm.
  return length > prefix ? std::atoi(text + prefix) : 0;
}

// Moves a report value into the number member at `target` and removes it from the report.
void TakePartnerNumber(cJSON* config, const char* item, cJSON* targetParent, const char* target) {
  const cJSON* value = cJSON_GetObjectItem(config, item);
  if (!value) return;
  // Replaces an existing member and does not create one, so the caller must add `target`
  // beforehand. A value that is not text leaves the target as it was.
  if (cJSON_GetObjectItem(targetParent, target) && cJSON_IsString(value) && value->valuestring) {
    cJSON_ReplaceItemInObject(targetParent, target, cJSON_CreateNumber(PrefixedNumber(value->valuestring)));
  }
  // Comes last because `value` belongs to `config` and is freed here; the item goes even when its
  // value was not usable.
  cJSON_DeleteItemFromObject(config, item);
}

// The performance text of "/pcinfo", into a buffer of kPerformanceTextSize bytes.
void FormatPerformanceText(char* out) {
  const char* osName = QueryOsName();
  const char* cpuBrand = QueryCpuBrand();
  // The returned loads are not needed; the calls push new samples into the histories that are read
  // further down, so they must come first.
  SampleSystemCpu();
  SampleProcessCpu();
  const std::string version = OwnVersionText();
  uint32_t totalMiB = 0;
  uint32_t freeMiB = 0;
  // With both at 0 after a failed read, the used figure below is 0 as well.
  if (!QueryMemoryStatus(totalMiB, freeMiB)) totalMiB = freeMiB = 0;
  const std::string systemHistory = HistoryText(&GetSystemCpuHistory);
  const std::string processHistory = HistoryText(&GetProcessCpuHistory);
  // Used memory is total minus available: 16384 and 6000 MiB print as 10384M.
  std::snprintf(out, kPerformanceTextSize, "助手:v%s,OS:%s %d位,CPU:%s_已用:%s_助手:%s,内存:总:%dM_已用:%dM",
                version.c_str(), osName, QueryOsBits(), cpuBrand, systemHistory.c_str(), processHistory.c_str(),
                static_cast<int>(totalMiB), static_cast<int>(totalMiB - freeMiB));
}

}  // namespace

// Answers with one quoted line: push hosts, performance text, encoder name, audio device and the
// desktop application's report, separated by slashes.
void CAssistHttpHandler::OnPcInfo(HttpRequest& request, HttpResponse& response) {
  if (request.method != "GET") return rest::MethodNotAllowed(request, response);
  // The host addresses are looked up on the first request and kept for the handler's lifetime. The
  // plain flag needs no lock because the server runs one Handle at a time.
  if (!pushHostTextBuilt_) {
    for (const std::string& host : pushHosts_) pushHostText_ += host + ":" + utils::host_to_ip(host.c_str()) + ";";
    pushHostTextBuilt_ = true;
  }
  char performance[kPerformanceTextSize] = {};
  FormatPerformanceText(performance);
  CAssistant* assistant = CAssistant::GetInstance();
  std::string partnerInfo;
  utils::utf8_to_ansi(CPartner::GetInstance().GetSystemInfo().c_str(), partnerInfo);
  const std::string text = pushHostText_ + "/" + performance + "/" + assistant->GetHwCodecName() + "/" +
                           assistant->GetAudioDeviceName() + "/" + partnerInfo + ";";
  LOGI("PC Info:%s", text.c_str());
  response.body = "\"" + text + "\"";
}

// Builds the same description as a JSON tree. The defaults go in first; the desktop application's
// report, if it parses, then overrides some of them, and what is left of it is attached as
// "config".
void CAssistHttpHandler::OnPcInfo2(HttpRequest& request, HttpResponse& response) {
  if (request.method != "GET") return rest::MethodNotAllowed(request, response);
  CAssistant* assistant = CAssistant::GetInstance();
  // `root` owns the whole tree. The raw pointers taken below are parts of it and must not be freed
  // on their own.
  JsonPtr root(cJSON_CreateObject());

  cJSON* computer = cJSON_AddObjectToObject(root.get(), "computer");
  char os[kOsTextSize];
  std::snprintf(os, sizeof(os), "%s %dbits", QueryOsName(), QueryOsBits());
  cJSON_AddStringToObject(computer, "os", os);
  cJSON_AddStringToObject(computer, "cpu", QueryCpuBrand());
  cJSON_AddNumberToObject(computer, "ram", QueryInstalledMemory());
  // Stands until the desktop application's report supplies its own "opengl" text below.
  cJSON_AddStringToObject(computer, "opengl", "0");

  cJSON* performance = cJSON_AddObjectToObject(root.get(), "performance");
  cJSON* cpu = cJSON_AddObjectToObject(performance, "cpu");
  // The load since the last sample, whoever took it: "/pcinfo" drives the same samplers, so a call
  // there shortens the interval measured here. "assistant" below is the average of five samples
  // instead.
  cJSON_AddNumberToObject(cpu, "used", SampleSystemCpu());
  // Has to exist before the report is read, because TakePartnerNumber only replaces members. It
  // stays 0 without a usable report.
  cJSON_AddNumberToObject(cpu, "partner", 0);
  cJSON_AddNumberToObject(cpu, "assistant", SampleProcessCpu());
  uint32_t totalMiB = 0;
  uint32_t freeMiB = 0;
  if (!QueryMemoryStatus(totalMiB, freeMiB)) totalMiB = freeMiB = 0;
  cJSON* ram = cJSON_AddObjectToObject(performance, "ram");
  cJSON_AddNumberToObject(ram, "used", totalMiB - freeMiB);
  cJSON_AddNumberToObject(ram, "free", freeMiB);
  cJSON_AddNumberToObject(ram, "partner", 0);
  // The highest resident memory so far, not the present one, so it does not fall while the process
  // runs.
  cJSON_AddNumberToObject(ram, "assistant", QueryProcessPeakMemory());

  cJSON* product = cJSON_AddObjectToObject(root.get(), "product");
  cJSON* partner = cJSON_AddObjectToObject(product, "partner");
  cJSON_AddStringToObject(partner, "version", CPartner::GetInstance().GetVersionString().c_str());
  // An unparsable report gives null: the whole block is skipped, the defaults stay and no "config"
  // member appears.
  if (JsonPtr config = PartnerInfoToJson(CPartner::GetInstance().GetSystemInfo())) {
    // Items are taken out of the report so that they do not show up in "config"; deleting one that
    // is absent does nothing in cJSON.
    cJSON_DeleteItemFromObject(config.get(), "za");
    cJSON_DeleteItemFromObject(config.get(), kPartnerReportKey);
    TakePartnerNumber(config.get(), "cpu", cpu, "partner");
    TakePartnerNumber(config.get(), "内存", ram, "partner");
    if (const cJSON* opengl = cJSON_GetObjectItem(config.get(), "opengl")) {
      // The text is copied before its item is deleted below. A value that is not text becomes an
      // empty string and still replaces the "0".
      const std::string text = cJSON_IsString(opengl) && opengl->valuestring ? opengl->valuestring : "";
      cJSON_DeleteItemFromObject(computer, "opengl");
      cJSON_AddStringToObject(computer, "opengl", text.c_str());
      cJSON_DeleteItemFromObject(config.get(), "opengl");
    }
    // release() hands the rest of the report to the tree; with get() both owners would free it.
    cJSON_AddItemToObject(partner, "config", config.release());
  }
  cJSON* assistantInfo = cJSON_AddObjectToObject(product, "assistant");
  cJSON_AddStringToObject(assistantInfo, "version", OwnVersionText().c_str());
  cJSON* cdn = cJSON_AddObjectToObject(assistantInfo, "cdn");
  // One member per push host, the host name as key. Unlike "/pcinfo", the address is looked up on
  // each request.
  for (const std::string& host : pushHosts_)
    cJSON_AddStringToObject(cdn, host.c_str(), utils::host_to_ip(host.c_str()));
  cJSON* live = cJSON_AddObjectToObject(assistantInfo, "live");
  cJSON_AddStringToObject(live, "encoder", assistant->GetHwCodecName().c_str());
  cJSON_AddStringToObject(live, "audio", assistant->GetAudioDeviceName().c_str());

  // cJSON_Print allocates the text, so it is copied into the body and then freed. If printing
  // fails it returns null, the body stays as it was, and freeing null does nothing.
  char* text = cJSON_Print(root.get());
  if (text) response.body = text;
  cJSON_free(text);
  LOGT("%s", response.body.c_str());
}
