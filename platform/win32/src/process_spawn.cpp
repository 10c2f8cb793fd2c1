// Starting child processes directly (posix_spawn, never a shell), a Toolhelp-style process snapshot
// over /proc, and ending a process only after checking that it is the one meant. Process identity
// goes through pidfds wherever a pid could otherwise be reused between a check and a signal.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "object.h"
#include "win32/messages.h"

extern char** environ;

namespace {

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

int PidfdSendKill(int pidfd) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// True once the pidfd's process ended (or the descriptor is unusable); waits at most timeoutMs.
bool PidfdEnded(int pidfd, DWORD timeoutMs) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    int slice = -1;
    if (timeoutMs != INFINITE) {
      ULONGLONG spent = GetTickCount64() - start;
      ULONGLONG left = spent >= timeoutMs ? 0 : timeoutMs - spent;
      slice = static_cast<int>(left > INT_MAX ? INT_MAX : left);
    }
    pollfd p = {pidfd, POLLIN, 0};
    int rc = poll(&p, 1, slice);
    if (rc > 0) return true;
    if (rc == 0) {
      if (timeoutMs == INFINITE) continue;
      if (GetTickCount64() - start >= timeoutMs) return false;
      continue;
    }
    if (errno != EINTR) return true;
  }
}

std::string ReadLink(const std::string& path) {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

// A child started by Win32SpawnProcess. It stays unreaped until its end is observed, so its pid
// cannot be reused meanwhile and a signal by pid always reaches it.
class ChildProcess : public Win32Object {
 public:
  ChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ~ChildProcess() override {
    // Reaps a child that has ended; a running one is left running, as closing a handle does.
    TryReap();
    if (pidfd_ >= 0) close(pidfd_);
  }

  DWORD Wait(DWORD ms) override {
    if (TryReap()) return WAIT_OBJECT_0;
    if (pidfd_ >= 0) {
      if (!PidfdEnded(pidfd_, ms)) return WAIT_TIMEOUT;
      // The pidfd reports the end before the status can be collected only in theory; wait for it.
      std::lock_guard<std::mutex> lock(mutex_);
      ReapLocked(0);
      return WAIT_OBJECT_0;
    }
    const ULONGLONG start = GetTickCount64();
    for (;;) {
      if (TryReap()) return WAIT_OBJECT_0;
      if (ms != INFINITE && GetTickCount64() - start >= ms) return WAIT_TIMEOUT;
      Sleep(2);
    }
  }

  DWORD ExitCode() {
    if (!TryReap()) return STILL_ACTIVE;
    std::lock_guard<std::mutex> lock(mutex_);
    return code_;
  }

  bool Kill() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reaped_) return true;
    // Unreaped, so the pid is still this child's.
    return kill(pid_, SIGKILL) == 0 || errno == ESRCH;
  }

 private:
  bool TryReap() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ReapLocked(WNOHANG);
  }

  bool ReapLocked(int options) {
    if (reaped_) return true;
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid_, &status, options);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) {
      reaped_ = true;
      if (WIFEXITED(status))
        code_ = static_cast<DWORD>(WEXITSTATUS(status));
      else if (WIFSIGNALED(status))
        code_ = 128u + static_cast<DWORD>(WTERMSIG(status));
      return true;
    }
    if (r < 0 && errno == ECHILD) {  // reaped elsewhere (SIGCHLD ignored): ended, status unknown
      reaped_ = true;
      return true;
    }
    return false;
  }

  const pid_t pid_;
  const int pidfd_;
  std::mutex mutex_;
  bool reaped_ = false;       // guarded by mutex_
  DWORD code_ = 0xFFFFFFFFu;  // guarded by mutex_
};

class ProcessSnapshot : public Win32Object {
 public:
  std::vector<PROCESSENTRY32W> entries;
  size_t next = 0;  // walked by one thread, as the interface says
};

// Parent id and the short command name from /proc/<pid>/stat; false for a zombie or an unreadable
// entry.
bool ReadStat(const std::string& pid, DWORD* parent, std::string* comm) {
  FILE* f = std::fopen(("/proc/" + pid + "/stat").c_str(), "re");
  if (!f) return false;
  char buffer[1024];
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = '\0';
  const char* open = std::strchr(buffer, '(');
  const char* close = std::strrchr(buffer, ')');
  if (!open || !close || close < open || close[1] != ' ' || close[2] == '\0') return false;
  char state = close[2];
  if (state == 'Z' || state == 'X' || state == 'x') return false;
  comm->assign(open + 1, close);
  *parent = static_cast<DWORD>(std::strtoul(close + 3, nullptr, 10));
  return true;
}

