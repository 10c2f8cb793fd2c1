#include "gdiplus/GdiText.h"

#include <cmath>
#include <mutex>
#include <set>
#include <string>

#include "gdiplus/TextCanvas.h"

namespace {

std::mutex& Lock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::set<HDC>& Contexts() {
  static auto* contexts = new std::set<HDC>;
  return *contexts;
}

bool Known(HDC dc) {
  std::lock_guard<std::mutex> lock(Lock());
  return Contexts().count(dc) != 0;
}

// The default font of a new device context.
TextFont DefaultFont() {
  TextFont font;
  font.pixelSize = 16.f;
  font.bold = true;
  return font;
}

}  // namespace

HDC CreateCompatibleDC(HDC) {
  auto dc = reinterpret_cast<HDC>(new char(0));
  std::lock_guard<std::mutex> lock(Lock());
  Contexts().insert(dc);
  return dc;
}

BOOL DeleteDC(HDC dc) {
  std::lock_guard<std::mutex> lock(Lock());
  if (Contexts().erase(dc) == 0) return FALSE;
  delete reinterpret_cast<char*>(dc);
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int count, SIZE* size) {
  if (!size || !Known(dc) || count < 0 || (count > 0 && !text)) return FALSE;
  const TextFont font = DefaultFont();
  float w = 0, h = 0;
  MeasureTextString(count > 0 ? std::wstring(text, static_cast<size_t>(count)) : std::wstring(L" "), font,
                    TextFormat{}, &w, &h);
  size->cx = count > 0 ? static_cast<LONG>(std::ceil(w)) : 0;
  size->cy = static_cast<LONG>(std::ceil(h));
  return TRUE;
}
