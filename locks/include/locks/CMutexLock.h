// A lock over a named mutex that every process of this user shares (re-entrant for the owning
// thread; a holder that dies hands it over as abandoned). The desktop application guards its
// settings and JSON files with it; the assistant finds a second instance of itself and writes
// camera.json with it.
//
// Threads: any thread. Lock and Unlock pair up on one thread, as the mutex belongs to the thread
// that took it.
#pragma once

#include "locks/CLockBase.h"
#include "win32/base.h"

class CMutexLock : public CLockBase {
 public:
  // Creates or opens the mutex, not owned; right after construction GetLastError() is
  // ERROR_ALREADY_EXISTS when another holder made it first. Throws std::runtime_error carrying
  // "CreateMutex" (logged) when no handle comes back.
  explicit CMutexLock(const wchar_t* name);
  // Closes the handle; it does not unlock. When it returns the handle is gone.
  ~CMutexLock() override;
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;

  // Waits without time-out. An abandoned mutex (its holder died) is taken and logged.
  void Lock() override;
  void Unlock() override;

 private:
  HANDLE m_mutex = nullptr;
};
