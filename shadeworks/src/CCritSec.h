// The re-entrant lock of the GPU library: a critical section that also counts its holds.
// Threads: any thread may Lock; Unlock only on the thread that holds it, once per Lock.
// lock() and unlock() let std::lock_guard hold it for a scope.
#pragma once

#include <mutex>

namespace Utils {

class CCritSec {
 public:
  CCritSec() = default;
  ~CCritSec() = default;
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Lock();
  void Unlock();
  // Holds on the owning thread; read it only while holding the lock.
  int GetLockCount() const { return m_lockCount; }

  void lock() { Lock(); }
  void unlock() { Unlock(); }

 private:
  std::recursive_mutex m_section;
  int m_lockCount = 0;
};

}  // namespace Utils
