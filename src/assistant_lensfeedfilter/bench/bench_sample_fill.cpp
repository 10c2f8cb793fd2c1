// Filling one sample from a 1280 x 720 channel frame, as FillBuffer does (the channel read: a copy at
// the same size, a centred-crop bicubic scale otherwise), beside a direct libswscale call on the
// same crop and sizes with its context kept between frames. The two alternate frame by frame, so
// both see the same machine load; "ratio" is fill / direct.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "CShmVideoChannel.h"

namespace {

constexpr int kSrcWidth = 1280;
constexpr int kSrcHeight = 720;

int Stride(int width) { return ((width * 24 + 31) / 32) * 4; }

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// libswscale called directly on the same centred crop (margins rounded down to 8), context kept.
class DirectScale {
 public:
  DirectScale(const std::vector<uint8_t>& frame, int width, int height)
      : m_srcStride(Stride(kSrcWidth)), m_dstStride(Stride(width)), m_out(static_cast<size_t>(m_dstStride) * height) {
    int cropW = kSrcWidth, cropH = kSrcHeight;
    if (static_cast<float>(kSrcWidth) / kSrcHeight > static_cast<float>(width) / height)
      cropW = kSrcHeight * width / height;
    else
      cropH = kSrcWidth * height / width;
    const int marginX = (kSrcWidth - cropW) / 8 * 8, marginY = (kSrcHeight - cropH) / 8 * 8;
    m_regionHeight = kSrcHeight - marginY;
    m_region = frame.data() + (marginY / 2) * m_srcStride + (marginX / 2) * 3;
    m_context = sws_getContext(kSrcWidth - marginX, m_regionHeight, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_RGB24,
                               SWS_BICUBIC, nullptr, nullptr, nullptr);
  }
  ~DirectScale() { sws_freeContext(m_context); }
  void Run() {
    uint8_t* target = m_out.data();
    sws_scale(m_context, &m_region, &m_srcStride, 0, m_regionHeight, &target, &m_dstStride);
    benchmark::DoNotOptimize(target);
  }

 private:
  int m_srcStride;
  int m_dstStride;
  std::vector<uint8_t> m_out;
  const uint8_t* m_region = nullptr;
  int m_regionHeight = 0;
  SwsContext* m_context = nullptr;
};

void SampleFill(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::wstring name = L"LENSFEED_BENCH_" + std::to_wstring(getpid());
  CShmVideoChannel channel;
  if (channel.Open(name.c_str(), L"", kSrcWidth, kSrcHeight) != 1) {
    state.SkipWithError("channel");
    return;
  }
  std::vector<uint8_t> frame(static_cast<size_t>(Stride(kSrcWidth)) * kSrcHeight);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  channel.Write(frame.data(), kSrcWidth, kSrcHeight);
  DirectScale direct(frame, width, height);
  std::vector<uint8_t> sample(static_cast<size_t>(Stride(width)) * height);

  double fillSeconds = 0, directSeconds = 0;
  int frames = 0;
  for (auto _ : state) {
    const double t0 = Now();
    channel.Read(sample.data(), static_cast<unsigned>(width), static_cast<unsigned>(height), 24);
    benchmark::DoNotOptimize(sample.data());
    const double t1 = Now();
    direct.Run();
    const double t2 = Now();
    fillSeconds += t1 - t0;
    directSeconds += t2 - t1;
    ++frames;
  }
  state.counters["fill_ms"] = fillSeconds * 1000 / frames;
  state.counters["direct_ms"] = directSeconds * 1000 / frames;
  state.counters["ratio"] = fillSeconds / directSeconds;
}

}  // namespace

BENCHMARK(SampleFill)->Args({640, 480})->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
