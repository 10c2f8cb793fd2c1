// The fixed look of the partner overlay banners' texts: a face, a size, bold and a colour over the
// FontInfo defaults.
#pragma once

#include <cwchar>

#include "flairtext/SubtitleRecords.h"

inline FontInfo BannerFont(const wchar_t* face, int size, bool bold, uint32_t colour) {
  FontInfo font;
  std::wcsncpy(font.face, face, 31);
  font.face[31] = L'\0';
  font.face_size = size;
  font.bold = bold;
  font.font_color.color = colour;
  return font;
}

inline const wchar_t* TextOrEmpty(const wchar_t* text) { return text ? text : L""; }
