// Per-thread message queues, message targets, timers and thread handles.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "win32/messages.h"

namespace {

using namespace std::chrono_literals;

// One call of a window procedure as it arrived. The thread id is taken inside the call, so a test
// can show which thread ran the handler, not just that it ran.
struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
};

// Every message a target's procedure saw; touched only by the target's owner thread.
struct Recorder {
  std::vector<Seen> seen;
  LRESULT answer = 0;
};

// Finds its Recorder through the user data given when the target was created, so that pointer must
// be non-null and the Recorder must live until the target is destroyed: DestroyWindow calls in
// here too, with WM_DESTROY. The message gets no default handling, and the same answer goes back
// for each one.
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* recorder = static_cast<Recorder*>(Win32GetWindowUserData(hwnd));
  recorder->seen.push_back({msg, wParam, lParam, GetCurrentThreadId()});
  return recorder->answer;
}

// Takes messages off the calling thread's queue in the order they come out and returns at once
// when none is left. Nothing is dispatched, so no window procedure sees them. Timer ticks that are
// due are taken as well, which the timer test counts on.
std::vector<MSG> DrainOwnQueue() {
  std::vector<MSG> taken;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) taken.push_back(msg);
  return taken;
}

// The test thread keeps its queue across tests: start and end each test with it empty.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override { DrainOwnQueue(); }
  void TearDown() override { DrainOwnQueue(); }
};

// Each poster puts its number in wParam and counts up from 0 in lParam. Only the order within one
// poster is fixed; how the four streams interleave is left open, so the receiver keeps a separate
// expected count per poster.
TEST_F(Messages, KeepsEachPostersOrderUnderSeveralPosters) {
  Recorder recorder;
  HWND target = Win32CreateMessageTarget(RecordingProc, &recorder);
  ASSERT_NE(target, nullptr);
  const DWORD self = GetCurrentThreadId();
  constexpr int kPosters = 4;
  constexpr int kEach = 2000;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    // Captures by value because p changes with the next turn of the loop while this thread may
    // still be reading it.
    posters.emplace_back([=] {
      for (int i = 0; i < kEach; ++i) {
        // The last poster uses the thread form; both land in the same FIFO.
        const BOOL ok = p == kPosters - 1 ? PostThreadMessageW(self, WM_APP, p, i) : PostMessageW(target, WM_APP, p, i);
        EXPECT_TRUE(ok);
      }
    });
  }
  // Received while the posters still run, so the order is checked under contention.
  std::vector<LPARAM> next(kPosters, 0);
  MSG msg;
  for (int received = 0; received < kPosters * kEach; ++received) {
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
    ASSERT_EQ(msg.message, WM_APP);
    // Must come before wParam is used as an index into next.
    ASSERT_LT(msg.wParam, static_cast<WPARAM>(kPosters));
    // Messages posted in the thread form carry no window, so poster 3's arrive with a null hwnd
    // and the other three posters' with the target.
    EXPECT_EQ(msg.hwnd, msg.wParam == kPosters - 1 ? nullptr : target);
    EXPECT_EQ(msg.lParam, next[msg.wParam]++) << "poster " << msg.wParam;
    DispatchMessageW(&msg);
  }
  for (auto& poster : posters) poster.join();
  // Dispatching a message with a null hwnd reaches no procedure, so the recorder holds only the
  // window posts: 3 * 2000 = 6000 of the 8000 received.
  EXPECT_EQ(recorder.seen.size(), static_cast<size_t>((kPosters - 1) * kEach));
  for (const Seen& seen : recorder.seen) ASSERT_EQ(seen.thread, self);
  EXPECT_TRUE(DrainOwnQueue().empty());
  DestroyWindow(target);
}

// The receiver's handler blocks on a lock the poster holds while it posts.
struct Busy {
  std::mutex lock;
  // Counted down once the receiver is inside its WM_APP handler, so the test knows that thread is
  // occupied before it goes on posting.
  std::latch inHandler{1};
  // The target has to be created on the receiver's thread, which then owns it; the promise carries
  // the handle back to the test.
  std::promise<HWND> target;
  int handled = 0;  // receiver thread only
};