bool FillEntry(const PROCESSENTRY32W& from, PROCESSENTRY32W* to) {
  if (!to || to->dwSize != sizeof(PROCESSENTRY32W)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *to = from;
  return true;
}

bool ProcessRealUid(pid_t pid, uid_t* uid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "re");
  if (!f) return false;
  char line[256];
  bool found = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "Uid:", 4) == 0) {
      *uid = static_cast<uid_t>(std::strtoul(line + 4, nullptr, 10));
      found = true;
      break;
    }
  }
  std::fclose(f);
  return found;
}

// The LIVECOMPANION_NAMESPACE value a process was started with ("" without one); false when its
// environment cannot be read (another user's process).
bool StartedNamespace(const char* pid, std::string* value) {
  FILE* f = std::fopen((std::string("/proc/") + pid + "/environ").c_str(), "re");
  if (!f) return false;
  std::string environment;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) environment.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return false;
  const std::string prefix = std::string(kWin32NamespaceVariable) + "=";
  value->clear();
  for (size_t at = 0; at < environment.size();) {
    size_t end = environment.find('\0', at);
    if (end == std::string::npos) end = environment.size();
    if (environment.compare(at, prefix.size(), prefix) == 0) {
      value->assign(environment, at + prefix.size(), end - at - prefix.size());
      break;
    }
    at = end + 1;
  }
  return true;
}

}  // namespace

namespace {

// posix_spawn returns once the new program has replaced the child's memory, a moment before the
// kernel lays out its arguments and environment, which a lookup by name reads for the run's
// namespace. Waits for that (its env_start in /proc/<pid>/stat, field 50) or for the child's end,
// so the new process is whole in a snapshot as soon as this returns. At most a second: the field
// reads 0 for good where the kernel hides it (a set-user-id program).
void WaitUntilLaidOut(pid_t child) {
  const std::string path = "/proc/" + std::to_string(child) + "/stat";
  for (int i = 0; i < 10000; ++i) {
    std::ifstream in(path);
    std::string stat;
    if (!std::getline(in, stat)) return;
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return;
    std::istringstream fields(stat.substr(close + 2));
    std::string state, field;
    fields >> state;
    if (state == "Z" || state == "X") return;
    // Fields 4 to 49, then env_start.
    for (int f = 4; f <= 50 && fields >> field; ++f) {
    }
    if (!fields || field != "0") return;
    usleep(100);
  }
}

}  // namespace

