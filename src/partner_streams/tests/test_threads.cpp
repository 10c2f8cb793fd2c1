// The engine's lock, worker-thread base and operation queue, on real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/COperationQueue.h"
#include "core/base/CSelfThread.h"
#include "utils/CCriticalSectionLock.h"
#include "win32/base.h"

namespace {

using namespace std::chrono_literals;

// Records every pass; a pass can be made to block for a while.
class CountingThread : public CSelfThread {
 public:
  ~CountingThread() override { Stop(); }

  void Run() override {
    inRun.store(true);
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Thread ids are reused once a thread has ended; a thread-local mark tells new threads apart.
      thread_local bool counted = false;
      if (!counted) {
        counted = true;
        ++threadsStarted;
      }
      starts.push_back(ClockMs());
    }
    const int ms = passMs.load();
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    passes.fetch_add(1);
    inRun.store(false);
  }

  bool WaitForPasses(int n, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (passes.load() < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  std::atomic<int> passes{0};
  std::atomic<int> passMs{0};
  std::atomic<bool> inRun{false};
  std::mutex mutex;
  int threadsStarted = 0;
  std::vector<long> starts;
};

TEST(SelfThread, StopWithoutStartReturnsAtOnce) {
  CountingThread t;
  t.Stop();
  t.Stop();
  EXPECT_EQ(t.passes.load(), 0);
}

TEST(SelfThread, StopEndsRunsAndJoinsWithinTimeOut) {
  CountingThread t;
  t.Start(10000);  // the worker sleeps long after its first pass; Stop must wake it
  ASSERT_TRUE(t.WaitForPasses(1));
  const auto before = std::chrono::steady_clock::now();
  t.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2000ms);
  const int passes = t.passes.load();
  EXPECT_FALSE(t.inRun.load());
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(t.passes.load(), passes) << "a pass ran after Stop returned";
}

TEST(SelfThread, StopWaitsForAPassLongerThanTheTimeOut) {
  CountingThread t;
  t.passMs = 2300;
  t.Start(10);
  while (!t.inRun.load()) std::this_thread::sleep_for(1ms);
  t.Stop();
  // The pass outlived the 2000 ms wait; Stop still returned only after it ended.
  EXPECT_FALSE(t.inRun.load());
  EXPECT_EQ(t.passes.load(), 1);
}

TEST(SelfThread, ShortPassesArePacedByTheInterval) {
  CountingThread t;
  t.passMs = 4;
  t.Start(33);
  ASSERT_TRUE(t.WaitForPasses(6));
  t.Stop();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (size_t i = 1; i < t.starts.size(); ++i) EXPECT_GE(t.starts[i] - t.starts[i - 1], 32) << "pass " << i;
}

TEST(SelfThread, StartOnARunningThreadOnlyChangesThePace) {
  CountingThread t;
  t.Start(100);
  ASSERT_TRUE(t.WaitForPasses(2));
  t.Start(2);
  const int from = t.passes.load();
  // At the old pace 40 passes would take 4 s.
  ASSERT_TRUE(t.WaitForPasses(from + 40, 3s));
  t.Stop();
  std::lock_guard<std::mutex> lock(t.mutex);
  EXPECT_EQ(t.threadsStarted, 1);
}

TEST(SelfThread, StartAfterStopStartsANewThread) {
  CountingThread t;
  t.Start(5);
  ASSERT_TRUE(t.WaitForPasses(1));
  t.Stop();
  const int after = t.passes.load();
  t.Start(5);
  ASSERT_TRUE(t.WaitForPasses(after + 2));
  t.Stop();
  std::lock_guard<std::mutex> lock(t.mutex);
  EXPECT_EQ(t.threadsStarted, 2);
}

// A worker that stops itself from its pass; the controlling thread later reaps or restarts it.
class SelfStoppingThread : public CSelfThread {
 public:
  ~SelfStoppingThread() override { Stop(); }
  void Run() override {
    if (passes.fetch_add(1) == 0) Stop();
  }
  std::atomic<int> passes{0};
};

TEST(SelfThread, StopFromItsOwnPassEndsTheLoop) {
  SelfStoppingThread t;
  t.Start(1);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(t.passes.load(), 1);
  t.Start(1);  // the ended worker is reaped and a new one runs
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (t.passes.load() < 3 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  EXPECT_GE(t.passes.load(), 3);
  t.Stop();
}

TEST(CriticalSectionLock, ReentrantForItsOwnerAndExclusiveForOthers) {
  CCriticalSectionLock lock;
  lock.Lock();
  lock.Lock();  // re-entry must not deadlock
  std::atomic<bool> entered{false};
  std::thread other([&] {
    CLockGuard guard(&lock);
    entered.store(true);
  });
  lock.Unlock();
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(entered.load()) << "another thread entered while the lock was still held once";
  lock.Unlock();
  other.join();
  EXPECT_TRUE(entered.load());

  int counter = 0;  // plain int: only the guard keeps the increments apart
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&] {
      for (int k = 0; k < 20000; ++k) {
        CLockGuard guard(&lock);
        ++counter;
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(counter, 80000);
}

TEST(OperationQueue, PopOnEmptyLeavesOutUnchanged) {
  COperationQueue queue;
  int payload = 0;
  QueuedOperation out{7, 8, &payload};
  EXPECT_FALSE(queue.Pop(out));
  EXPECT_EQ(out.type, 7);
  EXPECT_EQ(out.streamId, 8);
  EXPECT_EQ(out.payload, &payload);

  queue.Push({1, 101, &payload});
  queue.Push({2, 102, nullptr});
  ASSERT_TRUE(queue.Pop(out));
  EXPECT_EQ(out.type, 1);
  EXPECT_EQ(out.streamId, 101);
  EXPECT_EQ(out.payload, &payload);
  ASSERT_TRUE(queue.Pop(out));
  EXPECT_EQ(out.type, 2);
  EXPECT_EQ(out.payload, nullptr);
  EXPECT_FALSE(queue.Pop(out));
}

// Several producers and a consumer at once: nothing lost, duplicated or reordered.
TEST(OperationQueue, KeepsFifoOrderUnderSeveralProducers) {
  constexpr int kProducers = 4, kEach = 20000;
  COperationQueue queue;
  std::mutex ticketMutex;  // numbers the pushes in the order they reach the queue
  int nextTicket = 0;
  std::atomic<bool> done{false};
  std::vector<QueuedOperation> received;
  received.reserve(kProducers * kEach * 2);

  std::thread consumer([&] {
    QueuedOperation op;
    while (true) {
      if (queue.Pop(op)) {
        received.push_back(op);
      } else if (done.load()) {
        if (!queue.Pop(op)) break;
        received.push_back(op);
      }
    }
  });
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        // Half the pushes are numbered globally; the rest race freely and are checked per producer.
        if (i % 2 == 0) {
          std::lock_guard<std::mutex> lock(ticketMutex);
          queue.Push({p, nextTicket++, reinterpret_cast<void*>(static_cast<intptr_t>(i))});
        } else {
          queue.Push({p, -1, reinterpret_cast<void*>(static_cast<intptr_t>(i))});
        }
      }
    });
  }
  for (auto& t : producers) t.join();
  done.store(true);
  consumer.join();

  ASSERT_EQ(received.size(), static_cast<size_t>(kProducers * kEach));
  std::vector<intptr_t> lastOf(kProducers, -1);
  int expectedTicket = 0;
  for (const auto& op : received) {
    ASSERT_GE(op.type, 0);
    ASSERT_LT(op.type, kProducers);
    const auto seq = reinterpret_cast<intptr_t>(op.payload);
    ASSERT_EQ(seq, lastOf[op.type] + 1) << "producer " << op.type << " out of order";
    lastOf[op.type] = seq;
    if (op.streamId >= 0) {
      ASSERT_EQ(op.streamId, expectedTicket) << "numbered pushes out of order";
      ++expectedTicket;
    }
  }
  EXPECT_EQ(expectedTicket, kProducers * kEach / 2);
}

}  // namespace
