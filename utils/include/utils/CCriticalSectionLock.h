// A plain critical-section object and its scope guard, the locking style of the engine's managers and
// the application's windows: a method takes its object's lock through a CLockGuard for its whole body.
#pragma once

#include <mutex>

// Re-entrant for the owning thread (some managers call their own locked operations while holding
// the lock). Any thread may call Lock and Unlock; Unlock only on the thread that holds the lock.
// Not copyable: managers embed it as a member.
class CCriticalSectionLock {
 public:
  CCriticalSectionLock() = default;
  ~CCriticalSectionLock() = default;
  CCriticalSectionLock(const CCriticalSectionLock&) = delete;
  CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

  void Lock() { m_mutex.lock(); }
  void Unlock() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};

// Enters the lock on construction and leaves it on destruction, on the constructing thread.
// The lock must outlive the guard.
class CLockGuard {
 public:
  explicit CLockGuard(CCriticalSectionLock* lock) : m_lock(lock) { m_lock->Lock(); }
  ~CLockGuard() { m_lock->Unlock(); }
  CLockGuard(const CLockGuard&) = delete;
  CLockGuard& operator=(const CLockGuard&) = delete;

 private:
  CCriticalSectionLock* m_lock;
};
