#include "core/CUpdateDlg.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "core/AssistantPaths.h"
#include "core/HttpFetch.h"
#include "edition.h"
#include "log.h"
#include "win32/base.h"
#include "win32/file_limits.h"
#include "win32/file_read.h"

namespace {

constexpr char kRecordName[] = EDITION_PROGRAM_NAME ".dat";
constexpr char kUpdaterName[] = "updater";
// The desktop application's folder too: the updater is told nothing on its command line, so the
// one place it can find a newer record is where either program leaves it. Both compare the same
// record beside the programs with the same server's, so a folder one removes holds nothing the other
// still needs; a check the other's removal cuts short fails and is made again later.
constexpr char kTempFolderName[] = "~" EDITION_WORD_LOWER "-temp~";
constexpr size_t kRecordUrlSize = 128;
constexpr size_t kTempPathSize = 50;

bool IsEditionProduct(const UpdateRecord& record) {
  size_t length = strnlen(record.product, sizeof(record.product));
  return length == std::strlen(EDITION_WORD) && strncasecmp(record.product, EDITION_WORD, length) == 0;
}

// The user's temporary folder with its closing separator, as it fits the 50-character buffer the
// check reads it into; "" when it does not fit.
std::string UserTempPath() {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = (tmp && tmp[0] == '/') ? tmp : "/tmp";
  if (path.back() != '/') path += '/';
  return path.size() < kTempPathSize ? path : std::string();
}

// The updater most recently started: kept so that it is reaped once it has ended.
std::mutex g_updaterLock;
HANDLE g_lastUpdater = nullptr;

}  // namespace

CUpdateDlg::CUpdateDlg(const std::atomic<bool>* cancel) : cancel_(cancel) {}

bool CUpdateDlg::Fail(int32_t code) {
  errorFlag_ = true;
  errorCode_ = code;
  return false;
}

bool CUpdateDlg::ReadUpdateRecord(const char* path, UpdateRecord* out) {
  std::string bytes;
  // Only a regular file, and none larger than a record may be: a pipe would hold the caller.
  const RegularFileRead read = ReadRegularFile(path ? path : "", &bytes, file_limits::kUpdateRecordBytes);
  if (read == RegularFileRead::kTooLarge) LOGW("update record '%s' refused: larger than a record may be", path);
  if (read != RegularFileRead::kOk || bytes.size() < sizeof(UpdateRecord)) return false;
  UpdateRecord record;
  std::memcpy(&record, bytes.data(), sizeof(record));
  *out = record;
  return true;
}

void CUpdateDlg::RemoveTempFolder(const wchar_t* folder) {
  if (!folder || !folder[0]) return;
  std::error_code ignored;
  std::filesystem::remove_all(WideToUtf8(folder), ignored);
}

std::string CUpdateDlg::TempFolder() {
  std::string base = UserTempPath();
  return base.empty() ? std::string() : base + kTempFolderName;
}

bool CUpdateDlg::CheckUpdate(int32_t* localVersion) {
  const std::string localPath = assist::ProgramFolder() + "/" + kRecordName;
  if (access(localPath.c_str(), R_OK) != 0) return Fail(kUpdateErrorLocalUnreadable);
  if (!ReadUpdateRecord(localPath.c_str(), &local_)) return Fail(kUpdateErrorLocalRecord);
  localVersion_ = local_.version;
  if (localVersion) *localVersion = local_.version;

  const std::string folder = TempFolder();
  if (folder.empty() || folder.size() >= sizeof(tempFolder_)) return Fail(kUpdateErrorTempFolder);
  std::strcpy(tempFolder_, folder.c_str());
  if (mkdir(tempFolder_, 0700) != 0 && errno != EEXIST) return Fail(kUpdateErrorTempFolder);
  // The temporary folder may be shared by every user: use it only when it is a real folder of ours.
  struct stat st {};
  if (lstat(tempFolder_, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    return Fail(kUpdateErrorTempFolder);
  }
  const std::wstring wideFolder = Utf8ToWide(folder);
  const std::string downloaded = folder + "/" + kRecordName;

  // A newer record of an earlier check, still waiting for the updater.
  UpdateRecord earlier;
  if (ReadUpdateRecord(downloaded.c_str(), &earlier) && IsEditionProduct(earlier) && local_.version < earlier.version) {
    remote_ = earlier;
    return true;
  }

  const size_t baseLength = strnlen(local_.baseUrl, sizeof(local_.baseUrl));
  std::string url(local_.baseUrl, baseLength);
  url += "/";
  url += kRecordName;
  if (url.size() >= kRecordUrlSize || !HttpFetchToFile(url, downloaded, cancel_, nullptr)) {
    RemoveTempFolder(wideFolder.c_str());
    return Fail(kUpdateErrorDownload);
  }
  if (!ReadUpdateRecord(downloaded.c_str(), &remote_)) {
    RemoveTempFolder(wideFolder.c_str());
    return Fail(kUpdateErrorRemoteRecord);
  }
  if (!IsEditionProduct(remote_)) {
    RemoveTempFolder(wideFolder.c_str());
    return Fail(kUpdateErrorProduct);
  }
  if (local_.version < remote_.version) return true;  // the folder stays for the updater
  RemoveTempFolder(wideFolder.c_str());
  return false;
}

bool CUpdateDlg::StartUpdater() {
  const std::string path = assist::ProgramFolder() + "/" + kUpdaterName;
  HANDLE child = Win32SpawnProcess(path, {kUpdaterName}, -1, -1);
  if (!child) return false;
  std::lock_guard<std::mutex> lock(g_updaterLock);
  if (g_lastUpdater) CloseHandle(g_lastUpdater);  // reaps it when it has ended
  g_lastUpdater = child;
  return true;
}

void PeriodicUpdateCheck(const std::atomic<bool>* cancel) {
  CUpdateDlg check(cancel);
  int32_t localVersion = 0;
  if (check.CheckUpdate(&localVersion) && !check.StartUpdater()) LOGE("failed to start the updater");
}
