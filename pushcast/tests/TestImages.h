// Picture files for the tests, written with the platform's picture class.
#pragma once

#include <cstdint>
#include <string>

#include "gdiplus/CImage.h"

namespace pctest {

// A picture of one colour: 32 bits (with alpha) or 24 bits; the extension picks the format.
inline bool WritePicture(const std::string& path, int w, int h, int bpp, uint8_t b, uint8_t g, uint8_t r,
                         uint8_t a = 255) {
  CImage image;
  if (!image.Create(w, h, bpp)) return false;
  const int bytes = bpp / 8;
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(image.GetPixelAddress(0, y));
    for (int x = 0; x < w; ++x) {
      row[bytes * x] = b;
      row[bytes * x + 1] = g;
      row[bytes * x + 2] = r;
      if (bytes == 4) row[bytes * x + 3] = a;
    }
  }
  const std::wstring wide(path.begin(), path.end());
  return SUCCEEDED(image.Save(wide.c_str()));
}

}  // namespace pctest
