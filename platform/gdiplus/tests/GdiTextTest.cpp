// Text extents of memory device contexts, and text drawn on a window's device context.
#include <gtest/gtest.h>

#include <vector>

#include "gdiplus/GdiText.h"

// Widths are compared with each other rather than with exact numbers, so the test doesn't depend
// on which font is the default.
TEST(GdiText, ExtentsGrowWithTheTextAndCountOnlyTheGivenCharacters) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  SIZE one{}, two{}, prefix{}, empty{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, L"W", 1, &one));
  ASSERT_TRUE(GetTextExtentPoint32W(dc, L"WW", 2, &two));
  // The count is 2 of five characters, so the width must match "WW" exactly; reading on to the
  // terminator would make it larger.
  ASSERT_TRUE(GetTextExtentPoint32W(dc, L"WWxyz", 2, &prefix));
  // An empty string has no width but still reports the height of a line.
  ASSERT_TRUE(GetTextExtentPoint32W(dc, L"", 0, &empty));
  EXPECT_GT(one.cx, 4);
  EXPECT_GT(two.cx, one.cx);
  EXPECT_EQ(prefix.cx, two.cx);
  EXPECT_EQ(empty.cx, 0);
  EXPECT_EQ(empty.cy, one.cy);
  EXPECT_GT(one.cy, 10);
  EXPECT_TRUE(DeleteDC(dc));
  // The first delete ends the handle, so a second delete and a later measurement must both report
  // failure.
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_FALSE(GetTextExtentPoint32W(dc, L"W", 1, &one));
}

namespace {

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

TEST(GdiText, DrawsInTheContextsColoursInsideTheRectangleOnly) {
  // A static initialiser registers the class once per process. Registering the same name again
  // would fail if the test were repeated in one run.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = L"GdiTextTestWindow";
    return RegisterClassExW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  HWND hwnd =
      CreateWindowExW(0, L"GdiTextTestWindow", L"text", WS_POPUP, 0, 0, 160, 60, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  HDC dc = GetDC(hwnd);
  ASSERT_NE(dc, nullptr);
  // Colours passed to GDI are 0x00BBGGRR, while the pixels read back below are 0xRRGGBB. Red is
  // therefore 0x0000FF here and 0xFF0000 in the checks.
  HBRUSH red = CreateSolidBrush(0x0000FF);
  const RECT all{0, 0, 160, 60};
  FillRect(dc, &all, red);

  // Green text over what is there, centred in (20, 10)-(120, 40).
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  // The setters return the previous value, so these two lines also check the defaults of a new
  // context: opaque background and black text.
  EXPECT_EQ(SetTextColor(dc, 0x00FF00), 0x000000u);
  RECT box{20, 10, 120, 40};
  EXPECT_GT(DrawTextW(dc, L"88", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 10);
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(Win32GetWindowPixels(hwnd, &pixels, &w, &h));
  ASSERT_EQ(w, 160);
  // These add up the coordinates of pure green pixels, to give the centre of the text. Blended
  // edge pixels inside the box aren't counted.
  long inkX = 0, inkY = 0, ink = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * w + x];
      const bool inBox = x >= 20 && x < 120 && y >= 10 && y < 40;
      if (!inBox) {
        ASSERT_EQ(p, 0xFF0000u) << x << "," << y;
      } else if (p == 0x00FF00u) {
        ++ink;
        inkX += x;
        inkY += y;
      }
    }
  }
  ASSERT_GT(ink, 20);
  // The box centre is (20 + 120) / 2 = 70 across and (10 + 40) / 2 = 25 down. The tolerances leave
  // room for the shape of the glyphs.
  EXPECT_NEAR(inkX / ink, 70, 6);
  EXPECT_NEAR(inkY / ink, 25, 5);
  // (21, 11) lies just inside the top left corner of the box, away from the centred text.
  EXPECT_EQ(pixels[static_cast<size_t>(11) * w + 21], 0xFF0000u) << "the background shows through";

  // Opaque: the whole rectangle takes the background colour first.
  SetBkMode(dc, OPAQUE);
  // The previous background colour is the default white. The new one is blue in GDI order and
  // reads back as 0x0000FF.
  EXPECT_EQ(SetBkColor(dc, 0xFF0000), 0xFFFFFFu);
  EXPECT_GT(DrawTextW(dc, L"88", 2, &box, DT_LEFT | DT_SINGLELINE), 10);
  ASSERT_TRUE(Win32GetWindowPixels(hwnd, &pixels, &w, &h));
  // Text is now aligned left, so (118, 11) is inside the box but past the digits and shows the
  // fill. (118, 41) is below the exclusive bottom edge at 40 and must still be red.
  EXPECT_EQ(pixels[static_cast<size_t>(11) * w + 118], 0x0000FFu);
  EXPECT_EQ(pixels[static_cast<size_t>(41) * w + 118], 0xFF0000u);

  // Only a window's live device context takes text.
  HDC memory = CreateCompatibleDC(dc);
  EXPECT_EQ(DrawTextW(memory, L"88", -1, &box, 0), 0);
  EXPECT_EQ(DrawTextW(dc, nullptr, -1, &box, 0), 0);
  DeleteDC(memory);
  EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
  // Releasing the context ends it for drawing and for setting colours, although the window itself
  // still exists.
  EXPECT_EQ(DrawTextW(dc, L"88", -1, &box, 0), 0);
  EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
  DeleteObject(red);
  DestroyWindow(hwnd);
}
