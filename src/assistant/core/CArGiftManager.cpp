/*
 * Carries a gift request from the queue to the face kit. AppendGift stores an entry;
 * StartPlayingAR, on its own thread, copies the front one, has PrepareGift find or fetch and
 * unpack the files, lets DecodeJson fill in duration and priority, and passes the bundle to the
 * kit. FindUnpackedGift or UnpackArchive leaves the resulting paths in configPath_ and
 * bundlePath_, from which PrepareGift copies them. busy_ spans one preparation and is what
 * Watchdog times. The kit's start and stop events travel back to the desktop application through
 * SendToPartner.
 */
#include "core/CArGiftManager.h"

#include <cjson/cJSON.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/AssistantPaths.h"
#include "core/CAssistConfig.h"
#include "core/CPartner.h"
#include "core/HttpFetch.h"
#include "log.h"
#include "shadeworks/CProcessorFactory.h"
#include "shadeworks/INamaEffects.h"
#include "utils/ArchiveUnpack.h"
#include "utils/CUrlDownloader.h"
#include "utils/FileNames.h"
#include "win32/base.h"
#include "win32/file_limits.h"
#include "win32/file_read.h"

// The class has a WriteLog of its own (the AR log); system log lines name the global one.
#define SYSLOG(level, ...) ::WriteLog((level), __FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)

namespace {

constexpr int32_t kDefaultPriority = 1000;
// Also the lower bound in DecodeJson: a configuration can lengthen one showing of a gift but not
// make it shorter than 3 s.
constexpr int32_t kDefaultDurationMs = 3000;
constexpr int64_t kMaxDurationMs = 7200000;  // two hours
// 300 polls of 10 ms make the 3 s named in Watchdog's warning; change them together.
constexpr int kWatchdogPolls = 300;          // of 10 ms
constexpr size_t kLogText = 1024;

// False for a folder as well as for a missing path; stat follows links, so a link to a regular
// file counts.
bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string GiftFolder() { return assist::DataFolder() + "/VR"; }

// The gift's name: the file name up to its first ".zip" (the whole name when it has none, or when
// it starts with it).
std::string GiftName(const std::string& fileName) {
  // "cat.zip" gives "cat" and "a.zip.zip" gives "a"; ".zip" stays ".zip", so the cut never leaves
  // an empty name.
  const size_t pos = fileName.find(".zip");
  return pos == std::string::npos || pos == 0 ? fileName : fileName.substr(0, pos);
}

// The payload is one 32-bit number: 1 when an item starts, 0 when the last one has ended.
void SendToPartner(int32_t playing) {
  CPartner::GetInstance().PostMessage(MSG_ASSISTANT_AR, &playing, sizeof(playing));
}

}  // namespace

CArGiftManager* CArGiftManager::GetInstance() {
  static CArGiftManager instance;
  return &instance;
}

// The threads start last, because StartPlayingAR may use kit_ and the gift folder as soon as it
// runs.
CArGiftManager::CArGiftManager() {
  kit_ = CProcessorFactory::CreateNamaEffects();
  if (!kit_) {
    SYSLOG(LOG_FATAL, "CProcessorFactory::CreateNamaEffects() == null");
    std::exit(1);
  }
  kit_->SetEventHandler(this);
  PrepareFolders();
  playThread_ = std::thread([this] { StartPlayingAR(); });
  watchdogThread_ = std::thread([this] { Watchdog(); });
}

// The kit is destroyed only after the play thread is joined, since that thread may still be inside
// AddARItem. The event handler is taken off first, so the kit keeps no pointer to an object that
// is going away.
CArGiftManager::~CArGiftManager() {
  busy_ = false;
  stopWatchdog_ = true;
  if (watchdogThread_.joinable()) watchdogThread_.join();
  stopPlayThread_ = true;  // also abandons a download in progress
  if (playThread_.joinable()) playThread_.join();
  kit_->SetEventHandler(nullptr);
  CProcessorFactory::DestroyNamaEffects(kit_);
  kit_ = nullptr;
}

