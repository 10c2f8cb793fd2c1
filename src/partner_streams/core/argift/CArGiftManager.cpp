#include "core/argift/CArGiftManager.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "edition.h"
#include "log.h"
#include "protocol/QueueMessages.h"
#include "shadeworks/INamaEffects.h"
#include "utils/ArchiveUnpack.h"
#include "utils/CUrlDownloader.h"
#include "win32/file_limits.h"
#include "win32/file_read.h"
#include "win32/json_read.h"

namespace {

constexpr int kTextSize = 260;  // AR log texts are cut to 259 bytes
constexpr int kMinPlaySeconds = 3;
constexpr int kMaxPlaySeconds = 7200;
// A count beyond this would only flood the adapter's queue; the on-disk path multiplies the time.
constexpr int kMaxPlayCount = 10000;
constexpr int kDefaultPriority = 1000;
constexpr int kWatchdogTicks = 300;  // of 10 ms
// The host is not part of the system; a deployment names its own in the settings file.
constexpr char kDefaultGiftUrl[] = "https://pic.example.com/operation/vevoduvu/v1/grade-1.zip";

std::atomic<int> g_stallSeconds{0};

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The desktop application's settings file; null when it is missing or unreadable.
Json::Value ReadSettings() {
  Json::Value root;
  const std::string path = Win32UserDataDir() + "/" EDITION_PROGRAM_NAME ".json";
  const JsonFileRead read = ReadJsonFile(path, &root, file_limits::kSettingsFileBytes);
  if (read == JsonFileRead::kTooLarge)
    LOGW("settings file '%s' refused: larger than a settings file may be", path.c_str());
  if (read != JsonFileRead::kOk || !root.isObject()) return Json::Value();
  return root;
}

std::string SettingText(const char* section, const char* key) {
  const Json::Value root = ReadSettings();
  if (!root.isObject() || !root[section].isObject()) return {};
  const Json::Value& value = root[section][key];
  return value.isString() ? value.asString() : std::string();
}

// The archive's file name: the last segment of the URL's path. Empty when the URL is not http(s),
// or when that segment is not a plain file name that stays inside the gift folder.
std::string ArchiveFileName(const std::string& url) {
  CURLU* parsed = curl_url();
  if (!parsed) return {};
  std::string scheme, path;
  char* part = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    if (curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) scheme = part;
    curl_free(part);
    part = nullptr;
    if (curl_url_get(parsed, CURLUPART_PATH, &part, 0) == CURLUE_OK) path = part;
    curl_free(part);
  }
  curl_url_cleanup(parsed);
  if (scheme != "http" && scheme != "https") return {};
  const std::string name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name.size() > 200 || name == "." || name.find("..") != std::string::npos) return {};
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '\\' || c == ':' || c == '/') return {};
  }
  return name;
}

// The gift's name: the file name up to the first ".zip" that does not start it.
std::string GiftBaseName(const std::string& fileName) {
  const size_t pos = fileName.find(".zip", 1);
  return pos == std::string::npos ? fileName : fileName.substr(0, pos);
}

// The C run time's reading of a number: blanks skipped, an optional sign, digits up to the first
// other character; 0 when there are none. Held to the int range.
int LeadingInt(const char* text) {
  errno = 0;
  long long value = std::strtoll(text, nullptr, 10);
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

int64_t ClampPlaySeconds(int seconds) { return std::clamp(seconds, kMinPlaySeconds, kMaxPlaySeconds); }

int ToDurationMs(int64_t seconds) { return static_cast<int>(std::min<int64_t>(seconds * 1000, INT_MAX)); }

}  // namespace

void CArGiftManager::SetStallSecondsForTesting(int seconds) { g_stallSeconds = seconds; }

CArGiftManager::CArGiftManager(INamaEffects* effects)
    : m_effects(effects),
      m_giftFolder(Win32UserDataDir() + "/VR"),
      m_logFolder(Win32UserDataDir() + "/PARTNER_AR_LOG/") {
  Win32CreateDirectories(m_giftFolder);
  m_playThread = std::thread([this] { StartPlayingAR(); });
  m_watchdogThread = std::thread([this] { CheckOverTime(); });
}

