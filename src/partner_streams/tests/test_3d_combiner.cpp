// The red-cyan combiner: the channel geometry of its rows and columns, and shifts of any value staying
// inside the picture.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "core/base/CFrameBuffer.h"
#include "core/gl/CImage3DCombiner.h"

namespace {

// A bottom-up 24-bit picture whose pixel (x, row) carries x in blue and red and the row in green
// (modulo 256), sized exactly (the sanitizer sees any read past it).
std::vector<uint8_t> Coded(int width, int height) {
  const int64_t stride = FrameStride(width, 24);
  std::vector<uint8_t> picture(static_cast<size_t>(stride * height), 0xEE);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = picture.data() + row * stride + x * 3;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(row);
      p[2] = static_cast<uint8_t>(x);
    }
  return picture;
}

struct Pixel {
  int cyanColumn, row, redColumn;  // modulo 256, as coded
};

Pixel At(const std::vector<uint8_t>& picture, int width, int x, int row) {
  const uint8_t* p = picture.data() + row * FrameStride(width, 24) + x * 3;
  return {p[0], p[1], p[2]};
}

TEST(ImageCombinerTest, ShiftsMoveRedAgainstCyanAndDropTheBottomRows) {
  CImage3DCombiner combiner;
  const std::vector<uint8_t> picture = Coded(540, 960);
  std::vector<uint8_t> out(picture.size());

  combiner.Combine(picture.data(), 540, 960, picture.data(), 0, 0, out.data());
  for (size_t i = 0; i < picture.size(); ++i) {
    const size_t column = i % FrameStride(540, 24);
    if (column < 540 * 3) {
      ASSERT_EQ(out[i], picture[i]) << i;  // the row padding is not written
    }
  }

  combiner.Combine(picture.data(), 540, 960, picture.data(), 10, 0, out.data());
  Pixel p = At(out, 540, 539, 5);
  EXPECT_EQ(p.cyanColumn, 529 % 256);
  EXPECT_EQ(p.redColumn, 539 % 256);
  EXPECT_EQ(p.row, 5);
  p = At(out, 540, 0, 5);
  EXPECT_EQ(p.cyanColumn, 0);
  EXPECT_EQ(p.redColumn, 10);

  combiner.Combine(picture.data(), 540, 960, picture.data(), 0, 20, out.data());
  EXPECT_EQ(At(out, 540, 3, 0).row, 20);
  EXPECT_EQ(At(out, 540, 3, 959).row, 959 % 256);
}

TEST(ImageCombinerTest, AnyShiftStaysInsideThePicture) {
  CImage3DCombiner combiner;
  // 7 x 5: rows of 21 bytes padded to 24.
  const std::vector<uint8_t> picture = Coded(7, 5);
  struct Case {
    int shiftX, shiftY;
    int clampedX, clampedY;
  };
  for (const Case& c : {Case{-1, -1, 0, 0}, Case{7, 5, 6, 4}, Case{INT_MAX, INT_MAX, 6, 4},
                        Case{INT_MIN, INT_MIN, 0, 0}, Case{3, -100, 3, 0}}) {
    SCOPED_TRACE(testing::Message() << c.shiftX << ", " << c.shiftY);
    std::vector<uint8_t> out(picture.size(), 0);
    combiner.Combine(picture.data(), 7, 5, picture.data(), c.shiftX, c.shiftY, out.data());
    for (int row = 0; row < 5; ++row)
      for (int x = 0; x < 7; ++x) {
        const int sourceRow = (5 - c.clampedY) * row / 5 + c.clampedY;
        const int column = (7 - c.clampedX) * x / 7;
        const Pixel p = At(out, 7, x, row);
        ASSERT_EQ(p.cyanColumn, column) << x << "," << row;
        ASSERT_EQ(p.redColumn, column + c.clampedX);
        ASSERT_EQ(p.row, sourceRow);
      }
  }
  // Missing pictures and empty sizes do nothing.
  std::vector<uint8_t> out(picture.size(), 0x5C);
  const std::vector<uint8_t> untouched = out;
  combiner.Combine(nullptr, 7, 5, picture.data(), 1, 1, out.data());
  combiner.Combine(picture.data(), 7, 5, nullptr, 1, 1, out.data());
  combiner.Combine(picture.data(), 0, 5, picture.data(), 1, 1, out.data());
  combiner.Combine(picture.data(), 7, -5, picture.data(), 1, 1, out.data());
  combiner.Combine(picture.data(), 7, 5, picture.data(), 1, 1, nullptr);
  EXPECT_EQ(out, untouched);
}

}  // namespace
