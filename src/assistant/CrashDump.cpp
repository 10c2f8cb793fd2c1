#include "CrashDump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "win32/base.h"

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int kMaxFrames = 64;

char g_dumpPath[4096];
alignas(16) char g_alternateStack[64 * 1024];

// Async-signal-safe writers.
void WriteText(int fd, const char* text) {
  size_t length = std::strlen(text);
  while (length > 0) {
    const ssize_t n = write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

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

}  // namespace

void UnhandledExceptionDump(int signal, siginfo_t* info, void*) {
  const int fd = open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    WriteText(fd, "crash dump\nsignal ");
    WriteNumber(fd, static_cast<unsigned>(signal), 10);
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
  }
  // The handler was reset to the default on entry: the signal, raised again, ends the process once
  // this handler returns (a fault would also recur on return).
  raise(signal);
}

void InstallCrashDump() {
  // The roaming folder holds the per-user data folders of the editions.
  const std::filesystem::path roaming = std::filesystem::path(Win32UserDataDir()).parent_path().parent_path();
  Win32CreateDirectories(roaming.string());
  const std::string name = std::filesystem::path(Win32ExecutablePath()).filename().string();
  const std::string path = (roaming / (name + ".dmp")).string();
  if (path.size() < sizeof(g_dumpPath)) std::memcpy(g_dumpPath, path.c_str(), path.size() + 1);

  // Loads the unwinder now: the first backtrace call may allocate, which a handler must not.
  void* warmUp[1];
  backtrace(warmUp, 1);

  stack_t stack{};
  stack.ss_sp = g_alternateStack;
  stack.ss_size = sizeof(g_alternateStack);
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = &UnhandledExceptionDump;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kFaultSignals) sigaction(signal, &action, nullptr);
}
