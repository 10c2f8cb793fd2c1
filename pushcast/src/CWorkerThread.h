// One thread of a publisher worker: started, waited for with a time-out (so that an overrun can be
// logged) and always joined. Nothing here ends a thread by force: a thread ends by seeing its
// owner's stop flag.
//
// Threads: the owner's thread only.
#pragma once

#include <condition_variable>
#include <mutex>

#include "win32/base.h"
#include "win32/messages.h"

namespace pushcast {

class CWorkerThread {
 public:
  CWorkerThread() = default;
  CWorkerThread(const CWorkerThread&) = delete;
  CWorkerThread& operator=(const CWorkerThread&) = delete;
  // Joins a thread that is still recorded.
  ~CWorkerThread();

  // Starts proc(arg) on a new thread; false when the system refuses one.
  bool Start(LPTHREAD_START_ROUTINE proc, void* arg);
  bool IsRecorded() const { return m_handle != nullptr; }
  // True when no thread is recorded or it ended within `ms`.
  bool WaitFor(DWORD ms);
  // Waits for the end without limit, then forgets the thread. When Join returns, the thread's
  // procedure has returned and the thread is gone.
  void Join();
  // Join, logging `warning` once when the thread has not ended within `warnAfterMs`.
  void JoinWarning(DWORD warnAfterMs, const char* warning);

 private:
  HANDLE m_handle = nullptr;
};

// Reports the end of a worker's loop to another thread that must not free what the loop uses
// before it has left (the loop's thread cannot be joined from there). Any thread.
class CEndLatch {
 public:
  // Before the worker starts: its loop counts as running.
  void Arm();
  // The worker, when its loop is over (also when it never started).
  void Release();
  // Returns once Release has been called after the last Arm.
  void Wait();

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_running = false;  // under m_mutex
};

// Wakes a worker that found nothing to do when something is queued for it, instead of the worker
// waking on a clock to look: the producer notifies after queuing; Wait returns at once when a
// notice came since the last Wait (and takes it), else at the notice or after `ms`. Any thread.
class CWakeup {
 public:
  void Notify();
  // True when woken by a notice, false after `ms`.
  bool Wait(DWORD ms);

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_notified = false;  // under m_mutex
};

// Names the calling thread (at most 15 characters), for debuggers and per-thread CPU figures.
void NameCurrentThread(const char* name);

}  // namespace pushcast
