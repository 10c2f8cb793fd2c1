// One 24-bit frame written into a frame channel and read back at the same size, against two plain
// memcpy calls of the same bytes (frame to a buffer, buffer to the destination) in the same loop.
// Counter "ratio" = channel time / memcpy time; the goal is at most 1.2.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CShmVideoChannel.h"
#include "ShmFrameHeader.h"
#include "win32/base.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_ShmChannelWriteRead(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const size_t bytes = ShmFrameStride(width, 24) * height;
  const std::wstring name = Utf8ToWide("ShmChannelBench_" + std::to_string(getpid()) + "_" + std::to_string(width));

  CShmVideoChannel producer, reader;
  if (!producer.Open(name.c_str(), L"", width, height) || !reader.Open(name.c_str(), L"", width, height)) {
    state.SkipWithError("cannot open the channel");
    return;
  }
  std::vector<uint8_t> frame(bytes), dst(bytes), middle(bytes), copy(bytes);
  std::mt19937 random(1);
  for (auto& byte : frame) byte = static_cast<uint8_t>(random());

  double channelSeconds = 0;
  double memcpySeconds = 0;
  bool channelFirst = true;
  auto runChannel = [&] {
    const auto t0 = Clock::now();
    producer.Write(frame.data(), width, height);
    reader.Read(dst.data(), width, height, 24);
    benchmark::ClobberMemory();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    channelSeconds += s;
    return s;
  };
  auto runMemcpy = [&] {
    const auto t0 = Clock::now();
    std::memcpy(middle.data(), frame.data(), bytes);
    benchmark::ClobberMemory();
    std::memcpy(copy.data(), middle.data(), bytes);
    benchmark::ClobberMemory();
    memcpySeconds += std::chrono::duration<double>(Clock::now() - t0).count();
  };

  for (auto _ : state) {
    // Alternate the order so neither side always finds the source frame warm in the cache.
    double s;
    if (channelFirst) {
      s = runChannel();
      runMemcpy();
    } else {
      runMemcpy();
      s = runChannel();
    }
    channelFirst = !channelFirst;
    state.SetIterationTime(s);
  }

  const double iterations = static_cast<double>(state.iterations());
  state.counters["channel_us"] = channelSeconds / iterations * 1e6;
  state.counters["memcpy2_us"] = memcpySeconds / iterations * 1e6;
  state.counters["ratio"] = memcpySeconds > 0 ? channelSeconds / memcpySeconds : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(2 * bytes));
  if (std::memcmp(dst.data(), frame.data(), bytes) != 0) state.SkipWithError("read back differs");
}

BENCHMARK(BM_ShmChannelWriteRead)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
