// Pictures of known content for tests: BGR colours with a tolerance for pictures that went through
// JPEG or a scaler, and picture files written pixel by pixel.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "gdiplus/CImage.h"
#include "win32/base.h"

namespace picture_test {

struct Bgr {
  uint8_t b, g, r;
  bool operator==(const Bgr& o) const { return b == o.b && g == o.g && r == o.r; }
};
inline std::ostream& operator<<(std::ostream& os, const Bgr& c) {
  return os << "(r" << int(c.r) << " g" << int(c.g) << " b" << int(c.b) << ")";
}
// Close enough for pictures that went through JPEG or a scaler.
inline bool Near(const Bgr& a, const Bgr& b, int tolerance = 12) {
  return std::abs(a.b - b.b) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.r - b.r) <= tolerance;
}

// A picture of width x height at bpp (24 or 32) whose pixel (x, y), counted from the top, is
// colour(x, y); alpha (32 bits) is alpha(x, y).
inline bool WritePicture(const std::wstring& path, int width, int height, int bpp,
                         const std::function<Bgr(int, int)>& colour,
                         const std::function<uint8_t(int, int)>& alpha = nullptr) {
  CImage image;
  if (!image.Create(width, height, bpp)) return false;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
      const Bgr c = colour(x, y);
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      if (bpp == 32) p[3] = alpha ? alpha(x, y) : 255;
    }
  }
  return SUCCEEDED(image.Save(path.c_str()));
}

inline bool WriteSolid(const std::wstring& path, int width, int height, Bgr c) {
  return WritePicture(path, width, height, 24, [c](int, int) { return c; });
}

}  // namespace picture_test
