#include "gdiplus/GdiText.h"

#include <cmath>
#include <string>

#include "gdiplus/TextCanvas.h"

namespace {

// The default font of a new device context.
TextFont DefaultFont() {
  TextFont font;
  font.pixelSize = 16.f;
  font.bold = true;
  return font;
}

}  // namespace

BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int count, SIZE* size) {
  if (!size || !Win32IsMemoryDC(dc) || count < 0 || (count > 0 && !text)) return FALSE;
  const TextFont font = DefaultFont();
  float w = 0, h = 0;
  MeasureTextString(count > 0 ? std::wstring(text, static_cast<size_t>(count)) : std::wstring(L" "), font, TextFormat{},
                    &w, &h);
  size->cx = count > 0 ? static_cast<LONG>(std::ceil(w)) : 0;
  size->cy = static_cast<LONG>(std::ceil(h));
  return TRUE;
}
