// What one handled pointer move costs while a guidance rectangle is dragged on the preview: the
// box follows the pointer, reports its new place to the main window, and the engine takes the new
// rectangle. Beside it, a plain window message round trip (post and dispatch) for scale.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "TestProcessWorld.h"
#include "duilib_testing/CPrivateXServer.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "shell/CMasterVideoWnd.h"
#include "win32/messages.h"
#include "win32/windows.h"

namespace {

CMasterVideoWnd* g_preview = nullptr;

// The main window's rows the drag goes through.
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == UWM_SELBOX_RECT_CHANGED && g_preview)
    g_preview->MoveElementToBox(reinterpret_cast<HWND>(wParam), static_cast<unsigned>(lParam));
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeOwner() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &OwnerProc;
  wc.lpszClassName = L"PreviewDragBenchWindow";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, L"PreviewDragBenchWindow", L"main", WS_POPUP | WS_VISIBLE, 0, 0, 753, 660, nullptr, nullptr,
                         nullptr, nullptr);
}

void Drain() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) > 0) DispatchMessageW(&msg);
}

void BM_HandledDragMove(benchmark::State& state) {
  HWND owner = MakeOwner();
  CMasterVideoWnd preview(owner);
  preview.Create(owner, L"CMasterVideoWnd", WS_CHILD | WS_VISIBLE, 0, 100, 80, 328, 580);
  ISorvelStreams* engine = CSorvelStreamsFactory::Create(owner, preview.GetHWND());
  if (!engine || !preview.GetTempBox()) {
    state.SkipWithError("no engine or no preview");
    return;
  }
  preview.SetStreams(engine);
  // Argument 1: the report goes on to the engine; 0: the box alone follows the pointer.
  g_preview = state.range(0) ? &preview : nullptr;
  engine->SetLayoutMode(LAYOUT_CUSTOM);
  const unsigned id = engine->GenItemID();
  const RECT start{100, 200, 300, 400};
  engine->SetFillRect(id, &start);
  engine->SetRectFlag(id, true);
  preview.SelectElement(id);
  // The temporary box on the element, tracking as after a press.
  CSelectionalBox* box = preview.GetTempBox();
  RECT screen{};
  GetWindowRect(preview.GetFixedBox()->GetHWND(), &screen);
  box->MoveBox(screen);
  POINT pointer{(screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2};
  box->SetTracking(true);
  box->SetDragPoint(pointer);
  Drain();
  int step = 1;
  for (auto _ : state) {
    pointer.x += step;
    step = -step;
    box->DragTo(pointer);
    Drain();  // the report reaches the owner, which hands the box's place to the engine
  }
  RECT now{};
  engine->GetStreamRect(id, &now);
  state.counters["engine_left"] = now.left;
  g_preview = nullptr;
  CSorvelStreamsFactory::Destroy(engine);
  DestroyWindow(preview.GetHWND());
  DestroyWindow(owner);
}
BENCHMARK(BM_HandledDragMove)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_PlainMessageRoundTrip(benchmark::State& state) {
  HWND owner = MakeOwner();
  for (auto _ : state) {
    PostMessageW(owner, WM_USER + 1, 0, 0);
    Drain();
  }
  DestroyWindow(owner);
}
BENCHMARK(BM_PlainMessageRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
