// Changes a worker thread hands to a window's own thread: they run there, in order, and a change
// for a window that is gone is freed without running.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "win32/ui_thread.h"

namespace {

// What the changes of one test saw. Each change holds a reference to it, so use_count() tells how
// many changes are still alive.
struct Probe {
  std::vector<DWORD> appliedOn;  // the applying thread of each change, in order; UI thread only
  std::atomic<int> applied{0};
  bool windowGone = false;  // UI thread only
  bool appliedAfterGone = false;
};

std::function<void()> Change(const std::shared_ptr<Probe>& probe) {
  return [probe] {
    probe->appliedOn.push_back(GetCurrentThreadId());
    if (probe->windowGone) probe->appliedAfterGone = true;
    ++probe->applied;
  };
}

LRESULT CountingProc(HWND hwnd, UINT, WPARAM, LPARAM) {
  ++*static_cast<int*>(Win32GetWindowUserData(hwnd));
  return 0;
}

// Runs the calling thread's loop until `done` holds; GetMessage blocks until something arrives.
void PumpUntil(const std::function<bool()>& done) {
  MSG msg;
  while (!done() && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

void DrainOwnQueue() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TEST(UiThread, AppliesAWorkersChangesOnTheWindowsThreadInOrder) {
  int procCalls = 0;
  HWND window = Win32CreateMessageTarget(CountingProc, &procCalls);
  ASSERT_NE(window, nullptr);
  auto probe = std::make_shared<Probe>();
  DWORD workerId = 0;
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(PostToUiThread(window, [probe, i] {
        EXPECT_EQ(probe->applied.load(), i);
        Change(probe)();
      }));
    }
  });
  worker.join();
  EXPECT_EQ(probe->applied, 0) << "a change ran on the worker";
  PumpUntil([&] { return probe->applied == 3; });
  EXPECT_EQ(probe->appliedOn, std::vector<DWORD>(3, GetCurrentThreadId()));
  EXPECT_NE(workerId, GetCurrentThreadId());
  EXPECT_EQ(procCalls, 0) << "the window procedure saw the carrier message";
  EXPECT_EQ(probe.use_count(), 1) << "a change that ran was kept";
  DestroyWindow(window);
}

// Each way a window goes before its change runs: the change is freed by then, never called.
enum class Gone { BeforeThePost, BeforeItsLoopRuns, WithItsThread };

class UiThreadDrop : public ::testing::TestWithParam<Gone> {};

TEST_P(UiThreadDrop, FreesTheChangeWithoutRunningIt) {
  auto probe = std::make_shared<Probe>();
  HWND window = nullptr;
  std::latch made(1), posted(1);
  // The window's thread: the test thread, or one that ends with the change still queued.
  std::thread owner;
  if (GetParam() == Gone::WithItsThread) {
    owner = std::thread([&] {
      window = Win32CreateMessageTarget(nullptr, nullptr);
      made.count_down();
      posted.wait();
    });
    made.wait();
  } else {
    window = Win32CreateMessageTarget(nullptr, nullptr);
  }
  // Expectations only from here on: the owner thread is joined at the end whatever happens.
  EXPECT_NE(window, nullptr);
  if (GetParam() == Gone::BeforeThePost) {
    EXPECT_TRUE(DestroyWindow(window));
  }

  BOOL accepted = FALSE;
  std::thread([&] { accepted = PostToUiThread(window, Change(probe)); }).join();
  EXPECT_EQ(accepted, GetParam() == Gone::BeforeThePost ? FALSE : TRUE);

  if (GetParam() == Gone::BeforeItsLoopRuns) {
    EXPECT_TRUE(DestroyWindow(window));
  }
  if (GetParam() == Gone::WithItsThread) {
    posted.count_down();
    owner.join();
  }
  EXPECT_EQ(probe.use_count(), 1) << "the change outlived its window";
  DrainOwnQueue();
  EXPECT_EQ(probe->applied, 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, UiThreadDrop,
                         ::testing::Values(Gone::BeforeThePost, Gone::BeforeItsLoopRuns, Gone::WithItsThread),
                         [](const ::testing::TestParamInfo<Gone>& info) {
                           switch (info.param) {
                             case Gone::BeforeThePost:
                               return "BeforeThePost";
                             case Gone::BeforeItsLoopRuns:
                               return "BeforeItsLoopRuns";
                             case Gone::WithItsThread:
                               return "WithItsThread";
                           }
                           return "";
                         });

// A worker keeps posting while the window's thread destroys the window between two changes: every
// change either ran before the destroy or was freed; none runs after it, none is kept.
TEST(UiThread, AWindowDestroyedWhileAWorkerPostsKeepsNoChange) {
  HWND window = Win32CreateMessageTarget(nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  auto probe = std::make_shared<Probe>();
  std::atomic<int> accepted{0};
  std::latch firstPosted(1);
  std::thread worker([&] {
    for (int i = 0; i < 2000; ++i) {
      if (PostToUiThread(window, Change(probe))) ++accepted;
      if (i == 0) firstPosted.count_down();
    }
  });
  firstPosted.wait();
  PumpUntil([&] { return probe->applied >= 1; });
  ASSERT_TRUE(DestroyWindow(window));
  probe->windowGone = true;
  worker.join();
  DrainOwnQueue();
  EXPECT_FALSE(probe->appliedAfterGone);
  EXPECT_GE(accepted.load(), probe->applied.load());
  EXPECT_EQ(probe.use_count(), 1) << "a change for the destroyed window was kept";
}

TEST(UiThread, RefusesAnEmptyChangeOrNoWindow) {
  HWND window = Win32CreateMessageTarget(nullptr, nullptr);
  EXPECT_FALSE(PostToUiThread(window, {}));
  auto probe = std::make_shared<Probe>();
  EXPECT_FALSE(PostToUiThread(nullptr, Change(probe)));
  EXPECT_EQ(probe.use_count(), 1);
  DestroyWindow(window);
  DrainOwnQueue();
}

}  // namespace
