// A stand-in producer for the camera device tests. Started with no arguments (as a device starts its
// producer) it takes its channel from its own file name: the live assistant's program writes the
// assistant's channel at 720 x 1280, the desktop application's the desktop channel at 1280 x 720.
// Arguments "<channel> <width> <height>" choose them instead (a size of 0 x 0: write nothing). It appends "started
// <pid>" to
// "<own path>.started", then writes about 30 frames a second for at most 30 seconds, or until SIGTERM.
//
// Frame pattern (stub_pattern.h): what a 640 x 480 sample crops around the centre is one colour that
// counts the frames; everything outside it is pure red.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CShmVideoChannel.h"
#include "edition.h"
#include "stub_pattern.h"

namespace {
volatile sig_atomic_t g_stop = 0;
}  // namespace

int main(int argc, char** argv) {
  const std::string self = Win32ExecutablePath();
  const std::string name = self.substr(self.find_last_of('/') + 1);
  std::wstring channel;
  int width = 0, height = 0;
  if (argc >= 4) {
    channel = Utf8ToWide(argv[1]);
    width = std::atoi(argv[2]);
    height = std::atoi(argv[3]);
  } else if (name == "CastHelper") {
    channel = L"SHM_ASSISTANT_LENSFEED_DATA_" EDITION_WIDE(EDITION_WORD_UPPER);
    width = 720;
    height = 1280;
  } else {
    channel = L"SHM_PARTNER_LENSFEED_DATA_" EDITION_WIDE(EDITION_WORD_UPPER);
    width = 1280;
    height = 720;
  }

  const std::string line = "started " + std::to_string(getpid()) + "\n";
  const int fd = open((self + ".started").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (write(fd, line.data(), line.size()) < 0) std::perror("write");
    close(fd);
  }

  // No picture size: a process that only runs, under whatever name it was given.
  if (width < 1 || height < 1) {
    Sleep(30000);
    return 0;
  }
  // SIGTERM ends it as a program ends, closing its channel; SIGKILL leaves the channel behind.
  signal(SIGTERM, [](int) { g_stop = 1; });
  CShmVideoChannel out;
  if (out.Open(channel.c_str(), L"", width, height) != 1) return 1;
  std::vector<uint8_t> frame;
  for (int n = 0; n < 30 * 30 && !g_stop; ++n) {
    StubPattern::Fill(&frame, width, height, n);
    out.Write(frame.data(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    Sleep(33);
  }
  return 0;
}
