// Worker-thread base: the thread calls Run in a loop, one pass every interval milliseconds while
// passes are short, back to back when they take longer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class CSelfThread {
 public:
  CSelfThread() = default;
  CSelfThread(const CSelfThread&) = delete;
  CSelfThread& operator=(const CSelfThread&) = delete;

  // One pass of work, called on the worker thread only. Empty here.
  virtual void Run();

  // Controlling thread. Sets the stop flag and waits for the worker: after 2000 ms the overrun is
  // logged and the wait goes on. When Stop returns, Run is not running and will not be called
  // again (until the next Start). Without a thread it returns at once. Called on the worker thread
  // itself (from Run) it only sets the stop flag; a later Stop on another thread joins.
  virtual void Stop();

  // Stops the thread. A derived class must call Stop in its own destructor, before its members go,
  // because the worker calls the derived Run until it sees the stop flag.
  virtual ~CSelfThread();

  // Controlling thread. Stores the interval (milliseconds); starts the worker when none runs.
  // On a running worker only the interval changes, from its next pass on.
  void Start(int interval);

 private:
  void ThreadProc();

  static constexpr unsigned kStopWaitMs = 2000;

  std::atomic<int> m_interval{10};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;  // touched by the controlling thread only

  // The worker sleeps here between passes, so that Stop wakes it at once, and reports its end.
  std::mutex m_waitMutex;
  std::condition_variable m_waitCv;
  bool m_finished = false;  // guarded by m_waitMutex
};
