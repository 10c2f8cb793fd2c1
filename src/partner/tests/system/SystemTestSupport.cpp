/*
 * Gives system tests an engine over real windows, a folder that programs can run from, and a
 * record of the messages on a queue. The queue part runs a dump program as a child process and
 * reads its output through a pipe on a thread of its own. That thread and the test share the
 * message list under a lock, and two atomic flags tell the test when the dump listens and when its
 * output has ended.
 */
#include "SystemTestSupport.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "partner_streams/CSorvelStreamsFactory.h"
#include "win32/messages.h"
#include "win32/windows.h"

namespace fs = std::filesystem;

namespace system_test {

bool WaitFor(const std::function<bool()>& cond) {
  // 2000 rounds of 5 ms make about ten seconds of sleep, plus whatever cond itself takes.
  for (int i = 0; i < 2000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Counts a condition that came true during the last sleep.
  return cond();
}

// A file that cannot be opened reads as empty text, so callers can poll for one that is not
// written yet.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void UseFontConfig(const std::string& scanRules) {
  const std::string folder = std::string(getenv("TMPDIR")) + "/fonts";
  Win32CreateDirectories(folder + "/cache");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // variable names it.
  std::ofstream(folder + "/fonts.conf") << R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>)" << folder << "/cache</cachedir>\n"
                                        << scanRules << "</fontconfig>\n";
  setenv("FONTCONFIG_FILE", (folder + "/fonts.conf").c_str(), 1);
}

ISorvelStreams* EngineSuite::s_engine = nullptr;
HWND EngineSuite::s_main = nullptr;

void EngineSuite::SetUpTestSuite() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = L"SystemTestWindow";
  RegisterClassExW(&wc);
  s_main =
      CreateWindowExW(0, L"SystemTestWindow", L"main", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
  HWND preview =
      CreateWindowExW(0, L"SystemTestWindow", L"preview", WS_CHILD, 0, 0, 160, 120, s_main, nullptr, nullptr, nullptr);
  s_engine = CSorvelStreamsFactory::Create(s_main, preview);
}

void EngineSuite::TearDownTestSuite() {
  // The engine goes before the windows it was created on; the preview is a child of s_main and is
  // destroyed with it.
  CSorvelStreamsFactory::Destroy(s_engine);
  s_engine = nullptr;
  DestroyWindow(s_main);
  s_main = nullptr;
}

ProgramFolder::ProgramFolder() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(Win32ExecutableDir(), ec)) {
    const std::string name = entry.path().filename().string();
    // Matches ".so" anywhere in the name, so versioned names such as libx.so.1 are linked too.
    if (name.find(".so") != std::string::npos) fs::create_symlink(entry.path(), *this / name, ec);
  }
}

std::string ProgramFolder::AddProbe(const std::string& name) {
  // A copy, not a link: the probe's folder is where its own path says it is.
  const std::string target = *this / name;
  std::error_code ec;
  fs::create_hard_link(Win32ExecutableDir() + "/partner_system_probe", target, ec);
  // A hard link cannot cross file systems, so a temporary folder on another one gets a real copy.
  if (ec) fs::copy_file(Win32ExecutableDir() + "/partner_system_probe", target, ec);
  return target;
}

QueueDump::QueueDump(const std::string& queue, int count) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  child_ =
      Win32SpawnProcess(Win32ExecutableDir() + "/quorel_dump",
                        {"quorel_dump", "--count", std::to_string(count), "--timeout-ms", "120000", queue}, fds[1], -1);
  // The reader sees the end of the output only when every write end is closed; left open here,
  // this one would block the join in the destructor.
  close(fds[1]);
  readFd_ = fds[0];
  reader_ = std::thread([this] {
    FILE* in = fdopen(readFd_, "r");
    char line[8192];
    while (in && std::fgets(line, sizeof line, in)) {
      // Taken before the parsing, so decoding a long payload does not delay the arrival time.
      const ULONGLONG tick = GetTickCount64();
      if (std::string(line).rfind("ready ", 0) == 0) {
        ready_ = true;
        continue;
      }
      Message m;
      char hex[8192] = {};
      // Two numbers are enough: a message without payload has no hex field and is kept with an
      // empty one.
      if (std::sscanf(line, "%d %d %8191s", &m.id, &m.length, hex) < 2) continue;
      // Two digits make one byte, so "0a1f" gives 0x0a and 0x1f; an odd last digit is dropped.
      for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        unsigned byte = 0;
        std::sscanf(hex + i, "%2x", &byte);
        m.payload.push_back(static_cast<uint8_t>(byte));
      }
      m.tick = tick;
      std::lock_guard<std::mutex> guard(lock_);
      messages_.push_back(std::move(m));
    }
    if (in) std::fclose(in);
    ended_ = true;
  });
  // A dump that exits before it is ready ends the wait too.
  WaitFor([this] { return ready_ || ended_; });
}

QueueDump::~QueueDump() {
  if (child_) {
    Win32KillChild(child_);
    WaitForSingleObject(child_, INFINITE);
    CloseHandle(child_);
  }
  // Joined after the kill, since the reader leaves its loop only at the end of the pipe.
  if (reader_.joinable()) reader_.join();
}

// The end of the dump stops the wait, but the count decides: with two messages at the end,
// WaitCount(3) is false.
bool QueueDump::WaitCount(size_t count) {
  return WaitFor([&] {
           std::lock_guard<std::mutex> guard(lock_);
           return messages_.size() >= count || ended_;
         }) &&
         Messages().size() >= count;
}

std::vector<QueueDump::Message> QueueDump::Messages() {
  std::lock_guard<std::mutex> guard(lock_);
  return messages_;
}

}  // namespace system_test
