#include <gtest/gtest.h>

#include <vector>

#include "BitmapBuffer.h"
#include "CSubtitleBackground.h"

namespace {

TEST(BitmapUtilsTest, BlendsByStraightAlpha) {
  // One 32-bit pixel, alpha 128, value 200, over 100 in a 24-bit frame.
  std::vector<uint8_t> dst(4, 100);
  const uint8_t src[4] = {200, 200, 200, 128};
  const POINT at{0, 0};
  BlendImageAt(dst.data(), 1, 1, 24, &at, src, 1, 1, 32);
  EXPECT_EQ(dst[0], 150);
}

TEST(BitmapUtilsTest, PartialHeightAndOutsideRectanglesKeepRowOrder) {
  // A 1 x 10 source (32-bit), each row's blue = its memory row, opaque.
  std::vector<uint8_t> src(10 * 4);
  for (int r = 0; r < 10; ++r) {
    src[r * 4] = uint8_t(r);
    src[r * 4 + 3] = 255;
  }
  struct Case {
    RECT dst, src;
    std::vector<int> expect;  // destination rows 0..5, -1 untouched
  };
  const std::vector<Case> cases = {
      {{0, 0, 1, 5}, {0, 5, 1, 10}, {5, 6, 7, 8, 9, -1}},  // rows 5..9 land in order
      {{0, 1, 1, 4}, {0, 2, 1, 5}, {-1, 2, 3, 4, -1, -1}},
      {{0, -3, 1, 3}, {0, 0, 1, 6}, {3, 4, 5, -1, -1, -1}},   // starts above the frame
      {{0, 4, 1, 10}, {0, 0, 1, 6}, {-1, -1, -1, -1, 0, 1}},  // runs past its end
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> dst(6 * 4, 0xEE);  // 1 x 6, 24-bit: stride 4
    BlendImage(dst.data(), 1, 6, 24, &c.dst, src.data(), 1, 10, 32, &c.src);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(dst[r * 4], c.expect[r] < 0 ? 0xEE : c.expect[r]) << r;
  }
}

TEST(BitmapUtilsTest, TwentyFourBitSourcesAreReadAsThreeBytes) {
  // 2 x 1, 24-bit: stride 8.
  const uint8_t src[8] = {1, 2, 3, 4, 5, 6, 0, 0};
  std::vector<uint8_t> dst(8, 0);  // 2 x 1, 32-bit
  const RECT r{0, 0, 2, 1};
  CopyImageRect(dst.data(), 2, 1, 32, &r, src, 2, 1, 24, &r);
  EXPECT_EQ(dst, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
  std::vector<uint8_t> dst24(8, 0);
  BlendImage(dst24.data(), 2, 1, 24, &r, src, 2, 1, 24, &r);
  EXPECT_EQ(dst24[3], 4);
  EXPECT_EQ(dst24[5], 6);
}

TEST(SubtitleBackgroundTest, PanelGeometryAndLook) {
  CSubtitleBackground bg;
  bg.SetLook(0x336699, 0.5f);
  POINT off;
  bg.Build(100, 20, &off);
  EXPECT_EQ(bg.panel().width, 152);
  EXPECT_EQ(bg.panel().height, 36);
  EXPECT_EQ(off.x, -26);
  EXPECT_EQ(off.y, -7);
  const BitmapBuffer& p = bg.panel();
  const uint8_t* mid = p.bits + size_t(18) * p.Stride() + 76 * 4;
  EXPECT_EQ(mid[0], 0x99);
  EXPECT_EQ(mid[1], 0x66);
  EXPECT_EQ(mid[2], 0x33);
  EXPECT_EQ(mid[3], 127);
  EXPECT_EQ(p.bits[3], 0);  // a corner outside the pill
  RECT around{10, -10, 110, 10}, out;
  bg.GetRect(&out, &around);
  EXPECT_EQ(out.top, 0);
}

}  // namespace
