// The combiner: a texture drawn into a rectangle of the bound target (whole, cropped to fill, fitted
// with bars), source rectangles, the global alpha, and the life of its GL objects.
#include <GL/glew.h>

#include <functional>

#include "shadeworks/CProcessorFactory.h"
#include "src/CGPUCombiner.h"
#include "tests/ShadeworksTestSupport.h"

using namespace shadetest;

namespace {

using Pixel = std::vector<uint8_t>;  // blue, green, red

// A read-back picture: rows bottom-up, padded to four bytes.
struct Picture {
  std::vector<uint8_t> bytes;
  int width;
  // y counted from the top, as the rectangles are.
  Pixel At(int x, int yFromTop, int height) const {
    const size_t at = static_cast<size_t>(height - 1 - yFromTop) * Stride(24, width) + static_cast<size_t>(x) * 3;
    return Pixel(bytes.begin() + at, bytes.begin() + at + 3);
  }
};

class CombinerTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    combiner_.Init();
    ASSERT_NE(combiner_.GetProgram(), 0u);
  }
  void TearDown() override {
    combiner_.Uninit();
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    GLTest::TearDown();
  }
  GLuint Texture(const std::vector<uint8_t>& bgr, int w, int h) {
    textures_.push_back(MakeTexture(bgr, w, h));
    return textures_.back();
  }
  // A texture whose pixel (x, y) (y from the bottom row) holds x in blue and green and y in red.
  GLuint CoordinateTexture(int w, int h) {
    std::vector<uint8_t> bgr(static_cast<size_t>(Stride(24, w)) * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &bgr[static_cast<size_t>(y) * Stride(24, w) + static_cast<size_t>(x) * 3];
        p[0] = static_cast<uint8_t>(x & 0xFF);
        p[1] = static_cast<uint8_t>(x >> 8);
        p[2] = static_cast<uint8_t>(y & 0xFF);
      }
    }
    return Texture(bgr, w, h);
  }
  GLuint SolidTexture(int w, int h, Pixel bgr) {
    std::vector<uint8_t> bytes(static_cast<size_t>(Stride(24, w)) * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::copy(bgr.begin(), bgr.end(), bytes.begin() + static_cast<ptrdiff_t>(y * Stride(24, w) + x * 3));
      }
    }
    return Texture(bytes, w, h);
  }
  // Clears the target to grey, then draws.
  template <typename DrawFn>
  Picture Render(int w, int h, DrawFn draw) {
    Target target(w, h);
    return {target.Render([&] {
              glClearColor(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1.0f);
              glClear(GL_COLOR_BUFFER_BIT);
              draw();
            }),
            w};
  }

  CGPUCombiner combiner_;
  std::vector<GLuint> textures_;
};

const Pixel kGrey{128, 128, 128};

TEST_F(CombinerTest, DrawTextureInRectPutsTheWholeTextureIntoTheRectangleOnly) {
  const int w = 10, h = 6;
  const GLuint texture = CoordinateTexture(4, 2);
  const RECT dst{3, 1, 7, 3};
  const Picture out = Render(w, h, [&] { combiner_.DrawTextureInRect(texture, &dst, w, h, false); });
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool inside = x >= 3 && x < 7 && y >= 1 && y < 3;
      // Texture row 0 is the picture's bottom row, so rectangle row 2 (from the top) shows it.
      const Pixel expected = inside ? Pixel{uint8_t(x - 3), 0, uint8_t(2 - y)} : kGrey;
      EXPECT_EQ(out.At(x, y, h), expected) << x << "," << y;
    }
  }
}

TEST_F(CombinerTest, AlphaMixesWithTheTargetOnlyWhenBlending) {
  const GLuint texture = SolidTexture(2, 2, {0, 0, 255});
  const RECT all{0, 0, 2, 2};
  combiner_.SetAlpha(0.25f);
  Picture out = Render(2, 2, [&] { combiner_.DrawTextureInRect(texture, &all, 2, 2, true); });
  const Pixel blended = out.At(0, 0, 2);
  EXPECT_NEAR(blended[0], 96, 1);
  EXPECT_NEAR(blended[2], 160, 1);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  out = Render(2, 2, [&] { combiner_.DrawTextureInRect(texture, &all, 2, 2, false); });
  EXPECT_EQ(out.At(1, 1, 2), (Pixel{0, 0, 255}));

  combiner_.SetAlpha(1.0f);
  out = Render(2, 2, [&] { combiner_.DrawTextureInRect(texture, &all, 2, 2, true); });
  EXPECT_EQ(out.At(1, 1, 2), (Pixel{0, 0, 255}));
}