// WM_APP holds the thread up, WM_APP + 1 counts, and WM_CLOSE starts the way out: DestroyWindow
// brings WM_DESTROY, which posts a quit carrying the count.
LRESULT BusyProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  auto* busy = static_cast<Busy*>(Win32GetWindowUserData(hwnd));
  switch (msg) {
    case WM_APP:
      busy->inHandler.count_down();
      // The lock guards no data here. Taking and releasing it just holds the handler up until the
      // poster lets go.
      busy->lock.lock();
      busy->lock.unlock();
      break;
    case WM_APP + 1:
      ++busy->handled;
      break;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      break;
    case WM_DESTROY:
      PostQuitMessage(busy->handled);
      break;
  }
  return 0;
}

DWORD RunBusy(void* arg) {
  auto* busy = static_cast<Busy*>(arg);
  busy->target.set_value(Win32CreateMessageTarget(BusyProc, busy));
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  // When GetMessageW returns 0, msg holds WM_QUIT and its wParam is the value given to
  // PostQuitMessage, so the count of handled messages becomes the thread's exit code.
  return static_cast<DWORD>(msg.wParam);
}

TEST_F(Messages, PostingNeverWaitsForABusyReceiver) {
  Busy busy;
  HANDLE thread = Win32CreateThread(RunBusy, &busy, nullptr);
  ASSERT_NE(thread, nullptr);
  HWND target = busy.target.get_future().get();
  {
    // Taken before WM_APP is posted, so the handler cannot slip through. The scope must end before
    // the wait on the thread below, or the receiver would stay blocked and never reach WM_CLOSE.
    std::lock_guard<std::mutex> held(busy.lock);
    ASSERT_TRUE(PostMessageW(target, WM_APP, 0, 0));
    busy.inHandler.wait();
    // A post that waited for the receiver would never return here.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(PostMessageW(target, WM_APP + 1, 0, 0));
  }
  ASSERT_TRUE(PostMessageW(target, WM_CLOSE, 0, 0));
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD handled = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &handled));
  // WM_CLOSE was posted after the 100 messages and the queue keeps order, so each of them was
  // counted before the quit.
  EXPECT_EQ(handled, 100u);
  CloseHandle(thread);
}

