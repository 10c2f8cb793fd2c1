// The start-up check for a newer release: compares the update record beside the executable with the
// server's copy and, when the server's is newer and of this edition, starts the updater program.
// Nothing is shown; a failed check answers "no update" and keeps its error code.
// Threads: the UI thread, once, before any window exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The 432-byte update record, on disk and on the server.
struct UpdateRecord {
  char product[40];  // edition word, compared without regard to case
  int32_t version;   // greater is newer
  uint8_t reserved[4];
  char baseUrl[384];  // the server folder holding the record
};
static_assert(sizeof(UpdateRecord) == 432);
static_assert(offsetof(UpdateRecord, version) == 40 && offsetof(UpdateRecord, baseUrl) == 48);

class CUpdateDlg {
 public:
  enum ErrorCode : int32_t {
    kLocalMissing = 1001,
    kLocalUnreadable = 1002,
    kTempFolder = 1003,
    kDownload = 1004,
    kRemoteUnreadable = 1005,
    kOtherEdition = 1008,
  };

  CUpdateDlg() = default;
  ~CUpdateDlg();
  CUpdateDlg(const CUpdateDlg&) = delete;
  CUpdateDlg& operator=(const CUpdateDlg&) = delete;

  // 1 when the server's record is newer, else 0; *localVersion gets the local record's version.
  int CheckUpdate(int* localVersion);
  // Starts "updater" from the executable's folder with its one argument and does not wait. False
  // when it could not be started: the caller then starts the application as usual.
  bool StartUpdater();

  bool HasError() const { return m_errorFlag; }
  int32_t GetErrorCode() const { return m_errorCode; }
  const std::string& GetTempFolder() const { return m_tempFolder; }

  // Zero-fills the record, reads up to 432 bytes and terminates both texts; a shorter file is
  // accepted. False when the file cannot be opened.
  static bool ReadUpdateRecord(const char* path, UpdateRecord* out);
  // Replaces `path` with the body of `url` (http or https, certificates verified, an error status
  // fails, a stalled or unreachable server gives up after a bounded time).
  static bool DownloadFile(const char* url, const char* path);
  // Removes the folder and everything in it; links inside are removed, never followed.
  static void RemoveTempFolder(const std::wstring& folder);
  static bool IsNewer(const UpdateRecord& local, const UpdateRecord& remote) { return local.version < remote.version; }

 private:
  int Fail(int32_t code);

  bool m_errorFlag = false;
  int32_t m_errorCode = 0;
  UpdateRecord m_localRecord{};
  UpdateRecord m_remoteRecord{};
  std::string m_tempFolder;
  int32_t m_localVersion = 0;
};
