// A lock for data inside one process: the object is the critical section itself. Windows and panels
// embed it as a member.
//
// Threads: any thread may Lock (re-entrant for the thread that holds it); Unlock only on that
// thread, once per Lock.
#pragma once

#include <mutex>

class CCriticalSectionLock {
 public:
  CCriticalSectionLock() = default;
  ~CCriticalSectionLock() = default;
  CCriticalSectionLock(const CCriticalSectionLock&) = delete;
  CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

  void Lock() { m_section.lock(); }
  void Unlock() { m_section.unlock(); }

 private:
  std::recursive_mutex m_section;
};