void CArGiftManager::PrepareFolders() { Win32CreateDirectories(GiftFolder()); }

void CArGiftManager::Init() {
  // The kit module beside the program; its bundles in the per-user data folder.
  const std::string library = Win32ExecutableDir() + "/nama-6-0.so";
  const std::string assets = assist::DataFolder() + "/Effects/Assets-6-0/";
  const std::string mainBundle = assets + "v3.bundle";
  const std::string beauty = assets + "face_beautification.bundle";
  const std::string makeup = assets + "face_makeup.bundle";
  SYSLOG(LOG_TRACE, "nama.dll = %s", library.c_str());
  SYSLOG(LOG_TRACE, "v3 = %s", mainBundle.c_str());
  SYSLOG(LOG_TRACE, "beauty = %s", beauty.c_str());
  kit_->SetFaceTracking(false);
  kit_->SetPaths(Utf8ToWide(mainBundle).c_str(), Utf8ToWide(library).c_str(), Utf8ToWide(beauty).c_str(),
                 Utf8ToWide(makeup).c_str());
  kit_->Init();
}

void CArGiftManager::AppendGift(const ArGiftRecord& record) {
  // Zeroed, so a URL copied up to 255 bytes keeps its terminator; a longer one is cut there.
  GiftEntry entry{};
  // The sender's text need not end inside the record.
  std::memcpy(entry.url, record.url, strnlen(record.url, sizeof(entry.url) - 1));
  entry.play_num = record.play_num < 1 ? 1 : record.play_num;
  // Provisional: for a gift that is to be played, DecodeJson overwrites both priority and
  // duration.
  entry.priority = kDefaultPriority;
  entry.duration = kDefaultDurationMs;
  entry.is_play = record.is_play;
  Log("play argift(priority:%d,url:%s)", kDefaultPriority, entry.url);
  // Taken only after the log line is written, so file access does not hold up the play thread's
  // look at the queue.
  assist::CScopedLock guard(queueLock_);
  queue_.push_back(entry);
}

bool CArGiftManager::Transform(uint8_t* rgb24, int32_t width, int32_t height) {
  if (!kit_) {
    SYSLOG(LOG_ERROR, "m_pNamaEffect == null");
    Log("m_pNamaEffect == null");
    return false;
  }
  if (!kit_->Transform(rgb24, width, height)) {
    SYSLOG(LOG_ERROR, "INamaEffects::Transform == false");
    Log("INamaEffects::Transform == false");
  }
  return true;
}

bool CArGiftManager::SetFaceTracking(bool on) {
  if (!kit_) return false;
  kit_->SetFaceTracking(on);
  return true;
}

void CArGiftManager::StopCurrentGift() {
  if (kit_) kit_->StopCurrentAR();
}

void CArGiftManager::ReleaseKit() {
  if (!kit_) return;
  // The item is stopped before the kit is unloaded. kit_ itself stays set until the destructor, so
  // the null checks in the other methods still pass after this.
  kit_->StopCurrentAR();
  kit_->Uninit();
}

void CArGiftManager::OnLoadingFile(const char* path, bool ok) {
  if (!ok) SYSLOG(LOG_ERROR, "failed load file %s", path ? path : "");
}

void CArGiftManager::OnGetFace(int) {}

void CArGiftManager::OnError(int code, const char* text) { SYSLOG(LOG_ERROR, "fnError:%d,%s", code, text ? text : ""); }

void CArGiftManager::OnStartPlayingAR(const char* bundle, int queued) {
  SYSLOG(LOG_TRACE, "paly argift %s,%d", bundle ? bundle : "", queued);
  SendToPartner(1);
}

void CArGiftManager::OnStopPlayingAR(const char* bundle, int queued) {
  SYSLOG(LOG_TRACE, "stop argift %s,%d", bundle ? bundle : "", queued);
  // An item that ends with others queued sends nothing, so a run of gifts reads as one stretch of
  // playing and 0 comes only at its end.
  if (queued <= 0) SendToPartner(0);
}

