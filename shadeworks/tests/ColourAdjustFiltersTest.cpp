// The colour adjustments, the double mirror, the red/blue swap and the chroma-key blend: texture
// passes on a real context against a plain reference, buffer operations on hand-worked bytes, and
// the two passes held to each other where they agree and pinned where they differ.
#include <fstream>
#include <functional>
#include <initializer_list>
#include <random>

#include "src/BgrPixels.h"
#include "src/CGPUChromaKeyBlendFilter.h"
#include "src/CGPUColourMapFilter.h"
#include "src/CGPUDoubleMirrorFilter.h"
#include "src/CGPURgbSpaceFilter.h"
#include "src/CGPUSwapRBFilter.h"
#include "src/CGPUYiqSpaceFilter.h"
#include "src/CGPUYuvSpaceFilter.h"
#include "tests/ColourReference.h"

using namespace shadetest;
using colourref::Draw;
using colourref::Picture;
using colourref::Rgb;

namespace {

Picture Buffer(CGPUBase& filter, Picture picture) {
  filter.ProcessBuffer(picture.bgr.data(), picture.width, picture.height);
  return picture;
}

// A picture of one row whose pixels have the given bytes (blue, green, red).
Picture Row(const std::vector<std::array<uint8_t, 3>>& pixels) {
  Picture p(static_cast<int>(pixels.size()), 1);
  for (size_t x = 0; x < pixels.size(); ++x)
    std::copy(pixels[x].begin(), pixels[x].end(), p.At(static_cast<int>(x), 0));
  return p;
}

std::array<uint8_t, 3> PixelOf(const std::vector<uint8_t>& bytes, int x) {
  return {bytes[3 * x], bytes[3 * x + 1], bytes[3 * x + 2]};
}
std::array<uint8_t, 3> PixelOf(const Picture& p, int x) { return PixelOf(p.bgr, x); }

class ColourAdjustTest : public GLTest {
 protected:
  const Picture input_ = colourref::Pattern(13, 7, 2);
};

void SetRgb(CGPURgbSpaceFilter& f, const colourref::RgbParams& p) {
  f.SetRed(static_cast<float>(p.red));
  f.SetGreen(static_cast<float>(p.green));
  f.SetBlue(static_cast<float>(p.blue));
  f.SetContrast(static_cast<float>(p.contrast));
  f.SetLuminance(static_cast<float>(p.luminance));
  f.SetGamma(static_cast<float>(p.gamma));
}

// The one-pass colour map draws what the three adjustments draw one after another through 8-bit
// frame buffers, on random pictures with random values, each adjustment on or off.
TEST_F(ColourAdjustTest, ColourMapInOnePassEqualsTheThreeAdjustmentsInTurn) {
  CGPURgbSpaceFilter rgb;
  CGPUYiqSpaceFilter yiq;
  CGPUYuvSpaceFilter yuv;
  CGPUColourMapFilter fused(rgb, yiq, yuv);
  for (CGPUBase* f : std::initializer_list<CGPUBase*>{&rgb, &yiq, &yuv, &fused}) f->Init();
  std::mt19937 random(7);
  auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    Picture input(31, 17);
    input.bgr = texeltest::RandomBytes(input.bgr.size(), 100 + round);
    const int on = round % 8;  // every combination of the three, three times over
    SetRgb(rgb, (on & 1) ? colourref::RgbParams{uniform(-0.3, 0.3), uniform(-0.3, 0.3), uniform(-0.3, 0.3),
                                                uniform(0.5, 1.5), uniform(-0.2, 0.2), uniform(0.5, 2.0)}
                         : colourref::RgbParams{0, 0, 0, 1, 0, 1});
    yiq.SetHue((on & 2) ? static_cast<float>(uniform(-3, 3)) : 0.0f);
    yiq.SetTemperature((on & 2) ? static_cast<float>(uniform(2000, 9000)) : 5000.0f);
    yiq.SetTint((on & 2) ? static_cast<float>(uniform(-100, 100)) : 0.0f);
    yuv.SetSaturation((on & 4) ? static_cast<float>(uniform(0, 2)) : 1.0f);
    EXPECT_EQ(fused.IsActive(), on != 0);

    Picture chained = input;
    for (CGPUBase* f : std::initializer_list<CGPUBase*>{&rgb, &yiq, &yuv}) {
      const bool active = f == &rgb ? rgb.IsActive() : f == &yiq ? yiq.IsActive() : yuv.IsActive();
      if (active) chained.bgr = Draw(*f, chained);
    }
    EXPECT_LE(colourref::MaxDifference(chained, Draw(fused, input)), 1);
  }
}

