/*
 * Wraps a named system mutex whose handle lives as long as the object; creating it does not take
 * ownership, so Lock must still be called.
 */
#include "core/CMutexLock.h"

#include <stdexcept>

namespace assist {

CMutexLock::CMutexLock(const wchar_t* name) {
  mutex_ = CreateMutexW(nullptr, FALSE, name);
  if (!mutex_) throw std::runtime_error("CreateMutex");
}

CMutexLock::~CMutexLock() {
  if (mutex_) CloseHandle(mutex_);
}

void CMutexLock::Lock() { WaitForSingleObject(mutex_, INFINITE); }

void CMutexLock::Unlock() { ReleaseMutex(mutex_); }

}  // namespace assist
