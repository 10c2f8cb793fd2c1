// The adapter's conversions between the buffer path's 24-bit rows and the kit's four-byte pixels,
// against the pixel-by-pixel arithmetic, on widths around the vector steps: every pixel right,
// nothing written into the row padding or past the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "src/BgrPixels.h"

namespace {

TEST(BgrPixelsTest, QuadsToAndFromRowsPixelByPixel) {
  std::mt19937 random(11);
  auto bytes = [&](size_t count) {
    std::vector<uint8_t> v(count);
    for (uint8_t& b : v) b = static_cast<uint8_t>(random());
    return v;
  };
  for (int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 16, 17, 1280}) {
    for (int height : {1, 3}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      const size_t stride = BgrPixels::Stride(width), quadBytes = static_cast<size_t>(width) * 4 * height;
      // One spare byte past each buffer shows a write past the end.
      const std::vector<uint8_t> rows = bytes(stride * height + 1);
      std::vector<uint8_t> quads(quadBytes + 1, 0x5A);
      BgrPixels::ToRgbQuads(rows.data(), width, height, quads.data());
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const uint8_t* s = &rows[y * stride + x * 3];
          const uint8_t* q = &quads[(static_cast<size_t>(y) * width + x) * 4];
          ASSERT_EQ(q[0], s[2]);
          ASSERT_EQ(q[1], s[1]);
          ASSERT_EQ(q[2], s[0]);
          ASSERT_EQ(q[3], 255);
        }
      }
      EXPECT_EQ(quads.back(), 0x5A);

      const std::vector<uint8_t> from = bytes(quadBytes);
      std::vector<uint8_t> back = rows;
      BgrPixels::FromQuads(from.data(), width, height, back.data());
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(back[y * stride + x * 3 + c], from[(static_cast<size_t>(y) * width + x) * 4 + c]);
          }
        }
        for (size_t pad = static_cast<size_t>(width) * 3; pad < stride; ++pad) {
          ASSERT_EQ(back[y * stride + pad], rows[y * stride + pad]) << "row padding";
        }
      }
      EXPECT_EQ(back.back(), rows.back());
    }
  }
}

}  // namespace
