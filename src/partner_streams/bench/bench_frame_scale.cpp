// Scaling a 1920 x 1080 frame to 1280 x 720 through the frame utilities, beside direct libswscale
// calls with the same bicubic filter, in the same run. The "ratio" counter is frame utilities time
// over direct libswscale time with a context made per call; "ratio_vs_kept_ctx" over libswscale with
// its context kept, as the utilities keep theirs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "core/base/CFrameBuffer.h"
#include "core/base/FrameUtils.h"

namespace {

constexpr int kSrcW = 1920, kSrcH = 1080, kDstW = 1280, kDstH = 720;

// The source is noise from a fixed seed, so each run scales the same bytes. The cast keeps the low
// 8 bits of each 32-bit random number.
struct Frames {
  Frames() : src(FrameStride(kSrcW, 24) * kSrcH), dst(FrameStride(kDstW, 24) * kDstH) {
    std::mt19937 rng(7);
    for (auto& b : src) b = static_cast<uint8_t>(rng());
  }
  std::vector<uint8_t> src, dst;
};

// The context must have been made for these same sizes and formats, because the strides and the
// slice height here come from the same constants as in MakeContext.
void DirectSwscale(const uint8_t* src, uint8_t* dst, SwsContext* ctx) {
  // Packed RGB24 has a single plane, so only entry 0 of each array is filled.
  const uint8_t* srcPlanes[4] = {src, nullptr, nullptr, nullptr};
  const int srcStrides[4] = {int(FrameStride(kSrcW, 24)), 0, 0, 0};
  uint8_t* dstPlanes[4] = {dst, nullptr, nullptr, nullptr};
  const int dstStrides[4] = {int(FrameStride(kDstW, 24)), 0, 0, 0};
  // The slice starts at row 0 and spans all 1080 rows, so one call scales the whole picture.
  sws_scale(ctx, srcPlanes, srcStrides, 0, kSrcH, dstPlanes, dstStrides);
}

// RGB24 on both sides means the context only resizes and does not reorder channels. The caller
// owns the result and must release it with sws_freeContext.
SwsContext* MakeContext() {
  return sws_getContext(kSrcW, kSrcH, AV_PIX_FMT_RGB24, kDstW, kDstH, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr,
                        nullptr);
}

void BM_ScaleFrame(benchmark::State& state) {
  Frames f;
  for (auto _ : state) {
    ScaleFrame(f.dst.data(), kDstW, kDstH, f.src.data(), kSrcW, kSrcH, false);
    benchmark::DoNotOptimize(f.dst.data());
  }
}
BENCHMARK(BM_ScaleFrame)->Unit(benchmark::kMillisecond);

void BM_CopyFrameToRect(benchmark::State& state) {
  Frames f;
  CFrameBuffer out;
  out.width = kDstW;
  out.height = kDstH;
  // The rectangle covers the whole output, so the factor is 1920 / 1280 = 1080 / 720 = 1.5 both
  // ways, the same work as in the other benchmarks here.
  const RECT whole{0, 0, kDstW, kDstH};
  for (auto _ : state) {
    CopyFrameToRect(&out, &whole, f.src.data(), FrameDesc{kSrcW, kSrcH, FRAME_RGB24_TO_RGB24, false});
    benchmark::DoNotOptimize(out.pixels);
  }
}
BENCHMARK(BM_CopyFrameToRect)->Unit(benchmark::kMillisecond);

void BM_SwscaleContextPerCall(benchmark::State& state) {
  Frames f;
  for (auto _ : state) {
    // Creating and freeing the context inside the loop puts its setup cost into the measured time.
    SwsContext* ctx = MakeContext();
    DirectSwscale(f.src.data(), f.dst.data(), ctx);
    sws_freeContext(ctx);
    benchmark::DoNotOptimize(f.dst.data());
  }
}
BENCHMARK(BM_SwscaleContextPerCall)->Unit(benchmark::kMillisecond);

void BM_SwscaleContextKept(benchmark::State& state) {
  Frames f;
  // Made before the loop, so its setup stays out of the measured time.
  SwsContext* ctx = MakeContext();
  for (auto _ : state) {
    DirectSwscale(f.src.data(), f.dst.data(), ctx);
    benchmark::DoNotOptimize(f.dst.data());
  }
  sws_freeContext(ctx);
}
BENCHMARK(BM_SwscaleContextKept)->Unit(benchmark::kMillisecond);

// Both in one loop, alternating, so that the ratio is taken under the same machine load.
void BM_ScaleFrameVsSwscale(benchmark::State& state) {
  Frames f;
  // Lives for the whole run, so keptTime holds scaling alone, while perCall also holds context
  // setup and release.
  SwsContext* kept = MakeContext();
  double ours = 0, perCall = 0, keptTime = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    // Each reading ends one section and starts the next, so the three sections run back to back.
    // The sums below are in milliseconds.
    auto t0 = Clock::now();
    ScaleFrame(f.dst.data(), kDstW, kDstH, f.src.data(), kSrcW, kSrcH, false);
    auto t1 = Clock::now();
    SwsContext* ctx = MakeContext();
    DirectSwscale(f.src.data(), f.dst.data(), ctx);
    sws_freeContext(ctx);
    auto t2 = Clock::now();
    DirectSwscale(f.src.data(), f.dst.data(), kept);
    auto t3 = Clock::now();
    ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
    perCall += std::chrono::duration<double, std::milli>(t2 - t1).count();
    keptTime += std::chrono::duration<double, std::milli>(t3 - t2).count();
    benchmark::DoNotOptimize(f.dst.data());
  }
  sws_freeContext(kept);
  const double n = static_cast<double>(state.iterations());
  state.counters["frame_utils_ms"] = ours / n;
  state.counters["swscale_ms"] = perCall / n;
  state.counters["swscale_kept_ctx_ms"] = keptTime / n;
  // The sums cover equal iteration counts, so they divide directly: 60 ms against 50 ms gives 1.2,
  // and above 1 means ScaleFrame was slower.
  state.counters["ratio"] = ours / perCall;
  state.counters["ratio_vs_kept_ctx"] = ours / keptTime;
}
BENCHMARK(BM_ScaleFrameVsSwscale)->Unit(benchmark::kMillisecond);

}  // namespace