TEST_F(Messages, NullHwndPostsToTheCallersOwnQueue) {
  ASSERT_TRUE(PostMessageW(nullptr, WM_APP + 1, 7, 8));
  // The second thread finds its own message first, and the test thread later finds just its one:
  // neither post strayed into the other queue.
  std::thread other([] {
    // A thread without a queue gets one from its first post.
    EXPECT_TRUE(PostMessageW(nullptr, WM_APP + 2, 0, 0));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_APP + 2u);
  });
  other.join();

  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.message, WM_APP + 1u);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(msg.lParam, 8);
  EXPECT_EQ(DispatchMessageW(&msg), 0);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, PeekWithAndWithoutRemoveHonoursFilters) {
  Recorder ra, rb;
  HWND a = Win32CreateMessageTarget(RecordingProc, &ra);
  HWND b = Win32CreateMessageTarget(RecordingProc, &rb);
  // As a window filter, -1 selects only messages whose hwnd is null, whereas a null filter lets
  // through window and thread messages alike.
  const HWND threadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
  ASSERT_TRUE(PostMessageW(a, WM_APP + 1, 0, 0));
  ASSERT_TRUE(PostMessageW(b, WM_APP + 2, 0, 0));
  ASSERT_TRUE(PostMessageW(nullptr, WM_APP + 3, 0, 0));

  // A filter and message range to peek with, then the window and message expected back. A range of
  // 0 to 0 means no limit on the message number.
  struct Case {
    HWND filter;
    UINT min, max;
    HWND hwnd;
    UINT message;
  };
  // Each row peeks without removing, so all of them run against the same three queued messages.
  // The answer is the first match in queue order: the range WM_APP + 2 to WM_APP + 3 fits two
  // messages and gives b's, which was posted earlier.
  const Case peeks[] = {
      {nullptr, 0, 0, a, WM_APP + 1},
      {nullptr, 0, 0, a, WM_APP + 1},  // still there: not removed
      {b, 0, 0, b, WM_APP + 2},
      {nullptr, WM_APP + 2, WM_APP + 3, b, WM_APP + 2},
      {nullptr, WM_APP + 3, WM_APP + 3, nullptr, WM_APP + 3},
      {threadOnly, 0, 0, nullptr, WM_APP + 3},
  };
  for (const Case& c : peeks) {
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, c.filter, c.min, c.max, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, c.hwnd);
    EXPECT_EQ(msg.message, c.message);
  }
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_APP + 4, WM_APP + 9, PM_NOREMOVE));

  // Takes a message from the middle of the queue; the two around it must stay and keep their
  // order, which the next removals check.
  ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_APP + 2u);
  EXPECT_FALSE(PeekMessageW(&msg, b, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_APP + 1u);
  EXPECT_EQ(DispatchMessageW(&msg), 0);
  ASSERT_EQ(ra.seen.size(), 1u);
  EXPECT_EQ(ra.seen[0].message, WM_APP + 1u);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_APP + 3u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  // A failure is -1, not 0, so a loop that tests only for non-zero would run on after an error.
  // Loops here compare with > 0.
  EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
  DestroyWindow(b);
  EXPECT_EQ(GetMessageW(&msg, b, 0, 0), -1);  // filter on a window that is gone
  DestroyWindow(a);
}

