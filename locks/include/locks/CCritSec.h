// A critical section: re-entrant on the thread that holds it, with a count of that thread's holds.
// The camera devices' base classes and the GPU library both lock with it.
//
// Threads: any thread may Lock; Unlock only on the thread that holds it, once per Lock. Read the
// count only while holding the lock. lock() and unlock() let std::lock_guard hold it for a scope.
#pragma once

#include <algorithm>
#include <mutex>

class CCritSec {
 public:
  CCritSec() = default;
  ~CCritSec() = default;
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Lock() {
    m_section.lock();
    m_lockCount = std::max(m_lockCount, 0) + 1;
  }
  void Unlock() {
    // The count belongs to the holder: change it before another thread can enter.
    --m_lockCount;
    m_section.unlock();
  }
  int GetLockCount() const { return m_lockCount; }

  void lock() { Lock(); }
  void unlock() { Unlock(); }

 private:
  std::recursive_mutex m_section;
  int m_lockCount = 0;
};
