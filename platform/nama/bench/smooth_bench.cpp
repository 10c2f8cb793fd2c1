// The kit's smoothing on a 1280 x 720 frame of four bytes a pixel, radius 4 (the blur level the
// beauty panel's 70 gives): the plain form and the fast one side by side, beside a copy of the frame;
// then the colour pass of whitening and rosiness into the output's channel order, alone and on each
// row as the smoothing finishes it (the kit's beauty render). Each pass works in place; its time does
// not depend on the picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "NamaPicture.h"
#include "NamaSmooth.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720, kRadius = 4;

std::vector<uint8_t> Pixels() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 5120);
  return pixels;
}

void BM_CopyFrame(benchmark::State& state) {
  const std::vector<uint8_t> from = Pixels();
  std::vector<uint8_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
}
BENCHMARK(BM_CopyFrame)->Unit(benchmark::kMicrosecond);

// Each form of the smoothing, in place on the same frame.
template <void (*kSmooth)(const nama::Frame&, int)>
void BM_Smoothing(benchmark::State& state) {
  std::vector<uint8_t> pixels = Pixels();
  const nama::Frame frame{pixels.data(), kWidth, kHeight, false};
  for (auto _ : state) {
    kSmooth(frame, kRadius);
    benchmark::DoNotOptimize(pixels.data());
  }
}
void SmoothFast(const nama::Frame& frame, int radius) { nama::Smooth(frame, radius); }
BENCHMARK(BM_Smoothing<nama::SmoothPlain>)->Name("BM_SmoothPlain")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Smoothing<SmoothFast>)->Name("BM_Smooth")->Unit(benchmark::kMicrosecond);

void BM_WhitenWarmIntoBlueFirst(benchmark::State& state) {
  std::vector<uint8_t> pixels = Pixels();
  nama::ColourSteps steps;
  steps.Whiten(1.0);
  steps.Warm(1.2);
  for (auto _ : state) {
    nama::Frame frame{pixels.data(), kWidth, kHeight, false};
    steps.Apply(frame, true);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_WhitenWarmIntoBlueFirst)->Unit(benchmark::kMicrosecond);

// The kit's beauty render: the smoothing with the colour pass on each row as it is done.
void BM_SmoothWhitenWarmIntoBlueFirst(benchmark::State& state) {
  std::vector<uint8_t> pixels = Pixels();
  nama::ColourSteps steps;
  steps.Whiten(1.0);
  steps.Warm(1.2);
  bool blueFirst = false;
  for (auto _ : state) {
    const nama::Frame frame{pixels.data(), kWidth, kHeight, blueFirst};
    nama::Smooth(frame, kRadius, [&](uint8_t* row) { steps.ApplyToPixels(row, kWidth, blueFirst, !blueFirst); });
    blueFirst = !blueFirst;
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_SmoothWhitenWarmIntoBlueFirst)->Unit(benchmark::kMicrosecond);

}  // namespace