TEST_F(CombinerTest, CropToFillTakesTheCentredSourceColumnsOrRows) {
  // 1280 x 720 into 720 x 720 (placed at x 40 of an 800-wide target): source columns 280 to 1000.
  {
    const GLuint texture = CoordinateTexture(1280, 720);
    const RECT dst{40, 0, 760, 720};
    const Picture out =
        Render(800, 720, [&] { combiner_.DrawTextureAspect(texture, 1280, 720, 0, &dst, 800, 720, false); });
    for (int x : {40, 41, 400, 759}) {
      for (int y : {0, 300, 719}) {
        const int column = 280 + x - 40;
        EXPECT_EQ(out.At(x, y, 720), (Pixel{uint8_t(column & 0xFF), uint8_t(column >> 8), uint8_t((719 - y) & 0xFF)}))
            << x << "," << y;
      }
    }
    EXPECT_EQ(out.At(39, 10, 720), kGrey);
    EXPECT_EQ(out.At(760, 10, 720), kGrey);
  }
  // 4 x 8 into 4 x 4: rows 2 to 6 from the top of the source, that is texture rows 2 to 5.
  {
    const GLuint texture = CoordinateTexture(4, 8);
    const RECT dst{0, 0, 4, 4};
    const Picture out = Render(4, 4, [&] { combiner_.DrawTextureAspect(texture, 4, 8, 0, &dst, 4, 4, false); });
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(out.At(x, y, 4), (Pixel{uint8_t(x), 0, uint8_t(5 - y)})) << x << "," << y;
    }
  }
}

TEST_F(CombinerTest, FitWithBarsFillsTheRectangleAndCentresTheTexture) {
  combiner_.SetFillColor(0x0000FF);  // red
  const Pixel kRed{0, 0, 255}, kGreen{0, 255, 0};
  // 1280 x 720 into 720 x 720: fitted height 405, the band from top + 157 to bottom - 157.
  {
    const GLuint texture = SolidTexture(1280, 720, kGreen);
    const RECT dst{0, 0, 720, 720};
    const Picture out =
        Render(720, 720, [&] { combiner_.DrawTextureAspect(texture, 1280, 720, 1, &dst, 720, 720, false); });
    for (int x : {0, 360, 719}) {
      for (int y : {0, 156, 563, 719}) EXPECT_EQ(out.At(x, y, 720), kRed) << x << "," << y;
      for (int y : {157, 360, 562}) EXPECT_EQ(out.At(x, y, 720), kGreen) << x << "," << y;
    }
  }
  // 4 x 8 into 8 x 8 at (2, 1) of a 12 x 10 target: bars of two columns on each side.
  {
    const GLuint texture = SolidTexture(4, 8, kGreen);
    const RECT dst{2, 1, 10, 9};
    const Picture out = Render(12, 10, [&] { combiner_.DrawTextureAspect(texture, 4, 8, 1, &dst, 12, 10, false); });
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 12; ++x) {
        const bool inRect = x >= 2 && x < 10 && y >= 1 && y < 9;
        const bool inBand = inRect && x >= 4 && x < 8;
        EXPECT_EQ(out.At(x, y, 10), inBand ? kGreen : inRect ? kRed : kGrey) << x << "," << y;
      }
    }
  }
}

