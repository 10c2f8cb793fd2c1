// One output pass of the engine (compose one full-frame picture, draw one subtitle, write the output
// channel; the GPU path also draws the preview), on the GPU path and on the CPU path, beside a plain
// channel write of a frame of the same size in the same run. The normal layouts only come in fixed
// sizes (4:3 landscape, 9:16 portrait), so the subtitled full layout runs at 1280 x 960 (more pixels
// than 1280 x 720); the custom layout, which takes any size but draws no subtitles, runs the picture
// alone at 1280 x 720 and 1920 x 1080.
// Counters: "pass_ms" per pass, "passes_per_s", "write_ms" the plain write, "ratio" pass / write.
// The goal: both paths keep 30 passes per second at 1280 x 720. Needs an X display (xvfb-run).
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CShmVideoChannel.h"
#include "ShmFrameHeader.h"
#include "core/layouts/CArrangerManager.h"
#include "engine/CSorvelStreams.h"
#include "gdiplus/CImage.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "win32/base.h"
#include "win32/windows.h"

// The engine's own output thread paces its passes; the benchmark runs them back to back instead.
struct OutputPassBenchAccess {
  static void SetOutputSize(CSorvelStreams* e, int width, int height) {
    e->m_arranger->SetLandscape(width > height ? 1 : 0);
    e->m_arranger->UpdateResolution(width, height);
    e->m_arranger->SetOutputSize(width, height, 1);
  }
  static void BeginGL(CSorvelStreams* e) { e->InitOutputThreadGL(); }
  static bool GLReady(CSorvelStreams* e) { return e->m_outputGLReady; }
  static void EndGL(CSorvelStreams* e) { e->ReleaseOutputThreadGL(); }
};

namespace {

using Clock = std::chrono::steady_clock;

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hwnd, msg, wParam, lParam); }

struct Windows {
  HWND main = nullptr;
  HWND preview = nullptr;
  static Windows& Get() {
    static Windows w = [] {
      Windows r;
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &Proc;
      wc.lpszClassName = L"OutputPassBench";
      RegisterClassExW(&wc);
      r.main = CreateWindowExW(0, L"OutputPassBench", L"main", WS_POPUP | WS_VISIBLE, 0, 0, 700, 500, nullptr, nullptr,
                               nullptr, nullptr);
      r.preview = CreateWindowExW(0, L"OutputPassBench", L"preview", WS_CHILD | WS_VISIBLE, 0, 0, 640, 360, r.main,
                                  nullptr, nullptr, nullptr);
      return r;
    }();
    return w;
  }
};

std::wstring WritePicture(int width, int height) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("bench_output_pass_" + std::to_string(getpid()) + "_" + std::to_string(width) + ".png"))
                               .string();
  CImage image;
  image.Create(width, height, 24);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
      p[0] = static_cast<uint8_t>(x * 255 / width);
      p[1] = static_cast<uint8_t>(y * 255 / height);
      p[2] = 128;
    }
  }
  const std::wstring wide = Utf8ToWide(path);
  image.Save(wide.c_str());
  return wide;
}

void StartSubtitle(ISorvelStreams* engine) {
  auto text = std::make_unique<SubtitleInfo>();
  wcscpy(text->text, L"Live subtitle");
  text->font_info.face_size = 24;
  text->font_info.font_color.color = 0xFFFFFF;
  text->moving_info.moving_rect = RECT{0, 0, 300, 60};
  BackgroundInfo panel;
  panel.color = 0x202020;
  panel.opacity = 60;
  panel.is_overspread = true;
  FlashPackageConfig object;
  object.subtitle = text.get();
  object.bkground = &panel;
  engine->StartFlairtext(L"bench", L"Subtitle", &object, 1, 40, 40, true, 0);
  object.subtitle = nullptr;
  object.bkground = nullptr;
  SubtitleItem item{};
  for (int i = 0; i < 400; ++i) {
    unsigned count = 1;
    if (engine->GetFlairtextItems(L"Subtitle", &item, &count)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void BM_OutputPass(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool gpu = state.range(2) != 0;
  const int mode = static_cast<int>(state.range(3));
  Windows& windows = Windows::Get();
  if (!Win32GetXWindow(windows.preview)) {
    state.SkipWithError("no X display (run under xvfb-run)");
    return;
  }
  ISorvelStreams* engine = CSorvelStreamsFactory::Create(windows.main, windows.preview);
  auto* e = static_cast<CSorvelStreams*>(engine);
  const std::wstring picture = WritePicture(width, height);
  engine->SetLayoutMode(mode);
  OutputPassBenchAccess::SetOutputSize(e, width, height);
  SIZE output{0, 0};
  engine->GetOutputSize(&output);
  if (output.cx != width || output.cy != height) {
    std::fprintf(stderr, "output %ld x %ld\n", static_cast<long>(output.cx), static_cast<long>(output.cy));
    state.SkipWithError("the output size was not taken");
  }
  if (mode == LAYOUT_CUSTOM) {
    const RECT whole{0, 0, width, height};
    engine->BindImageToRect(engine->GenItemID(), &whole, picture.c_str());
  } else {
    engine->OpenImage(picture.c_str());
    StartSubtitle(engine);
  }
  std::vector<std::pair<uint32_t, uint32_t>> streams;
  for (int i = 0; i < 400; ++i) {
    engine->GetStreamList(&streams);
    if (!streams.empty() && engine->IsSourceActive(streams.front().first)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  OutputPassBenchAccess::BeginGL(e);
  if (gpu && !OutputPassBenchAccess::GLReady(e)) {
    state.SkipWithError("no GL context");
  }

  const std::wstring plainName = Utf8ToWide("OutputPassBench_" + std::to_string(getpid()));
  CShmVideoChannel plain;
  plain.Open(plainName.c_str(), L"", width, height);
  std::vector<uint8_t> frame(ShmFrameStride(width, 24) * height, 90);

  auto pass = [&] { gpu ? e->OutputFrameTexture2D() : e->OutputFrame(); };
  pass();  // the first pass uploads the picture and makes the GL objects
  double passSeconds = 0, writeSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    pass();
    passSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    t0 = Clock::now();
    plain.Write(frame.data(), width, height);
    writeSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["pass_ms"] = passSeconds * 1000.0 / n;
    state.counters["passes_per_s"] = n / passSeconds;
    state.counters["write_ms"] = writeSeconds * 1000.0 / n;
    state.counters["ratio"] = passSeconds / writeSeconds;
  }
  state.SetLabel(std::string(gpu ? "GPU" : "CPU") + (mode == LAYOUT_CUSTOM ? " picture" : " picture+subtitle"));
  OutputPassBenchAccess::EndGL(e);
  CSorvelStreamsFactory::Destroy(engine);
  std::filesystem::remove(std::filesystem::path(WideToUtf8(picture)));
}

BENCHMARK(BM_OutputPass)
    ->ArgNames({"w", "h", "gpu", "mode"})
    ->Args({1280, 960, 1, LAYOUT_FULL})
    ->Args({1280, 960, 0, LAYOUT_FULL})
    ->Args({1280, 720, 1, LAYOUT_CUSTOM})
    ->Args({1280, 720, 0, LAYOUT_CUSTOM})
    ->Args({1920, 1080, 1, LAYOUT_CUSTOM})
    ->Args({1920, 1080, 0, LAYOUT_CUSTOM})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