TEST_F(ColourAdjustTest, RgbAdjustmentTexturePassFollowsItsOrder) {
  struct Case {
    const char* name;
    colourref::RgbParams params;
  };
  const Case cases[] = {
      {"offsets", {0.2, -0.3, 0.1, 1, 0, 1}},     {"contrast", {0, 0, 0, 1.5, 0, 1}},
      {"luminance", {0, 0, 0, 1, -0.2, 1}},       {"gamma", {0, 0, 0, 1, 0, 0.5}},
      {"all", {-0.3, 0.1, 0.05, 0.7, 0.15, 1.8}},
  };
  CGPURgbSpaceFilter filter;
  // Values given before Init reach the program that Init builds, and survive Uninit and Init.
  SetRgb(filter, cases[0].params);
  filter.Init();
  EXPECT_LE(colourref::MaxDifference(
                colourref::Map(input_, [&](const Rgb& c, int, int) { return RgbAdjust(c, cases[0].params); }),
                Draw(filter, input_)),
            1);
  filter.Uninit();
  filter.Init();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetRgb(filter, c.params);
    EXPECT_TRUE(filter.IsActive());
    const Picture want = colourref::Map(input_, [&](const Rgb& px, int, int) { return RgbAdjust(px, c.params); });
    EXPECT_LE(colourref::MaxDifference(want, Draw(filter, input_)), 1);
  }
  SetRgb(filter, {});
  EXPECT_FALSE(filter.IsActive());
}

