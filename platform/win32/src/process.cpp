// Process ids and process handles. A process handle follows its process through a pidfd, so a reused
// id never makes a dead process look alive; a zombie counts as ended.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "object.h"
#include "proc_stat.h"
#include "win32/system_figures.h"

namespace {

// State letter and start time (clock ticks after boot) from /proc/<pid>/stat; false when unreadable.
bool ReadProcStat(DWORD pid, char* state, unsigned long long* startTime) {
  proc_stat::Line line;
  if (!line.Read(pid)) return false;
  *state = line.state[0];
  const char* start = line.Field(22);
  *startTime = start ? std::strtoull(start, nullptr, 10) : 0;
  return true;
}

bool IsEnded(char state) { return state == 'Z' || state == 'X' || state == 'x'; }

int PidfdOpen(DWORD pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

bool PidfdEnded(int pidfd, int timeoutMs) {
  pollfd p = {pidfd, POLLIN, 0};
  for (;;) {
    int rc = poll(&p, 1, timeoutMs);
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return true;  // the descriptor is unusable: nothing to wait for
  }
}

class Process : public Win32Object {
 public:
  Process(DWORD pid, int pidfd, unsigned long long startTime) : pid_(pid), pidfd_(pidfd), startTime_(startTime) {}
  DWORD pid() const { return pid_; }
  ~Process() override {
    if (pidfd_ >= 0) close(pidfd_);
  }

  // Any thread. WAIT_OBJECT_0 once the process ended (a zombie has).
  DWORD Wait(DWORD ms) override {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
      ULONGLONG left = 0;
      if (ms != INFINITE) {
        ULONGLONG spent = GetTickCount64() - start;
        left = spent >= ms ? 0 : ms - spent;
      }
      if (pidfd_ >= 0) {
        int slice = ms == INFINITE ? -1 : static_cast<int>(left > INT_MAX ? INT_MAX : left);
        if (PidfdEnded(pidfd_, slice)) return WAIT_OBJECT_0;
      } else {
        if (Ended()) return WAIT_OBJECT_0;
        if (ms != INFINITE && left == 0) return WAIT_TIMEOUT;
        Sleep(left == 0 || left > 10 ? 10 : static_cast<DWORD>(left));
        continue;
      }
      if (ms != INFINITE && left <= INT_MAX) return WAIT_TIMEOUT;
    }
  }

 private:
  // Without a pidfd: ended when its /proc entry is gone, a zombie, or another process's now.
  bool Ended() const {
    char state;
    unsigned long long startTime;
    if (!ReadProcStat(pid_, &state, &startTime)) return kill(static_cast<pid_t>(pid_), 0) != 0 && errno == ESRCH;
    return IsEnded(state) || startTime != startTime_;
  }

  DWORD pid_;
  int pidfd_;
  unsigned long long startTime_;
};

}  // namespace

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// Not cached: a forked child's thread has a new id.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

bool Win32ProcessAlive(DWORD pid) {
  if (pid == 0 || pid > static_cast<DWORD>(INT_MAX)) return false;
  char state;
  unsigned long long startTime;
  if (ReadProcStat(pid, &state, &startTime)) return !IsEnded(state);
  // /proc may hide other users' processes.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD pid) {
  if (pid == 0 || pid > static_cast<DWORD>(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int pidfd = PidfdOpen(pid);
  unsigned long long startTime = 0;
  if (pidfd >= 0) {
    if (PidfdEnded(pidfd, 0)) {
      close(pidfd);
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  } else {
    if (errno != ENOSYS && errno != EPERM) {  // no such process (or not a process id)
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    char state;
    if (!ReadProcStat(pid, &state, &startTime) || IsEnded(state)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  auto* process = new Process(pid, pidfd, startTime);
  Win32RegisterObject(process);
  SetLastError(ERROR_SUCCESS);
  return process;
}

HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

DWORD GetProcessId(HANDLE process) {
  if (process == INVALID_HANDLE_VALUE) return GetCurrentProcessId();
  Win32ObjectRef ref(process);
  Process* p = ref ? ref.As<Process>() : nullptr;
  return p ? p->pid() : 0;
}
