// Writes a moving test picture into the engine's output frame channel for a few seconds (first
// argument, default 5) while a reader in this program copies it out at half the size, printing
// once a second what it read.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "CShmVideoChannel.h"
#include "ShmFrameHeader.h"
#include "edition.h"
#include "win32/base.h"

namespace {

constexpr int kWriteWidth = 1280;
constexpr int kWriteHeight = 720;
constexpr int kReadWidth = 640;
constexpr int kReadHeight = 360;
constexpr int kBarWidth = 32;
// Integer division makes this 66 ms. It paces both the writer's frames and the reader's polling.
constexpr DWORD kFrameMs = 1000 / 15;

// The producer thread writes the two counters and polls stop; main does the reverse. Each atomic
// stands alone, so a printed frame count and bar position may belong to neighbouring frames.
struct Shared {
  std::atomic<bool> stop{false};
  std::atomic<unsigned> frames{0};
  std::atomic<int> barX{0};
};

// Background cycles through colours that are never white; a white bar moves across.
void Paint(std::vector<uint8_t>& frame, unsigned n, int barX) {
  const size_t stride = ShmFrameStride(kWriteWidth, 24);
  // Each channel stays within 40 to 179, so a background pixel sums to at most 537 against 765 for
  // the bar, which lets main find the bar by brightness.
  const uint8_t b = static_cast<uint8_t>(40 + (n * 3) % 140);
  const uint8_t g = static_cast<uint8_t>(40 + (n * 5) % 140);
  const uint8_t r = static_cast<uint8_t>(40 + (n * 7) % 140);
  for (int y = 0; y < kWriteHeight; ++y) {
    uint8_t* row = &frame[y * stride];
    for (int x = 0; x < kWriteWidth; ++x) {
      const bool bar = x >= barX && x < barX + kBarWidth;
      row[3 * x] = bar ? 255 : b;
      row[3 * x + 1] = bar ? 255 : g;
      row[3 * x + 2] = bar ? 255 : r;
    }
  }
}

// Runs on its own thread with its own channel object, because one object must not be used by two
// threads at once. If Open fails, main still reads and reports 0 frames written.
void Produce(const std::wstring& name, const std::wstring& picture, Shared* shared) {
  CShmVideoChannel channel;
  if (!channel.Open(name.c_str(), picture.c_str(), 540, 960)) {
    std::fprintf(stderr, "producer: cannot open the channel\n");
    return;
  }
  std::vector<uint8_t> frame(ShmFrameStride(kWriteWidth, 24) * kWriteHeight);
  for (unsigned n = 0; !shared->stop.load(); ++n) {
    const ULONGLONG start = GetTickCount64();
    // The modulus 1248 keeps the whole bar inside the picture: x runs 0, 24, ... 1224 and is back
    // at 0 on frame 52.
    const int barX = static_cast<int>((n * 24) % (kWriteWidth - kBarWidth));
    Paint(frame, n, barX);
    channel.Write(frame.data(), kWriteWidth, kWriteHeight);
    shared->barX.store(barX);
    shared->frames.fetch_add(1);
    const ULONGLONG spent = GetTickCount64() - start;
    // The test also keeps the unsigned subtraction from wrapping when a frame took longer than its
    // slot.
    if (spent < kFrameMs) Sleep(static_cast<DWORD>(kFrameMs - spent));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  // Text that is not a number gives 0 from atoi and so also ends up as 5.
  if (seconds < 1) seconds = 5;

  const std::wstring name = L"SHM_PARTNER_LENSFEED_DATA_" EDITION_WIDE(EDITION_WORD_UPPER);
  const std::wstring picture = Utf8ToWide(Win32ExecutableDir() + "/Skin/img/Default.png");

  CShmVideoChannel reader;
  if (!reader.Open(name.c_str(), picture.c_str(), 540, 960)) {
    std::fprintf(stderr, "cannot open the frame channel %s\n", WideToUtf8(name).c_str());
    return 1;
  }
  std::printf("channel %s: writing %dx%d at 15 fps, reading %dx%d, for %d s\n", WideToUtf8(name).c_str(), kWriteWidth,
              kWriteHeight, kReadWidth, kReadHeight, seconds);

  Shared shared;
  std::thread producer(Produce, name, picture, &shared);

  const size_t stride = ShmFrameStride(kReadWidth, 24);
  std::vector<uint8_t> dst(stride * kReadHeight);
  const ULONGLONG start = GetTickCount64();
  for (int second = 1; second <= seconds; ++second) {
    unsigned reads = 0;
    // Deadlines count from the common start, so a late second does not push back the later ones.
    while (GetTickCount64() - start < static_cast<ULONGLONG>(second) * 1000) {
      Sleep(kFrameMs);
      reader.Read(dst.data(), kReadWidth, kReadHeight, 24);
      ++reads;
    }
    // What the last read holds: the brightest column of the middle row, and the bottom-left pixel
    // (rows are stored bottom-up).
    const uint8_t* middle = &dst[(kReadHeight / 2) * stride];
    int brightest = 0;
    int best = -1;
    for (int x = 0; x < kReadWidth; ++x) {
      const int sum = middle[3 * x] + middle[3 * x + 1] + middle[3 * x + 2];
      // Strict comparison keeps the leftmost of equally bright columns. Positions are in reader
      // pixels, so a bar written at 240 shows near 120.
      if (sum > best) {
        best = sum;
        brightest = x;
      }
    }
    std::printf(
        "[%d s] %u reads of %dx%d, %u frames written: bar at x=%d (writer's latest at %d of %d), "
        "bottom-left B=%d G=%d R=%d\n",
        second, reads, kReadWidth, kReadHeight, shared.frames.load(), brightest, shared.barX.load(), kWriteWidth,
        dst[0], dst[1], dst[2]);
    std::fflush(stdout);
  }

  // Must come before join, or the producer never leaves its loop. The join in turn keeps shared
  // alive until the thread has finished.
  shared.stop = true;
  producer.join();
  return 0;
}
