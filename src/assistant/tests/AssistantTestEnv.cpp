/*
 * Builds the separate world each test runs in and collects what the programs in it put out. SetUp
 * makes the folders before it points the environment at them, and TearDown drops the variables
 * before the folder. Log text reaches OutputCapture through a sink on the writer's thread and is
 * kept under a mutex. Stubs and the queue dump write files instead, which are read anew at each
 * query, so a test waits for another process by polling such a query with WaitFor.
 */
#include "tests/AssistantTestEnv.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/AssistantPaths.h"
#include "core/CUpdateDlg.h"
#include "log.h"
#include "quorel/quorel.h"
#include "win32/base.h"

OutputCapture::OutputCapture() {
  Win32SetDebugSink(&OutputCapture::Sink, this);
  LogSetOutput(LOG_OUT_DEBUGGER);
  LogSetLevel(LOG_TRACE);
}

OutputCapture::~OutputCapture() { Win32SetDebugSink(nullptr, nullptr); }

// Runs on the thread that writes the line. A held line is appended only after its wait, so the
// read that releases it cannot contain it.
void OutputCapture::Sink(const char* text, void* context) {
  auto* self = static_cast<OutputCapture*>(context);
  std::unique_lock<std::mutex> lock(self->lock_);
  if (!self->held_.empty() && std::strstr(text, self->held_.c_str())) {
    // Cleared before the wait, which gives up the lock: further lines with the same text then pass
    // through, and one call of HoldUntilRead holds one line.
    self->held_.clear();
    // The wait compares against this count, so a spurious wakeup does not end it: entered at 4, it
    // goes on until a read makes it 5.
    const uint64_t reads = self->reads_;
    self->writerHeld_ = true;
    self->holding_.notify_all();
    // Bounded only so that a test that never reads cannot hang its writer for good.
    self->read_.wait_for(lock, std::chrono::seconds(30), [&] { return self->reads_ != reads; });
    self->writerHeld_ = false;
  }
  self->lines_.emplace_back(text);
}

void OutputCapture::HoldUntilRead(const std::string& text) {
  std::lock_guard<std::mutex> lock(lock_);
  held_ = text;
}

bool OutputCapture::WaitUntilHeld(int timeoutMs) {
  std::unique_lock<std::mutex> lock(lock_);
  // Tests the flag first, so a writer that began to wait before this call is noticed too.
  return holding_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return writerHeld_; });
}

void OutputCapture::Read() {
  ++reads_;
  read_.notify_all();
}

std::vector<std::string> OutputCapture::Lines() {
  std::lock_guard<std::mutex> lock(lock_);
  // The lock is kept until the lines are copied, so the writer woken here adds its line after this
  // result.
  Read();
  return lines_;
}

bool OutputCapture::Contains(const std::string& text) { return Count(text) > 0; }

int OutputCapture::Count(const std::string& text) {
  std::lock_guard<std::mutex> lock(lock_);
  Read();
  int n = 0;
  // Counts lines, not occurrences: a line that holds the text twice adds 1.
  for (const auto& line : lines_) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

void AssistantTestEnv::SetUp() {
  // Short, so the temporary folder stays within what the update check accepts.
  root_ = folder_.emplace("/tmp").path();
  std::filesystem::create_directories(Path("bin"));
  std::filesystem::create_directories(Path("tmp"));
  std::filesystem::create_directories(Path("run"));
  env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", Path("data")));
  env_.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", Path("run")));
  env_.push_back(std::make_unique<ScopedEnv>("TMPDIR", Path("tmp")));
  assist::SetProgramFolderForTesting(ProgramFolder());
  QuorelClose();
}

void AssistantTestEnv::TearDown() {
  QuorelClose();
  assist::SetProgramFolderForTesting({});
  env_.clear();
  folder_.reset();
}

std::string AssistantTestEnv::DataFolder() const { return assist::DataFolder(); }

std::string AssistantTestEnv::PlaceStub(const std::string& name, const std::string& folder) const {
  std::string target = (folder.empty() ? ProgramFolder() : folder) + "/" + name;
  std::filesystem::copy_file(Win32ExecutableDir() + "/assistant_stub_recorder", target,
                             std::filesystem::copy_options::overwrite_existing);
  return target;
}

std::vector<std::string> AssistantTestEnv::StubRuns(const std::string& name) const {
  std::vector<std::string> runs;
  std::istringstream in(ReadFile(ProgramFolder() + "/" + name + ".args"));
  std::string line;
  while (std::getline(in, line)) runs.push_back(line);
  return runs;
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

bool WaitFor(const std::function<bool()>& predicate, int timeoutMs) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  while (!predicate()) {
    // One last look after the deadline, as the predicate may have come true since the loop tested
    // it.
    if (GetTickCount64() >= end) return predicate();
    Sleep(10);
  }
  return true;
}

std::string UpdateRecordBytes(const char* product, int32_t version, const std::string& baseUrl) {
  UpdateRecord record{};
  // A product name that fills the field is stored without a terminating NUL, while the base URL
  // below is cut one byte shorter and keeps its NUL.
  std::memcpy(record.product, product, std::min(std::strlen(product), sizeof(record.product)));
  record.version = version;
  std::memcpy(record.baseUrl, baseUrl.c_str(), std::min(baseUrl.size(), sizeof(record.baseUrl) - 1));
  return std::string(reinterpret_cast<const char*>(&record), sizeof(record));
}

std::string Hex(const void* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    // High half first: the byte 0xAF gives "af".
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
  }
  return text;
}

QueueDump::QueueDump(const std::string& queue, const std::string& out) : out_(out) {
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // It lives as long as the test (the destructor ends it): a test under the thread sanitizer on a
  // loaded machine can take minutes. The bound only ends a dump that a crashed test left behind, and
  // lies past any test's time limit.
  HANDLE child = Win32SpawnProcess(Win32ExecutableDir() + "/quorel_dump",
                                   {"quorel_dump", "--timeout-ms", "1200000", queue}, fd, -1);
  // Only this process's descriptor is closed; the dump goes on writing through its own.
  close(fd);
  child_ = child;
  // Stays false when the dump could not be started or has not written "ready" within WaitFor's
  // default time.
  ready_ = child && WaitFor([&] { return ReadFile(out_).find("ready") != std::string::npos; });
}

QueueDump::~QueueDump() {
  HANDLE child = static_cast<HANDLE>(child_);
  if (!child) return;
  Win32KillChild(child);
  // Waits, for at most ten seconds, until the killed process has really ended before its handle is
  // given up.
  WaitForSingleObject(child, 10000);
  CloseHandle(child);
}

std::vector<std::string> QueueDump::Lines() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(out_));
  std::string line;
  while (std::getline(in, line)) {
    // Drops just the lines that begin with "ready", the dump's own notice, so the result holds
    // messages alone.
    if (line.rfind("ready", 0) != 0) lines.push_back(line);
  }
  return lines;
}

bool QueueDump::Has(const std::string& line) const {
  for (const auto& l : Lines()) {
    if (l == line) return true;
  }
  return false;
}
