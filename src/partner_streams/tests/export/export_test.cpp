// The engine library as the desktop application sees it: only the public headers, and the engine
// made through the exported factory. Enough to lay out a page and hear back from the engine on the
// main window's queue.
#include <gtest/gtest.h>

#include <string>

#include "partner_streams/CSorvelStreamsFactory.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/ISorvelStreams.h"
#include "partner_streams/StreamsMessages.h"
#include "win32/messages.h"
#include "win32/windows.h"

namespace {

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(EngineLibrary, TheFactorysEngineLaysOutAPageAndReportsToTheMainWindow) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &PlainProc;
  wc.lpszClassName = L"EngineExportTestWindow";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND main =
      CreateWindowExW(0, wc.lpszClassName, L"main", WS_POPUP, 0, 0, 310, 600, nullptr, nullptr, nullptr, nullptr);
  HWND preview =
      CreateWindowExW(0, wc.lpszClassName, L"preview", WS_CHILD, 0, 80, 270, 480, main, nullptr, nullptr, nullptr);
  ASSERT_TRUE(main && preview);

  ISorvelStreams* engine = CSorvelStreamsFactory::Create(main, preview);
  ASSERT_NE(engine, nullptr);
  engine->SetLayoutMode(LAYOUT_CUSTOM);
  EXPECT_EQ(engine->GetLayoutMode(), LAYOUT_CUSTOM);
  SIZE output{};
  ASSERT_EQ(engine->GetOutputSize(&output), &output);
  EXPECT_GT(output.cx, 0);
  EXPECT_GT(output.cy, 0);

  // A renamed page comes back by name and is announced to the main window.
  ASSERT_TRUE(engine->SetLayoutName(L"stage"));
  wchar_t name[256] = {};
  ASSERT_TRUE(engine->GetLayoutName(name));
  EXPECT_EQ(std::wstring(name), L"stage");
  MSG msg{};
  EXPECT_GT(PeekMessageW(&msg, main, UWM_STREAMS_LAYOUT_NAME_CHANGED, UWM_STREAMS_LAYOUT_NAME_CHANGED, PM_REMOVE), 0);

  CSorvelStreamsFactory::Destroy(engine);
  DestroyWindow(main);
}

}  // namespace
