// The shared lock bodies: the re-entrant critical section with its count of holds, and the named
// mutex lock that takes over an abandoned mutex and says so in the log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "locks/CCritSec.h"
#include "locks/CMutexLock.h"
#include "log.h"
#include "win32/base.h"

namespace {

TEST(CritSec, ReentrantOnOneThreadCountsHoldsAndExcludesOthers) {
  CCritSec lock;
  lock.Lock();
  lock.Lock();
  EXPECT_EQ(lock.GetLockCount(), 2);

  std::atomic<bool> entered{false};
  std::thread other([&] {
    std::lock_guard<CCritSec> hold(lock);
    entered = true;
    EXPECT_EQ(lock.GetLockCount(), 1);
  });
  lock.Unlock();
  EXPECT_EQ(lock.GetLockCount(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered) << "still held once by this thread";
  lock.Unlock();
  other.join();
  EXPECT_TRUE(entered);
  EXPECT_EQ(lock.GetLockCount(), 0);
}

// The process's log lines, gathered through the debugger output.
std::mutex g_logLock;
std::string g_log;

std::string LogText() {
  std::lock_guard<std::mutex> guard(g_logLock);
  return g_log;
}

// A holder that ends without unlocking (its thread ends, as a process that dies) hands the mutex over:
// the next Lock takes it, says so once, and the mutex is an ordinary one again.
TEST(MutexLock, AnAbandonedMutexIsTakenOverAndLogged) {
  LogSetOutput(LOG_OUT_DEBUGGER);
  LogSetLevel(LOG_TRACE);
  Win32SetDebugSink(
      [](const char* text, void*) {
        std::lock_guard<std::mutex> guard(g_logLock);
        g_log += text;
      },
      nullptr);
  CMutexLock lock(L"locks-test-abandoned");
  std::thread([] {
    CMutexLock holder(L"locks-test-abandoned");
    holder.Lock();
  }).join();

  lock.Lock();
  EXPECT_NE(LogText().find("abandoned"), std::string::npos) << LogText();
  // Ours now: another holder of the name cannot have it until it is unlocked.
  std::atomic<bool> taken{true};
  std::thread([&] {
    HANDLE other = CreateMutexW(nullptr, FALSE, L"locks-test-abandoned");
    taken = WaitForSingleObject(other, 0) != WAIT_TIMEOUT;
    CloseHandle(other);
  }).join();
  EXPECT_FALSE(taken);
  lock.Unlock();

  const size_t before = LogText().size();
  lock.Lock();
  lock.Unlock();
  EXPECT_EQ(LogText().size(), before) << "an ordinary wait logs nothing: " << LogText();
  Win32SetDebugSink(nullptr, nullptr);
}

}  // namespace