CArGiftManager::~CArGiftManager() {
  m_preparing = false;
  m_exitWatchdog = true;
  if (m_watchdogThread.joinable()) m_watchdogThread.join();
  OutputDebugStringA("StopCheckOverTime  end\r\n");
  OutputDebugStringA("StopVRThread  end\r\n");
  m_exitPlayThread = true;  // also aborts a download in progress
  if (m_playThread.joinable()) m_playThread.join();
  OutputDebugStringA("StopDowmloadVRUrl  end\r\n");
}

void CArGiftManager::SetMainWindow(HWND hwnd) { m_mainWindow = hwnd; }

void CArGiftManager::AppendARData(QueueMessage message) {
  ArGiftRecord record;
  static_assert(sizeof(record) <= sizeof(message.payload));
  std::memcpy(&record, message.payload, sizeof(record));
  record.url[sizeof(record.url) - 1] = '\0';  // another process wrote it
  WriteDayLog("AppendARData start");
  OutputDebugStringA("***** AppendARData url start\n");
  WriteDayLog("AppendARData   url=%s,\tnum=%d", record.url, record.play_num);
  if (record.play_num == 0) {
    if (m_effects) m_effects->StopCurrentAR();
    OutputDebugStringA("*** 停止播放AR\n");
  } else {
    Append(record.url, record.play_num, record.is_play);
  }
  OutputDebugStringA("***** AppendARData url end\n");
  WriteDayLog("AppendARData end");
}

void CArGiftManager::PlayDefaultGift() {
  std::string url = SettingText("arGift", "defaultUrl");
  if (url.empty()) url = kDefaultGiftUrl;
  Append(url.c_str(), 1, 1);
}

void CArGiftManager::Append(const char* url, int playCount, int playFlag) {
  if (ArchiveFileName(url).empty() || std::strlen(url) >= sizeof(ArGiftQueueEntry::url)) {
    WriteDayLog("AppendARData refused url=%s", url);
    return;
  }
  ArGiftQueueEntry entry{};
  std::snprintf(entry.url, sizeof(entry.url), "%s", url);
  entry.playCount = playCount;
  entry.playFlag = playFlag;
  CLockGuard guard(&m_queueLock);
  m_queue.push_back(entry);
}

int CArGiftManager::GetQueueSize() {
  CLockGuard guard(&m_queueLock);
  return static_cast<int>(m_queue.size());
}

void CArGiftManager::WriteArLog(const char* text) { WriteDayLog("%s", text ? text : ""); }

void CArGiftManager::WriteDayLog(const char* format, ...) {
  char text[kTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);  // cut, never overrun
  va_end(args);
  SYSTEMTIME now{};
  GetSystemTime(&now);
  char name[64];
  std::snprintf(name, sizeof(name), "[%d-%d-%d].log", now.wYear, now.wMonth, now.wDay);
  char line[kTextSize + 64];
  const int length = std::snprintf(line, sizeof(line), "[%d-%d-%d %d:%02d:%02d]    %s", now.wYear, now.wMonth, now.wDay,
                                   now.wHour, now.wMinute, now.wSecond, text);
  const std::string path = m_logFolder + name;
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(path.c_str(), flags, 0600);
  if (fd < 0 && errno == ENOENT && Win32CreateDirectories(m_logFolder)) fd = open(path.c_str(), flags, 0600);
  if (fd < 0) return;
  // One write per text: appends from several threads do not interleave.
  if (length > 0) {
    const ssize_t ignored = write(fd, line, static_cast<size_t>(std::min<int>(length, sizeof(line) - 1)));
    (void)ignored;
  }
  close(fd);
}

