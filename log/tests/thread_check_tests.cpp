// The thread checks: a role's thread passes, any other thread is stopped at the call with a line
// naming the entry point, the calling thread and the role.
#include <gtest/gtest.h>

#include <thread>

#include "thread_check.h"

namespace {

// Runs f on a thread of its own and waits for it.
template <typename F>
void OnOtherThread(F f) {
  std::thread(f).join();
}

class ThreadCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fault's line goes to the console only: no log file beside the test program.
    LogSetOutput(LOG_OUT_CONSOLE);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(ThreadCheck, TheRoleThreadPassesAndAnotherThreadAbortsNamingTheEntryAndTheRole) {
  CThreadOwner role("output thread");
  // Before its thread takes the role up, every thread may call.
  OnOtherThread([&] { role.Check("Early"); });
  role.Bind();
  role.Check("Pass");
  EXPECT_DEATH(OnOtherThread([&] { role.Check("Pass"); }),
               "thread check: Pass called on thread [0-9]+; only the output thread \\(thread [0-9]+\\) may call it");
}

TEST_F(ThreadCheck, ARestartedThreadTakesTheRoleOver) {
  CThreadOwner role("beauty thread");
  role.Bind();
  OnOtherThread([&] {
    role.Bind();
    role.Check("Pass");
  });
  EXPECT_DEATH(role.Check("Pass"), "only the beauty thread");
}

TEST_F(ThreadCheck, AThreadKnownByItsIdIsCheckedTheSameWay) {
  const DWORD self = GetCurrentThreadId();
  CheckThreadOwner(self, "window's thread", "Invalidate");
  CheckThreadOwner(0, "window's thread", "Invalidate");  // a window that is gone has no thread
  EXPECT_DEATH(OnOtherThread([&] { CheckThreadOwner(self, "window's thread", "Invalidate"); }),
               "Invalidate called on thread [0-9]+; only the window's thread");
}

// The entry points' one-line checks run in the builds that check threads and cost nothing in the
// released build.
TEST_F(ThreadCheck, TheEntryPointCheckRunsOnlyInTheCheckingBuilds) {
  CThreadOwner role("user-interface thread");
  role.Bind();
  auto entry = [&] { LC_CHECK_THREAD(role); };
  if (LC_THREAD_CHECKS_ACTIVE) {
    EXPECT_DEATH(OnOtherThread(entry), "only the user-interface thread");
  } else {
    OnOtherThread(entry);
  }
}

}  // namespace
