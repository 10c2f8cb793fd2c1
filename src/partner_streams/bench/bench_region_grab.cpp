// One desktop-region grab of 1920 x 1080 as the desktop capture thread makes it (the screen read
// and the conversion into the 24-bit bottom-up frame), beside a plain memcpy of the frame's bytes.
// Needs an X server of at least 1920 x 1080 in $DISPLAY (for example xvfb-run -s "-screen 0
// 1920x1080x24"). The last benchmark prints the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/base/CFrameBuffer.h"
#include "core/base/FrameUtils.h"
#include "win32/screen.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// A row of 1920 pixels takes 5760 bytes at 3 bytes each, so 1080 rows without padding come to
// 6,220,800 bytes. The cast makes the multiplication run in size_t.
const size_t kFrameBytes = static_cast<size_t>(FrameStride(kWidth, 24)) * kHeight;

// Nanoseconds per iteration, left here by the two timed benchmarks for BM_RegionGrabRatio. A rerun
// overwrites the value, and 0 means nothing was measured.
double g_grabNs = 0;
double g_copyNs = 0;

// Returns 0 when no iteration ran, which avoids a division by zero and reads as "not measured" in
// the ratio benchmark.
double NsPerIteration(benchmark::State& state, std::chrono::steady_clock::duration total) {
  return state.iterations() ? std::chrono::duration<double, std::nano>(total).count() / state.iterations() : 0;
}

void BM_RegionGrab(benchmark::State& state) {
  Win32Grabber* grabber = Win32OpenScreenGrabber();
  if (!grabber || GetSystemMetrics(SM_CXVIRTUALSCREEN) < kWidth || GetSystemMetrics(SM_CYVIRTUALSCREEN) < kHeight) {
    state.SkipWithError("needs an X server of at least 1920 x 1080 in $DISPLAY");
    Win32CloseGrabber(grabber);
    return;
  }
  const RECT region{0, 0, kWidth, kHeight};
  CFrameBuffer frame;
  frame.width = kWidth;
  frame.height = kHeight;
  FrameDesc desc;
  desc.width = kWidth;
  desc.height = kHeight;
  desc.conversion = FRAME_BGRA_TO_BGR24;
  desc.flip = true;
  // A separate clock is kept because one benchmark cannot read the library's timing of another.
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Win32GrabImage image;
    if (!Win32Grab(grabber, &region, &image)) {
      state.SkipWithError("grab failed");
      break;
    }
    StoreFrame(&frame, image.pixels, desc);
    benchmark::DoNotOptimize(frame.pixels);
  }
  g_grabNs = NsPerIteration(state, std::chrono::steady_clock::now() - begin);
  // Counts the 24-bit bytes stored, not the 32-bit pixels read, so the throughput compares
  // directly with BM_FrameMemcpy.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
  Win32CloseGrabber(grabber);
}
BENCHMARK(BM_RegionGrab)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FrameMemcpy(benchmark::State& state) {
  // Both buffers are filled before the clock starts, so the loop does not pay for touching fresh
  // memory.
  std::vector<uint8_t> source(kFrameBytes, 0x5A), target(kFrameBytes);
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kFrameBytes);
    // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  g_copyNs = NsPerIteration(state, std::chrono::steady_clock::now() - begin);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Must run after the other two, which the registration order provides. Its own loop time means
// nothing; it only satisfies the library.
void BM_RegionGrabRatio(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_grabNs);
  // If either benchmark was filtered out, its value is still 0 and no ratio is given. Otherwise 12
  // ms against 1.5 ms reports 8.0.
  if (g_grabNs > 0 && g_copyNs > 0) {
    state.counters["grab_ms"] = g_grabNs / 1e6;
    state.counters["memcpy_ms"] = g_copyNs / 1e6;
    state.counters["grab_over_memcpy"] = g_grabNs / g_copyNs;
    std::printf("region grab 1920x1080: %.3f ms, memcpy of the same bytes: %.3f ms, ratio %.1f\n", g_grabNs / 1e6,
                g_copyNs / 1e6, g_grabNs / g_copyNs);
  }
}
BENCHMARK(BM_RegionGrabRatio)->Iterations(1);

}  // namespace
