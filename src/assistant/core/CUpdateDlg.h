// One check for a newer version: compares the update record beside the executables with the one on
// the update server and, when the server's is newer, starts the updater program. Nothing is shown;
// a failed check returns false with its error code.
// Threads: one check per object, on the thread that made it (the main thread at start-up, or the
// periodic check's own thread). Touches no state of the assistant core.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// The 432-byte update record, on disk and on the server.
struct UpdateRecord {
  char product[40];  // the edition word, compared without regard to case
  int32_t version;   // larger is newer
  uint8_t reserved[4];
  char baseUrl[384];  // the server folder holding the record, without a trailing slash
};
static_assert(sizeof(UpdateRecord) == 432);
static_assert(offsetof(UpdateRecord, version) == 40 && offsetof(UpdateRecord, baseUrl) == 48);

constexpr int32_t kUpdateErrorLocalUnreadable = 1001;
constexpr int32_t kUpdateErrorLocalRecord = 1002;
constexpr int32_t kUpdateErrorTempFolder = 1003;
constexpr int32_t kUpdateErrorDownload = 1004;
constexpr int32_t kUpdateErrorRemoteRecord = 1005;
constexpr int32_t kUpdateErrorProduct = 1008;

class CUpdateDlg {
 public:
  // A set `cancel` (optional) ends a running download as a failure.
  explicit CUpdateDlg(const std::atomic<bool>* cancel = nullptr);
  virtual ~CUpdateDlg() = default;
  CUpdateDlg(const CUpdateDlg&) = delete;
  CUpdateDlg& operator=(const CUpdateDlg&) = delete;

  // True when the server's record is newer than the local one; *localVersion gets the local
  // version once the local record was read.
  bool CheckUpdate(int32_t* localVersion);
  // Starts the updater program beside the executable, without arguments, and does not wait for it.
  // False when it could not be started.
  bool StartUpdater();

  bool HasError() const { return errorFlag_; }
  int32_t GetErrorCode() const { return errorCode_; }

  // False when the file is missing or holds fewer than 432 bytes.
  static bool ReadUpdateRecord(const char* path, UpdateRecord* out);
  // Removes the folder and everything in it; links inside are removed, never followed.
  static void RemoveTempFolder(const wchar_t* folder);
  // The folder the server's record is downloaded into, "" when the temporary folder is unusable.
  static std::string TempFolder();

 private:
  bool Fail(int32_t code);

  bool errorFlag_ = false;
  int32_t errorCode_ = 0;
  UpdateRecord local_{};
  UpdateRecord remote_{};
  char tempFolder_[260] = {};
  int32_t localVersion_ = 0;
  const std::atomic<bool>* cancel_;
};

// The body of the periodic check's thread: one check, and the updater started when it is due.
void PeriodicUpdateCheck(const std::atomic<bool>* cancel);
