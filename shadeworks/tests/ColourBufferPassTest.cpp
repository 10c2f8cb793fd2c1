// The buffer pass's RGB and saturation adjustments, which work from byte tables, an integer grey
// and one pass over the picture, against the plain per-pixel arithmetic in doubles they replace:
// the bytes must be the same, padding included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "src/BgrPixels.h"
#include "src/CColorEffects.h"
#include "src/CGPUDoubleMirrorFilter.h"
#include "src/CGPUYuvSpaceFilter.h"
#include "tests/ShadeworksTestSupport.h"

namespace {

struct Adjustments {
  float red = 0, green = 0, blue = 0, contrast = 1, luminance = 0, gamma = 1, saturation = 1;
};

// The user's values as the colour stage turns them into the filters' values.
Adjustments FromUser(int red, int green, int blue, int contrast, int luminance, int gamma, int saturation) {
  Adjustments a;
  a.red = static_cast<float>(red / 100.0);
  a.green = static_cast<float>(green / 100.0);
  a.blue = static_cast<float>(blue / 100.0);
  a.contrast = static_cast<float>(contrast / 200.0 + 1.0);
  a.luminance = static_cast<float>(luminance / 200.0);
  a.gamma = static_cast<float>(1.0 - gamma / 200.0);
  a.saturation = static_cast<float>(saturation / 100.0 + 1.0);
  return a;
}

// One byte through the RGB adjustment, worked out afresh for every pixel.
uint8_t SlowRgbByte(uint8_t in, float channel, const Adjustments& a) {
  const double offset = std::trunc((static_cast<double>(channel) + a.luminance) * 255.0);
  const int clampedOffset = !(offset > -255.0) ? -255 : static_cast<int>(std::min(offset, 255.0));
  uint8_t v = static_cast<uint8_t>(std::clamp(in + clampedOffset, 0, 255));
  if (std::fabs(a.contrast - 1.0f) > 1e-7f) {
    const double contrast = a.contrast;
    v = BgrPixels::TruncToByte(v * contrast + (1.0 - contrast) * 127.5);
  }
  if (std::fabs(a.gamma - 1.0f) > 1e-7f) v = BgrPixels::TruncToByte(std::pow(v / 255.0, double{a.gamma}) * 255.0);
  return v;
}

bool RgbActive(const Adjustments& a) {
  return !(std::fabs(a.red) < 1e-7f && std::fabs(a.green) < 1e-7f && std::fabs(a.blue) < 1e-7f &&
           std::fabs(a.contrast - 1.0f) < 1e-7f && std::fabs(a.luminance) < 1e-7f && std::fabs(a.gamma - 1.0f) < 1e-7f);
}

// The RGB adjustment (when on), then the saturation (when on), each pixel in doubles.
void SlowAdjust(std::vector<uint8_t>& bytes, int width, int height, const Adjustments& a) {
  const bool rgb = RgbActive(a);
  const bool saturate = std::fabs(a.saturation - 1.0f) >= 1e-5f;
  const double saturation = a.saturation;
  BgrPixels::ForEachPixel(bytes.data(), width, height, [&](unsigned char* p) {
    if (rgb) {
      p[0] = SlowRgbByte(p[0], a.blue, a);
      p[1] = SlowRgbByte(p[1], a.green, a);
      p[2] = SlowRgbByte(p[2], a.red, a);
    }
    if (saturate) {
      const uint8_t grey = BgrPixels::TruncToByte(0.2125 * p[2] + 0.7154 * p[1] + 0.0721 * p[0]);
      for (int k = 0; k < 3; ++k) p[k] = BgrPixels::TruncToByte(grey * (1.0 - saturation) + p[k] * saturation);
    }
  });
}

// Rows of bytes compared one by one, so a failure names the first pixel that differs.
void ExpectSameBytes(const std::vector<uint8_t>& want, const std::vector<uint8_t>& got, int width) {
  ASSERT_EQ(want.size(), got.size());
  const size_t stride = BgrPixels::Stride(width);
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(want[i], got[i]) << "row " << i / stride << ", byte " << i % stride;
  }
}

TEST(ColourBufferPassTest, SaturationMatchesTheArithmeticForEveryColour) {
  constexpr int kSide = shadetest::kEveryColourSide;
  const std::vector<uint8_t> all = shadetest::EveryColour();
  CGPUYuvSpaceFilter filter;
  // Grey alone, the user's usual value, more than twice and a negative one.
  for (float saturation : {0.0f, 1.11f, 2.0f, -0.5f}) {
    SCOPED_TRACE(saturation);
    Adjustments a;
    a.saturation = saturation;
    std::vector<uint8_t> want = all;
    SlowAdjust(want, kSide, kSide, a);
    std::vector<uint8_t> got = all;
    filter.SetSaturation(saturation);
    filter.ProcessBuffer(got.data(), kSide, kSide);
    ExpectSameBytes(want, got, kSide);
  }
}

// The colour stage's buffer pass on random pictures of odd widths (padded rows) with a table of
// the user's settings, each alone and together; the double mirror runs after the adjustments.
TEST(ColourBufferPassTest, AdjustmentsMatchTheArithmeticOnRandomPictures) {
  struct Case {
    const char* name;
    int red, green, blue, contrast, luminance, gamma, saturation, mirror;
  };
  const Case cases[] = {
      {"the user's usual", 0, 0, 0, 15, 13, 0, 11, 0},
      {"contrast alone", 0, 0, 0, 40, 0, 0, 0, 0},
      {"saturation alone", 0, 0, 0, 0, 0, 0, -60, 0},
      {"offsets and gamma", 30, -20, 5, 0, 0, -40, 0, 0},
      {"everything, mirrored", -15, 25, 40, -30, -20, 35, 70, 1},
      {"extremes", 100, -100, 100, 100, 100, 100, 100, 0},
      {"grey and dark", 0, 0, 0, -100, -100, -100, -100, 1},
      {"all neutral", 0, 0, 0, 0, 0, 0, 0, 0},
  };
  CColorEffects effects(nullptr);
  CGPUDoubleMirrorFilter mirror;
  int seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same object throughout: the tables built for one setting must follow the next.
    effects.SetRed(c.red);
    effects.SetGreen(c.green);
    effects.SetBlue(c.blue);
    effects.SetContrast(c.contrast);
    effects.SetLuminance(c.luminance);
    effects.SetGamma(c.gamma);
    effects.SetSaturation(c.saturation);
    effects.SetDoubleMirror(c.mirror);
    const Adjustments a = FromUser(c.red, c.green, c.blue, c.contrast, c.luminance, c.gamma, c.saturation);
    for (int width : {1, 67, 641}) {
      SCOPED_TRACE(width);
      const int height = 37;
      const std::vector<uint8_t> input =
          texeltest::RandomBytes(BgrPixels::Stride(width) * static_cast<size_t>(height), seed++);
      std::vector<uint8_t> want = input;
      SlowAdjust(want, width, height, a);
      if (c.mirror) mirror.ProcessBuffer(want.data(), width, height);
      std::vector<uint8_t> got = input;
      ASSERT_TRUE(effects.ProcessBuffer(got.data(), width, height));
      ExpectSameBytes(want, got, width);
    }
  }
}

}  // namespace
