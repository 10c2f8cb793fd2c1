// The slim warp at its levels and modes, in both passes: crops and strip layouts worked out by
// hand, pictures checked against ramps (whose samples are plain arithmetic) and flat strips, the
// places where the two passes differ pinned, and levels far outside the range run on 1280 x 720
// pictures fenced by inaccessible pages.
#include <cstdlib>

#include "src/CGPUSlimFilter.h"
#include "tests/GeometryTestSupport.h"

using namespace geomtest;

namespace {

// Red grows by 2 per column, green by 6 per row, blue is flat.
int RampRed(double x) { return static_cast<int>(std::lround(2 * x + 30)); }
int RampGreen(double y) { return static_cast<int>(std::lround(6 * y + 30)); }
Picture Ramp(int w, int h) {
  return MakePicture(w, h, [](int x, int y) { return std::array<int, 3>{90, RampGreen(y), RampRed(x)}; });
}

// Checks the red channel of every column from `first` to `last` - 1 (in every row) against
// red(column), and the green channel of every row from `firstRow` to `lastRow` - 1 against
// green(row), within tolerance.
template <typename RedFn, typename GreenFn>
void ExpectRamp(const Picture& p, int first, int last, RedFn red, int firstRow, int lastRow, GreenFn green,
                int tolerance) {
  int worstRed = 0, worstGreen = 0;
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      if (x >= first && x < last) worstRed = std::max(worstRed, std::abs(p.At(x, y)[2] - red(x)));
      if (y >= firstRow && y < lastRow) worstGreen = std::max(worstGreen, std::abs(p.At(x, y)[1] - green(y)));
    }
  }
  EXPECT_LE(worstRed, tolerance);
  EXPECT_LE(worstGreen, tolerance);
}

// Largest difference of any byte between two pictures of one size.
int Distance(const Picture& a, const Picture& b) {
  int worst = 0;
  for (int y = 0; y < a.h; ++y) {
    for (int x = 0; x < a.w * 3; ++x) worst = std::max(worst, std::abs(a.At(0, y)[x] - b.At(0, y)[x]));
  }
  return worst;
}

TEST(SlimLayout, StripWeightsWidthsAndSqueezeCropsWorkedOutByHand) {
  const CGPUSlimFilter::StripLayout strips = CGPUSlimFilter::ComputeStrips(100, 64);
  EXPECT_EQ(strips.weights, (std::array<int, 8>{0, -8, -16, -25, -25, -16, -8, 0}));
  // (100 + weight) x 8 / 100.
  EXPECT_EQ(strips.widths, (std::array<int, 8>{8, 7, 6, 6, 6, 6, 7, 8}));
  EXPECT_EQ(strips.total, 54);
  EXPECT_EQ(CGPUSlimFilter::ComputeStrips(1000, 64).widths, strips.widths);
  const CGPUSlimFilter::StripLayout flat = CGPUSlimFilter::ComputeStrips(-100, 64);
  EXPECT_EQ(flat.weights, (std::array<int, 8>{}));
  EXPECT_EQ(flat.total, 64);
  EXPECT_EQ(CGPUSlimFilter::ComputeStrips(100, 7).total, 0) << "narrower than the eight strips";

  using Crop = CGPUSlimFilter::SqueezeCrop;
  auto crop = [](int level, int w, int h, int dw, int dh) {
    const Crop c = CGPUSlimFilter::ComputeSqueezeCrop(level, w, h, dw, dh);
    return std::array<int, 2>{c.columns, c.rows};
  };
  // Equal sizes, level 100: k 25, rows (32 x 100 / 125) x 64 / 64 = 25.
  EXPECT_EQ(crop(100, 64, 32, 64, 32), (std::array<int, 2>{64, 25}));
  // A wider source: S = 125 x 64 / 100 = 80 columns of 96.
  EXPECT_EQ(crop(100, 96, 32, 64, 32), (std::array<int, 2>{80, 32}));
  EXPECT_EQ(crop(0, 96, 32, 64, 32), (std::array<int, 2>{64, 32}));
  EXPECT_EQ(crop(3, 64, 32, 64, 32), (std::array<int, 2>{64, 32})) << "below 4 the aspects match";
  // Out of range levels are held to 0 and 100: -100 would divide by zero, -400 crop to nothing.
  EXPECT_EQ(crop(-100, 64, 32, 64, 32), crop(0, 64, 32, 64, 32));
  EXPECT_EQ(crop(-400, 1280, 720, 720, 1280), crop(0, 1280, 720, 720, 1280));
  EXPECT_EQ(crop(1000, 64, 32, 64, 32), crop(100, 64, 32, 64, 32));
  // A crop never drops below one pixel.
  EXPECT_EQ(crop(0, 2, 1, 1, 1000), (std::array<int, 2>{1, 1}));
}

