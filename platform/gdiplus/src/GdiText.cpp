/*
 * Measures and draws text for device contexts with one fixed default font, so both functions
 * arrive at the same line height for the same text. They serve opposite kinds of context:
 * measuring requires a memory context, while drawing requires a window's context and refuses a
 * memory one. Drawing composes the whole rectangle in a private pixel buffer, over the background
 * colour or over a copy of the window's pixels, and then sends it to the context in one call.
 */
#include "gdiplus/GdiText.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <string>
#include <vector>

#include "gdiplus/TextCanvas.h"

namespace {

// The default font of a new device context.
TextFont DefaultFont() {
  TextFont font;
  font.pixelSize = 16.f;
  font.bold = true;
  return font;
}

// 0x00BBGGRR to an opaque 0xAARRGGBB.
uint32_t Argb(COLORREF c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace

BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int count, SIZE* size) {
  if (!size || !Win32IsMemoryDC(dc) || count < 0 || (count > 0 && !text)) return FALSE;
  const TextFont font = DefaultFont();
  float w = 0, h = 0;
  // An empty string is measured as a single space, so cy still reports a line height while cx is
  // set to 0.
  MeasureTextString(count > 0 ? std::wstring(text, static_cast<size_t>(count)) : std::wstring(L" "), font, TextFormat{},
                    &w, &h);
  size->cx = count > 0 ? static_cast<LONG>(std::ceil(w)) : 0;
  size->cy = static_cast<LONG>(std::ceil(h));
  return TRUE;
}

int DrawTextW(HDC dc, const wchar_t* text, int count, RECT* rect, UINT format) {
  const HWND hwnd = WindowFromDC(dc);
  COLORREF textColour = 0, backColour = 0;
  int mode = OPAQUE;
  if (!text || !rect || !hwnd || Win32IsMemoryDC(dc) || !Win32GetTextAttributes(dc, &textColour, &backColour, &mode))
    return 0;
  // A negative count means the text is null-terminated; otherwise exactly count characters are
  // taken.
  std::wstring line = count < 0 ? std::wstring(text) : std::wstring(text, static_cast<size_t>(count));
  // Each break character becomes its own space, so a CR LF pair widens the line by two spaces.
  if (format & DT_SINGLELINE)
    std::replace_if(
        line.begin(), line.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
  const TextFont font = DefaultFont();
  float measuredW = 0, measuredH = 0;
  MeasureTextString(line.empty() ? std::wstring(L" ") : line, font, TextFormat{}, &measuredW, &measuredH);
  const int height = static_cast<int>(std::ceil(measuredH));
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  // An empty or inverted rectangle draws nothing, yet the text height is still returned.
  if (w <= 0 || h <= 0) return height;

  // The rectangle as it will look, drawn off the window and then put on it in one piece.
  std::vector<uint32_t> picture(static_cast<size_t>(w) * h, Argb(backColour));
  // Transparent mode starts from what the window shows now, so the text blends over it. Rectangle
  // pixels that lie outside the window have no source and become opaque black.
  if (mode == TRANSPARENT) {
    std::vector<uint32_t> window;
    int windowW = 0, windowH = 0;
    if (!Win32GetWindowPixels(hwnd, &window, &windowW, &windowH)) return 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int wx = rect->left + x, wy = rect->top + y;
        const bool inside = wx >= 0 && wy >= 0 && wx < windowW && wy < windowH;
        picture[static_cast<size_t>(y) * w + x] =
            0xFF000000u | (inside ? window[static_cast<size_t>(wy) * windowW + wx] : 0);
      }
    }
  }
  {
    // The canvas draws straight into picture's memory, so it is flushed and destroyed at the end
    // of this block, before the buffer is read for the transfer.
    CTextCanvas canvas(reinterpret_cast<uint8_t*>(picture.data()), w, h, w * 4);
    TextFormat layout;
    layout.alignment = (format & DT_CENTER) ? 1 : (format & DT_RIGHT) ? 2 : 0;
    // Vertical alignment applies only to single-line text; multi-line text keeps the layout's
    // default.
    if (format & DT_SINGLELINE) layout.lineAlignment = (format & DT_VCENTER) ? 1 : (format & DT_BOTTOM) ? 2 : 0;
    TextGradient fill;
    fill.rect = TextRectF{0, 0, static_cast<float>(w), static_cast<float>(h)};
    // Equal colours at both ends turn the gradient into a plain fill.
    fill.argb1 = fill.argb2 = Argb(textColour);
    canvas.DrawString(line, font, layout, TextRectF{0, 0, static_cast<float>(w), static_cast<float>(h)}, fill, nullptr);
    canvas.Flush();
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  if (!SetDIBitsToDevice(dc, rect->left, rect->top, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                         static_cast<UINT>(h), picture.data(), &info, DIB_RGB_COLORS))
    return 0;
  return height;
}