HANDLE Win32SpawnProcess(const std::string& program, const std::vector<std::string>& args, int stdoutFd, int stderrFd,
                         DWORD* pid, const char* folder) {
  if (program.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<char*> argv;
  if (args.empty()) argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the target, so the child keeps exactly 0, 1 and 2.
  if (stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (stderrFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Descriptors other modules opened without close-on-exec must not leak into the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (folder && *folder) posix_spawn_file_actions_addchdir_np(&actions, folder);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t child = 0;
  int rc = posix_spawn(&child, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    SetLastError(rc == ENOENT || rc == ENOTDIR ? ERROR_FILE_NOT_FOUND
                 : rc == EACCES                ? ERROR_ACCESS_DENIED
                                               : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  WaitUntilLaidOut(child);
  auto* process = new ChildProcess(child, PidfdOpen(child));
  Win32RegisterObject(process);
  if (pid) *pid = static_cast<DWORD>(child);
  SetLastError(ERROR_SUCCESS);
  return process;
}

bool Win32ChildExitCode(HANDLE child, DWORD* code) {
  Win32ObjectRef ref(child);
  auto* process = ref ? ref.As<ChildProcess>() : nullptr;
  if (!process || !code) return false;
  *code = process->ExitCode();
  return true;
}

bool Win32KillChild(HANDLE child) {
  Win32ObjectRef ref(child);
  auto* process = ref ? ref.As<ChildProcess>() : nullptr;
  return process && process->Kill();
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId) {
  if (!(flags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string ownNamespace;
  if (!Win32RunNamespace(&ownNamespace)) return nullptr;
  const std::string self = std::to_string(getpid());
  DIR* proc = opendir("/proc");
  if (!proc) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto* snapshot = new ProcessSnapshot;
  PROCESSENTRY32W placeholder{};
  placeholder.dwSize = sizeof placeholder;
  snapshot->entries.push_back(placeholder);
  while (dirent* d = readdir(proc)) {
    const char* name = d->d_name;
    if (name[0] < '1' || name[0] > '9' || std::strspn(name, "0123456789") != std::strlen(name)) continue;
    DWORD parent = 0;
    std::string comm;
    if (!ReadStat(name, &parent, &comm)) continue;
    // A lookup by name in one run never finds, and so never ends, another run's process.
    std::string started;
    if (self != name && (!StartedNamespace(name, &started) || started != ownNamespace)) continue;
    std::string image = ReadLink(std::string("/proc/") + name + "/exe");
    std::string exeName = comm;
    if (!image.empty()) {
      static const char kDeleted[] = " (deleted)";
      if (image.size() > sizeof kDeleted - 1 &&
          image.compare(image.size() - (sizeof kDeleted - 1), std::string::npos, kDeleted) == 0) {
        image.resize(image.size() - (sizeof kDeleted - 1));
      }
      exeName = image.substr(image.rfind('/') + 1);
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    entry.th32ProcessID = static_cast<DWORD>(std::strtoul(name, nullptr, 10));
    entry.th32ParentProcessID = parent;
    std::wstring wide = Utf8ToWide(exeName);
    if (wide.size() > MAX_PATH - 1) wide.resize(MAX_PATH - 1);
    wide.copy(entry.szExeFile, wide.size());
    entry.szExeFile[wide.size()] = L'\0';
    snapshot->entries.push_back(entry);
  }
  closedir(proc);
  Win32RegisterObject(snapshot);
  SetLastError(ERROR_SUCCESS);
  return snapshot;
}

BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  Win32ObjectRef ref(snapshot);
  auto* s = ref ? ref.As<ProcessSnapshot>() : nullptr;
  if (!s) return FALSE;
  s->next = 0;
  if (s->entries.empty() || !FillEntry(s->entries[0], entry)) return FALSE;
  s->next = 1;
  return TRUE;
}

BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  Win32ObjectRef ref(snapshot);
  auto* s = ref ? ref.As<ProcessSnapshot>() : nullptr;
  if (!s) return FALSE;
  if (s->next >= s->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  if (!FillEntry(s->entries[s->next], entry)) return FALSE;
  ++s->next;
  return TRUE;
}

std::string Win32ProcessImagePath(DWORD pid) {
  if (pid == 0 || pid > static_cast<DWORD>(INT_MAX)) return {};
  return ReadLink("/proc/" + std::to_string(pid) + "/exe");
}

bool Win32TerminateProcessOfImage(DWORD pid, const std::string& imagePath, DWORD waitMs) {
  if (pid == 0 || pid > static_cast<DWORD>(INT_MAX) || imagePath.empty()) return false;
  const pid_t target = static_cast<pid_t>(pid);
  if (target == getpid()) return false;
  char* resolved = realpath(imagePath.c_str(), nullptr);
  if (!resolved) return false;
  const std::string wanted = resolved;
  std::free(resolved);

  // Pin the process first, then check it: if the checks see a reused id, the pinned process has
  // ended and the signal below fails instead of reaching the newcomer.
  int pidfd = PidfdOpen(target);
  if (pidfd < 0 && errno != ENOSYS) return false;
  bool ours = false;
  uid_t uid = 0;
  if (ProcessRealUid(target, &uid) && uid == getuid()) {
    ours = ReadLink("/proc/" + std::to_string(pid) + "/exe") == wanted;
  }
  bool ended = false;
  if (ours) {
    if (pidfd >= 0) {
      if (!PidfdEnded(pidfd, 0) && PidfdSendKill(pidfd) == 0) {
        PidfdEnded(pidfd, waitMs);
        ended = true;
      }
    } else if (kill(target, SIGKILL) == 0) {
      const ULONGLONG start = GetTickCount64();
      while (Win32ProcessAlive(pid) && GetTickCount64() - start < waitMs) Sleep(5);
      ended = true;
    }
  }
  if (pidfd >= 0) close(pidfd);
  return ended;
}