void CArGiftManager::StartPlayingAR() {
  while (!stopPlayThread_.load()) {
    GiftEntry entry{};
    bool have = false;
    {
      assist::CScopedLock guard(queueLock_);
      if (!queue_.empty() && !busy_.load()) {
        // A copy, not a reference: AppendGift may grow queue_ during the preparation, which can
        // move its elements.
        entry = queue_.front();
        have = true;
      }
    }
    if (have) {
      // The queue lock is not held from here on, so a slow server never holds up AppendGift; only
      // this thread removes entries, so gifts are still prepared one at a time, in order.
      std::string config, bundle;
      // A gift with is_play 0 ends here, with its files ready. The stop flag is read again because
      // the preparation may have taken long.
      if (PrepareGift(entry, &config, &bundle) && entry.is_play != 0 && !stopPlayThread_.load()) {
        DecodeJson(config, &entry);
        SYSLOG(LOG_TRACE, "argift:duration:%d ms, priority:%d", entry.duration, entry.priority);
        Log("argift:duration:%d ms, priority:%d", entry.duration, entry.priority);
        // Multiplied in 64 bits and capped: 7200000 ms played 300 times is 2160000000, above
        // INT_MAX (2147483647), and becomes that limit instead of overflowing.
        const int64_t total = std::min<int64_t>(int64_t{entry.duration} * entry.play_num, INT_MAX);
        kit_->AddARItem(Utf8ToWide(bundle).c_str(), static_cast<int>(total), entry.priority);
      }
      assist::CScopedLock guard(queueLock_);
      // The front is still the entry copied above, since AppendGift only adds at the back. It is
      // removed after a failure too, so a bad gift is dropped rather than retried and cannot block
      // those behind it.
      if (!queue_.empty()) queue_.erase(queue_.begin());
    }
    Sleep(10);
  }
}

void CArGiftManager::Watchdog() {
  int polls = 0;
  while (!stopWatchdog_.load()) {
    Sleep(10);
    // Counts consecutive polls: one that finds busy_ false starts the count again.
    polls = busy_.load() ? polls + 1 : 0;
    if (polls >= kWatchdogPolls) {
      // Only noted: the transfer itself is bounded by its stall limit.
      SYSLOG(LOG_WARN, "ar gift preparation takes more than 3 s");
      // Clearing the flag limits this to one warning per slow gift, as only the next PrepareGift
      // sets it again. The play thread does not read busy_ while it prepares, so its work goes on.
      busy_ = false;
      polls = 0;
    }
  }
}

bool CArGiftManager::PrepareGift(const GiftEntry& entry, std::string* configPath, std::string* bundlePath) {
  // Each way out must clear this: StartPlayingAR takes no entry while it is set, and otherwise
  // only the watchdog would clear it, after 3 s.
  busy_ = true;
  const std::string url = entry.url;
  // The archive keeps the last part of the URL as its name, the gift folder the part before ".zip":
  // both must be plain file names, or the request could name a file outside the gift folder.
  const std::string fileName = utils::LastPathPart(url);
  // A URL ending in "/cat.zip" gives the file name "cat.zip" and the name "cat"; the gift is then
  // looked for in "VR/cat" as "cat.bundle" and "config.json".
  const std::string name = GiftName(fileName);
  if (!utils::IsPortableFileName(fileName) || !utils::IsPortableFileName(name)) {
    SYSLOG(LOG_ERROR, "ar gift url without a plain file name: %s", url.c_str());
    Log("DecodeURL(%s) failed", url.c_str());
    busy_ = false;
    return false;
  }
  // Repeated for each gift, so a folder removed while the program runs is made again before the
  // download.
  PrepareFolders();
  const std::string folder = GiftFolder() + "/" + name;
  // The cheapest source comes first: the unpacked folder, then the kept archive, then a download.
  // An archive whose bundle is not named after it fails this test and is unpacked again on each
  // request.
  if (!FindUnpackedGift(folder, name)) {
    const std::string archive = GiftFolder() + "/" + fileName;
    if (!FetchArchive(url, archive)) {
      busy_ = false;
      Log("DecodeURL(%s) failed", url.c_str());
      return false;
    }
    // The outcome is not returned: even a failed unpacking sets both paths, and PrepareGift still
    // answers true.
    UnpackArchive(archive, folder);
  }
  busy_ = false;
  assist::CScopedLock guard(pathLock_);
  *configPath = configPath_;
  *bundlePath = bundlePath_;
  return true;
}