TEST_F(Messages, DestroyedWindowRefusesPostsAndDropsWhatWasQueued) {
  Recorder recorder;
  HWND target = Win32CreateMessageTarget(RecordingProc, &recorder);
  ASSERT_TRUE(PostMessageW(target, WM_APP, 1, 0));

  std::thread([target] {
    EXPECT_FALSE(DestroyWindow(target));  // only the owner may
    // The last error belongs to the thread that made the failing call, so it is read in here and
    // not after the join.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }).join();
  EXPECT_TRUE(IsWindow(target));

  ASSERT_TRUE(DestroyWindow(target));
  // WM_DESTROY is the sole entry: the WM_APP posted earlier was never dispatched, and destroying
  // the target did not deliver it.
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.seen[0].message, WM_DESTROY);
  EXPECT_FALSE(IsWindow(target));
  EXPECT_FALSE(PostMessageW(target, WM_APP, 2, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  std::thread([target] { EXPECT_FALSE(PostMessageW(target, WM_APP, 3, 0)); }).join();
  EXPECT_EQ(SendMessageW(target, WM_APP, 4, 0), 0);
  EXPECT_FALSE(DestroyWindow(target));

  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // the queued one is dropped
  EXPECT_EQ(recorder.seen.size(), 1u);

  // A thread that ends takes its windows with it.
  HWND orphan = nullptr;
  std::thread([&orphan] { orphan = Win32CreateMessageTarget(nullptr, nullptr); }).join();
  ASSERT_NE(orphan, nullptr);
  EXPECT_FALSE(IsWindow(orphan));
  EXPECT_FALSE(PostMessageW(orphan, WM_APP, 0, 0));
}

// The latches fix the order: the test's first post fails while the worker has no queue, then the
// worker makes one, then the second post succeeds, and only then does the worker read.
TEST_F(Messages, PostThreadMessageNeedsTheThreadsQueue) {
  std::promise<DWORD> id;
  std::latch tried(1), hasQueue(1), posted(1);
  std::atomic<UINT> received{0};
  std::thread worker([&] {
    id.set_value(GetCurrentThreadId());
    tried.wait();
    Win32EnsureThreadQueue();
    hasQueue.count_down();
    posted.wait();
    MSG msg;
    if (GetMessageW(&msg, nullptr, 0, 0) > 0) received = msg.message;
  });
  const DWORD tid = id.get_future().get();

  EXPECT_FALSE(PostThreadMessageW(tid, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  tried.count_down();
  hasQueue.wait();
  EXPECT_TRUE(PostThreadMessageW(tid, WM_APP + 5, 0, 0));
  posted.count_down();
  worker.join();
  EXPECT_EQ(received.load(), WM_APP + 5u);

  // The queue went with the thread.
  EXPECT_FALSE(PostThreadMessageW(tid, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

// Holds a thread at the start of its procedure until the test counts down. It opens once and stays
// open, and has to outlive the thread waiting on it.
struct Gate {
  std::latch open{1};
};

DWORD ReturnFirstMessageParam(void* arg) {
  static_cast<Gate*>(arg)->open.wait();
  MSG msg;
  return GetMessageW(&msg, nullptr, 0, 0) > 0 ? static_cast<DWORD>(msg.wParam) : 0;
}

// The thread id is usable as soon as Win32CreateThread returns, although the procedure is still
// held at the gate. The posted wParam, 42, comes back as the exit code, which shows the early post
// was kept.
TEST_F(Messages, CreatedThreadTakesPostsBeforeItsProcedureRuns) {
  Gate gate;
  DWORD tid = 0;
  HANDLE thread = Win32CreateThread(ReturnFirstMessageParam, &gate, &tid);
  ASSERT_NE(thread, nullptr);
  ASSERT_NE(tid, 0u);
  EXPECT_TRUE(PostThreadMessageW(tid, WM_APP, 42, 0));
  gate.open.count_down();
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  // Signalled only after the queue is gone.
  EXPECT_FALSE(PostThreadMessageW(tid, WM_APP, 0, 0));
  EXPECT_TRUE(CloseHandle(thread));
}

struct LoopLog {
  Gate gate;
  std::vector<WPARAM> seen;
};

// Goes on reading after PostQuitMessage instead of leaving, so the log shows what still arrives
// ahead of the quit.
DWORD LoopUntilQuit(void* arg) {
  auto* log = static_cast<LoopLog*>(arg);
  log->gate.open.wait();
  MSG msg;
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    log->seen.push_back(msg.wParam);
    if (msg.message == WM_APP + 1) PostQuitMessage(7);
  }
  // The exit code 999 marks a loop that ended by an error rather than by WM_QUIT, so it cannot be
  // mistaken for the quit value 7.
  return got == 0 && msg.message == WM_QUIT ? static_cast<DWORD>(msg.wParam) : 999;
}

TEST_F(Messages, QuitEndsTheLoopAfterThePostsAlreadyQueued) {
  LoopLog log;
  DWORD tid = 0;
  HANDLE thread = Win32CreateThread(LoopUntilQuit, &log, &tid);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(PostThreadMessageW(tid, WM_APP, 1, 0));
  ASSERT_TRUE(PostThreadMessageW(tid, WM_APP + 1, 2, 0));  // asks for the quit
  ASSERT_TRUE(PostThreadMessageW(tid, WM_APP, 3, 0));
  log.gate.open.count_down();
  ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  // Message 3 was already queued when message 2 asked for the quit, so it is still delivered
  // before the loop ends.
  EXPECT_EQ(log.seen, (std::vector<WPARAM>{1, 2, 3}));
  CloseHandle(thread);
}

// A worker thread owning one target: WM_APP answers wParam + lParam; WM_APP + 1 sends back to the
// window in lParam and answers its result + 1; WM_CLOSE destroys; WM_DESTROY quits.
struct Worker {
  std::promise<HWND> target;
  // Written by the procedure on the worker's thread and read by the test, hence atomic.
  std::atomic<DWORD> handlerThread{0};
};

LRESULT WorkerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* worker = static_cast<Worker*>(Win32GetWindowUserData(hwnd));
  worker->handlerThread = GetCurrentThreadId();
  switch (msg) {
    case WM_APP:
      return static_cast<LRESULT>(wParam) + lParam;
    case WM_APP + 1:
      // Runs while the original sender is still waiting in its own SendMessageW, so this inner
      // send completes only if that thread handles incoming sends as it waits.
      return SendMessageW(reinterpret_cast<HWND>(lParam), WM_APP, 0, 0) + 1;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return 0;
}

DWORD RunWorker(void* arg) {
  auto* worker = static_cast<Worker*>(arg);
  worker->target.set_value(Win32CreateMessageTarget(WorkerProc, worker));
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

TEST_F(Messages, SendMessageAcrossThreadsReturnsTheHandlersResult) {
  Worker worker;
  DWORD tid = 0;
  HANDLE thread = Win32CreateThread(RunWorker, &worker, &tid);
  ASSERT_NE(thread, nullptr);
  HWND remote = worker.target.get_future().get();
  ASSERT_NE(remote, nullptr);

  EXPECT_EQ(SendMessageW(remote, WM_APP, 20, 22), 42);
  // The sum alone could come from a call made on the sender's thread; the id shows that the
  // handler ran on the thread owning the window.
  EXPECT_EQ(worker.handlerThread.load(), tid);

  // The worker sends back to us while we wait for it: our handler must run meanwhile.
  Recorder local;
  local.answer = 100;
  HWND mine = Win32CreateMessageTarget(RecordingProc, &local);
  // The worker sends WM_APP to mine, RecordingProc answers 100 on this thread, and the worker
  // returns 100 + 1 = 101.
  EXPECT_EQ(SendMessageW(remote, WM_APP + 1, 0, reinterpret_cast<LPARAM>(mine)), 101);
  ASSERT_EQ(local.seen.size(), 1u);
  EXPECT_EQ(local.seen[0].thread, GetCurrentThreadId());

  // Same thread: a direct call, no loop needed.
  EXPECT_EQ(SendMessageW(mine, WM_APP, 0, 0), 100);
  EXPECT_EQ(local.seen.size(), 2u);

  ASSERT_TRUE(PostMessageW(remote, WM_CLOSE, 0, 0));
  ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
  EXPECT_FALSE(IsWindow(remote));
  // A handler that ran would have answered 1 + 1 = 2, so 0 shows the send reached nobody.
  EXPECT_EQ(SendMessageW(remote, WM_APP, 1, 1), 0);
  CloseHandle(thread);
  DestroyWindow(mine);
}

// Owns a window but never reads its queue, so a send from another thread can end only when this
// thread does.
DWORD CreateTargetThenLeave(void* arg) {
  auto* target = static_cast<std::promise<HWND>*>(arg);
  target->set_value(Win32CreateMessageTarget(WorkerProc, nullptr));
  std::this_thread::sleep_for(20ms);  // a send may arrive now; nobody will run it
  return 0;
}

TEST_F(Messages, SendToAThreadThatEndsWithoutRunningItReturnsZero) {
  std::promise<HWND> target;
  HANDLE thread = Win32CreateThread(CreateTargetThenLeave, &target, nullptr);
  ASSERT_NE(thread, nullptr);
  HWND remote = target.get_future().get();
  // The result is 0 whether the send arrives during the owner's sleep or after it has gone; a
  // handler that ran would have given 1 + 2 = 3.
  EXPECT_EQ(SendMessageW(remote, WM_APP, 1, 2), 0);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
}

DWORD WaitAtGateThenReturnFive(void* arg) {
  static_cast<Gate*>(arg)->open.wait();
  return 5;
}

TEST_F(Messages, ThreadHandleWaitsWithTimeOutAndJoinsOnce) {
  Gate gate;
  HANDLE thread = Win32CreateThread(WaitAtGateThenReturnFive, &gate, nullptr);
  ASSERT_NE(thread, nullptr);
  // A time-out of 0 only asks for the state and returns; the next wait really lets 30 ms pass. The
  // gate is still shut, so neither can find the thread ended.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(thread, 30), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  gate.open.count_down();
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // already joined: stays signalled
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 5u);
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_FALSE(GetExitCodeThread(thread, &code));
  EXPECT_FALSE(CloseHandle(thread));
  EXPECT_FALSE(GetExitCodeThread(nullptr, &code));
}

struct Flagged {
  Gate gate;
  std::atomic<bool> done{false};
};

DWORD SetFlagAfterGate(void* arg) {
  auto* flagged = static_cast<Flagged*>(arg);
  flagged->gate.open.wait();
  flagged->done = true;
  return 0;
}

DWORD ReturnZero(void*) { return 0; }

TEST_F(Messages, ClosingARunningThreadsHandleNeitherWaitsNorStopsIt) {
  Flagged flagged;
  HANDLE thread = Win32CreateThread(SetFlagAfterGate, &flagged, nullptr);
  ASSERT_NE(thread, nullptr);
  // The thread is held at its gate, so a close that waited would never return.
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_FALSE(flagged.done.load());
  flagged.gate.open.count_down();
  // With the handle closed there is nothing left to wait on, so the flag is polled, for up to 500
  // * 10 ms = 5 seconds.
  for (int i = 0; i < 500 && !flagged.done; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(flagged.done.load());
  // The ended thread is joined by the library on its next thread start (or at exit).
  HANDLE next = Win32CreateThread(ReturnZero, nullptr, nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(WaitForSingleObject(next, INFINITE), WAIT_OBJECT_0);
  CloseHandle(next);
}

TEST_F(Messages, TimersTickOnlyWhenIdleAndNeverPileUp) {
  Recorder recorder;
  HWND target = Win32CreateMessageTarget(RecordingProc, &recorder);
  constexpr UINT kPeriod = 100;
  ASSERT_EQ(SetTimer(target, 5, kPeriod, nullptr), 5u);
  // Only the thread that owns a window may set a timer on it; from another thread the call returns
  // 0.
  std::thread([target] { EXPECT_EQ(SetTimer(target, 6, kPeriod, nullptr), 0u); }).join();

  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.hwnd, target);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 5u);

  // Busy for several periods: one tick waits, behind the posted message.
  std::this_thread::sleep_for(std::chrono::milliseconds(kPeriod * 4));
  ASSERT_TRUE(PostMessageW(target, WM_APP, 0, 0));
  // Four periods went by, yet one WM_TIMER comes out, and after WM_APP although the tick fell due
  // before that post: a timer message is given only when no posted message is waiting.
  std::vector<MSG> taken = DrainOwnQueue();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].message, WM_APP);
  EXPECT_EQ(taken[1].message, WM_TIMER);

  // The armed period shows (raised to the minimum, replaced by a new one), and none once killed.
  EXPECT_EQ(Win32GetTimerPeriod(target, 5), kPeriod);
  // Using the same id replaces the timer instead of adding one, which is why the first KillTimer
  // below succeeds and the second finds nothing.
  ASSERT_EQ(SetTimer(target, 5, 3, nullptr), 5u);
  EXPECT_EQ(Win32GetTimerPeriod(target, 5), USER_TIMER_MINIMUM);
  EXPECT_TRUE(KillTimer(target, 5));
  EXPECT_FALSE(KillTimer(target, 5));
  EXPECT_EQ(Win32GetTimerPeriod(target, 5), 0u);

  // A thread timer gets its own id and comes with a null hwnd.
  const UINT_PTR id = SetTimer(nullptr, 0, 10, nullptr);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, id);
  EXPECT_TRUE(KillTimer(nullptr, id));

  // DestroyWindow kills the window's timers.
  ASSERT_EQ(SetTimer(target, 7, 10, nullptr), 7u);
  ASSERT_TRUE(DestroyWindow(target));
  // Three periods of the 10 ms timer, so one that had survived its window would have a tick due by
  // now.
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(DrainOwnQueue().empty());
  EXPECT_FALSE(KillTimer(target, 7));
}

}  // namespace