TEST_F(GeometryTest, SqueezeCropsRowsOfAnEqualSizedPictureInBothPasses) {
  Set(0, 100, 0);
  const Picture src = Ramp(64, 32);
  auto red = [](int x) { return RampRed(x); };
  // Texture: rows g = 3.5 / 32 to 1 - g, sampled bilinearly.
  ExpectRamp(
      RunTexture(src, 64, 32), 0, 64, red, 0, 32, [](int y) { return RampGreen(3.5 + (y + 0.5) * 25 / 32 - 0.5); }, 1);
  // Buffer: whole rows 3 to 28, bicubic (the outermost rows see the crop's edge).
  const Picture buffer = RunBuffer(src, 64, 32);
  ExpectRamp(
      buffer, 1, 63, red, 1, 31, [](int y) { return RampGreen(3 + (y + 0.5) * 25 / 32 - 0.5); }, 3);
  EXPECT_GT(Distance(buffer, src), 10) << "equal sizes are squeezed too";
}

TEST_F(GeometryTest, SqueezeCropsColumnsOfAWiderPictureInBothPasses) {
  Set(0, 100, 0);
  const Picture src = Ramp(96, 32);
  auto green = [](int y) { return RampGreen(y); };
  // Columns 8 to 88 of 96 stretched over 64.
  auto red = [](int x) { return RampRed(8 + (x + 0.5) * 80 / 64 - 0.5); };
  const Picture texture = RunTexture(src, 64, 32);
  const Picture buffer = RunBuffer(src, 64, 32);
  ExpectRamp(texture, 0, 64, red, 0, 32, green, 1);
  ExpectRamp(buffer, 1, 63, red, 0, 32, green, 3);
}

TEST_F(GeometryTest, AtLevelZeroTheTexturePassCropsToTheAspectAndTheBufferPassStretches) {
  Set(0, 0, 0);
  const Picture src = Ramp(96, 32);
  auto green = [](int y) { return RampGreen(y); };
  // Texture: the slim step still crops to the target's aspect, columns 16 to 80.
  ExpectRamp(
      RunTexture(src, 64, 32), 0, 64, [](int x) { return RampRed(16 + x); }, 0, 32, green, 1);
  // Buffer: the plain rescale of all 96 columns.
  ExpectRamp(
      RunBuffer(src, 64, 32), 1, 63, [](int x) { return RampRed((x + 0.5) * 1.5 - 0.5); }, 0, 32, green, 3);
}

TEST_F(GeometryTest, LevelsBelowFourChangeNothingInEitherMode) {
  const Picture src = RandomPicture(64, 32, 21);
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode);
    Set(0, 3, mode);
    EXPECT_EQ(RunTexture(src, 64, 32), src);
    EXPECT_EQ(RunBuffer(src, 64, 32), src);
  }
}

// Eight flat strips of eight columns (blue and red by strip), green a ramp over the rows.
Picture StripPicture(int w, int h) {
  return MakePicture(w, h, [w](int x, int y) {
    const int j = x / (w / 8);
    return std::array<int, 3>{20 + 30 * j, RampGreen(y), 230 - 25 * j};
  });
}

// Strip j of StripPicture covers columns bounds[j] to bounds[j + 1] of a warped picture, in every
// row, with its own colour.
void ExpectFlatStrips(const Picture& p, const std::array<int, 9>& bounds) {
  int worst = 0;
  for (int j = 0; j < 8; ++j) {
    for (int x = bounds[j]; x < bounds[j + 1]; ++x) {
      for (int y = 0; y < p.h; ++y) {
        worst = std::max(worst, std::abs(p.At(x, y)[0] - (20 + 30 * j)));
        worst = std::max(worst, std::abs(p.At(x, y)[2] - (230 - 25 * j)));
      }
    }
  }
  EXPECT_LE(worst, 3);
}

