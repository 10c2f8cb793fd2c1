// Checks of the threading rules that headers state ("UI thread only", "output thread"): a role's
// thread is recorded once, when that thread takes the role up (the UI thread when the main window is
// made, an engine thread when it starts), and an entry point of the role checks that its caller is
// that thread. A call from another thread is a fault: it is logged and the process aborts, so the
// test that made it fails at the call.
//
// The checks run in debug builds and in the sanitizer builds (LC_THREAD_CHECKS); the released build
// compiles LC_CHECK_THREAD to nothing. Header-only: every module that compiles the logging library
// in can use it, and logs the fault in its own log.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "log.h"
#include "win32/base.h"

#if !defined(NDEBUG) || defined(LC_THREAD_CHECKS)
#define LC_THREAD_CHECKS_ACTIVE 1
#else
#define LC_THREAD_CHECKS_ACTIVE 0
#endif

// Logs the fault and aborts when the calling thread is not owner, the thread of role; an owner of 0
// (no thread yet) lets every caller through.
inline void CheckThreadOwner(DWORD owner, const char* role, const char* entry) {
  const DWORD caller = GetCurrentThreadId();
  if (owner == 0 || owner == caller) return;
  LOGF("thread check: %s called on thread %u; only the %s (thread %u) may call it", entry, caller, role, owner);
  std::fprintf(stderr, "thread check: %s called on thread %u; only the %s (thread %u) may call it\n", entry, caller,
               role, owner);
  std::abort();
}

// The thread of one role. Unbound (no thread yet) lets every caller through: a role is checked once
// its thread has taken it up. Bind and Check may be called from any threads at once.
class CThreadOwner {
 public:
  explicit constexpr CThreadOwner(const char* role) : m_role(role) {}
  CThreadOwner(const CThreadOwner&) = delete;
  CThreadOwner& operator=(const CThreadOwner&) = delete;

  // The calling thread holds the role from now on (a restarted thread takes it over).
  void Bind() { m_thread.store(GetCurrentThreadId(), std::memory_order_relaxed); }

  void Check(const char* entry) const { CheckThreadOwner(m_thread.load(std::memory_order_relaxed), m_role, entry); }

 private:
  const char* m_role;
  std::atomic<DWORD> m_thread{0};
};

// One line at the top of an entry point: LC_CHECK_THREAD(m_uiThreadRole);
#define LC_CHECK_THREAD(owner)                                                 \
  do {                                                                         \
    if constexpr (LC_THREAD_CHECKS_ACTIVE) (owner).Check(__PRETTY_FUNCTION__); \
  } while (0)

// The same for a role whose thread is known by its id: LC_CHECK_THREAD_ID(windowThread, "window's thread");
#define LC_CHECK_THREAD_ID(threadId, role)                                                            \
  do {                                                                                                \
    if constexpr (LC_THREAD_CHECKS_ACTIVE) CheckThreadOwner((threadId), (role), __PRETTY_FUNCTION__); \
  } while (0)
