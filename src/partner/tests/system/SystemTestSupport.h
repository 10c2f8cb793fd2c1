// What the system tests share: the real engine over windows of the test's own, a folder holding
// copies of the probe program under the names a test needs, and the assistant's queue as the dump
// program receives it.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "partner_streams/ISorvelStreams.h"
#include "temp_folder.h"
#include "win32/base.h"

namespace system_test {

// Polls cond until it holds (at most two minutes, however busy the machine is).
bool WaitFor(const std::function<bool()>& cond);
std::string ReadText(const std::string& path);
// Points fontconfig at a configuration of the test's own in $TMPDIR/fonts: the DejaVu faces, with
// `scanRules` (<match target="scan"> elements) renaming them. Before the first font is looked up.
void UseFontConfig(const std::string& scanRules);

// A suite over the real engine, made once for the suite over two windows of the test's own and
// destroyed after its last test. UI thread.
class EngineSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override { ASSERT_NE(s_engine, nullptr); }
  static ISorvelStreams* s_engine;
  static HWND s_main;
};

// A temporary folder that holds links to the build's libraries, so probe copies placed here find
// them as the programs beside them would.
class ProgramFolder : public TempFolder {
 public:
  ProgramFolder();
  // Places the probe program here under `name`; its path.
  std::string AddProbe(const std::string& name);
};

// Runs the dump program on a queue; every line it prints is kept with the tick it arrived at.
class QueueDump {
 public:
  struct Message {
    int id = 0;
    int length = 0;
    std::vector<uint8_t> payload;
    ULONGLONG tick = 0;
  };
  // Starts the dump on `queue` for `count` messages and waits until it listens.
  QueueDump(const std::string& queue, int count);
  ~QueueDump();
  // Waits until `count` messages came; false when the dump ended first.
  bool WaitCount(size_t count);
  std::vector<Message> Messages();

 private:
  HANDLE child_ = nullptr;
  int readFd_ = -1;
  std::thread reader_;
  std::mutex lock_;
  std::vector<Message> messages_;
  std::atomic<bool> ready_{false}, ended_{false};
};

}  // namespace system_test
