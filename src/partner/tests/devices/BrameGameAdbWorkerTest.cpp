// The partner game window's adb worker: leaving USB mode hands the stop to the worker, so that an adb
// command under way does not hold up the window; closing the window waits for it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "AdbStub.h"
#include "SettingsTestSupport.h"
#include "devices/CBrameGameWnd.h"

namespace {

bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

class BrameGameAdbWorkerTest : public settings_test::SettingsTest {};

TEST_F(BrameGameAdbWorkerTest, LeavingUsbModeDoesNotWaitForAnAdbCommandUnderWay) {
  AdbFolder adb;
  ASSERT_FALSE(adb.path().empty());
  ASSERT_EQ(mkfifo((adb / "hold").c_str(), 0600), 0);
  // Held open for both ends, so that the stand-in's read waits for a line and never for a writer.
  const int hold = open((adb / "hold").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(hold, 0);
  // The first call waits for the test's line; every later one answers at once.
  adb.WriteScript(
      "if mkdir \"$here/first\" 2>/dev/null; then read line < \"$here/hold\"; touch \"$here/done\"; fi\n"
      "echo 'List of devices attached'\n");
  {
    CBrameGameWnd game(adb.wpath());
    game.StartAdbThread();
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(adb / "first"); }));
    // The worker is inside its adb command: the stop returns without it.
    game.StopAdbThread();
    EXPECT_FALSE(game.IsAdbThreadRunning());
    EXPECT_FALSE(std::filesystem::exists(adb / "done"));
    // The command is still under way (not ended by a deadline meanwhile) and completes now.
    ASSERT_EQ(write(hold, "go\n", 3), 3);
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(adb / "done"); }));
    // USB again: a fresh worker, beside the one that is ending.
    game.StartAdbThread();
    EXPECT_TRUE(game.IsAdbThreadRunning());
  }  // closing waits for every worker
  close(hold);
}

}  // namespace
