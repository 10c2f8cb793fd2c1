// Pixel-buffer cost per 1280 x 720 24-bit frame (2764800 bytes) on the current driver: read-back of
// the bound frame buffer and upload into a texture, on the persistently mapped path and the plain
// map-per-call path, beside a plain memcpy of the same bytes measured in the same run.
// Read-back includes the 8 ms pacing pause that follows each flush; the table also shows the time
// beyond it.
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CPBO.h"
#include "texelcore/CGLObjectFactory.h"
#include "wgl/wgl.h"

namespace {

// Measures pixel-buffer transfers against a plain memory copy. main makes a GL context current and
// initialises GLEW before any benchmark runs, since the workers issue GL calls on that context.
// Each registered wrapper passes a path choice to its worker, which overrides GLEW's flag before
// it creates the buffer and then times one transfer per iteration. The reporter collects seconds
// per iteration by benchmark name, and main divides them by the memcpy time.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// 1280 pixels of 3 bytes make a 3840-byte row, a multiple of 4, so GL's default row alignment adds
// no padding.
constexpr size_t kFrameBytes = 3840u * 720u;
// Must equal the pause that read-back really makes, or the table's last column is off by the
// difference.
constexpr double kReadPauseSeconds = 0.008;

// Pixel buffers choose their path from what GLEW reports; this sets that for one benchmark.
class BufferStorage {
 public:
  // The flag is global to the process, so the object has to exist before the pixel buffer is
  // created and outlive its use.
  explicit BufferStorage(bool offered) : saved_(__GLEW_ARB_buffer_storage) {
    __GLEW_ARB_buffer_storage = offered ? GL_TRUE : GL_FALSE;
  }
  ~BufferStorage() { __GLEW_ARB_buffer_storage = saved_; }

 private:
  GLboolean saved_;
};

// The pattern wraps at 256: with seed 1, byte 0 is 1, byte 1 is 8 and byte 37 is 260 - 256 = 4.
std::vector<uint8_t> Frame(uint8_t seed) {
  std::vector<uint8_t> frame(kFrameBytes);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + seed);
  return frame;
}

void ReadBack(benchmark::State& state, bool persistent) {
  BufferStorage storage(persistent);
  IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB);
  fbo->Bind(kWidth, kHeight);
  glClearColor(0.2f, 0.4f, 0.6f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  IPBO* pbo = CGLObjectFactory::CreatePBO(PBO_PACK, 24);
  pbo->Init(kWidth, kHeight);
  // After SkipWithError the timed loop runs no iterations, but control still reaches the cleanup
  // below.
  if (static_cast<CPBO*>(pbo)->IsPersistent() != persistent) state.SkipWithError("path not available");
  std::vector<uint8_t> out(kFrameBytes);
  for (auto _ : state) {
    bool ok = pbo->ReadPixelsTo(out.data(), static_cast<unsigned>(out.size()), GL_BGR);
    // Keeps the compiler from discarding the result, and the clobber below makes it treat the
    // bytes in memory as used.
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
  CGLObjectFactory::DestroyPBO(pbo);
  fbo->Unbind();
  CGLObjectFactory::DestroyFBO(fbo);
}

void Upload(benchmark::State& state, bool persistent) {
  BufferStorage storage(persistent);
  IPBO* pbo = CGLObjectFactory::CreatePBO(PBO_UNPACK, 24);
  pbo->Init(kWidth, kHeight);
  if (static_cast<CPBO*>(pbo)->IsPersistent() != persistent) state.SkipWithError("path not available");
  GLuint texture = CGLObjectFactory::CreateTexture();
  // Two seeds, picked in turn by the low bit of n, so consecutive uploads never carry the same
  // bytes.
  std::vector<uint8_t> frames[2] = {Frame(1), Frame(2)};
  size_t n = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& frame = frames[n++ & 1];
    bool ok = pbo->UploadTextureFrom(texture, frame.data(), static_cast<unsigned>(frame.size()), GL_BGR);
    benchmark::DoNotOptimize(ok);
  }
  // The last upload's copy has to be finished inside the measured work.
  glFinish();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
  CGLObjectFactory::DestroyPBO(pbo);
  glDeleteTextures(1, &texture);
}

void Memcpy(benchmark::State& state) {
  std::vector<uint8_t> from = Frame(3), to(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kFrameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}

void BM_ReadBackPersistent(benchmark::State& s) { ReadBack(s, true); }
void BM_ReadBackPlain(benchmark::State& s) { ReadBack(s, false); }
void BM_UploadPersistent(benchmark::State& s) { Upload(s, true); }
void BM_UploadPlain(benchmark::State& s) { Upload(s, false); }
void BM_Memcpy(benchmark::State& s) { Memcpy(s); }

// UseRealTime counts waiting as well as CPU work and adds "/real_time" to the name, which main's
// lookup relies on.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond)->UseRealTime();
// With at least 8 ms per read, one second holds at most 125 iterations.
BENCHMARK(BM_ReadBackPersistent)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ReadBackPlain)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_UploadPersistent)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_UploadPlain)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Prints the usual table and keeps each benchmark's seconds per frame for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colour codes go only to a terminal; piped output stays plain text.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Leaves out skipped paths, so they get no ratio row, and avoids dividing by zero.
      if (run.iterations > 0 && !run.error_occurred) {
        seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  HDC dc = WglCreateHiddenDC(16, 16);
  HGLRC rc = dc ? wglCreateContext(dc) : nullptr;
  if (!rc || !wglMakeCurrent(dc, rc) || WglInitGlew() != 0) {
    std::fprintf(stderr, "no GL context: run under xvfb-run\n");
    return 1;
  }
  std::printf("GL: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Without a memcpy result, for example when a filter excludes it, no ratio table is printed.
  auto found = reporter.seconds.find("BM_Memcpy/real_time");
  if (found != reporter.seconds.end() && found->second > 0) {
    const double base = found->second;
    std::printf("\nPer 1280x720 24-bit frame (%zu bytes); memcpy of the same bytes: %.1f us\n", kFrameBytes,
                base * 1e6);
    std::printf("%-48s %12s %10s %22s\n", "operation", "us/frame", "x memcpy", "x memcpy beyond 8 ms");
    for (const auto& [name, secs] : reporter.seconds) {
      if (name == found->first) continue;
      const bool read = name.find("ReadBack") != std::string::npos;
      std::printf("%-48s %12.1f %10.1f", name.c_str(), secs * 1e6, secs / base);
      // With memcpy at 200 us and a read at 9000 us, the ratios are 45.0 and (9000 - 8000) / 200 =
      // 5.0.
      if (read) std::printf(" %22.1f", (secs - kReadPauseSeconds) / base);
      std::printf("\n");
    }
  }
  benchmark::Shutdown();
  // The context is released from the thread before it is deleted, and its device context goes
  // last.
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  WglReleaseDC(dc);
  return 0;
}
