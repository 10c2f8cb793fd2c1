/*
 * Builds each output pixel from one row of two pictures, taking blue and green from one and red
 * from a shifted column of the other.
 */
#include "core/gl/CImage3DCombiner.h"

#include <algorithm>
#include <cstdint>

#include "core/base/CFrameBuffer.h"

void CImage3DCombiner::Combine(const void* left, int width, int height, const void* right, int shiftX, int shiftY,
                               void* out) {
  if (!left || !right || !out || width < 1 || height < 1) return;
  // Any int may come from the engine's setter; outside this range the source column or row would lie
  // outside the picture.
  const int64_t sx = std::clamp(shiftX, 0, width - 1);
  const int64_t sy = std::clamp(shiftY, 0, height - 1);
  const int64_t stride = FrameStride(width, 24);
  const auto* red = static_cast<const uint8_t*>(left);
  const auto* cyan = static_cast<const uint8_t*>(right);
  auto* dst = static_cast<uint8_t*>(out);
  for (int64_t y = 0; y < height; ++y) {
    // Rows run bottom-up, so sy leaves out the lowest rows of both inputs.
    const int64_t row = (height - sy) * y / height + sy;
    const uint8_t* cyanRow = cyan + row * stride;
    const uint8_t* redRow = red + row * stride;
    uint8_t* d = dst + y * stride;
    for (int64_t x = 0; x < width; ++x, d += 3) {
      // c stays below width - sx, so c + sx never passes the last column. With width 4 and sx 1, x
      // = 0, 1, 2, 3 gives c = 0, 0, 1, 2 and red columns 1, 1, 2, 3.
      const int64_t c = (width - sx) * x / width;
      d[0] = cyanRow[c * 3];
      d[1] = cyanRow[c * 3 + 1];
      d[2] = redRow[(c + sx) * 3 + 2];
    }
  }
}
