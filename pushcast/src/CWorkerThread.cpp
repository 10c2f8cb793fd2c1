/*
 * Runs one thread at a time behind a handle that stays recorded until a join closes it, and passes
 * ends and wake-ups between threads as flags under a mutex.
 */
#include "src/CWorkerThread.h"

#include <pthread.h>

#include <chrono>

#include "log.h"

namespace pushcast {

CWorkerThread::~CWorkerThread() { Join(); }

bool CWorkerThread::Start(LPTHREAD_START_ROUTINE proc, void* arg) {
  // Blocks until an earlier thread has ended, so that its handle is not overwritten and lost.
  Join();
  DWORD id = 0;
  m_handle = Win32CreateThread(proc, arg, &id);
  return m_handle != nullptr;
}

bool CWorkerThread::WaitFor(DWORD ms) {
  if (!m_handle) return true;
  return WaitForSingleObject(m_handle, ms) == WAIT_OBJECT_0;
}

void CWorkerThread::Join() {
  if (!m_handle) return;
  WaitForSingleObject(m_handle, INFINITE);
  CloseHandle(m_handle);
  m_handle = nullptr;
}

void CWorkerThread::JoinWarning(DWORD warnAfterMs, const char* warning) {
  if (!WaitFor(warnAfterMs)) LOGW("%s", warning);
  Join();
}

void CEndLatch::Arm() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_running = true;
}

void CEndLatch::Release() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_running = false;
  // Notified under the lock, so a waiter cannot return and destroy the latch before this call is
  // done.
  m_cv.notify_all();
}

void CEndLatch::Wait() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [this] { return !m_running; });
}

void CWakeup::Notify() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_notified = true;
  }
  m_cv.notify_one();
}

bool CWakeup::Wait(DWORD ms) {
  std::unique_lock<std::mutex> lock(m_mutex);
  const bool woken = m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_notified; });
  // Cleared after a time-out too; three notices before one Wait wake it once.
  m_notified = false;
  return woken;
}

void NameCurrentThread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace pushcast