TEST_F(ColourAdjustTest, RgbAdjustmentBufferOperationWorkedByHand) {
  struct Case {
    const char* name;
    colourref::RgbParams params;
    std::vector<std::array<uint8_t, 3>> in, out;
  };
  const Case cases[] = {
      // Mid-grey stays fixed; the ends clamp.
      {"contrast 1.5", {0, 0, 0, 1.5, 0, 1}, {{0, 128, 255}}, {{0, 128, 255}}},
      {"gamma 0.5", {0, 0, 0, 1, 0, 0.5}, {{64, 0, 255}}, {{127, 0, 255}}},
      // Byte 2 is red, byte 0 blue: trunc(0.2 x 255) = 51, trunc(-0.1 x 255) = -25.
      {"red", {0.2, 0, 0, 1, 0, 1}, {{10, 20, 30}}, {{10, 20, 81}}},
      {"blue and luminance", {0, 0, 1.0, 1, -0.1, 1}, {{100, 100, 10}}, {{255, 75, 0}}},
      // Luminance goes in with the offsets, before the contrast: 100 + 51 = 151, then
      // trunc(151 x 1.5 - 63.75) = 162 (the texture pass gives 137, below).
      {"luminance before contrast", {0, 0, 0, 1.5, 0.2, 1}, {{100, 100, 100}}, {{162, 162, 162}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGPURgbSpaceFilter filter;
    SetRgb(filter, c.params);
    const Picture out = Buffer(filter, Row(c.in));
    for (size_t x = 0; x < c.out.size(); ++x) EXPECT_EQ(PixelOf(out, static_cast<int>(x)), c.out[x]);
  }
  // The tables follow a changed value.
  CGPURgbSpaceFilter filter;
  filter.SetGamma(0.5f);
  Buffer(filter, Row({{64, 64, 64}}));
  filter.SetGamma(2.0f);
  EXPECT_EQ(PixelOf(Buffer(filter, Row({{128, 128, 128}})), 0), (std::array<uint8_t, 3>{64, 64, 64}));
}

TEST_F(ColourAdjustTest, RgbAdjustmentPassesAgreeExceptLuminanceWithContrast) {
  CGPURgbSpaceFilter filter;
  filter.Init();
  const colourref::RgbParams agreeing[] = {
      {0.2, -0.3, 0.1, 1, 0, 1}, {0, 0, 0, 1.5, 0, 1}, {0, 0, 0, 1, 0.1, 0.6}, {-0.1, 0.05, 0, 0.8, 0, 1.4}};
  for (const auto& params : agreeing) {
    SetRgb(filter, params);
    // Within the truncations of the buffer's offsets and tables, which contrast and gamma widen.
    EXPECT_LE(colourref::MaxDifference(Buffer(filter, input_), Draw(filter, input_)), 4);
  }
  // With both set the buffer adds luminance x (contrast - 1) more: 0.2 x 0.5 x 255 = 25.5.
  SetRgb(filter, {0, 0, 0, 1.5, 0.2, 1});
  const Picture grey = Row({{100, 100, 100}});
  EXPECT_EQ(PixelOf(Draw(filter, grey), 0), (std::array<uint8_t, 3>{137, 137, 137}));
  EXPECT_EQ(PixelOf(Buffer(filter, grey), 0), (std::array<uint8_t, 3>{162, 162, 162}));
}

TEST_F(ColourAdjustTest, YiqAdjustmentTurnsHueShiftsTintAndWarms) {
  CGPUYiqSpaceFilter filter;
  filter.Init();
  // Kelvin to the stored temperature, and tint / 100.
  filter.SetTemperature(7000);
  EXPECT_FLOAT_EQ(filter.GetTemperature(), 0.12f);
  filter.SetTemperature(3000);
  EXPECT_FLOAT_EQ(filter.GetTemperature(), -0.8f);
  filter.SetTemperature(5000);
  EXPECT_EQ(filter.GetTemperature(), 0.0f);
  filter.SetTint(100);
  EXPECT_FLOAT_EQ(filter.GetTint(), 1.0f);

  struct Case {
    const char* name;
    float hue, kelvin, tint;
  };
  const Case cases[] = {{"hue", 2, 5000, 0},  {"negative hue", -0.5f, 5000, 0}, {"warm", 0, 7000, 0},
                        {"cool", 0, 3000, 0}, {"tint alone", 0, 5000, 100},     {"all", 1, 6000, -60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    filter.SetHue(c.hue);
    filter.SetTemperature(c.kelvin);
    filter.SetTint(c.tint);
    // Tint alone changes the picture (below), so it makes the filter active.
    EXPECT_TRUE(filter.IsActive());
    const Picture want = colourref::Map(input_, [&](const Rgb& px, int, int) {
      return colourref::YiqAdjust(px, filter.GetHue(), filter.GetTemperature(), filter.GetTint());
    });
    const std::vector<uint8_t> out = Draw(filter, input_);
    EXPECT_LE(colourref::MaxDifference(want, out), 1);
    EXPECT_GT(colourref::MaxDifference(input_, out), 2);
  }
  filter.SetHue(0);
  filter.SetTemperature(5000);
  filter.SetTint(0);
  EXPECT_FALSE(filter.IsActive());
  // Grey pixels keep a defined colour when the hue turns (no angle of a zero chroma).
  const Picture grey = Row({{128, 128, 128}, {0, 0, 0}});
  filter.SetHue(1);
  EXPECT_LE(colourref::MaxDifference(grey, Draw(filter, grey)), 1);
}

// The buffer operation in fixed point against the texture pass: hue at its ends and in the middle
// (the user's -100, -50, 25 and 100 give -2, -1, 0.5 and 2 radians), the colour temperature from
// 3000 K to 7000 K, tint, and all three together.
TEST_F(ColourAdjustTest, YiqBufferOperationDrawsWhatTheTexturePassDraws) {
  CGPUYiqSpaceFilter filter;
  filter.Init();
  struct Case {
    float hue, kelvin, tint;
  };
  const Case cases[] = {{-2, 5000, 0},  {-1, 5000, 0},    {0.5f, 5000, 0}, {2, 5000, 0},      {0, 3000, 0},
                        {0, 4000, 0},   {0, 6000, 0},     {0, 7000, 0},    {0, 5000, 100},    {0, 5000, -100},
                        {2, 7000, 100}, {-2, 3000, -100}, {1, 4500, 40},   {-0.5f, 6500, -30}};
  for (const Case& c : cases) {
    SCOPED_TRACE("hue " + std::to_string(c.hue) + ", " + std::to_string(c.kelvin) + " K, tint " +
                 std::to_string(c.tint));
    filter.SetHue(c.hue);
    filter.SetTemperature(c.kelvin);
    filter.SetTint(c.tint);
    EXPECT_TRUE(colourref::PassesAgree(filter));
  }
}

TEST_F(ColourAdjustTest, SaturationPassesUseTheSameWeightsPerColour) {
  CGPUYuvSpaceFilter filter;
  filter.Init();
  EXPECT_FALSE(filter.IsActive());
  filter.SetSaturation(1.000005f);
  EXPECT_FALSE(filter.IsActive());
  filter.SetSaturation(0);
  EXPECT_TRUE(filter.IsActive());
  // Pure red and pure blue give greys 54 and 18 on both passes (red's weight on byte 2).
  const Picture primaries = Row({{0, 0, 255}, {255, 0, 0}, {0, 255, 0}});
  const std::vector<uint8_t> drawn = Draw(filter, primaries);
  const Picture buffered = Buffer(filter, primaries);
  const std::array<uint8_t, 3> greys[3] = {{54, 54, 54}, {18, 18, 18}, {182, 182, 182}};
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(PixelOf(drawn, x), greys[x]) << x;
    EXPECT_EQ(PixelOf(buffered, x), greys[x]) << x;
  }
  for (float saturation : {0.0f, 0.4f, 2.0f}) {
    SCOPED_TRACE(saturation);
    filter.SetSaturation(saturation);
    const Picture want =
        colourref::Map(input_, [&](const Rgb& c, int, int) { return colourref::Saturate(c, saturation); });
    const std::vector<uint8_t> out = Draw(filter, input_);
    EXPECT_LE(colourref::MaxDifference(want, out), 1);
    // The buffer truncates where the texture rounds.
    EXPECT_LE(colourref::MaxDifference(Buffer(filter, input_), out), 2);
  }
}

TEST_F(ColourAdjustTest, DoubleMirrorAndSwapAgreeExactlyOnBothPasses) {
  for (int width : {6, 7}) {
    SCOPED_TRACE(width);
    const Picture picture = colourref::Pattern(width, 3, 5);
    CGPUDoubleMirrorFilter mirror;
    mirror.Init();
    const Picture buffered = Buffer(mirror, picture);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < width; ++x) {
        // The left half (and an odd width's middle column) stays; the right half mirrors it.
        const int from = x < (width + 1) / 2 ? x : width - 1 - x;
        ASSERT_EQ(std::memcmp(buffered.At(x, y), picture.At(from, y), 3), 0) << x << "," << y;
      }
    }
    EXPECT_EQ(colourref::MaxDifference(buffered, Draw(mirror, picture)), 0);

    CGPUSwapRBFilter swap;
    swap.Init();
    const Picture swapped = Buffer(swap, picture);
    for (int x = 0; x < width; ++x) {
      EXPECT_EQ(swapped.At(x, 1)[0], picture.At(x, 1)[2]);
      EXPECT_EQ(swapped.At(x, 1)[2], picture.At(x, 1)[0]);
    }
    EXPECT_EQ(colourref::MaxDifference(swapped, Draw(swap, picture)), 0);
  }
}