TEST_F(CombinerTest, EqualAspectsDrawTheWholeTextureIntoTheWholeRectangleInBothModes) {
  combiner_.SetFillColor(0x0000FF);
  const GLuint texture = CoordinateTexture(4, 2);
  const RECT dst{1, 1, 5, 3};
  for (int mode : {0, 1}) {
    const Picture out = Render(6, 4, [&] { combiner_.DrawTextureAspect(texture, 4, 2, mode, &dst, 6, 4, false); });
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 6; ++x) {
        const bool inside = x >= 1 && x < 5 && y >= 1 && y < 3;
        const Pixel expected = inside ? Pixel{uint8_t(x - 1), 0, uint8_t(2 - y)} : kGrey;
        EXPECT_EQ(out.At(x, y, 4), expected) << "mode " << mode << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(CombinerTest, OtherModesAndEmptySizesKeepTheQuadOrDrawNothing) {
  const GLuint texture = SolidTexture(4, 4, {0, 255, 0});
  const RECT first{0, 0, 2, 2}, other{2, 0, 6, 2};
  // Mode 2 draws with the quad the previous draw left, not into its own rectangle.
  Picture out = Render(6, 2, [&] {
    combiner_.DrawTextureInRect(texture, &first, 6, 2, false);
    glClear(GL_COLOR_BUFFER_BIT);
    combiner_.DrawTextureAspect(texture, 4, 4, 2, &other, 6, 2, false);
  });
  EXPECT_EQ(out.At(0, 0, 2), (Pixel{0, 255, 0}));
  EXPECT_EQ(out.At(4, 0, 2), kGrey);

  // A source or rectangle without pixels draws nothing.
  const RECT empty{3, 0, 3, 2};
  for (auto draw : std::vector<std::function<void()>>{
           [&] { combiner_.DrawTextureAspect(texture, 0, 4, 1, &other, 6, 2, false); },
           [&] { combiner_.DrawTextureAspect(texture, 4, 0, 0, &other, 6, 2, false); },
           [&] { combiner_.DrawTextureAspect(texture, 4, 4, 1, &empty, 6, 2, false); },
           [&] { combiner_.DrawTextureAspect(texture, 4, 4, 0, nullptr, 6, 2, false); }}) {
    out = Render(6, 2, draw);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(out.At(x, 1, 2), kGrey) << x;
  }
}

TEST_F(CombinerTest, SourceRectangleWithResetShowsItOverTheWholeTarget) {
  const GLuint texture = CoordinateTexture(8, 4);
  const RECT src{2, 1, 6, 3};
  combiner_.SetSrcRect(&src, 8, 4, true);
  const Picture out = Render(4, 2, [&] { combiner_.Draw(texture, false); });
  for (int y = 0; y < 2; ++y) {
    // Source rows 1 and 2 from the top are texture rows 2 and 1.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out.At(x, y, 2), (Pixel{uint8_t(x + 2), 0, uint8_t(2 - y)})) << x << "," << y;
  }
  // Without reset the positions stay where the destination put them.
  const RECT dst{0, 0, 2, 2};
  combiner_.SetDstRect(&dst, 4, 2, false);
  combiner_.SetSrcRect(&src, 8, 4, false);
  const Picture left = Render(4, 2, [&] { combiner_.Draw(texture, false); });
  EXPECT_EQ(left.At(3, 0, 2), kGrey);
  EXPECT_NE(left.At(0, 0, 2), kGrey);
}

TEST_F(CombinerTest, UninitReleasesTheProgramAndInitBuildsItAgain) {
  const GLuint program = combiner_.GetProgram();
  ASSERT_TRUE(glIsProgram(program));
  combiner_.Uninit();
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_EQ(combiner_.GetProgram(), 0u);
  const GLuint texture = SolidTexture(2, 2, {0, 255, 0});
  const RECT all{0, 0, 2, 2};
  EXPECT_EQ(Render(2, 2, [&] { combiner_.DrawTextureInRect(texture, &all, 2, 2, false); }).At(0, 0, 2), kGrey);

  combiner_.Init();
  combiner_.SetAlpha(0.5f);  // kept across Uninit and Init like every setting
  combiner_.SetFillColor(0xFF0000);
  const RECT wide{0, 0, 4, 2};
  const Picture out = Render(4, 2, [&] { combiner_.DrawTextureAspect(texture, 2, 2, 1, &wide, 4, 2, true); });
  EXPECT_EQ(out.At(0, 0, 2), (Pixel{255, 0, 0}));
  EXPECT_NEAR(out.At(1, 0, 2)[1], 128, 1);
}

TEST_F(CombinerTest, TheFactoryMakesCombinersWhoseBarsStayBlackUntilInit) {
  IGPUCombiner* made = CProcessorFactory::CreateCombiner();
  ASSERT_NE(made, nullptr);
  made->SetFillColor(0x00FF00);  // nothing before Init: the bars stay black
  made->Init();
  const GLuint texture = SolidTexture(2, 2, {0, 0, 255});
  const RECT wide{0, 0, 4, 2};
  const Picture out = Render(4, 2, [&] { made->DrawTextureAspect(texture, 2, 2, 1, &wide, 4, 2, false); });
  EXPECT_EQ(out.At(0, 1, 2), (Pixel{0, 0, 0}));
  EXPECT_EQ(out.At(1, 1, 2), (Pixel{0, 0, 255}));
  EXPECT_EQ(out.At(3, 0, 2), (Pixel{0, 0, 0}));
  made->Uninit();
  CProcessorFactory::DestroyCombiner(made);
  CProcessorFactory::DestroyCombiner(nullptr);
}

}  // namespace
