// What the assistant's tests share: a private temporary folder that also holds the per-user data,
// runtime and temporary folders and the assistant's program folder; log and debugger output
// captured line by line; and small waits.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "temp_folder.h"

// Log lines (every level) and debugger text, collected while it lives.
class OutputCapture {
 public:
  OutputCapture();
  ~OutputCapture();
  std::vector<std::string> Lines();
  bool Contains(const std::string& text);
  int Count(const std::string& text);
  // The next line holding `text` waits on its writer's thread until the lines are next read, and
  // lands just after that read: a test that looks for it without waiting for it fails every time.
  // (Should no read follow, the writer goes on after half a minute.)
  void HoldUntilRead(const std::string& text);
  // Waits until the writer of the held line is waiting; this is no read, so the writer stays held.
  bool WaitUntilHeld(int timeoutMs = 60000);

 private:
  static void Sink(const char* text, void* context);
  void Read();  // under lock_
  std::mutex lock_;
  std::condition_variable read_;
  std::condition_variable holding_;  // a writer began to wait
  bool writerHeld_ = false;
  std::vector<std::string> lines_;
  std::string held_;  // empty: no line is held
  uint64_t reads_ = 0;
};

// A test's world: XDG_DATA_HOME, XDG_RUNTIME_DIR and TMPDIR point into one temporary folder, and the
// assistant's program folder is its "bin" folder. Everything is removed afterwards.
class AssistantTestEnv : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  std::string ProgramFolder() const { return Path("bin"); }
  std::string DataFolder() const;
  // Puts the argument-recording stub into the program folder (or `folder`) under `name`.
  std::string PlaceStub(const std::string& name, const std::string& folder = {}) const;
  // The lines the stub of that name recorded (one per run, arguments separated by tabs).
  std::vector<std::string> StubRuns(const std::string& name) const;

  std::optional<TempFolder> folder_;
  std::string root_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

void WriteFile(const std::string& path, const std::string& content);
// The bytes of an update record file.
std::string UpdateRecordBytes(const char* product, int32_t version, const std::string& baseUrl);
// Lower-case hex of bytes, as the queue tools print payloads.
std::string Hex(const void* data, size_t size);
template <typename T>
std::string Hex(const T& record) {
  return Hex(&record, sizeof(record));
}

// A queue dump in another process (quorel_dump), receiving on one queue name; its lines are
// "<id> <length> <hex payload>".
class QueueDump {
 public:
  QueueDump(const std::string& queue, const std::string& out);
  // Ends the dump process.
  ~QueueDump();
  QueueDump(const QueueDump&) = delete;
  QueueDump& operator=(const QueueDump&) = delete;
  bool ready() const { return ready_; }
  std::vector<std::string> Lines() const;
  bool Has(const std::string& line) const;

 private:
  std::string out_;
  void* child_ = nullptr;  // HANDLE
  bool ready_ = false;
};

// Polls until the predicate holds or the time is up; returns the predicate's last answer.
bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 60000);
