// The outline filter: the outline drawn into a 24-bit bottom-up picture (edges inside the rectangle,
// dash patterns step by step, clipping to the picture) and the fixed-function outline on the GPU.
#include <GL/glew.h>

#include <set>
#include <utility>

#include "shadeworks/CProcessorFactory.h"
#include "src/CGPUDrawRectangleFilter.h"
#include "tests/ShadeworksTestSupport.h"

using namespace shadetest;

namespace {

constexpr uint8_t kCanvas = 7;
using Points = std::set<std::pair<int, int>>;  // (x, row counted from the bottom)

std::vector<uint8_t> Canvas(int w, int h) {
  return std::vector<uint8_t>(static_cast<size_t>(Stride(24, w)) * h, kCanvas);
}

// The pixels of a picture that differ from the canvas; each must hold exactly bgr.
Points Painted(const std::vector<uint8_t>& picture, int w, int h, std::vector<uint8_t> bgr = {255, 255, 255}) {
  Points painted;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &picture[static_cast<size_t>(y) * Stride(24, w) + static_cast<size_t>(x) * 3];
      if (p[0] == kCanvas && p[1] == kCanvas && p[2] == kCanvas) continue;
      EXPECT_EQ(std::vector<uint8_t>(p, p + 3), bgr) << x << "," << y;
      painted.emplace(x, y);
    }
  }
  return painted;
}

void AddRows(Points& points, std::initializer_list<int> rows, int fromX, int toX) {
  for (int y : rows)
    for (int x = fromX; x <= toX; ++x) points.emplace(x, y);
}
void AddColumns(Points& points, std::initializer_list<int> columns, int fromY, int toY) {
  for (int x : columns)
    for (int y = fromY; y <= toY; ++y) points.emplace(x, y);
}

TEST(DrawRectangleBufferTest, EdgesLieInsideTheRectangleCountedFromTheBottom) {
  CGPUDrawRectangleFilter filter;  // width 2, solid, white; no GL needed for the buffer pass
  std::vector<uint8_t> picture = Canvas(100, 100);
  const RECT rect{10, 10, 20, 20};
  filter.DrawToBuffer(picture.data(), &rect, 100, 100);
  Points expected;
  AddRows(expected, {80, 81, 88, 89}, 10, 19);
  AddColumns(expected, {10, 11, 18, 19}, 82, 87);
  EXPECT_EQ(Painted(picture, 100, 100), expected);
}

TEST(DrawRectangleBufferTest, ColourBytesAreBlueGreenRedOfTheColorref) {
  CGPUDrawRectangleFilter filter;
  filter.SetColor(0x00336699);
  filter.SetLineWidth(1);
  std::vector<uint8_t> picture = Canvas(4, 4);
  const RECT rect{0, 0, 4, 4};
  filter.DrawToBuffer(picture.data(), &rect, 4, 4);
  Points expected;
  AddRows(expected, {0, 3}, 0, 3);
  AddColumns(expected, {0, 3}, 1, 2);
  EXPECT_EQ(Painted(picture, 4, 4, {0x33, 0x66, 0x99}), expected);
}

TEST(DrawRectangleBufferTest, DashPatternsDecideEachStepFromItsFirstPixel) {
  CGPUDrawRectangleFilter filter;
  filter.SetLineWidth(1);
  const RECT rect{0, 0, 40, 40};
  // Style 1 (0x0101): every eighth pixel along each edge, starting at the first.
  filter.SetLineStyle(1);
  std::vector<uint8_t> picture = Canvas(40, 40);
  filter.DrawToBuffer(picture.data(), &rect, 40, 40);
  Points expected;
  for (int x : {0, 8, 16, 24, 32}) expected.insert({{x, 0}, {x, 39}});
  for (int y : {1, 9, 17, 25, 33}) expected.insert({{0, y}, {39, y}});
  EXPECT_EQ(Painted(picture, 40, 40), expected);

  // Style 4 (0x3F3F): six on, two off. A style outside 0 to 6 is ignored.
  filter.SetLineStyle(4);
  filter.SetLineStyle(9);
  filter.SetLineStyle(-1);
  picture = Canvas(40, 40);
  filter.DrawToBuffer(picture.data(), &rect, 40, 40);
  int bottomEdge = 0;
  for (const auto& point : Painted(picture, 40, 40)) {
    if (point.second != 0) continue;
    EXPECT_LT(point.first % 8, 6) << point.first;
    ++bottomEdge;
  }
  EXPECT_EQ(bottomEdge, 30);
}

TEST(DrawRectangleBufferTest, RectanglesAreClippedToThePicture) {
  CGPUDrawRectangleFilter filter;
  struct Case {
    RECT rect;
    int lineWidth;
    int w, h;
    Points expected;
  };
  std::vector<Case> cases;
  {
    // Thinner than the line at the bottom of the picture: rows 0 and 1 (the algorithm's inner row),
    // never row -1.
    Case c{{0, 3, 10, 4}, 2, 10, 4, {}};
    AddRows(c.expected, {0, 1}, 0, 9);
    cases.push_back(c);
  }
  {
    // Over the top-left corner: the outline of the visible part (0, 0, 5, 5).
    Case c{{-5, -5, 5, 5}, 1, 10, 10, {}};
    AddRows(c.expected, {5, 9}, 0, 4);
    AddColumns(c.expected, {0, 4}, 6, 8);
    cases.push_back(c);
  }
  {
    // Over the bottom-right corner: the visible part is (6, 4, 8, 6).
    Case c{{6, 4, 30, 30}, 2, 8, 6, {}};
    AddRows(c.expected, {0, 1}, 6, 7);
    cases.push_back(c);
  }
  cases.push_back({{20, 20, 30, 30}, 2, 10, 10, {}});  // outside
  cases.push_back({{5, 2, 3, 6}, 2, 10, 10, {}});      // right before left
  {
    // A line far wider than the picture paints the whole visible part and nothing beyond it.
    Case c{{0, 0, 3, 2}, 1 << 30, 3, 2, {}};
    AddRows(c.expected, {0, 1}, 0, 2);
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    filter.SetLineWidth(c.lineWidth);
    // Exactly the picture's bytes, so a write outside it is an overflow the sanitizer reports.
    std::vector<uint8_t> picture = Canvas(c.w, c.h);
    filter.DrawToBuffer(picture.data(), &c.rect, c.w, c.h);
    EXPECT_EQ(Painted(picture, c.w, c.h), c.expected) << c.rect.left << "," << c.rect.top;
  }
}

