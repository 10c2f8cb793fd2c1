// The assistant's locks, its GBK conversion, and its write of the desktop application's camera.json.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/CLock.h"
#include "core/wchar_gbk_convert.h"
#include "locks/CMutexLock.h"
#include "tests/AssistantTestEnv.h"
#include "utils/CameraJson.h"
#include "win32/base.h"

namespace {

TEST(AssistantLockTest, ACLockIsReentrantForItsHolderAndExcludesOthers) {
  assist::CLock lock;
  lock.Lock();
  lock.Lock();  // the same thread again: no wait
  std::atomic<bool> entered{false};
  std::thread other([&] {
    lock.Lock();
    entered = true;
    lock.Unlock();
  });
  Sleep(50);
  EXPECT_FALSE(entered.load());
  lock.Unlock();
  Sleep(20);
  EXPECT_FALSE(entered.load());  // still held once
  lock.Unlock();
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST(AssistantLockTest, AMutexLockTellsASecondHolderOfTheName) {
  // Named per process: parallel test runs must not meet.
  const std::wstring unique = L"assistant-test-instance-" + std::to_wstring(GetCurrentProcessId());
  const wchar_t* name = unique.c_str();
  CMutexLock first(name);
  EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
  {
    CMutexLock second(name);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    second.Lock();
    second.Unlock();
  }
  CMutexLock other((unique + L"-other").c_str());
  EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
}

TEST(AssistantTextTest, WideToGbkIsAllOrNothing) {
  struct Case {
    const wchar_t* text;
    std::string gbk;
  } cases[] = {
      {L"", ""},
      {L"Camera 1080p", "Camera 1080p"},
      {L"中文", "\xD6\xD0\xCE\xC4"},
      {L"麦克风A",
       "\xC2\xF3\xBF\xCB\xB7\xE7"
       "A"},
      {L"mic \U0001F600", ""},  // outside code page 936: the whole text is lost, not one character
      {L"\u20A9", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utils::encode::wchar_to_gbk(c.text), c.gbk) << WideToUtf8(c.text);
  }
}

using CameraJsonWriterTest = AssistantTestEnv;

// True while thread `tid` of this process sleeps in the futex call (a lock wait).
bool WaitsOnFutex(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return in >> number && number == SYS_futex;
}

// The desktop application reads and writes camera.json under its mutex: the assistant's write waits
// for it, and replaces the file instead of truncating the one a reader may have open.
TEST_F(CameraJsonWriterTest, WaitsForTheDesktopMutexAndReplacesTheFileWhole) {
  const std::string file = DataFolder() + "/camera.json";
  Win32CreateDirectories(DataFolder());
  WriteFile(file, R"({"camera": {"width": 1, "height": 1, "fps": 1}})");
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  std::atomic<bool> written{false};
  {
    CMutexLock desktop(L"json_manager_mutex");
    desktop.Lock();
    std::atomic<pid_t> writerTid{0};
    std::thread writer([&] {
      writerTid = gettid();
      EXPECT_TRUE(camera_json::Write(file, {720, 1280, 30}, camera_json::Layout::kPrinted));
      written = true;
    });
    // The writer either comes to wait for the mutex (asleep in the kernel on a futex) or, were it to
    // take no lock, writes the file and is done; only then is "not yet written" worth checking.
    ASSERT_TRUE(WaitFor([&] { return written.load() || (writerTid.load() != 0 && WaitsOnFutex(writerTid)); }));
    // The desktop application's read-change-write completes before the assistant's write lands.
    WriteFile(file, R"({"camera": {"width": 2, "height": 2, "fps": 2}})");
    EXPECT_FALSE(written.load()) << "written without waiting for the desktop's mutex";
    desktop.Unlock();
    writer.join();
  }
  EXPECT_TRUE(written.load());
  const std::string text = ReadFile(file);
  EXPECT_NE(text.find("720"), std::string::npos) << text;
  EXPECT_NE(text.find("1280"), std::string::npos) << text;
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten in place";
}

}  // namespace
