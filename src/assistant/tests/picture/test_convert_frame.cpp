// Frame conversion against plain references: the byte reorder and copy on random buffers, the
// scaled paths against a direct libswscale call, the aspect arithmetic and the refusals.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/ConvertFrame.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

struct Picture {
  int width, height, bpp, stride;
  std::vector<uint8_t> bytes;
  Picture(int w, int h, int bytesPerPixel, uint8_t fill = 0)
      : width(w),
        height(h),
        bpp(bytesPerPixel),
        stride(w * bytesPerPixel + 5 /* odd padding */),
        bytes(size_t(stride) * h, fill) {}
  uint8_t* At(int x, int y) { return bytes.data() + size_t(y) * stride + x * bpp; }
  void Randomise(uint32_t seed) {
    std::mt19937 rng(seed);
    for (uint8_t& b : bytes) b = uint8_t(rng());
  }
};

int Convert(Picture& dst, int dstFormat, int x, int y, int w, int h, Picture& src, int srcFormat, int mode) {
  uint8_t* dp[4] = {dst.bytes.data()};
  int dl[4] = {dst.stride};
  const uint8_t* sp[4] = {src.bytes.data()};
  const int sl[4] = {src.stride};
  return ConvertFrame(dp, dl, dstFormat, dst.width, dst.height, x, y, w, h, sp, sl, srcFormat, src.width, src.height,
                      src.width, src.height, mode);
}

TEST(ConvertFrameTest, PackedRgbReorderAtEqualSizeMatchesThePlainReference) {
  struct Format {
    AVPixelFormat format;
    int bytes, r, g, b;
  };
  const Format formats[] = {{AV_PIX_FMT_RGB24, 3, 0, 1, 2}, {AV_PIX_FMT_BGR24, 3, 2, 1, 0},
                            {AV_PIX_FMT_ARGB, 4, 1, 2, 3},  {AV_PIX_FMT_RGBA, 4, 0, 1, 2},
                            {AV_PIX_FMT_ABGR, 4, 3, 2, 1},  {AV_PIX_FMT_BGRA, 4, 2, 1, 0}};
  uint32_t seed = 1;
  for (const Format& from : formats)
    for (const Format& to : formats) {
      SCOPED_TRACE(testing::Message() << from.format << " -> " << to.format);
      Picture src(13, 7, from.bytes);
      src.Randomise(seed++);
      Picture dst(20, 11, to.bytes);
      dst.Randomise(seed++);
      Picture expected = dst;
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) {
          const uint8_t* s = src.At(x, y);
          uint8_t* d = expected.At(x + 4, y + 2);
          if (from.format == to.format) {
            std::copy(s, s + from.bytes, d);
          } else {
            d[to.r] = s[from.r], d[to.g] = s[from.g], d[to.b] = s[from.b];  // alpha untouched
          }
        }
      ASSERT_EQ(Convert(dst, to.format, 4, 2, 13, 7, src, from.format, 1), 0);
      EXPECT_EQ(dst.bytes, expected.bytes);
    }
}

TEST(ConvertFrameTest, FlipCopiesRowsInReverseOrder) {
  Picture src(9, 6, 3);
  src.Randomise(7);
  Picture dst(9, 6, 3);
  ASSERT_EQ(Convert(dst, AV_PIX_FMT_BGR24, 0, 0, 9, 6, src, AV_PIX_FMT_BGR24, kConvertFill | kConvertFlip), 0);
  for (int y = 0; y < 6; ++y) EXPECT_TRUE(std::equal(dst.At(0, y), dst.At(9, y), src.At(0, 5 - y))) << y;
}

