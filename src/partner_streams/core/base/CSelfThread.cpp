#include "core/base/CSelfThread.h"

#include <chrono>
#include <system_error>

#include "log.h"
#include "win32/base.h"

namespace {
// The worker whose loop runs on this thread. A first pass can run before Start has stored the
// thread object, so the worker recognises itself by this, never by m_thread.
thread_local const CSelfThread* t_worker = nullptr;
}  // namespace

void CSelfThread::Run() {}

void CSelfThread::Start(int interval) {
  m_interval.store(interval);
  if (t_worker == this) return;  // its own pass: the loop runs on
  if (m_thread.joinable()) {
    bool finished;
    {
      std::lock_guard<std::mutex> lock(m_waitMutex);
      finished = m_finished;
    }
    // A worker that stopped itself from Run has ended but is still owned: reap it and start anew.
    if (!finished) return;
    m_thread.join();
  }
  m_stop.store(false);
  {
    std::lock_guard<std::mutex> lock(m_waitMutex);
    m_finished = false;
  }
  try {
    m_thread = std::thread(&CSelfThread::ThreadProc, this);
  } catch (const std::system_error& e) {
    LOGE("thread start failed: %s", e.what());
  }
}

void CSelfThread::Stop() {
  if (t_worker == this) {
    // Joining itself is impossible; the flag ends the loop after this pass.
    m_stop.store(true);
    return;
  }
  if (!m_thread.joinable()) return;
  m_stop.store(true);
  {
    std::lock_guard<std::mutex> lock(m_waitMutex);
    m_waitCv.notify_all();
  }

  const ULONGLONG start = GetTickCount64();
  bool ended;
  {
    std::unique_lock<std::mutex> lock(m_waitMutex);
    ended = m_waitCv.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [this] { return m_finished; });
  }
  if (!ended) {
    // A pass can block far longer (a device open); freeing the object under a running pass would
    // be worse than waiting.
    LOGW("worker thread did not stop within %u ms, waiting for it", kStopWaitMs);
  }
  m_thread.join();
  if (!ended) {
    LOGW("worker thread stopped after %llu ms", static_cast<unsigned long long>(GetTickCount64() - start));
  }
}

CSelfThread::~CSelfThread() { CSelfThread::Stop(); }

void CSelfThread::ThreadProc() {
  t_worker = this;
  while (!m_stop.load()) {
    const long t0 = ClockMs();
    Run();
    const long elapsed = ClockMs() - t0;
    const long rest = static_cast<long>(m_interval.load()) - elapsed;
    if (rest > 0) {
      std::unique_lock<std::mutex> lock(m_waitMutex);
      m_waitCv.wait_for(lock, std::chrono::milliseconds(rest), [this] { return m_stop.load(); });
    }
  }
  t_worker = nullptr;
  std::lock_guard<std::mutex> lock(m_waitMutex);
  m_finished = true;
  m_waitCv.notify_all();
}
