// A second process for the engine tests: reads the engine's output channel as a camera device would.
//   engine_channel_reader <channel name> <producer pid> <output file>
// Waits (at most 20 s) until the channel holds two successive frames written by that producer, then
// writes the header (32 bytes) and the pixel rows of the second into the output file and exits 0.
// Exit codes: 2 bad arguments, 3 channel not found, 4 no frames in time, 5 file not written.
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ShmFrameHeader.h"
#include "win32/base.h"

namespace {

constexpr ULONGLONG kWaitMs = 20000;

struct Snapshot {
  ShmFrameHeader header{};
  std::vector<uint8_t> pixels;
};

bool Take(HANDLE mutex, const uint8_t* view, Snapshot* out) {
  const DWORD wait = WaitForSingleObject(mutex, 1000);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return false;
  std::memcpy(&out->header, view, sizeof(ShmFrameHeader));
  const ShmFrameHeader& h = out->header;
  const bool fits = ShmFrameFits(h.width, h.height);
  if (fits) {
    const size_t bytes = ShmFrameStride(h.width, 24) * static_cast<size_t>(h.height);
    out->pixels.assign(view + sizeof(ShmFrameHeader), view + sizeof(ShmFrameHeader) + bytes);
  }
  ReleaseMutex(mutex);
  return fits;
}

}  // namespace

int main(int argc, char** argv) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc != 4) return 2;
  const std::wstring name = Utf8ToWide(argv[1]);
  const uint64_t producer = std::strtoull(argv[2], nullptr, 10);
  const ULONGLONG start = GetTickCount64();

  HANDLE mapping = nullptr;
  while (!(mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()))) {
    if (GetTickCount64() - start > kWaitMs) return 3;
    Sleep(10);
  }
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (name + L"_MUTEX").c_str());
  const auto* view = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!mutex || !view) return 3;

  Snapshot frame;
  uint64_t firstTick = 0;
  bool done = false;
  while (!done && GetTickCount64() - start < kWaitMs) {
    if (Take(mutex, view, &frame) && frame.header.contentFlag == 1 && frame.header.producerPid == producer) {
      if (firstTick == 0) {
        firstTick = frame.header.tick;
      } else if (frame.header.tick != firstTick) {
        done = true;
        break;
      }
    }
    Sleep(5);
  }
  if (!done) return 4;
  FILE* file = std::fopen(argv[3], "wb");
  if (!file) return 5;
  const bool written = std::fwrite(&frame.header, sizeof frame.header, 1, file) == 1 &&
                       std::fwrite(frame.pixels.data(), 1, frame.pixels.size(), file) == frame.pixels.size();
  return std::fclose(file) == 0 && written ? 0 : 5;
}
