// Three playing subtitles drawn over a 1280 x 720 frame per frame, on the CPU and into a bound
// frame buffer, beside a plain copy of the frame in the same run.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "CFlairtextManager.h"
#include "texelcore/CGLObjectFactory.h"
#include "wgl/wgl.h"

namespace {

constexpr int kW = 1280, kH = 720;

// Starts three cyclic subtitles that enter at the right edge at heights 100, 300 and 500. The
// records are locals of one loop pass, which is enough because Start copies its objects.
void StartThree(IFlairtextManager* m) {
  for (int i = 0; i < 3; ++i) {
    auto info = std::make_unique<SubtitleInfo>();
    wcscpy(info->text, L"Subtitle text scrolling over the picture");
    info->font_info.face_size = 36;
    info->font_info.font_color.color = 0xFFFFFF;
    info->moving_info.moving_rect = RECT{0, 0, kW, kH};
    info->moving_info.start_pos = POINT{kW, 100 + 200 * i};
    info->moving_info.direction = 2;
    info->moving_info.speed_in_pixels_per_sec = 120;
    info->moving_info.is_cyclically_moving = true;
    BackgroundInfo panel;
    panel.color = 0x202020;
    panel.opacity = 50;
    FlashPackageConfig object;
    object.subtitle = info.get();
    object.bkground = &panel;
    // Each subtitle needs its own key: Start leaves an element that is still playing as it is, so
    // a shared key would yield one subtitle.
    const std::wstring key = L"bench" + std::to_wstring(i);
    m->Start(key.c_str(), L"Subtitle", &object, 1, 0, 0, true, 0);
  }
  // Gives the elements' threads time to get going before frames are timed.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// The yardstick for the other two: one copy of 2,764,800 bytes.
void BM_FrameCopy(benchmark::State& state) {
  std::vector<uint8_t> a(size_t(kW) * kH * 3, 7), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMicrosecond);

void BM_ThreeSubtitlesCpu(benchmark::State& state) {
  CFlairtextManager m;
  // Outside the timed loop, so starting and waiting do not count.
  StartThree(&m);
  std::vector<uint8_t> frame(size_t(kW) * kH * 3, 7);
  for (auto _ : state) {
    m.RenderToBuffer(frame.data(), kW, kH, 1.0f);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_ThreeSubtitlesCpu)->Unit(benchmark::kMicrosecond);

void BM_ThreeSubtitlesGpu(benchmark::State& state) {
  HDC dc = WglCreateHiddenDC(16, 16);
  HGLRC rc = dc ? wglCreateContext(dc) : nullptr;
  // The context must be current before GLEW is initialised, because GLEW loads its functions from
  // it.
  if (!rc || !wglMakeCurrent(dc, rc) || WglInitGlew() != 0) {
    state.SkipWithError("no GL context (run under xvfb-run)");
    return;
  }
  {
    CFlairtextManager m;
    StartThree(&m);
    IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB);
    fbo->Bind(kW, kH);
    for (auto _ : state) {
      m.RenderToTexture(kW, kH, 1.0f);
      // Waits until the drawing is done; otherwise mainly the queuing of commands would be timed.
      glFinish();
    }
    fbo->Unbind();
    CGLObjectFactory::DestroyFBO(fbo);
    // Must run while the context is still current and before the scope destroys the manager.
    m.ReleaseGLObjects();
  }
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  WglReleaseDC(dc);
}
BENCHMARK(BM_ThreeSubtitlesGpu)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