bool CArGiftManager::FindUnpackedGift(const std::string& folder, const std::string& name) {
  const std::string bundle = folder + "/" + name + ".bundle";
  const std::string config = folder + "/config.json";
  // Both files are required, so a folder holding only one of them counts as not unpacked.
  if (!IsFile(bundle) || !IsFile(config)) return false;
  assist::CScopedLock guard(pathLock_);
  configPath_ = config;
  bundlePath_ = bundle;
  return true;
}

bool CArGiftManager::FetchArchive(const std::string& url, const std::string& archivePath) {
  // Held for the whole transfer, because DownloadFile works on a reference to archivePath_, which
  // must not change meanwhile.
  assist::CScopedLock guard(downloadLock_);
  archivePath_ = archivePath;
  if (IsFile(archivePath_)) return true;  // fetched once and kept
  return DownloadFile(url, archivePath_);
}

bool CArGiftManager::DownloadFile(const std::string& url, const std::string& localPath) {
  Log("download %s to %s", url.c_str(), localPath.c_str());
  CUrlDownloader downloader;
  downloader.SetStallSeconds(HttpStallSecondsForTesting());
  // The destructor's stop flag doubles as the cancel flag, so joining the play thread need not
  // wait for a transfer to finish.
  downloader.SetCancelFlag(&stopPlayThread_);
  std::string error;
  // Only a whole archive takes the name; a failed transfer leaves nothing behind.
  if (downloader.DownloadToFile(url, localPath, utils::ZipArchiveOpens, &error)) return true;
  SYSLOG(LOG_ERROR, "failed to download '%s' (%s)", localPath.c_str(), error.c_str());
  return false;
}

void CArGiftManager::UnpackArchive(const std::string& archivePath, const std::string& folder) {
  const utils::UnpackResult unpacked = utils::UnpackZipArchive(archivePath, folder, utils::kGiftMaxUnpackedBytes,
                                                               utils::kGiftMaxArchiveEntries, &stopPlayThread_);
  for (const std::string& entry : unpacked.refused) Log("refused archive entry %s", entry.c_str());
  for (const std::string& entry : unpacked.failed) Log("failed to unpack %s", entry.c_str());
  if (unpacked.status == utils::UnpackResult::kTooLarge || unpacked.status == utils::UnpackResult::kTooManyEntries) {
    // Refused whole: the archive goes too, so a later request fetches it anew.
    Log("refused archive %s (%s)", archivePath.c_str(),
        unpacked.status == utils::UnpackResult::kTooLarge ? "unpacks too large" : "too many entries");
    unlink(archivePath.c_str());
  } else if (unpacked.status != utils::UnpackResult::kUnpacked) {
    // Here the archive stays, unlike above, so the next request unpacks the same file again
    // without a download.
    Log("failed to unpack %s", archivePath.c_str());
  }
  // Without the names found, the kit is given the folder and reports the failed load itself.
  std::string config = folder + "/", bundle = folder + "/";
  bool haveConfig = false, haveBundle = false;
  for (const std::string& name : unpacked.written) {
    // The search starts at index 1, so at least one character must stand before the extension. The
    // first match in the order of the written entries wins; "sub/config.json" gives the folder
    // followed by "/sub/config.json".
    if (!haveConfig && name.find(".json", 1) != std::string::npos) {
      haveConfig = true;
      config += name;
    }
    if (!haveBundle && name.find(".bundle", 1) != std::string::npos) {
      haveBundle = true;
      bundle += name;
    }
  }
  assist::CScopedLock guard(pathLock_);
  configPath_ = config;
  bundlePath_ = bundle;
}