TEST_F(GeometryTest, StripsAtLevel100NarrowTheMiddleInBothPasses) {
  Set(0, 100, 1);
  const Picture src = StripPicture(64, 32);
  const CGPUSlimFilter::StripLayout strips = CGPUSlimFilter::ComputeStrips(100, 64);
  const double total = strips.total;  // 54

  // Texture: strip j spans offsets[j] / 54 of the target and samples its own eighth bilinearly;
  // rows d = (1 - 54 x 32 / 64 / 32) / 2 to 1 - d.
  const Picture texture = RunTexture(src, 64, 32);
  const double d = (1.0 - total * 32 / 64 / 32) / 2;
  int worst = 0;
  for (int x = 0; x < 64; ++x) {
    const double centre = x + 0.5;
    int j = 0;
    while (j < 7 && centre >= strips.offsets[j + 1] / total * 64) ++j;
    const double x0 = strips.offsets[j] / total * 64, x1 = (strips.offsets[j] + strips.widths[j]) / total * 64;
    const double u = (j * 0.125 + (centre - x0) / (x1 - x0) * 0.125) * 64 - 0.5;
    const int i0 = std::clamp(static_cast<int>(std::floor(u)), 0, 63), i1 = std::min(i0 + 1, 63);
    const double f = std::clamp(u - std::floor(u), 0.0, 1.0);
    for (int c : {0, 2}) {
      const double expected = src.At(i0, 0)[c] * (1 - f) + src.At(i1, 0)[c] * f;
      for (int y = 0; y < 32; ++y)
        worst = std::max(worst, std::abs(texture.At(x, y)[c] - static_cast<int>(std::lround(expected))));
    }
  }
  EXPECT_LE(worst, 1);
  ExpectRamp(
      texture, 0, 0, [](int) { return 0; }, 0, 32,
      [d](int y) { return RampGreen((d + (1 - 2 * d) * (y + 0.5) / 32) * 32 - 0.5); }, 1);

  // Buffer: strip j lands on whole columns 64 x offsets[j] / 54 and is flat there; rows
  // y0 = (32 - 32 x 54 / 64) / 2 = 2 to 30.
  const Picture buffer = RunBuffer(src, 64, 32);
  ExpectFlatStrips(buffer, {0, 9, 17, 24, 32, 39, 46, 54, 64});
  ExpectRamp(
      buffer, 0, 0, [](int) { return 0; }, 1, 31, [](int y) { return RampGreen(2 + (y + 0.5) * 28 / 32 - 0.5); }, 3);
  // The passes place strip 2's left edge differently: 17.8 columns on the GPU (column 17 still
  // shows strip 1, blue 50, blended a little with its neighbour), 17 on the CPU (strip 2, blue 80).
  EXPECT_LT(texture.At(17, 16)[0], 65);
  EXPECT_NEAR(buffer.At(17, 16)[0], 80, 3);
}

TEST_F(GeometryTest, StripsIntoATallerTargetUseEveryRowAndNoMore) {
  // Unclamped, the rows to keep would start above the picture.
  Set(0, 100, 1);
  const Picture src = StripPicture(64, 32);
  auto green = [](int y) { return RampGreen((y + 0.5) / 2 - 0.5); };
  // The first and last rows sample half a row beyond the picture's edge.
  ExpectRamp(
      RunTexture(src, 32, 64), 0, 0, [](int) { return 0; }, 1, 63, green, 1);
  const Picture buffer = RunBuffer(src, 32, 64);
  ExpectRamp(
      buffer, 0, 0, [](int) { return 0; }, 2, 62, green, 3);
  // 32 x offsets[j] / 54.
  ExpectFlatStrips(buffer, {0, 4, 8, 12, 16, 19, 23, 27, 32});
}

TEST_F(GeometryTest, StripsOfAPictureNarrowerThanEightColumnsFallBackToTheWholePicture) {
  Set(0, 100, 1);
  const Picture src = RandomPicture(5, 3, 4);
  EXPECT_EQ(RunTexture(src, 5, 3), src);
  EXPECT_EQ(RunBuffer(src, 5, 3), src);
}

TEST_F(GeometryTest, AnUnknownModeRescalesThePlainWayInTheBufferPass) {
  const Picture src = Ramp(96, 32);
  Set(0, 0, 0);
  const Picture plain = RunBuffer(src, 64, 32);
  Set(0, 100, 2);
  EXPECT_EQ(RunBuffer(src, 64, 32), plain);
}

// Levels far outside the range on a 1280 x 720 frame: the process lives, no byte outside the
// source or the target is touched (each lies against an inaccessible page, at either end), and the
// picture is the one of the nearest level in range.
TEST_F(GeometryTest, LevelsOutsideTheRangeAreHeldToItAndStayInsideThePicture) {
  const Picture src = RandomPicture(1280, 720, 8);
  const int targets[][2] = {{1280, 720}, {720, 1280}, {640, 360}};
  for (int mode = 0; mode < 2; ++mode) {
    for (const auto& target : targets) {
      const int dw = target[0], dh = target[1];
      for (int level : {-100, -400, 1000}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " level " << level << " into " << dw << "x" << dh);
        Set(0, level < 0 ? 0 : 100, mode);
        const Picture buffer = RunBuffer(src, dw, dh);
        const Picture texture = RunTexture(src, dw, dh);
        Set(0, level, mode);
        for (bool atEnd : {true, false}) {
          GuardedBuffer in(src.bytes.size(), atEnd), out(buffer.bytes.size(), atEnd);
          ASSERT_TRUE(in.data() && out.data());
          std::memcpy(in.data(), src.bytes.data(), src.bytes.size());
          ASSERT_TRUE(effects_.ProcessBuffer(in.data(), 1280, 720, out.data(), dw, dh));
          EXPECT_TRUE(texeltest::SamePixels(out.data(), buffer.bytes.data(), dw, dh, 3));
        }
        EXPECT_TRUE(RunTexture(src, dw, dh) == texture);
      }
    }
  }
}

}  // namespace
