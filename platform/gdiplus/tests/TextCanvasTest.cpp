/*
 * Checks text measuring and drawing by the pixels left in a plain memory buffer. Each drawing test
 * hands a zeroed BGRA buffer to a canvas, draws with a font, a format and a gradient fill, and
 * calls Flush before it looks at the buffer. Most results are judged by the bounding box of the
 * pixels with non-zero alpha, so they depend on the size and place of the text rather than on
 * exact glyph shapes. The fonts named here must be installed or have a substitute.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gdiplus/TextCanvas.h"

namespace {

// Bounding box of the pixels with any alpha in a top-down BGRA buffer; width 0 when none.
struct Ink {
  // The starting edges are inverted, so the first inked pixel sets all four, and a box that met no
  // ink keeps right < left and reports zero size.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int width() const { return right < left ? 0 : right - left + 1; }
  int height() const { return bottom < top ? 0 : bottom - top + 1; }
};
// Assumes rows without padding, w * 4 bytes each. Very faint antialiased edges count too, since
// any non-zero alpha is ink.
Ink FindInk(const std::vector<uint8_t>& px, int w, int h) {
  Ink ink;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[(size_t(y) * w + x) * 4 + 3]) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

TEST(TextCanvasTest, MeasuringCountsLinesAndTheFontSize) {
  TextFont font;
  font.face = L"DejaVu Sans";
  font.pixelSize = 20;
  TextFormat format;
  // The outputs for the empty string start at 1, so the zeros expected later prove that they were
  // written.
  float w1 = 0, h1 = 0, w2 = 0, h2 = 0, wv = 0, hv = 0, we = 1, he = 1;
  MeasureTextString(L"Hello", font, format, &w1, &h1);
  MeasureTextString(L"Hello\n", font, format, &w2, &h2);
  EXPECT_GT(w1, 20);
  EXPECT_GT(h1, 18);
  // The line break adds height but no width.
  EXPECT_FLOAT_EQ(w2, w1);
  EXPECT_NEAR(h2, 2 * h1, 1.0);  // the empty last line counts
  format.vertical = true;
  MeasureTextString(L"Hello", font, format, &wv, &hv);
  // Vertical text swaps the two extents: the line height becomes the width, and the length of the
  // text becomes the height.
  EXPECT_FLOAT_EQ(wv, h1);
  EXPECT_FLOAT_EQ(hv, w1);
  MeasureTextString(L"", font, format, &we, &he);
  EXPECT_EQ(we, 0);
  EXPECT_EQ(he, 0);
  font.pixelSize = 40;
  float wBig = 0, hBig = 0;
  format.vertical = false;
  MeasureTextString(L"Hello", font, format, &wBig, &hBig);
  // Doubling the font size roughly doubles the width; the tolerance covers rounding of glyph
  // advances.
  EXPECT_NEAR(wBig, 2 * w1, 3);
}

TEST(TextCanvasTest, ChineseFacesMapToAnInstalledCjkFamily) {
  EXPECT_TRUE(IsFontFaceAvailable(L"微软雅黑")) << "install a CJK font (scripts/setup.sh)";
  EXPECT_TRUE(IsFontFaceAvailable(L"DejaVu Sans"));
  EXPECT_FALSE(IsFontFaceAvailable(L"No Such Face 123"));
  EXPECT_FALSE(IsFontFaceAvailable(L""));
  // Chinese text draws ink with the fallback face.
  const int w = 64, h = 32;
  std::vector<uint8_t> px(size_t(w) * h * 4, 0);
  TextFont font;
  font.face = L"微软雅黑";
  font.pixelSize = 20;
  TextGradient fill;
  fill.rect = {0, 0, float(w), float(h)};
  // Equal end colours make the gradient a solid fill, here opaque white.
  fill.argb1 = fill.argb2 = 0xFFFFFFFF;
  CTextCanvas canvas(px.data(), w, h, w * 4);
  canvas.DrawString(L"中文", font, TextFormat{}, {0, 0, float(w), float(h)}, fill, nullptr);
  // The buffer is read only after the flush, while the canvas is still alive.
  canvas.Flush();
  // Two characters at 20 pixels must cover more than 20 columns, so a single drawn glyph is not
  // enough.
  EXPECT_GT(FindInk(px, w, h).width(), 20);
}

TEST(TextCanvasTest, GradientOutlineAlignmentAndStraightAlpha) {
  const int w = 200, h = 40;
  std::vector<uint8_t> px(size_t(w) * h * 4, 0);
  TextFont font;
  font.face = L"DejaVu Sans";
  font.pixelSize = 30;
  font.bold = true;
  TextFormat format;
  format.alignment = 2;  // far: the text ends at the right edge
  TextGradient fill;
  fill.rect = {0, 0, float(w), float(h)};
  fill.argb1 = 0xFFFF0000;  // red on the left
  fill.argb2 = 0xFF0000FF;  // blue on the right
  {
    CTextCanvas canvas(px.data(), w, h, w * 4);
    // The colour is 0xAARRGGBB, so in memory it lies as 30 20 10 80: blue, green, red, alpha.
    canvas.Clear(0x80102030);
    canvas.DrawString(L"IIIIIIIIII", font, format, {0, 0, float(w), float(h)}, fill, nullptr);
    canvas.Flush();
  }
  // Straight alpha survives the premultiplied work surface.
  EXPECT_EQ(px[3], 0x80);
  // Going through premultiplied values loses a little: 0x30 at alpha 0x80 becomes about 24 and
  // returns as about 48, so one step of error is allowed.
  EXPECT_NEAR(px[0], 0x30, 1);
  EXPECT_NEAR(px[2], 0x10, 1);
  // Ink lies on the right and is blue rather than red there.
  int blueish = 0, reddish = 0;
  for (int y = 0; y < h; ++y)
    for (int x = w / 2; x < w; ++x) {
      const uint8_t* p = &px[(size_t(y) * w + x) * 4];
      // The cleared background has alpha 0x80, so alpha 255 picks out pixels fully covered by
      // text. Equal red and blue would count as reddish.
      if (p[3] == 255) (p[0] > p[2] ? blueish : reddish)++;
    }
  EXPECT_GT(blueish, 50);
  EXPECT_EQ(reddish, 0);

  // An outline widens the ink.
  std::vector<uint8_t> plain(size_t(w) * h * 4, 0), outlined(size_t(w) * h * 4, 0);
  // Back to near alignment, so both strings start from the same left edge at x = 10, which leaves
  // room for the outline on that side.
  format.alignment = 0;
  TextPen pen{0xFF00FF00, 6.f};
  {
    CTextCanvas a(plain.data(), w, h, w * 4), b(outlined.data(), w, h, w * 4);
    a.DrawString(L"Ab", font, format, {10, 0, float(w), float(h)}, fill, nullptr);
    b.DrawString(L"Ab", font, format, {10, 0, float(w), float(h)}, fill, &pen);
    a.Flush();
    b.Flush();
  }
  // The pen is 6 wide, and the outlined text must gain at least 5 columns; the spare one allows
  // for antialiased edges.
  EXPECT_GE(FindInk(outlined, w, h).width(), FindInk(plain, w, h).width() + 5);
}

TEST(TextCanvasTest, VerticalTextRunsDownwards) {
  const int w = 40, h = 200;
  std::vector<uint8_t> px(size_t(w) * h * 4, 0);
  TextFont font;
  font.face = L"DejaVu Sans";
  font.pixelSize = 24;
  TextFormat format;
  format.vertical = true;
  TextGradient fill;
  fill.rect = {0, 0, float(w), float(h)};
  fill.argb1 = fill.argb2 = 0xFFFFFFFF;
  CTextCanvas canvas(px.data(), w, h, w * 4);
  canvas.DrawString(L"MMMMM", font, format, {0, 0, float(w), float(h)}, fill, nullptr);
  canvas.Flush();
  const Ink ink = FindInk(px, w, h);
  // Five letters stacked downwards make a narrow column. Drawn horizontally they would be far
  // wider than tall and fail this.
  EXPECT_GT(ink.height(), 3 * ink.width());
}

// In vertical text, Chinese characters stand upright as in horizontal text, while Latin letters lie
// on their side: the ink of a tall character stays tall, that of "l" turns wide.
TEST(TextCanvasTest, VerticalTextKeepsChineseUprightAndTurnsLatinOnItsSide) {
  struct Case {
    const wchar_t* text;
    const wchar_t* face;
    bool tallWhenVertical;
  };
  const Case cases[] = {{L"日", L"微软雅黑", true}, {L"目", L"微软雅黑", true}, {L"l", L"DejaVu Sans", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tallWhenVertical ? "upright" : "on its side");
    const int w = 120, h = 120;
    TextFont font;
    font.face = c.face;
    font.pixelSize = 48;
    TextGradient fill;
    fill.rect = {0, 0, float(w), float(h)};
    fill.argb1 = fill.argb2 = 0xFFFFFFFF;
    // Index 0 holds the horizontal ink and index 1 the vertical ink of the same character.
    Ink inks[2];
    for (int vertical = 0; vertical < 2; ++vertical) {
      // A fresh buffer for each direction keeps the two boxes from merging.
      std::vector<uint8_t> px(size_t(w) * h * 4, 0);
      TextFormat format;
      format.vertical = vertical == 1;
      CTextCanvas canvas(px.data(), w, h, w * 4);
      canvas.DrawString(c.text, font, format, {0, 0, float(w), float(h)}, fill, nullptr);
      canvas.Flush();
      inks[vertical] = FindInk(px, w, h);
      // Stops here if nothing was drawn, since two empty boxes would satisfy the comparisons
      // between them.
      ASSERT_GT(inks[vertical].width(), 0);
    }
    // Horizontally each of these is taller than wide.
    EXPECT_GT(inks[0].height(), inks[0].width());
    if (c.tallWhenVertical) {
      // An upright character keeps its width and height in both directions, within two pixels.
      EXPECT_NEAR(inks[1].width(), inks[0].width(), 2);
      EXPECT_NEAR(inks[1].height(), inks[0].height(), 2);
    } else {
      // A quarter turn swaps the two sides: the horizontal height becomes the vertical width, and
      // the other way round.
      EXPECT_NEAR(inks[1].width(), inks[0].height(), 2);
      EXPECT_NEAR(inks[1].height(), inks[0].width(), 2);
    }
  }
}

}  // namespace
