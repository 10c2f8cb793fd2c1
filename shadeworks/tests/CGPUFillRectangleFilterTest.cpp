// The fill filter: the GPU fill and the fill of a 24-bit bottom-up picture paint the same pixels,
// in the colour the COLORREF names, and a rectangle reaching outside the picture is clipped to it.
#include <GL/glew.h>

#include "shadeworks/CProcessorFactory.h"
#include "src/CGPUFillRectangleFilter.h"
#include "tests/ShadeworksTestSupport.h"

using namespace shadetest;
using texeltest::SamePixels;

namespace {

constexpr int kColor = 0x00336699;  // red 0x99, green 0x66, blue 0x33
constexpr uint8_t kCanvas = 7;

// The picture a plain fill gives: pixel (x, y), y from the top, painted when it lies in rect.
std::vector<uint8_t> ReferenceFill(const RECT& rect, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(Stride(24, w)) * h, kCanvas);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) continue;
      uint8_t* p = &out[static_cast<size_t>(h - 1 - y) * Stride(24, w) + static_cast<size_t>(x) * 3];
      p[0] = 0x33;
      p[1] = 0x66;
      p[2] = 0x99;
    }
  }
  return out;
}

class FillTest : public GLTest {
 protected:
  std::vector<uint8_t> RenderFill(const RECT& rect, int w, int h) {
    Target target(w, h);
    return target.Render([&] {
      glClearColor(kCanvas / 255.0f, kCanvas / 255.0f, kCanvas / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      filter_.SetRect(&rect, w, h);
      filter_.Draw();
    });
  }
  CGPUFillRectangleFilter filter_;
};

TEST_F(FillTest, TextureAndBufferPassesPaintTheRectangleAlike) {
  filter_.Init();
  filter_.SetColor(kColor);
  const int w = 9, h = 7;
  for (const RECT& rect : {RECT{2, 1, 6, 4}, RECT{0, 0, 9, 7}, RECT{8, 6, 9, 7}, RECT{3, 0, 4, 7}}) {
    const std::vector<uint8_t> expected = ReferenceFill(rect, w, h);
    std::vector<uint8_t> buffer(expected.size(), kCanvas);
    filter_.FillBuffer(buffer.data(), &rect, w, h);
    EXPECT_TRUE(SamePixels(buffer.data(), expected.data(), w, h, 3)) << rect.left << "," << rect.top;
    const std::vector<uint8_t> gpu = RenderFill(rect, w, h);
    EXPECT_TRUE(SamePixels(gpu.data(), expected.data(), w, h, 3)) << rect.left << "," << rect.top;
  }
  filter_.Uninit();
}

TEST_F(FillTest, RectanglesReachingOutsideThePictureAreClippedToIt) {
  const int w = 6, h = 5;
  struct Case {
    RECT rect;
    RECT visible;
  } cases[] = {
      {{-3, -2, 2, 3}, {0, 0, 2, 3}},    // over the top-left corner
      {{4, 3, 50, 40}, {4, 3, 6, 5}},    // over the bottom-right corner
      {{-10, 2, 100, 3}, {0, 2, 6, 3}},  // wider than the picture
      {{7, 0, 9, 5}, {0, 0, 0, 0}},      // right of it
      {{0, -4, 6, 0}, {0, 0, 0, 0}},     // above it
      {{4, 1, 2, 3}, {0, 0, 0, 0}},      // right before left
  };
  for (const Case& c : cases) {
    // Exactly the picture's bytes, so a write outside it is an overflow the sanitizer reports.
    std::vector<uint8_t> buffer(static_cast<size_t>(Stride(24, w)) * h, kCanvas);
    filter_.SetColor(kColor);
    filter_.FillBuffer(buffer.data(), &c.rect, w, h);
    const std::vector<uint8_t> expected = ReferenceFill(c.visible, w, h);
    EXPECT_TRUE(SamePixels(buffer.data(), expected.data(), w, h, 3)) << c.rect.left << "," << c.rect.top;
  }
}

TEST_F(FillTest, BadArgumentsPaintNothing) {
  const RECT rect{0, 0, 2, 2};
  std::vector<uint8_t> buffer(static_cast<size_t>(Stride(24, 2)) * 2, kCanvas);
  filter_.FillBuffer(nullptr, &rect, 2, 2);
  filter_.FillBuffer(buffer.data(), nullptr, 2, 2);
  filter_.FillBuffer(buffer.data(), &rect, 0, 2);
  filter_.FillBuffer(buffer.data(), &rect, 2, -1);
  EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), kCanvas));
}

TEST_F(FillTest, BeforeInitAndAfterUninitTheGpuPassDrawsNothing) {
  filter_.SetColor(kColor);
  const RECT rect{0, 0, 3, 3};
  const std::vector<uint8_t> blank = ReferenceFill(RECT{0, 0, 0, 0}, 3, 3);
  EXPECT_TRUE(SamePixels(RenderFill(rect, 3, 3).data(), blank.data(), 3, 3, 3));
  filter_.Init();
  EXPECT_TRUE(SamePixels(RenderFill(rect, 3, 3).data(), ReferenceFill(rect, 3, 3).data(), 3, 3, 3));
  filter_.Uninit();
  EXPECT_TRUE(SamePixels(RenderFill(rect, 3, 3).data(), blank.data(), 3, 3, 3));
  // The colour survives; a new Init draws again.
  filter_.Init();
  EXPECT_TRUE(SamePixels(RenderFill(rect, 3, 3).data(), ReferenceFill(rect, 3, 3).data(), 3, 3, 3));
  filter_.Uninit();
}

TEST_F(FillTest, TheFactoryMakesFillFiltersBlackAtFirst) {
  IGPUFillRectangleFilter* made = CProcessorFactory::CreateFillRectFilter();
  ASSERT_NE(made, nullptr);
  std::vector<uint8_t> buffer(static_cast<size_t>(Stride(24, 2)) * 1, kCanvas);
  const RECT rect{1, 0, 2, 1};
  made->FillBuffer(buffer.data(), &rect, 2, 1);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 6),
            (std::vector<uint8_t>{kCanvas, kCanvas, kCanvas, 0, 0, 0}));
  CProcessorFactory::DestroyFillRectFilter(made);
  CProcessorFactory::DestroyFillRectFilter(nullptr);
}

}  // namespace