TEST(DrawRectangleBufferTest, BadArgumentsPaintNothing) {
  CGPUDrawRectangleFilter filter;
  const RECT rect{0, 0, 2, 2};
  std::vector<uint8_t> picture = Canvas(2, 2);
  filter.DrawToBuffer(nullptr, &rect, 2, 2);
  filter.DrawToBuffer(picture.data(), nullptr, 2, 2);
  filter.DrawToBuffer(picture.data(), &rect, 0, 2);
  filter.DrawToBuffer(picture.data(), &rect, 2, -3);
  EXPECT_EQ(picture, Canvas(2, 2));
}

class DrawRectangleGpuTest : public GLTest {
 protected:
  static constexpr int kSize = 32;
  // Draws the outline of (8, 8, 24, 24) and returns the painted pixels (rows from the bottom).
  Points Outline(std::vector<uint8_t> bgr = {255, 255, 255}) {
    Target target(kSize, kSize);
    const RECT rect{8, 8, 24, 24};
    const std::vector<uint8_t> out = target.Render([&] {
      glClearColor(kCanvas / 255.0f, kCanvas / 255.0f, kCanvas / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      filter_.SetRect(&rect, kSize, kSize);
      filter_.Draw();
    });
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
    return Painted(out, kSize, kSize, bgr);
  }
  // Painted pixels of the top edge (the line at GL row 24), between the corners.
  static int TopEdge(const Points& painted) {
    int count = 0;
    for (const auto& [x, y] : painted) count += (x >= 10 && x < 22 && y >= 22 && y <= 25);
    return count;
  }
  CGPUDrawRectangleFilter filter_;
};

TEST_F(DrawRectangleGpuTest, OutlinesTheRectangleInTheColour) {
  filter_.Init();
  filter_.SetLineWidth(1);
  filter_.SetColor(0x0000FF);
  const Points painted = Outline({0, 0, 255});
  // Every pixel lies on a line of the outline, give or take one pixel of rasterisation.
  for (const auto& [x, y] : painted) {
    const bool nearVertical = (std::abs(x - 8) <= 1 || std::abs(x - 24) <= 1) && y >= 7 && y <= 25;
    const bool nearHorizontal = (std::abs(y - 8) <= 1 || std::abs(y - 24) <= 1) && x >= 7 && x <= 25;
    EXPECT_TRUE(nearVertical || nearHorizontal) << x << "," << y;
  }
  // Each edge is drawn whole: one pixel per step along it.
  EXPECT_EQ(TopEdge(painted), 12);
  int bottom = 0, left = 0, right = 0;
  for (const auto& [x, y] : painted) {
    bottom += x >= 10 && x < 22 && std::abs(y - 8) <= 1;
    left += y >= 10 && y < 22 && std::abs(x - 8) <= 1;
    right += y >= 10 && y < 22 && std::abs(x - 24) <= 1;
  }
  EXPECT_EQ(bottom, 12);
  EXPECT_EQ(left, 12);
  EXPECT_EQ(right, 12);
  filter_.Uninit();
}

TEST_F(DrawRectangleGpuTest, WidthAndDashPatternShapeTheLines) {
  filter_.Init();
  filter_.SetLineWidth(1);
  const int thin = TopEdge(Outline());
  filter_.SetLineWidth(2);
  const int wide = TopEdge(Outline());
  EXPECT_EQ(wide, 2 * thin);
  // Style 1 paints one pixel in eight: of 12 steps on each of the two rows, 1 or 2 each.
  filter_.SetLineStyle(1);
  const int dashed = TopEdge(Outline());
  EXPECT_GE(dashed, 2);
  EXPECT_LE(dashed, 4);
  filter_.Uninit();
}

TEST_F(DrawRectangleGpuTest, BeforeInitAndAfterUninitNothingIsDrawn) {
  EXPECT_TRUE(Outline().empty());
  filter_.Init();
  EXPECT_FALSE(Outline().empty());
  filter_.Uninit();
  EXPECT_TRUE(Outline().empty());
}

TEST(DrawRectangleFactoryTest, TheFactoryMakesWhiteSolidTwoPixelOutlines) {
  IGPUDrawRectangleFilter* made = CProcessorFactory::CreateDrawRectFilter();
  ASSERT_NE(made, nullptr);
  std::vector<uint8_t> picture = Canvas(6, 6);
  const RECT rect{0, 0, 6, 6};
  made->DrawToBuffer(picture.data(), &rect, 6, 6);
  Points expected;
  AddRows(expected, {0, 1, 4, 5}, 0, 5);
  AddColumns(expected, {0, 1, 4, 5}, 2, 3);
  EXPECT_EQ(Painted(picture, 6, 6), expected);
  CProcessorFactory::DestroyDrawRectangleFilter(made);
  CProcessorFactory::DestroyDrawRectangleFilter(nullptr);
}

}  // namespace