// The scaled paths: the same region through libswscale directly is the reference.
void ExpectScaledLikeSwscale(int mode, int x, int y, int w, int h, int sx, int sy, int sw, int sh, int tx, int ty,
                             int tw, int th) {
  Picture src(1280, 720, 3);
  src.Randomise(11);
  Picture dst(540, 960, 3, 0x33);
  ASSERT_EQ(Convert(dst, AV_PIX_FMT_BGR24, x, y, w, h, src, AV_PIX_FMT_BGR24, mode), 0);

  Picture expected(540, 960, 3, 0x33);
  SwsContext* ctx =
      sws_getContext(sw, sh, AV_PIX_FMT_BGR24, tw, th, AV_PIX_FMT_BGR24, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  const uint8_t* sp[4] = {src.At(sx, sy)};
  const int sl[4] = {src.stride};
  uint8_t* dp[4] = {expected.At(tx, ty)};
  const int dl[4] = {expected.stride};
  sws_scale(ctx, sp, sl, 0, sh, dp, dl);
  sws_freeContext(ctx);
  EXPECT_EQ(dst.bytes, expected.bytes);
}

TEST(ConvertFrameTest, FillCropsTheSourceCentredAndFitShrinksTheTarget) {
  // Fill: sw = 270 * 720 / 480 = 405, sx = (1280 - 405) / 2 = 437.
  ExpectScaledLikeSwscale(kConvertFill, 100, 200, 270, 480, 437, 0, 405, 720, 100, 200, 270, 480);
  // Fit: th = 270 * 720 / 1280 = 151, ty = 200 + (480 - 151) / 2 = 364; the rest stays untouched.
  ExpectScaledLikeSwscale(0, 100, 200, 270, 480, 0, 0, 1280, 720, 100, 364, 270, 151);
  // Again with the same sizes: the kept context gives the same result.
  ExpectScaledLikeSwscale(0, 100, 200, 270, 480, 0, 0, 1280, 720, 100, 364, 270, 151);
}

TEST(ConvertFrameTest, PlanarYuvSourceScalesIntoItsRectangle) {
  const int w = 64, h = 48;
  std::vector<uint8_t> yPlane(w * h, 128), u(w * h / 4, 128), v(w * h / 4, 128);
  const uint8_t* sp[4] = {yPlane.data(), u.data(), v.data(), nullptr};
  const int sl[4] = {w, w / 2, w / 2, 0};
  Picture dst(100, 100, 4, 0);
  uint8_t* dp[4] = {dst.bytes.data()};
  int dl[4] = {dst.stride};
  ASSERT_EQ(ConvertFrame(dp, dl, AV_PIX_FMT_BGRA, 100, 100, 10, 10, 32, 24, sp, sl, AV_PIX_FMT_YUV420P, w, h, w, h, 1),
            0);
  EXPECT_NEAR(dst.At(20, 20)[1], 128, 3);  // mid grey
  EXPECT_EQ(dst.At(9, 20)[1], 0);          // left of the rectangle
  EXPECT_EQ(dst.At(20, 34)[1], 0);         // below it
}

// A 4:2:0 picture of odd height: its last colour row belongs to the last picture row alone. Each
// colour plane is its own allocation with a marked row in front of it, so a read before the plane
// shows in the output and, under the address sanitizer, as an overflow.
TEST(ConvertFrameTest, FlippedPlanarYuvOfOddHeightTakesEveryColourRowFromItsPlane) {
  const int w = 6, h = 5, cw = 3, ch = 3;
  std::mt19937 rng(3);
  auto random = [&](size_t n) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = uint8_t(16 + rng() % 200);
    return bytes;
  };
  std::vector<uint8_t> luma = random(size_t(w) * h);
  std::vector<uint8_t> chroma[2];
  for (auto& plane : chroma) {
    plane = random(size_t(cw) * (ch + 1));
    std::fill(plane.begin(), plane.begin() + cw, 0xEE);  // the row before the plane
  }
  const uint8_t* sp[4] = {luma.data(), chroma[0].data() + cw, chroma[1].data() + cw, nullptr};
  const int sl[4] = {w, cw, cw, 0};

  // The reference: the same picture with its rows stored in reverse, converted without the flip.
  std::vector<uint8_t> rLuma(luma.size()), rChroma[2] = {std::vector<uint8_t>(cw * ch), std::vector<uint8_t>(cw * ch)};
  for (int y = 0; y < h; ++y) std::copy_n(&luma[size_t(h - 1 - y) * w], w, &rLuma[size_t(y) * w]);
  for (int p = 0; p < 2; ++p)
    for (int y = 0; y < ch; ++y) std::copy_n(sp[1 + p] + (ch - 1 - y) * cw, cw, &rChroma[p][size_t(y) * cw]);
  const uint8_t* rp[4] = {rLuma.data(), rChroma[0].data(), rChroma[1].data(), nullptr};

  struct Case {
    AVPixelFormat format;  // the same format is a plain row copy, another one goes through the scaler
    int planes;
    int lineSizes[3];
    int rows[3];
  };
  const Case cases[] = {{AV_PIX_FMT_YUV420P, 3, {w, cw, cw}, {h, ch, ch}}, {AV_PIX_FMT_BGR24, 1, {3 * w}, {h}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<uint8_t> out[3], expected[3];
    uint8_t* dp[4] = {};
    uint8_t* ep[4] = {};
    int dl[4] = {};
    for (int p = 0; p < c.planes; ++p) {
      out[p].assign(size_t(c.lineSizes[p]) * c.rows[p], 0);
      expected[p] = out[p];
      dp[p] = out[p].data(), ep[p] = expected[p].data(), dl[p] = c.lineSizes[p];
    }
    ASSERT_EQ(ConvertFrame(dp, dl, c.format, w, h, 0, 0, w, h, sp, sl, AV_PIX_FMT_YUV420P, w, h, w, h,
                           kConvertFill | kConvertFlip),
              0);
    ASSERT_EQ(ConvertFrame(ep, dl, c.format, w, h, 0, 0, w, h, rp, sl, AV_PIX_FMT_YUV420P, w, h, w, h, kConvertFill),
              0);
    for (int p = 0; p < c.planes; ++p) EXPECT_EQ(out[p], expected[p]) << "plane " << p;
  }
}

TEST(ConvertFrameTest, RefusalsFollowTheResultTable) {
  Picture src(8, 8, 3), dst(8, 8, 3);
  uint8_t* dp[4] = {dst.bytes.data()};
  int dl[4] = {dst.stride};
  const uint8_t* sp[4] = {src.bytes.data()};
  const int sl[4] = {src.stride};
  const uint8_t* noSrc[4] = {nullptr};
  const int bgr = AV_PIX_FMT_BGR24;
  EXPECT_EQ(ConvertFrame(dp, dl, bgr, 8, 8, 0, 0, 8, 8, noSrc, sl, bgr, 8, 8, 8, 8, 1), -1);
  EXPECT_EQ(ConvertFrame(dp, dl, bgr, 8, 8, 0, 0, 8, 8, sp, sl, 100000, 8, 8, 8, 8, 1), -1);
  EXPECT_EQ(ConvertFrame(dp, dl, 100000, 8, 8, 0, 0, 8, 8, sp, sl, bgr, 8, 8, 8, 8, 1), -2);
  EXPECT_EQ(ConvertFrame(dp, dl, bgr, 8, 8, 0, 0, 8, 8, sp, sl, bgr, 8, 8, 0, 8, 1), -3);
  EXPECT_EQ(ConvertFrame(dp, dl, bgr, 8, 8, 8, 0, 1, 1, sp, sl, bgr, 8, 8, 8, 8, 1), -4);  // x = dstWidth
  EXPECT_EQ(ConvertFrame(dp, dl, bgr, 8, 8, 0, 0, 0, 8, sp, sl, bgr, 8, 8, 8, 8, 1), -4);
  EXPECT_EQ(ConvertFrame(dp, dl, bgr, 8, 8, 0, 0, 8, 8, sp, nullptr, bgr, 8, 8, 8, 8, 1), -5);
  EXPECT_EQ(ConvertFrame(dp, nullptr, bgr, 8, 8, 0, 0, 8, 8, sp, sl, bgr, 8, 8, 8, 8, 1), -6);
  EXPECT_EQ(ConvertFrame(dp, dl, bgr, 8, 8, 0, 0, 8, 8, sp, sl, bgr, 4, 8, 8, 8, 1), -7);  // crop wider than source
  EXPECT_EQ(ConvertFrame(dp, dl, bgr, 8, 8, 4, 4, 8, 8, sp, sl, bgr, 8, 8, 8, 8, 1), -8);  // sticks out
}

}  // namespace
