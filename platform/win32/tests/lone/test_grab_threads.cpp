// Screen grabbers of several threads opened and closed at once, in a program that holds no other
// X connection (the session's server, no server of the test's own): every grabber's connection
// joins and leaves the per-process bookkeeping of Xlib's extension library, and none may be lost
// there or written after it was freed. The sanitizer run's leak and memory checks see a loss.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "win32/screen.h"

namespace {

TEST(ScreenGrabThreads, GrabbersOpenedAndClosedOnSeveralThreadsAtOnceAllWork) {
  constexpr int kThreads = 4, kRounds = 150;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        Win32Grabber* grabber = Win32OpenScreenGrabber();
        Win32GrabImage image;
        const RECT region{0, 0, 8, 8};
        if (!grabber || !Win32Grab(grabber, &region, &image) || image.width != 8) ++failures;
        if (grabber) Win32CloseGrabber(grabber);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
