// How long the desktop application takes from its process start until its window shows at full size
// with a live preview, beside the engine alone (made in this process) reaching its first frame: the
// difference is what the program's own start adds (settings, skins, the start timer's waits).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "AppProcess.h"
#include "TestProcessWorld.h"
#include "duilib_testing/CPrivateXServer.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "win32/messages.h"
#include "win32/windows.h"

namespace {

using Clock = std::chrono::steady_clock;

// Finds the child window, adds its position to the main window's to get screen coordinates, and
// judges one pixel in its middle. A missing or unmapped child and a failed grab give false, so the
// caller's polling simply tries again.
bool PreviewIsLive(const XWindowState& window) {
  const XWindowState preview = FindChildWindow(window.window);
  if (!preview.found || !preview.mapped) return false;
  ScreenPicture picture;
  if (!GrabScreen(window.x + preview.x, window.y + preview.y, preview.width, preview.height, &picture)) return false;
  // The engine's grey picture, not the window's black background.
  return ColourDistance(picture.At(preview.width / 2, preview.height / 2), 0x808080) < 24;
}

void BM_ProcessStartToLivePreview(benchmark::State& state) {
  for (auto _ : state) {
    // Built before the clock is read and destroyed after the time is stored, so neither counts.
    AppInstall app;
    DWORD pid = 0;
    const Clock::time_point start = Clock::now();
    if (!app.Start(&pid)) {
      state.SkipWithError("the program did not start");
      return;
    }
    // Polls for up to 120000 ms. The width test comes before PreviewIsLive, so no screen is
    // grabbed while the window is 10 pixels wide or less.
    const bool shown = WaitFor(
        [&] {
          const XWindowState s = FindMainWindow(pid);
          return s.found && s.mapped && s.width > 10 && PreviewIsLive(s);
        },
        120000);
    // Taken as soon as the wait ends, so the result includes the delay until the last poll noticed
    // the picture.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!shown) {
      state.SkipWithError("the window never showed a live preview");
      return;
    }
    state.SetIterationTime(seconds);
  }
}
// UseManualTime reports the values given to SetIterationTime instead of the loop's own duration,
// which would include setup and teardown.
BENCHMARK(BM_ProcessStartToLivePreview)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Both windows are made once and shared by the rounds; creating, configuring and starting the
// engine are timed in each.
void BM_EngineAloneFirstFrame(benchmark::State& state) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &PlainProc;
  wc.lpszClassName = L"StartupBenchWindow";
  RegisterClassExW(&wc);
  HWND main = CreateWindowExW(0, L"StartupBenchWindow", L"main", WS_POPUP | WS_VISIBLE, 0, 0, 753, 660, nullptr,
                              nullptr, nullptr, nullptr);
  HWND preview = CreateWindowExW(0, L"StartupBenchWindow", L"preview", WS_CHILD | WS_VISIBLE, 100, 80, 328, 580, main,
                                 nullptr, nullptr, nullptr);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    ISorvelStreams* engine = CSorvelStreamsFactory::Create(main, preview);
    if (!engine) {
      // Leaves the loop rather than the function, so the windows are still destroyed below.
      state.SkipWithError("no engine");
      break;
    }
    engine->ApplyCameraConfig(L"", 540, 960, 15);
    engine->StartOutputThread();
    while (!engine->HasFirstFrame()) Sleep(1);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    // Destroyed after the time is stored, so that teardown is not measured and the next round
    // starts without this engine.
    CSorvelStreamsFactory::Destroy(engine);
    // Empties the thread's message queue between rounds, outside the measured span.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) > 0) DispatchMessageW(&msg);
  }
  // Destroying the parent destroys the preview child with it.
  DestroyWindow(main);
}
BENCHMARK(BM_EngineAloneFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
