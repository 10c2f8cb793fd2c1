#include "core/CConsoleRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

constexpr DWORD kUnknownExitCode = 0xFFFFFFFFu;
constexpr int kPollSliceMs = 20;  // how soon a child's end is noticed while a pipe stays open

struct Pipe {
  int read = -1;
  int write = -1;
  void Close() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
    read = write = -1;
  }
};

constexpr size_t kPassBudget = 64 * 1024;         // per pass while the child runs
constexpr size_t kFinalBudget = 2 * 1024 * 1024;  // after its end: more than any pipe holds

// Reads what is available now, 4095 bytes at a time, at most about `budget` bytes, so that a
// writer that never pauses cannot keep the caller from its deadline. Returns false once the pipe
// reached its end (or failed), after closing it.
bool Drain(int& fd, std::string& text, size_t budget) {
  char buffer[4096];
  for (size_t got = 0; got < budget;) {
    ssize_t n = read(fd, buffer, sizeof buffer - 1);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
      got += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    close(fd);
    fd = -1;
    return false;
  }
  return true;
}

std::vector<std::string> SplitArguments(const std::string& line) {
  std::vector<std::string> args;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t start = line.find_first_not_of(" \t", pos);
    if (start == std::string::npos) break;
    size_t end = line.find_first_of(" \t", start);
    args.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    pos = end == std::string::npos ? line.size() : end;
  }
  return args;
}

}  // namespace

CConsoleRunner::CConsoleRunner(DWORD timeoutMs) : m_timeoutMs(timeoutMs) {}

bool CConsoleRunner::Run(const std::wstring& program, const std::wstring& commandLine) {
  m_error.clear();
  m_output.clear();
  m_exitCode = kUnknownExitCode;

  // Close-on-exec everywhere: only the child's own copies (made by dup2) survive into it, so no
  // other child started meanwhile keeps these pipes open.
  Pipe out, err;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  out.read = fds[0];
  out.write = fds[1];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    out.Close();
    return false;
  }
  err.read = fds[0];
  err.write = fds[1];

  HANDLE child = Win32SpawnProcess(WideToUtf8(program), SplitArguments(WideToUtf8(commandLine)), out.write, err.write);
  close(out.write);
  close(err.write);
  out.write = err.write = -1;
  if (!child) {
    out.Close();
    err.Close();
    return false;
  }
  fcntl(out.read, F_SETFL, fcntl(out.read, F_GETFL) | O_NONBLOCK);
  fcntl(err.read, F_SETFL, fcntl(err.read, F_GETFL) | O_NONBLOCK);

  // Read while the child runs, so that a child writing more than a pipe holds never stalls.
  const ULONGLONG deadline = GetTickCount64() + m_timeoutMs;
  bool ended = false;
  for (;;) {
    if (out.read < 0 && err.read < 0) {
      ULONGLONG now = GetTickCount64();
      ended = WaitForSingleObject(child, now >= deadline ? 0 : static_cast<DWORD>(deadline - now)) == WAIT_OBJECT_0;
      break;
    }
    if (WaitForSingleObject(child, 0) == WAIT_OBJECT_0) {
      // Everything the child wrote is in the pipes now; whoever else still holds them is not waited for.
      ended = true;
      if (out.read >= 0) Drain(out.read, m_output, kFinalBudget);
      if (err.read >= 0) Drain(err.read, m_error, kFinalBudget);
      break;
    }
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    pollfd p[2];
    nfds_t n = 0;
    if (out.read >= 0) p[n++] = {out.read, POLLIN, 0};
    if (err.read >= 0) p[n++] = {err.read, POLLIN, 0};
    int slice = static_cast<int>(deadline - now < kPollSliceMs ? deadline - now : kPollSliceMs);
    if (poll(p, n, slice) > 0) {
      if (out.read >= 0) Drain(out.read, m_output, kPassBudget);
      if (err.read >= 0) Drain(err.read, m_error, kPassBudget);
    }
  }

  if (ended) {
    Win32ChildExitCode(child, &m_exitCode);
  } else {
    // Past the time-out: end the child we started (nothing else) and keep what it wrote so far.
    Win32KillChild(child);
    WaitForSingleObject(child, 3000);
    if (out.read >= 0) Drain(out.read, m_output, kFinalBudget);
    if (err.read >= 0) Drain(err.read, m_error, kFinalBudget);
    m_exitCode = STILL_ACTIVE;
  }
  CloseHandle(child);
  out.Close();
  err.Close();
  return true;
}