void CArGiftManager::StartPlayingAR() {
  while (!m_exitPlayThread.load()) {
    ArGiftQueueEntry entry;
    {
      CLockGuard guard(&m_queueLock);
      if (m_queue.empty() || m_preparing.load()) {
        entry.url[0] = '\0';
      } else {
        entry = m_queue.front();
      }
    }
    if (entry.url[0] == '\0') {
      SleepMs(10);
      continue;
    }
    // The queue lock is not held from here on, so a slow server never holds up AppendARData; only
    // this thread removes requests, so they are still handled one at a time, in order.
    const std::string url = entry.url;
    if (CheckVRUrl(url) && entry.playFlag != 0) {
      WriteDayLog("StartPlayingAR CheckVRUrl ar-zip 存在");
      std::string config, bundle;
      {
        CLockGuard guard(&m_pathLock);
        config = m_configPath;
        bundle = m_bundlePath;
      }
      int priority = kDefaultPriority;
      int64_t seconds = ClampPlaySeconds(DecodeJson(Utf8ToWide(config), &priority));
      if (priority < 1) priority = kDefaultPriority;
      entry.priority = priority;
      if (entry.playCount > 0) seconds *= entry.playCount;
      PlayGift(bundle, seconds, priority, 1);
      m_preparing = false;
    } else {
      WriteDayLog("StartPlayingAR CheckVRUrl ar-zip 不存在");
      if (DecodeURL(url) != 0) {
        WriteDayLog("DecodeURL download false");
        m_preparing = false;
      } else {
        WriteDayLog("DecodeURL download true");
        std::string archive;
        {
          CLockGuard guard(&m_downloadLock);
          archive = m_archivePath;
        }
        DecodeZip(archive, &entry);
      }
    }
    OutputDebugStringA("***** StartPlayingVR ==\n");
    {
      CLockGuard guard(&m_queueLock);
      if (!m_queue.empty()) m_queue.pop_front();
    }
    SleepMs(10);
  }
  OutputDebugStringA("m_exitVrThread  break\r\n");
  OutputDebugStringA("StartPlayingVR   exit exit\r\n");
}

void CArGiftManager::CheckOverTime() {
  int ticks = 0;
  while (!m_exitWatchdog.load()) {
    SleepMs(10);
    ticks = m_preparing.load() ? ticks + 1 : 0;
    if (ticks >= kWatchdogTicks) {
      // Lets the play thread take the next request; there is no URL cache to clear here.
      m_preparing = false;
      ticks = 0;
    }
  }
}

bool CArGiftManager::CheckVRUrl(const std::string& url) {
  m_preparing = true;
  const std::string name = ArchiveFileName(url);
  if (name.empty()) return false;
  const std::string base = GiftBaseName(name);
  const std::string folder = m_giftFolder + "/" + base + "/";
  const std::string bundle = folder + base + ".bundle";
  const std::string config = folder + "config.json";
  if (!IsFile(bundle) || !IsFile(config)) return false;
  CLockGuard guard(&m_pathLock);
  m_bundlePath = bundle;
  m_configPath = config;
  return true;
}

int CArGiftManager::DecodeURL(const std::string& url) {
  const std::string name = ArchiveFileName(url);
  if (name.empty()) return 1;
  const std::string path = m_giftFolder + "/" + name;
  {
    CLockGuard guard(&m_downloadLock);
    m_archivePath = path;
  }
  if (IsFile(path)) return 0;  // downloaded once and kept
  const int result = DownloadFile(url, path);
  WriteDayLog(result == 0 ? "DownloadFile true  url=%s" : "DownloadFile false  url=%s", url.c_str());
  return result;
}

int CArGiftManager::DownloadFile(const std::string& url, const std::string& path) {
  {
    CLockGuard guard(&m_downloadLock);
    m_url = url;
  }
  CUrlDownloader downloader;
  downloader.SetCaBundle(SettingText("tls", "caBundle"));
  downloader.SetStallSeconds(g_stallSeconds.load());
  downloader.SetCancelFlag(&m_exitPlayThread);  // shutdown ends a transfer promptly
  // The archive's own name only ever holds a complete archive, so a kill or crash mid-transfer
  // never leaves one that looks good.
  std::string error;
  if (downloader.DownloadToFile(url, path, utils::ZipArchiveOpens, &error)) return 0;
  WriteLog(LOG_ERROR, __FILE__, __LINE__, "CArGiftManager::DownloadFile", "failed to download '%s' (%s)", path.c_str(),
           error.c_str());
  return 1;
}

