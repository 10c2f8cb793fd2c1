// The fault signals' handler, the crash filter it calls, and the dump writer.
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "win32/crash.h"

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};
std::atomic<bool> g_locked{false};
std::once_flag g_handlersInstalled;

// Static storage, because the filter runs inside a signal handler and must not allocate to find
// its path.
char g_dumpPath[4096];
alignas(16) char g_alternateStack[64 * 1024];

// Async-signal-safe writers.
void WriteText(int fd, const char* text) {
  // write may take only part of the text, so the loop advances by what was accepted and gives up
  // on an error.
  size_t length = std::strlen(text);
  while (length > 0) {
    const ssize_t n = write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

// Digits are produced from the last to the first, filling the buffer backwards: 255 in base 16
// stores 'f', then 'f', and the text starts at pos. A 64-bit value needs at most 20 decimal
// digits, so 32 bytes are enough for bases 10 and 16.
void WriteNumber(int fd, unsigned long long value, unsigned base) {
  char digits[32];
  int pos = sizeof(digits);
  digits[--pos] = '\0';
  do {
    digits[--pos] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0 && pos > 0);
  WriteText(fd, digits + pos);
}

// The process's mapped modules, so that the addresses of the stack can be resolved.
void CopyMaps(int fd) {
  const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  char buffer[4096];
  ssize_t n;
  while ((n = read(maps, buffer, sizeof(buffer))) > 0) {
    if (write(fd, buffer, static_cast<size_t>(n)) != n) break;
  }
  close(maps);
}

void OnFaultSignal(int signal, siginfo_t* info, void* context) {
  EXCEPTION_POINTERS pointers{signal, info, context};
  // The filter's return value is not used: the signal is raised again whatever it answers.
  if (LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load()) filter(&pointers);
  // The handler was reset to the default on entry: the signal, raised again, ends the process once
  // this handler returns (a fault would also recur on return).
  raise(signal);
}

void InstallHandlers() {
  // Loads the unwinder now: the first backtrace call may allocate, which a handler must not.
  void* warmUp[1];
  backtrace(warmUp, 1);

  stack_t stack{};
  // The handler runs on this stack when the installing thread has overflowed its own; sigaltstack
  // applies to the calling thread only.
  stack.ss_sp = g_alternateStack;
  stack.ss_size = sizeof(g_alternateStack);
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = &OnFaultSignal;
  // SA_RESETHAND restores the default action on entry, so a second fault of the same kind inside
  // the filter ends the process instead of re-entering the handler.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kFaultSignals) sigaction(signal, &action, nullptr);
}

LONG WriteDumpFilter(EXCEPTION_POINTERS* pointers) {
  Win32WriteCrashDump(g_dumpPath, pointers);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// Returns the previous filter, or null when there was none or when the filter is locked, in which
// case nothing changes. The signal handlers are installed once, at the first call that gets past
// the lock.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  if (g_locked.load()) return nullptr;
  std::call_once(g_handlersInstalled, &InstallHandlers);
  return g_filter.exchange(filter);
}

void Win32LockUnhandledExceptionFilter() { g_locked.store(true); }

// Uses raw descriptors and the writers above rather than streams, so that it can run inside the
// signal handler. An existing dump at the path is overwritten. Null pointers are accepted and give
// zeros for signal, code and address.
bool Win32WriteCrashDump(const char* path, const EXCEPTION_POINTERS* pointers) {
  if (!path || !*path) return false;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const siginfo_t* info = pointers ? pointers->info : nullptr;
  WriteText(fd, "crash dump\nsignal ");
  WriteNumber(fd, pointers ? static_cast<unsigned>(pointers->signal) : 0u, 10);
  WriteText(fd, "\ncode ");
  WriteNumber(fd, info ? static_cast<unsigned>(info->si_code) : 0u, 10);
  WriteText(fd, "\naddress 0x");
  WriteNumber(fd, info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0u, 16);
  WriteText(fd, "\nprocess ");
  WriteNumber(fd, static_cast<unsigned>(getpid()), 10);
  WriteText(fd, "\nthread ");
  WriteNumber(fd, static_cast<unsigned long long>(syscall(SYS_gettid)), 10);
  WriteText(fd, "\nstack\n");
  void* frames[kMaxFrames];
  backtrace_symbols_fd(frames, backtrace(frames, kMaxFrames), fd);
  WriteText(fd, "modules\n");
  CopyMaps(fd);
  close(fd);
  return true;
}

bool Win32InstallCrashDump(const std::string& dumpPath) {
  // The terminating zero must fit too, so the longest path accepted is 4095 bytes.
  if (dumpPath.empty() || dumpPath.size() >= sizeof(g_dumpPath)) return false;
  const std::string folder = std::filesystem::path(dumpPath).parent_path().string();
  // The folder is made now, because creating it needs allocation that a handler must avoid.
  if (!folder.empty()) Win32CreateDirectories(folder);
  // The path must be in place before the filter is set, since a fault may call the filter at once.
  // The lock comes last because it would refuse our own filter as well.
  std::memcpy(g_dumpPath, dumpPath.c_str(), dumpPath.size() + 1);
  SetUnhandledExceptionFilter(&WriteDumpFilter);
  Win32LockUnhandledExceptionFilter();
  return true;
}
