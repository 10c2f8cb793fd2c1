// Writes a PNG picture whose every pixel (0xAARRGGBB) a function gives: the drawing tools' one way
// of making skin pictures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "gdiplus/CImage.h"
#include "win32/base.h"

inline bool Draw(const std::string& path, int width, int height, const std::function<uint32_t(int, int)>& argbAt) {
  CImage picture;
  if (!picture.Create(width, height, 32)) return false;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t argb = argbAt(x, y);
      auto* p = static_cast<uint8_t*>(picture.GetPixelAddress(x, y));
      p[0] = argb & 0xFF;
      p[1] = (argb >> 8) & 0xFF;
      p[2] = (argb >> 16) & 0xFF;
      p[3] = argb >> 24;
    }
  }
  if (picture.Save(Utf8ToWide(path).c_str()) == S_OK) return true;
  std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return false;
}
