/*
 * Compares an update record beside the executable with a copy fetched through libcurl, and can
 * start a separate updater program. In CheckUpdate each step needs the one before: the local
 * record supplies the server address, the checked temporary folder takes the download, and the
 * edition is compared before the version. A failing step ends in Fail, whose 0 is also the answer
 * for "nothing newer", so a caller tells them apart with HasError. Once the folder has been
 * checked, every exit removes it except the one that returns 1.
 */
#include "system/CUpdateDlg.h"

#include <curl/curl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "edition.h"
#include "log.h"
#include "win32/base.h"
#include "win32/file_limits.h"
#include "win32/file_read.h"

namespace {

constexpr char kTempFolderName[] = "~" EDITION_WORD_LOWER "-temp~";
constexpr char kUpdaterName[] = "updater";
constexpr char kUpdaterArgument[] = "Kinmate";
constexpr size_t kMaxRecordUrl = 127;
// A server that accepts the connection but sends nothing holds start-up at most this long.
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kStallSeconds = 10;

std::string ProgramStem() {
  std::string name = Win32ExecutablePath();
  // With no slash, npos + 1 wraps to 0 and the whole name is kept. "/opt/app/Tool.exe" ends up as
  // "Tool".
  name = name.substr(name.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string SystemTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // A relative TMPDIR is ignored. Trailing slashes are then cut, but a lone "/" is kept.
  std::string path = (tmp && tmp[0] == '/') ? tmp : "/tmp";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

size_t WriteBlock(char* data, size_t size, size_t count, void* file) {
  // libcurl expects the number of bytes taken and ends the transfer with an error on any other
  // value, so a short write, as on a full disk, fails the download.
  return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

}  // namespace

CUpdateDlg::~CUpdateDlg() {
  // Only traces: the temporary folder is not removed here, since the updater may still need it.
  OutputDebugStringA("==Destruct CUpdateDlg==start\r\n");
  OutputDebugStringA("==Destruct CUpdateDlg==end\r\n");
}

int CUpdateDlg::Fail(int32_t code) {
  m_errorFlag = true;
  m_errorCode = code;
  return 0;
}

bool CUpdateDlg::ReadUpdateRecord(const char* path, UpdateRecord* out) {
  std::string bytes;
  // Only a regular file, and none larger than a record may be: a pipe would hold the start.
  const RegularFileRead read = ReadRegularFile(path ? path : "", &bytes, file_limits::kUpdateRecordBytes);
  if (read == RegularFileRead::kTooLarge) LOGW("update record '%s' refused: larger than a record may be", path);
  if (read != RegularFileRead::kOk) return false;
  UpdateRecord record{};
  // Bytes the file does not supply stay zero: a 44-byte file gives the product and version with an
  // empty address.
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof(record)));
  record.product[sizeof(record.product) - 1] = '\0';
  record.baseUrl[sizeof(record.baseUrl) - 1] = '\0';
  *out = record;
  return true;
}

bool CUpdateDlg::DownloadFile(const char* url, const char* path) {
  // The target is written from its start: a record left by an earlier check is never read again.
  std::remove(path);
  // The x makes opening fail if something has appeared at the path since the removal; the e keeps
  // the descriptor out of started programs.
  FILE* file = std::fopen(path, "wbex");
  if (!file) return false;
  CURL* curl = curl_easy_init();
  bool ok = false;
  if (curl) {
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBlock);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Without this, the body of a 404 page would be saved as the record and count as success.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/5.0 (Windows NT 5.1; rv:17.0) Gecko/20100101 Firefox/17.0");
    const CURLcode result = curl_easy_perform(curl);
    ok = result == CURLE_OK;
    if (!ok) LOGW("update record download failed: %s", curl_easy_strerror(result));
    curl_easy_cleanup(curl);
  }
  // fclose comes first so that the file is closed on every path, and a failure to flush the last
  // bytes counts as a failed download.
  return std::fclose(file) == 0 && ok;
}

void CUpdateDlg::RemoveTempFolder(const std::wstring& folder) {
  if (folder.empty()) return;
  std::error_code ignored;
  // The error_code form does not throw for file system errors; a folder that cannot be removed is
  // left behind.
  std::filesystem::remove_all(WideToUtf8(folder), ignored);
}

int CUpdateDlg::CheckUpdate(int* localVersion) {
  const std::string stem = ProgramStem();
  const std::string localPath = Win32ExecutableDir() + "/" + stem + ".dat";
  if (access(localPath.c_str(), R_OK) != 0) return Fail(kLocalMissing);
  if (!ReadUpdateRecord(localPath.c_str(), &m_localRecord)) return Fail(kLocalUnreadable);
  m_localVersion = m_localRecord.version;
  // Filled before any network step, so the caller has it even if the download fails.
  if (localVersion) *localVersion = m_localVersion;

  const std::string url = std::string(m_localRecord.baseUrl) + "/" + stem + ".dat";
  if (url.size() > kMaxRecordUrl) {
    LOGW("update record address longer than %zu characters: no check", kMaxRecordUrl);
    return Fail(kDownload);
  }

  m_tempFolder = SystemTempFolder() + "/" + kTempFolderName;
  if (mkdir(m_tempFolder.c_str(), 0700) != 0 && errno != EEXIST) return Fail(kTempFolder);
  // The system temporary folder may be shared: use the folder only when it is a real one of ours.
  struct stat st {};
  // lstat does not follow a link, so a link to a folder fails the S_ISDIR test.
  if (lstat(m_tempFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return Fail(kTempFolder);
  const std::wstring wideFolder = Utf8ToWide(m_tempFolder);

  const std::string downloaded = m_tempFolder + "/" + stem + ".dat";
  if (!DownloadFile(url.c_str(), downloaded.c_str())) {
    RemoveTempFolder(wideFolder);
    return Fail(kDownload);
  }
  if (!ReadUpdateRecord(downloaded.c_str(), &m_remoteRecord)) {
    RemoveTempFolder(wideFolder);
    return Fail(kRemoteUnreadable);
  }
  if (strcasecmp(m_remoteRecord.product, EDITION_WORD) != 0) {
    RemoveTempFolder(wideFolder);
    return Fail(kOtherEdition);
  }
  // Equal versions are not newer: 5 against 5 gives 0, 5 against 6 gives 1.
  if (IsNewer(m_localRecord, m_remoteRecord)) return 1;  // the folder stays for the updater
  RemoveTempFolder(wideFolder);
  return 0;
}

bool CUpdateDlg::StartUpdater() {
  const std::string path = Win32ExecutableDir() + "/" + kUpdaterName;
  // The first list entry is the program's own name, its argv[0]; the second is the actual
  // argument.
  HANDLE child = Win32SpawnProcess(path, {kUpdaterName, kUpdaterArgument}, -1, -1);
  if (!child) {
    LOGE("the updater %s could not be started", path.c_str());
    return false;
  }
  CloseHandle(child);  // the updater outlives this process
  return true;
}
