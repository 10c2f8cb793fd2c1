// An unscaled read of a 1280 x 720 opaque picture into a 24-bit frame, as the beauty pass reads a
// camera's crop, beside a memcpy of the same frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "gdiplus/CImage.h"
#include "temp_folder.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
// 1280 * 3 gives 3840 bytes, so a row needs no padding and both benchmarks move the same 2,764,800
// bytes.
constexpr int kStride = kWidth * 3;  // already a multiple of four

void BM_ReadFrameUnscaled(benchmark::State& state) {
  TempFolder folder;
  CImage image;
  image.Create(kWidth, kHeight, 32);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      auto* p = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
      // Blue, green, red, alpha. The casts wrap at 256 (x = 300 stores 44), and alpha 255 in every
      // pixel makes the picture opaque.
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x + y), p[3] = 255;
    }
  const std::wstring path = (std::filesystem::path(folder.path()) / "opaque.png").wstring();
  image.Save(path.c_str());
  cap::Capture* picture = cap::create_capture_image(path.c_str());
  // Saving and opening happen before the timed loop, so their cost stays out of the result.
  if (picture->Open() != 0) return state.SkipWithError("the picture did not open");
  std::vector<uint8_t> frame(static_cast<size_t>(kStride) * kHeight);
  uint8_t* planes[4] = {frame.data(), nullptr, nullptr, nullptr};
  int lines[4] = {kStride, 0, 0, 0};
  for (auto _ : state) {
    // Pixel format 3 is FFmpeg's BGR24. The all-zero source rectangle means the whole picture,
    // which has the destination's size, so nothing is scaled.
    benchmark::DoNotOptimize(
        picture->ReadFrame(planes, lines, 3, kWidth, kHeight, 0, 0, kWidth, kHeight, 0, 0, 0, 0, 3));
    benchmark::ClobberMemory();
  }
  cap::delete_capture(picture);
  state.SetLabel("vs BM_FrameCopy");
}
BENCHMARK(BM_ReadFrameUnscaled)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FrameCopy(benchmark::State& state) {
  // Both vectors are filled before timing starts, so first-touch page faults are not charged to
  // the copy.
  const std::vector<uint8_t> from(static_cast<size_t>(kStride) * kHeight, 7);
  std::vector<uint8_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
