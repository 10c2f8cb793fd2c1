// A lock over a named mutex shared by every process of this user that opens the name. The
// constructor throws std::runtime_error("CreateMutex") when the mutex cannot be made; right after
// construction GetLastError() is ERROR_ALREADY_EXISTS when another holder made it first (the
// single-instance test). Any thread.
#pragma once

#include "core/CLockBase.h"
#include "win32/base.h"

namespace assist {

class CMutexLock : public CLockBase {
 public:
  explicit CMutexLock(const wchar_t* name);
  ~CMutexLock() override;
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;

  void Lock() override;  // waits without time-out
  void Unlock() override;

 private:
  HANDLE mutex_ = nullptr;
};

}  // namespace assist