TEST_F(ColourAdjustTest, BufferOperationsIgnoreNullPicturesAndEmptySizes) {
  CGPURgbSpaceFilter rgb;
  rgb.SetRed(0.5f);
  CGPUYuvSpaceFilter yuv;
  yuv.SetSaturation(0);
  CGPUDoubleMirrorFilter mirror;
  CGPUSwapRBFilter swap;
  uint8_t pixel[4] = {1, 2, 3, 4};
  for (CGPUBase* filter : std::initializer_list<CGPUBase*>{&rgb, &yuv, &mirror, &swap}) {
    filter->ProcessBuffer(nullptr, 4, 4);
    filter->ProcessBuffer(pixel, 0, 1);
    filter->ProcessBuffer(pixel, 1, -1);
    EXPECT_EQ(pixel[0], 1);
    EXPECT_EQ(pixel[1], 2);
    EXPECT_EQ(pixel[2], 3);
  }
}

TEST_F(ColourAdjustTest, ChromaKeyShowsTheBackgroundNearTheKeyColour) {
  TempFolder dir;
  LogCapture log;
  const Picture background = colourref::Pattern(input_.width, input_.height, 9);
  ASSERT_TRUE(background.Save(dir / "back.png"));
  // Pixels around the default key (green) and others, so both ends and the soft edge are met.
  const Picture frame = Picture::Make(input_.width, input_.height, [](int x, int y) {
    return Rgb{0.05 * x, 0.9 - 0.04 * y, 0.07 * (x % 4)};
  });

  CGPUChromaKeyBlendFilter filter;
  filter.SetThreshold(0.15f);  // before Init: kept and uploaded by Init
  filter.Init();
  EXPECT_FALSE(filter.HasBackground());
  filter.SetBackground(dir / "back.png", 0);
  ASSERT_TRUE(filter.HasBackground());
  colourref::KeyParams params;
  params.threshold = 0.15;
  auto want = [&](const colourref::KeyParams& p) {
    return colourref::Map(frame, [&](const Rgb& c, int x, int y) { return ChromaKey(c, background.Texel(x, y), p); });
  };
  EXPECT_LE(colourref::MaxDifference(want(params), Draw(filter, frame)), 2);
  // Parameters and background survive Uninit and Init.
  filter.SetColor(0.1f, 0.7f, 0.2f);
  filter.SetSmoothing(0.2f);
  filter.Uninit();
  filter.Init();
  params.key = {0.1, 0.7, 0.2};
  params.smoothing = 0.2;
  EXPECT_LE(colourref::MaxDifference(want(params), Draw(filter, frame)), 2);
  // A smoothing of 0 is a hard edge at the threshold.
  filter.SetSmoothing(0);
  params.smoothing = 0;
  EXPECT_LE(colourref::MaxDifference(want(params), Draw(filter, frame)), 2);

  // Colour match 1: a pure green frame is its own key everywhere, whatever the key colour.
  filter.SetColor(1, 0, 0);
  filter.SetColorMatch(1);
  const Picture green = Picture::Make(input_.width, input_.height, [](int, int) { return Rgb{0, 1, 0}; });
  EXPECT_LE(colourref::MaxDifference(background, Draw(filter, green)), 1);

  // A missing picture leaves no background and is logged.
  filter.SetBackground(dir / "gone.png", 0);
  EXPECT_FALSE(filter.HasBackground());
  EXPECT_TRUE(colourref::ErrorLogged(log, "gone.png"));
}