void CArGiftManager::DecodeZip(const std::string& archivePath, ArGiftQueueEntry* entry) {
  const size_t slash = archivePath.rfind('/');
  const std::string folder = archivePath.substr(0, slash + 1) + GiftBaseName(archivePath.substr(slash + 1));
  const std::string base = folder + "/";
  if (folder == archivePath || !Win32CreateDirectories(folder)) {
    WriteDayLog("AR  DecodeZip  open false %s", archivePath.c_str());
    m_preparing = false;
    return;
  }
  if (entry->playFlag == 0) {  // download only: the archive stays as it is
    m_preparing = false;
    return;
  }
  const utils::UnpackResult unpacked =
      utils::UnpackZipArchive(archivePath, folder, kMaxUnpackedBytes, kMaxArchiveEntries, &m_exitPlayThread);
  for (const std::string& name : unpacked.refused) WriteDayLog("AR  DecodeZip  refused entry %s", name.c_str());
  for (const std::string& name : unpacked.failed) WriteDayLog("AR  DecodeZip  write false %s", name.c_str());
  if (unpacked.status == utils::UnpackResult::kCannotOpen || unpacked.status == utils::UnpackResult::kCannotPlace)
    WriteDayLog("AR  DecodeZip  open false %s", archivePath.c_str());
  if (unpacked.status == utils::UnpackResult::kTooManyEntries || unpacked.status == utils::UnpackResult::kTooLarge) {
    // Refused whole: the archive goes too, so nothing of it is left and a later request fetches it anew.
    WriteDayLog("AR  DecodeZip  refused archive %s (%s)", archivePath.c_str(),
                unpacked.status == utils::UnpackResult::kTooLarge ? "unpacks too large" : "too many entries");
    unlink(archivePath.c_str());
    rmdir(folder.c_str());  // when it is empty
  }
  if (unpacked.status != utils::UnpackResult::kUnpacked || m_exitPlayThread.load()) {
    m_preparing = false;
    return;
  }
  std::string config = base, bundle = base;
  bool haveConfig = false, haveBundle = false;
  for (const std::string& name : unpacked.written) {
    if (!haveConfig && name.find(".json", 1) != std::string::npos) {
      haveConfig = true;
      config = base + name;
      WriteDayLog("AR  DecodeZip  json  true");
    }
    if (!haveBundle && name.find(".bundle", 1) != std::string::npos) {
      haveBundle = true;
      bundle = base + name;
      WriteDayLog("AR  DecodeZip  bundle  true");
    }
  }
  if (!haveConfig) WriteDayLog("AR  DecodeZip  json  false");
  if (!haveBundle) WriteDayLog("AR  DecodeZip  bundle  false");
  {
    CLockGuard guard(&m_pathLock);
    m_configPath = config;
    m_bundlePath = bundle;
  }
  int priority = kDefaultPriority;
  const int64_t seconds = ClampPlaySeconds(DecodeJson(Utf8ToWide(config), &priority));
  if (priority < 1) priority = kDefaultPriority;
  entry->priority = priority;
  PlayGift(bundle, seconds, priority, std::min(entry->playCount, kMaxPlayCount));
  m_preparing = false;
}

void CArGiftManager::PlayGift(const std::string& bundle, int64_t seconds, int priority, int times) {
  const int shownSeconds = static_cast<int>(std::min<int64_t>(seconds, INT_MAX));
  WriteDayLog("AR  bundle=%s, time=%d, priority=%d, count=%d", bundle.c_str(), shownSeconds, priority, times);
  const std::wstring path = Utf8ToWide(bundle);
  for (int i = 0; i < times; ++i) {
    if (m_effects) m_effects->AddARItem(path.c_str(), ToDurationMs(seconds), priority);
    WriteDayLog("StartPlayingAR  bundle=%s, time=%d, priority=%d", bundle.c_str(), shownSeconds, priority);
    OutputDebugStringA("***** 播放AR礼物 ==\n");
  }
}

int CArGiftManager::DecodeJson(const std::wstring& configPath, int* priority) {
  // Only a regular file: a pipe at the path would hold the gift thread until some writer came.
  const int file = OpenRegularFile(WideToUtf8(configPath));
  if (file < 0) return -1;
  char text[100] = {};
  size_t read = 0;
  for (ssize_t n; read < 99 && (n = ::read(file, text + read, 99 - read)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    read += static_cast<size_t>(n);
  }
  close(file);
  text[read] = '\0';
  if (read == 0) WriteDayLog("CArGiftManager::DecodeJson  没有读到数据");
  // A number ends at its first non-digit, so the closing brace after it bounds it as well.
  int seconds = 0;
  if (const char* colon = std::strchr(text, ':')) seconds = LeadingInt(colon + 1);
  if (const char* key = std::strstr(text, "priority")) {
    const char* value = key + std::strlen("priority");
    // Skip the closing quote and the colon, when the text goes that far.
    for (int i = 0; i < 2 && *value; ++i) ++value;
    if (priority) *priority = LeadingInt(value);
  } else if (priority) {
    *priority = 0;
  }
  return seconds;
}