void CArGiftManager::DecodeJson(const std::string& configPath, GiftEntry* entry) {
  // These defaults stand when the file is unreadable or too large, the JSON is invalid, or a
  // member is missing or not a number.
  int64_t duration = kDefaultDurationMs;
  int64_t priority = kDefaultPriority;
  std::string text;
  const RegularFileRead read = ReadRegularFile(configPath, &text, file_limits::kPackageConfigBytes);
  if (read == RegularFileRead::kTooLarge) {
    SYSLOG(LOG_ERROR, "refused json file %s: larger than a package configuration may be", configPath.c_str());
    Log("refused json file %s: larger than a package configuration may be", configPath.c_str());
  } else if (read != RegularFileRead::kOk) {
    SYSLOG(LOG_ERROR, "failed open json file %s", configPath.c_str());
    Log("failed open json file %s", configPath.c_str());
  } else {
    cJSON* root = cJSON_ParseWithLength(text.data(), text.size());
    if (!root) {
      SYSLOG(LOG_ERROR, "failed cJSON_Parse %s", text.c_str());
      Log("failed cJSON_Parse %s", text.c_str());
    } else {
      // 64-bit, so a large "time" saturates at the cap instead of wrapping below it.
      if (const cJSON* time = cJSON_GetObjectItem(root, "time"); cJSON_IsNumber(time))
        duration = int64_t{time->valueint} * 1000;
      if (const cJSON* p = cJSON_GetObjectItem(root, "priority"); cJSON_IsNumber(p)) priority = p->valueint;
      cJSON_Delete(root);
    }
  }
  // "time" is in seconds: 1 gives 1000 and is raised to 3000, 10 gives 10000, and 9000 gives
  // 9000000, which is cut to 7200000.
  entry->duration = static_cast<int32_t>(std::clamp<int64_t>(duration, kDefaultDurationMs, kMaxDurationMs));
  entry->priority = priority < 1 ? kDefaultPriority : static_cast<int32_t>(priority);
}

void CArGiftManager::Log(const char* format, ...) {
  char text[kLogText];
  va_list args;
  va_start(args, format);
  // Room stays for the line end and the terminator.
  std::vsnprintf(text, sizeof(text) - 1, format, args);
  va_end(args);
  // At most 1022 characters were written above, so the line end and the terminator just fit into
  // the 1024 bytes.
  std::strcat(text, "\n");
  WriteLog(text);
}

void CArGiftManager::WriteLog(const char* line) {
  const std::string folder = assist::DataFolder() + "/ASSISTANT_AR_LOG/";
  SYSTEMTIME now{};
  GetSystemTime(&now);
  char name[64];
  // One file per day; month and day are not padded, so the names do not sort by date.
  std::snprintf(name, sizeof(name), "[%d-%d-%d].log", now.wYear, now.wMonth, now.wDay);
  std::string text(64000, '\0');
  const int length = std::snprintf(text.data(), text.size(), "[%d-%d-%d %d:%02d:%02d]    %s", now.wYear, now.wMonth,
                                   now.wDay, now.wHour, now.wMinute, now.wSecond, line);
  if (length <= 0) return;
  // snprintf returns the length the line wanted, not what it wrote, so a cut line is limited to
  // 63999 bytes. The resize also drops the unused zeros.
  text.resize(std::min<size_t>(static_cast<size_t>(length), text.size() - 1));
  // Several threads log; the lock keeps the opening, writing and closing for one line together.
  assist::CScopedLock guard(logLock_);
  Win32CreateDirectories(folder);
  FILE* file = std::fopen((folder + name).c_str(), "a+");
  // Without the file the line is missing from the system log too, since that copy is made below.
  if (!file) return;
  SYSLOG(LOG_TRACE, "%s", text.c_str());
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}