// The buffer operation against the texture pass over thresholds and smoothings from a hard edge to
// a wide soft one, key colours of the pictures' own and colour match, with a background as large as
// the frame and one the frame stretches.
TEST_F(ColourAdjustTest, ChromaKeyBufferOperationDrawsWhatTheTexturePassDraws) {
  TempFolder dir;
  const Picture frameSized = colourref::Pattern(160, 120, 9);
  const Picture small = colourref::Pattern(23, 41, 2);
  ASSERT_TRUE(frameSized.Save(dir / "frame-sized.png"));
  ASSERT_TRUE(small.Save(dir / "small.png"));
  struct Case {
    Rgb key;
    float threshold, smoothing, match;
  };
  const Case cases[] = {
      {{0, 0.8, 0}, 0.3f, 0.1f, 0},      {{0, 1, 0}, 0.4f, 0.1f, 0},         {{0, 1, 0}, 0.1f, 0.0f, 0},
      {{1, 0, 0}, 0.25f, 0.4f, 0},       {{0.5, 0.5, 0.9}, 0.05f, 0.02f, 0}, {{0.2, 0.6, 0.4}, 0.0f, 0.3f, 0},
      {{0.9, 0.9, 0.9}, 0.6f, 0.05f, 0}, {{0, 0.8, 0}, 0.3f, 0.1f, 1},       {{0, 0, 1}, -0.1f, 0.3f, 0},
  };
  for (const char* background : {"frame-sized.png", "small.png"}) {
    CGPUChromaKeyBlendFilter filter;
    filter.Init();
    filter.SetBackground(dir / background, 0);
    filter.SetBufferBackground(dir / background, 0);
    ASSERT_TRUE(filter.HasBackground() && filter.HasBufferBackground());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(background) + ": key " + std::to_string(c.key[0]) + " " + std::to_string(c.key[1]) +
                   " " + std::to_string(c.key[2]) + ", threshold " + std::to_string(c.threshold) + ", smoothing " +
                   std::to_string(c.smoothing) + ", match " + std::to_string(c.match));
      filter.SetColor(static_cast<float>(c.key[0]), static_cast<float>(c.key[1]), static_cast<float>(c.key[2]));
      filter.SetThreshold(c.threshold);
      filter.SetSmoothing(c.smoothing);
      filter.SetColorMatch(c.match);
      EXPECT_TRUE(colourref::PassesAgree(filter));
    }
  }
}

