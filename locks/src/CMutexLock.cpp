/*
 * Wraps a handle to a named mutex: the constructor obtains it, Lock and Unlock take and release
 * ownership through it, and the destructor closes it.
 */
#include "locks/CMutexLock.h"

#include <stdexcept>

#include "log.h"

CMutexLock::CMutexLock(const wchar_t* name) {
  // Callers read ERROR_ALREADY_EXISTS after construction, so the success path must not run
  // anything that changes the last error.
  m_mutex = CreateMutexW(nullptr, FALSE, name);
  if (!m_mutex) {
    LOGE("CreateMutex failed, error %u", GetLastError());
    throw std::runtime_error("CreateMutex");
  }
}

CMutexLock::~CMutexLock() {
  if (m_mutex) CloseHandle(m_mutex);
}

void CMutexLock::Lock() {
  DWORD result = WaitForSingleObject(m_mutex, INFINITE);
  // A holder that died mid-change leaves no half-written file behind: writers replace whole files.
  if (result == WAIT_ABANDONED)
    LOGW("named mutex was abandoned by its last holder; taken over");
  else if (result != WAIT_OBJECT_0)
    LOGE("waiting for the named mutex failed, error %u", GetLastError());
}

void CMutexLock::Unlock() { ReleaseMutex(m_mutex); }
