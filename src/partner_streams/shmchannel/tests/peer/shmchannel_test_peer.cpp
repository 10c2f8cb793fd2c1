// A second process for the frame-channel tests. Protocol lines on stdout start with "peer:"; the
// test skips anything else (log lines).
//   produce <name> <width> <height>  write uniform frames (value changing per frame) until killed
//   hold <name> <width> <height>     write one frame, then hold the channel's mutex until killed
//   race <name> <width>              say "waiting", read a start tick (8 bytes) on stdin, spin until
//                                    then, open the channel (width x 16, no picture), report "init"
//                                    when the header shows this process's width, then stay until
//                                    stdin closes
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CShmVideoChannel.h"
#include "ShmFrameHeader.h"
#include "win32/base.h"

namespace {

// Never outlive the test that started us, even if it crashes.
constexpr ULONGLONG kMaxLifeMs = 60000;

void Say(const char* text) {
  std::printf("peer:%s\n", text);
  std::fflush(stdout);
}

int Produce(const std::wstring& name, int width, int height, bool hold) {
  CShmVideoChannel channel;
  if (!channel.Open(name.c_str(), L"", width, height)) return 2;
  std::vector<uint8_t> frame(ShmFrameStride(width, 24) * height);
  const ULONGLONG start = GetTickCount64();
  if (hold) {
    std::fill(frame.begin(), frame.end(), uint8_t{77});
    channel.Write(frame.data(), width, height);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (name + L"_MUTEX").c_str());
    if (!mutex || WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 3;
    Say("holding");
    while (GetTickCount64() - start < kMaxLifeMs) Sleep(10);
    return 0;
  }
  for (unsigned n = 0; GetTickCount64() - start < kMaxLifeMs; ++n) {
    std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(20 + n % 200));
    channel.Write(frame.data(), width, height);
    if (n == 0) Say("ready");
    Sleep(1);
  }
  return 0;
}

int Race(const std::wstring& name, int width) {
  // All racers spin until the same start tick, so their opens overlap as closely as possible.
  uint64_t startTick = 0;
  Say("waiting");
  if (read(0, &startTick, sizeof startTick) != sizeof startTick) return 2;
  while (GetTickCount64() < startTick) {
  }
  CShmVideoChannel channel;
  if (!channel.Open(name.c_str(), L"", width, 16)) return 3;
  HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
  auto* header = mapping ? static_cast<ShmFrameHeader*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
  if (!header) return 4;
  Say(header->width == width ? "init" : "open");
  char rest = 0;
  while (read(0, &rest, 1) > 0) {
  }
  UnmapViewOfFile(header);
  CloseHandle(mapping);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc < 4) return 1;
  const std::string mode = argv[1];
  const std::wstring name = Utf8ToWide(argv[2]);
  if (mode == "race") return Race(name, std::atoi(argv[3]));
  if (argc < 5) return 1;
  const int width = std::atoi(argv[3]);
  const int height = std::atoi(argv[4]);
  if (mode == "produce") return Produce(name, width, height, false);
  if (mode == "hold") return Produce(name, width, height, true);
  return 1;
}