TEST_F(ColourAdjustTest, ChromaKeyTakesAnAnimatedBackgroundAsTexture) {
  struct Case {
    const char* path;
    bool flash;
  };
  const Case cases[] = {{"scene.swf", true},     {"a/b/scene.swf", true},    {"a\\scene.swf", true},
                        {"scene.SWF", false},    {"a.swf/scene.png", false}, {"swf", false},
                        {"scene.swf.png", false}};
  for (const Case& c : cases) EXPECT_EQ(CGPUChromaKeyBlendFilter::IsFlashPath(c.path), c.flash) << c.path;

  const Picture background = colourref::Pattern(8, 4, 4);
  const GLuint texture = MakeTexture(background.bgr, 8, 4);
  CGPUChromaKeyBlendFilter filter;
  filter.Init();
  filter.SetColorMatch(1);
  filter.SetBackground("scene.swf", 0);
  EXPECT_FALSE(filter.HasBackground()) << "no frame of the animation yet";
  filter.SetBackground("scene.swf", texture);
  ASSERT_TRUE(filter.HasBackground());
  const Picture green = Picture::Make(8, 4, [](int, int) { return Rgb{0, 1, 0}; });
  EXPECT_LE(colourref::MaxDifference(background, Draw(filter, green)), 1);
  // Init binds the texture again.
  filter.Init();
  EXPECT_LE(colourref::MaxDifference(background, Draw(filter, green)), 1);

  // The buffer side reads the texture back at every operation, so it follows the player's pictures.
  filter.SetBufferBackground("scene.swf", 0);
  EXPECT_FALSE(filter.HasBufferBackground());
  filter.SetBufferBackground("scene.swf", texture);
  ASSERT_TRUE(filter.HasBufferBackground());
  EXPECT_LE(colourref::MaxDifference(background, Buffer(filter, green).bgr), 1);
  const Picture next = colourref::Pattern(8, 4, 8);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 4, 0, GL_BGR, GL_UNSIGNED_BYTE, next.bgr.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_LE(colourref::MaxDifference(next, Buffer(filter, green).bgr), 1);
  // A texture deleted meanwhile leaves the picture as it is.
  glDeleteTextures(1, &texture);
  EXPECT_EQ(Buffer(filter, green).bgr, green.bgr);
  EXPECT_FALSE(glIsTexture(texture)) << "reading a deleted name back does not make it a texture again";
}

}  // namespace
