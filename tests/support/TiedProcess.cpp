#include "TiedProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace {

constexpr int kStopGraceMs = 5000;
constexpr size_t kMaxRedirects = 8;

std::string FindProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  const std::string dirs = path && *path ? path : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

// Everything below runs in a child forked from a process that may have other threads: only
// async-signal-safe calls, no allocation.

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

ssize_t ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, p + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Closes every descriptor from `first` up except those in keep[0..count), which rise.
void CloseAbove(int first, const int* keep, int count) {
  int from = first;
  for (int i = 0; i < count; ++i) {
    if (keep[i] < from) continue;
    if (keep[i] > from) syscall(SYS_close_range, from, keep[i] - 1, 0);
    from = keep[i] + 1;
  }
  syscall(SYS_close_range, from, ~0U, 0);
}

[[noreturn]] void RunProgram(const char* path, char* const* argv, const TiedProcess::Redirect* redirects, int count,
                             pid_t keeper, int execStatus) {
  // The keeper's end is the program's end; if the keeper is already gone, so is the test process.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != keeper) _exit(127);
  // What the test process ignored or blocked is no business of the program.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGXFSZ, SIGCHLD}) sigaction(s, &byDefault, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int highest = 2;
  for (int i = 0; i < count; ++i) highest = std::max(highest, redirects[i].to);
  // First every source above every target, so no placing overwrites a source still to be placed.
  execStatus = fcntl(execStatus, F_DUPFD_CLOEXEC, highest + 1);
  int sources[kMaxRedirects];
  for (int i = 0; i < count; ++i) {
    const int from = redirects[i].from >= 0 ? redirects[i].from : open("/dev/null", O_RDWR | O_CLOEXEC);
    sources[i] = fcntl(from, F_DUPFD_CLOEXEC, highest + 1);
  }
  for (int i = 0; i < count; ++i) dup2(sources[i], redirects[i].to);
  // Only the targets and the status pipe stay, in rising order.
  int keep[kMaxRedirects + 1];
  int kept = 0;
  for (int i = 0; i <= count; ++i) {
    const int fd = i < count ? redirects[i].to : execStatus;
    int at = kept++;
    for (; at > 0 && keep[at - 1] > fd; --at) keep[at] = keep[at - 1];
    keep[at] = fd;
  }
  CloseAbove(3, keep, kept);
  execve(path, argv, environ);
  const int error = errno;
  WriteAll(execStatus, &error, sizeof error);
  _exit(127);
}

[[noreturn]] void Keep(const char* path, char* const* argv, const TiedProcess::Redirect* redirects, int count,
                       int lifeline, int report) {
  // The handlers are the test process's: none of them may run here.
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  // Above the standard descriptors, which are given over to /dev/null below.
  const int ownLifeline = fcntl(lifeline, F_DUPFD_CLOEXEC, 3);
  const int ownReport = fcntl(report, F_DUPFD_CLOEXEC, 3);
  close(lifeline);
  close(report);
  lifeline = ownLifeline;
  report = ownReport;
  int status[2];
  pid_t program = -1;
  if (pipe2(status, O_CLOEXEC) == 0) {
    const pid_t keeper = getpid();
    program = fork();
    if (program == 0) {
      close(status[0]);
      RunProgram(path, argv, redirects, count, keeper, status[1]);
    }
    close(status[1]);
    // The status pipe closes on a successful exec and carries errno otherwise.
    int error = 0;
    if (program > 0 && ReadAll(status[0], &error, sizeof error) == sizeof error) {
      waitpid(program, nullptr, 0);
      program = -1;
    }
    close(status[0]);
  }
  WriteAll(report, &program, sizeof program);
  close(report);
  if (program <= 0) _exit(1);
  // Nothing of the test process stays open here: a pipe it made for another child must end when
  // that child's end closes, and its output must end with it.
  const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd = 0; fd <= 2; ++fd) dup2(quiet, fd);
  const int keep[] = {lifeline};
  CloseAbove(3, keep, 1);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, program, 0));
  pollfd watch[2] = {{lifeline, POLLIN, 0}, {pidfd, POLLIN, 0}};
  for (;;) {
    const int n = poll(watch, pidfd >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    // The lifeline only ever closes: any event is the test process gone or asking for the stop.
    if (n < 0 || watch[0].revents != 0) break;
    if (watch[1].revents != 0) {  // the program ended by itself
      waitpid(program, nullptr, 0);
      _exit(0);
    }
  }
  kill(program, SIGTERM);
  if (pidfd >= 0) {
    pollfd ended = {pidfd, POLLIN, 0};
    int n;
    do {
      n = poll(&ended, 1, kStopGraceMs);
    } while (n < 0 && errno == EINTR);
    if (n == 0) kill(program, SIGKILL);
  }
  while (waitpid(program, nullptr, 0) < 0 && errno == EINTR) {
  }
  _exit(0);
}

}  // namespace

TiedProcess::TiedProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<Redirect>& redirects) {
  const std::string path = FindProgram(program);
  if (path.empty() || args.empty() || redirects.size() > kMaxRedirects) return;
  // Made before the fork: the keeper may not allocate.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  int lifeline[2], report[2];
  if (pipe2(lifeline, O_CLOEXEC) != 0) return;
  if (pipe2(report, O_CLOEXEC) != 0) {
    close(lifeline[0]);
    close(lifeline[1]);
    return;
  }
  keeper_ = fork();
  if (keeper_ == 0) {
    close(lifeline[1]);
    close(report[0]);
    Keep(path.c_str(), argv.data(), redirects.data(), static_cast<int>(redirects.size()), lifeline[0], report[1]);
  }
  close(lifeline[0]);
  close(report[1]);
  if (keeper_ < 0) {
    close(lifeline[1]);
    close(report[0]);
    return;
  }
  lifeline_ = lifeline[1];
  pid_t started = -1;
  if (ReadAll(report[0], &started, sizeof started) == sizeof started) pid_ = started;
  close(report[0]);
  if (pid_ <= 0) Stop();
}

void TiedProcess::Stop() {
  if (lifeline_ >= 0) close(lifeline_);
  lifeline_ = -1;
  if (keeper_ > 0) {
    while (waitpid(keeper_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  keeper_ = -1;
  pid_ = -1;
}
