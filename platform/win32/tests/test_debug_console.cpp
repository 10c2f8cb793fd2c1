/*
 * Checks where debug text goes (a sink, else the file or stderr named by
 * LIVECOMPANION_DEBUG_OUTPUT, else nowhere) and when a console colour becomes an escape sequence.
 * Capture collects what a sink gets, while WithFd swaps a standard descriptor for a pipe or
 * pseudo-terminal whose other end ReadAvailable drains. The sink and the descriptors belong to the
 * whole process, so the tests that change them put them back.
 */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "temp_folder.h"
#include "win32/base.h"

namespace {

// The context given with Sink must be a Capture that outlives its time as the sink. The tests read
// text without the lock, after the sink is cleared.
struct Capture {
  std::mutex mutex;
  std::string text;
  static void Sink(const char* utf8, void* context) {
    auto* self = static_cast<Capture*>(context);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->text += utf8;
  }
};

TEST(DebugOutput, SinkCapturesBothForms) {
  Capture capture;
  Win32SetDebugSink(&Capture::Sink, &capture);
  OutputDebugStringA("buf=8080\n");
  OutputDebugStringW(L"*** 停止播放AR\n");
  // A null text adds nothing to the capture.
  OutputDebugStringA(nullptr);
  Win32SetDebugSink(nullptr, nullptr);
  OutputDebugStringA("after\n");
  EXPECT_EQ(capture.text, "buf=8080\n*** 停止播放AR\n");
}

// When the sink is replaced, no call of the old one is running and none follows.
TEST(DebugOutput, ClearingTheSinkStopsItsCalls) {
  ScopedEnv env("LIVECOMPANION_DEBUG_OUTPUT", nullptr);
  struct Probe {
    std::atomic<bool> cleared{false};
    std::atomic<int> calls{0};
    std::atomic<int> lateCalls{0};
  } probe;
  auto sink = [](const char*, void* context) {
    auto* p = static_cast<Probe*>(context);
    p->calls++;
    // Yielding between the count and the check gives the main thread time to clear the sink while
    // this call runs, so a clear that did not wait would show up as a late call.
    std::this_thread::yield();
    if (p->cleared) p->lateCalls++;
  };
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop) OutputDebugStringA("x");
  });
  for (int round = 0; round < 200; ++round) {
    // Reset before the sink is set, or its first calls would count as late.
    probe.cleared = false;
    Win32SetDebugSink(sink, &probe);
    while (probe.calls == 0) std::this_thread::yield();
    Win32SetDebugSink(nullptr, nullptr);
    probe.cleared = true;
    // Back to zero so that the next round waits for a call of the newly set sink instead of
    // clearing it before it ever ran.
    probe.calls = 0;
  }
  stop = true;
  writer.join();
  EXPECT_EQ(probe.lateCalls, 0);
}

TEST(DebugOutput, EnvironmentRoutesToFileOrDropsIt) {
  TempFolder dir;
  std::string file = dir / "debug.txt";
  {
    ScopedEnv env("LIVECOMPANION_DEBUG_OUTPUT", file.c_str());
    OutputDebugStringA("StartMainProcess() starts\n");
    OutputDebugStringW(L"下载文件失败\n");
    // A test sink takes the text instead of the file.
    Capture capture;
    Win32SetDebugSink(&Capture::Sink, &capture);
    OutputDebugStringA("captured\n");
    Win32SetDebugSink(nullptr, nullptr);
    EXPECT_EQ(capture.text, "captured\n");
  }
  {
    ScopedEnv env("LIVECOMPANION_DEBUG_OUTPUT", nullptr);
    OutputDebugStringA("dropped\n");
  }
  // The exact match also proves that neither the captured nor the dropped line reached the file.
  EXPECT_EQ(ReadFile(file), "StartMainProcess() starts\n下载文件失败\n");
}

// Runs body with the given descriptor in place of fd, then puts the original back.
template <typename Body>
void WithFd(int fd, int replacement, Body body) {
  // Text still buffered belongs to the original descriptor, so it goes out before the swap.
  std::fflush(fd == STDOUT_FILENO ? stdout : stderr);
  int saved = dup(fd);
  ASSERT_GE(saved, 0);
  dup2(replacement, fd);
  body();
  // What body printed must leave the buffer while fd still is the replacement, or it would end up
  // in the original.
  std::fflush(fd == STDOUT_FILENO ? stdout : stderr);
  dup2(saved, fd);
  close(saved);
}

// Reads until the other end hangs up or nothing arrives for 100 ms, so a missing output fails the
// comparison instead of hanging the test.
std::string ReadAvailable(int fd) {
  std::string text;
  char buf[256];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

TEST(DebugOutput, EnvironmentRoutesToStderr) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  WithFd(STDERR_FILENO, fds[1], [] {
    ScopedEnv env("LIVECOMPANION_DEBUG_OUTPUT", "stderr");
    OutputDebugStringA("to stderr\n");
  });
  close(fds[1]);
  EXPECT_EQ(ReadAvailable(fds[0]), "to stderr\n");
  close(fds[0]);
}

TEST(Console, TerminalGetsAnsiColours) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(slave, &raw);
  // Raw mode stops the terminal from rewriting output, such as newlines, so the bytes compare
  // exactly.
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  // The low four bits are the text colour, the next four the background. Blue is bit 1 and red bit
  // 4, the reverse of ANSI: 0x0C is bright red, 91, and 0x1F is bright white on blue, 97 and 44.
  // The plain 0x07 becomes a reset.
  struct {
    WORD attribute;
    const char* sgr;
  } const cases[] = {
      {0x0C, "\x1b[0;91m"}, {0x04, "\x1b[0;31m"}, {0x06, "\x1b[0;33m"},    {0x07, "\x1b[0m"},
      {0x05, "\x1b[0;35m"}, {0x09, "\x1b[0;94m"}, {0x1F, "\x1b[0;97;44m"},
  };
  std::string expected;
  WithFd(STDOUT_FILENO, slave, [&] {
    HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    for (const auto& c : cases) {
      EXPECT_TRUE(SetConsoleTextAttribute(console, c.attribute));
      // Printed through stdio on purpose: each sequence must still arrive ahead of its own word,
      // whatever stdout buffers.
      std::printf("%s", "line");
      expected += std::string(c.sgr) + "line";
    }
  });
  close(slave);
  EXPECT_EQ(ReadAvailable(master), expected);
  close(master);
}

TEST(Console, PipeGetsPlainText) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  WithFd(STDOUT_FILENO, fds[1], [] {
    HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    EXPECT_FALSE(SetConsoleTextAttribute(console, 0x0C));
    std::printf("%s", "[FATAL] x\n");
    EXPECT_FALSE(SetConsoleTextAttribute(console, 0x07));
  });
  close(fds[1]);
  EXPECT_EQ(ReadAvailable(fds[0]), "[FATAL] x\n");
  close(fds[0]);
}

TEST(Console, OnlyTheStandardOutputHandle) {
  EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE));
  EXPECT_EQ(GetStdHandle(static_cast<DWORD>(-12)), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(SetConsoleTextAttribute(nullptr, 0x0C));
}

}  // namespace
