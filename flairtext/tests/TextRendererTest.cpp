// The text renderer against Pango's own measurement of the same text: bitmap size, where the ink
// lies, gradient ends, outline colour, straight alpha and bottom-up rows.
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CTextRenderer.h"
#include "win32/base.h"

namespace {

const wchar_t kLatinFace[] = L"DejaVu Sans";
const wchar_t kChineseFace[] = L"WenQuanYi Zen Hei";  // installed by scripts/setup.sh

// Pixel em height of a point size on a 96 dpi screen (MulDiv rounding).
int PixelSize(int points) { return (points * 96 + 36) / 72; }

// Pango's logical and ink extents of a text laid out from the origin, in pixels.
struct PangoBox {
  double width = 0, height = 0;  // logical, along and across the lines
  double inkX = 0, inkY = 0, inkW = 0, inkH = 0;
};

PangoBox PangoMeasure(const std::wstring& text, const wchar_t* face, int points, bool bold) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, WideToUtf8(face).c_str());
  pango_font_description_set_absolute_size(desc, PixelSize(points) * PANGO_SCALE);
  pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  const std::string utf8 = WideToUtf8(text);
  pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout, &ink, &logical);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  PangoBox box;
  box.width = double(logical.width) / PANGO_SCALE;
  box.height = double(logical.height) / PANGO_SCALE;
  box.inkX = double(ink.x) / PANGO_SCALE;
  box.inkY = double(ink.y) / PANGO_SCALE;
  box.inkW = double(ink.width) / PANGO_SCALE;
  box.inkH = double(ink.height) / PANGO_SCALE;
  return box;
}

// The bitmap size the sizing rules give for a text (its line break already appended), from Pango.
void ExpectedSize(const std::wstring& text, const FontInfo& font, int* width, int* height) {
  const PangoBox t = PangoMeasure(text, font.face, font.face_size, font.bold);
  const PangoBox w1 = PangoMeasure(L"W", font.face, font.face_size, font.bold);
  const PangoBox w2 = PangoMeasure(L"W\n", font.face, font.face_size, font.bold);
  // Vertical text: width across the columns, height along them.
  const bool v = font.vertical;
  double mw = v ? t.height : t.width, mh = v ? t.width : t.height;
  double dw = v ? w2.height - w1.height : w2.width - w1.width;
  double dh = v ? w2.width - w1.width : w2.height - w1.height;
  if (!v && dw >= 1) dw -= 1;
  if (v && dh >= 1) dh -= 1;
  double bw = mw - dw, bh = mh - dh;
  if (font.outline.is_use) {
    bw += font.outline.size;
    bh += font.outline.size;
  }
  int w, h;
  if (!v) {
    h = font.face_size > bh ? font.face_size : int(bh + 0.0001);
    w = int(bw + 0.0001);
  } else {
    w = font.face_size > bw ? font.face_size : int(bw + 0.0001);
    h = int(bh + 0.0001);
  }
  w += w & 1;
  h += h & 1;
  *width = std::clamp(w, 2, 16384);
  *height = std::clamp(h, 2, 16384);
}

FontInfo Font(const wchar_t* face, int points, uint32_t colour, uint32_t colour2, float angle) {
  FontInfo f;
  wcsncpy(f.face, face, 31);
  f.face_size = points;
  f.font_color.color = colour;
  f.font_color.color2 = colour2;
  f.font_color.gradient_dir = angle;
  return f;
}

// The renderer's bitmap read back, with top-down access.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<uint8_t> bits;  // as stored: bottom-up
  const uint8_t* At(int x, int yTop) const { return &bits[(size_t(height - 1 - yTop) * width + x) * 4]; }
  const uint8_t* Memory(int x, int row) const { return &bits[(size_t(row) * width + x) * 4]; }
};

Bitmap Read(CTextRenderer& r) {
  Bitmap b;
  r.GetSize(&b.width, &b.height);
  b.bits.assign(size_t(b.width) * b.height * 4, 0xCD);
  r.GetBits(b.bits.data(), unsigned(b.bits.size()));
  return b;
}

// Top-down bounding box of the pixels with alpha > 0 (within rows [top, bottom) when given).
struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  int Width() const { return right < left ? 0 : right - left + 1; }
  int Height() const { return bottom < top ? 0 : bottom - top + 1; }
};

Ink FindInk(const Bitmap& b, int rowFrom = 0, int rowTo = -1) {
  Ink ink;
  if (rowTo < 0) rowTo = b.height;
  for (int y = rowFrom; y < rowTo; ++y)
    for (int x = 0; x < b.width; ++x)
      if (b.At(x, y)[3] > 0) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

std::wstring WithBreak(std::wstring text) { return text.back() == L'\n' ? text : text + L"\n"; }

// Size and ink of horizontal and vertical, Latin and Chinese texts, with and without an outline,
// at every alignment: the bitmap has the size the rules give from Pango's measurement, and the
// ink is the text's own ink (grown by the outline), whole and inside the bitmap.
struct SizeCase {
  const wchar_t* text;
  const wchar_t* face;
  int points;
  bool bold, vertical;
  float outline;
};

TEST(TextRendererTest, BitmapSizeAndInkFollowPangosMeasurement) {
  const SizeCase cases[] = {
      {L"Hello, world", kLatinFace, 24, false, false, 0},   {L"Subtitle\nsecond line", kLatinFace, 20, true, false, 4},
      {L"中文字幕测试", kChineseFace, 24, false, false, 0}, {L"直播字幕", kChineseFace, 30, true, false, 6},
      {L"Vertical", kLatinFace, 24, false, true, 0},        {L"竖排文字", kChineseFace, 24, false, true, 4},
  };
  for (const SizeCase& c : cases) {
    for (int align = 0; align < 3; ++align) {
      FontInfo font = Font(c.face, c.points, 0xFFFFFF, 0xFFFFFF, 0);
      font.bold = c.bold;
      font.vertical = c.vertical;
      font.horizontal_alignment = align;
      font.vertical_alignment = align;
      if (c.outline > 0) {
        font.outline.is_use = true;
        font.outline.size = c.outline;
        font.outline.color = 0x000000;
      }
      SCOPED_TRACE(WideToUtf8(c.text) + (c.vertical ? " vertical" : "") + " alignment " + std::to_string(align));
      CTextRenderer r;
      r.SetText(c.text, &font);
      EXPECT_EQ(r.FaceInUse(), c.face);
      int ew = 0, eh = 0;
      ExpectedSize(WithBreak(c.text), font, &ew, &eh);
      const Bitmap b = Read(r);
      EXPECT_EQ(b.width, ew);
      EXPECT_EQ(b.height, eh);

      // The ink of the text itself, along and across its lines, grown by the outline.
      const PangoBox p = PangoMeasure(c.text, c.face, c.points, c.bold);
      const Ink ink = FindInk(b);
      const double along = p.inkW + c.outline, across = p.inkH + c.outline;
      const int inkAlong = c.vertical ? ink.Height() : ink.Width();
      const int inkAcross = c.vertical ? ink.Width() : ink.Height();
      EXPECT_NEAR(inkAlong, along, 3.0);
      EXPECT_NEAR(inkAcross, across, 3.0);
      // Inside the bitmap and not cut by its edges: the logical box has room around the ink.
      EXPECT_GE(ink.left, 0);
      EXPECT_GE(ink.top, 0);
      EXPECT_LT(ink.right, b.width);
      EXPECT_LT(ink.bottom, b.height);
      if (!c.vertical) {
        // Lines start at the left and the first line's top; the ink keeps Pango's offsets.
        EXPECT_NEAR(ink.left, p.inkX, 2.0);
        EXPECT_NEAR(ink.top, p.inkY, 2.0);
      } else {
        // The column's ink runs down from Pango's offset along the line.
        EXPECT_NEAR(ink.top, p.inkX, 2.0);
      }
    }
  }
}

// Alignment along the lines: a short line over a long one sits left, centred or right; vertical
// text puts a short column's ink at the top, middle or bottom.
TEST(TextRendererTest, ShortLineFollowsTheAlignment) {
  for (const bool vertical : {false, true}) {
    for (int align = 0; align < 3; ++align) {
      SCOPED_TRACE(std::string(vertical ? "vertical" : "horizontal") + " alignment " + std::to_string(align));
      FontInfo font = Font(kLatinFace, 20, 0xFFFFFF, 0xFFFFFF, 0);
      font.vertical = vertical;
      if (vertical)
        font.vertical_alignment = align;
      else
        font.horizontal_alignment = align;
      CTextRenderer r;
      r.SetText(L"II\nIIIIIIIIIIII", &font);
      const Bitmap b = Read(r);
      const PangoBox line = PangoMeasure(L"II", kLatinFace, 20, false);
      if (!vertical) {
        // The first line's rows only.
        const Ink shortLine = FindInk(b, 0, int(line.height));
        ASSERT_GT(shortLine.Width(), 0);
        const double centre = (shortLine.left + shortLine.right + 1) / 2.0;
        const double expected[] = {line.inkX + line.inkW / 2, b.width / 2.0,
                                   b.width - (line.width - line.inkX - line.inkW / 2)};
        EXPECT_NEAR(centre, expected[align], 3.0);
      } else {
        // Columns run right to left: the first is the right one.
        Ink shortColumn;
        for (int y = 0; y < b.height; ++y)
          for (int x = b.width - int(line.height); x < b.width; ++x)
            if (b.At(x, y)[3]) {
              shortColumn.top = std::min(shortColumn.top, y);
              shortColumn.bottom = std::max(shortColumn.bottom, y);
              shortColumn.left = std::min(shortColumn.left, x);
              shortColumn.right = std::max(shortColumn.right, x);
            }
        ASSERT_GT(shortColumn.Height(), 0);
        const double centre = (shortColumn.top + shortColumn.bottom + 1) / 2.0;
        const double expected[] = {line.inkX + line.inkW / 2, b.height / 2.0,
                                   b.height - (line.width - line.inkX - line.inkW / 2)};
        EXPECT_NEAR(centre, expected[align], 3.0);
      }
    }
  }
}

// A gradient from red to blue at 0 degrees runs left to right; at 90 degrees top to bottom, which
// in the bottom-up bitmap puts blue in the first rows of memory. Edge pixels keep the gradient's
// colour with a partial alpha (straight, not premultiplied).
TEST(TextRendererTest, GradientEndsAndStraightAlpha) {
  const uint32_t red = 0xFF0000, blue = 0x0000FF;
  FontInfo font = Font(kLatinFace, 36, red, blue, 0);
  font.bold = true;
  CTextRenderer r;
  r.SetText(L"IIIIIIIIIIIIIIII", &font);
  Bitmap b = Read(r);
  int opaque = 0, partial = 0;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      const uint8_t* p = b.At(x, y);
      if (p[3] == 0) {
        EXPECT_EQ(p[0] | p[1] | p[2], 0);
        continue;
      }
      const double t = (x + 0.5) / b.width;
      ++(p[3] == 255 ? opaque : partial);
      EXPECT_NEAR(p[2], 255 * (1 - t), 8) << x << "," << y << " alpha " << int(p[3]);
      EXPECT_NEAR(p[0], 255 * t, 8) << x << "," << y << " alpha " << int(p[3]);
      EXPECT_LE(p[1], 4);
    }
  EXPECT_GT(opaque, 200);
  EXPECT_GT(partial, 20);
  // The two ends carry the two colours.
  const Ink ink = FindInk(b);
  const int mid = (ink.top + ink.bottom) / 2;
  for (int x = ink.left; x < ink.left + 4; ++x)
    if (b.At(x, mid)[3] == 255) {
      EXPECT_GT(b.At(x, mid)[2], 220);
    }
  for (int x = ink.right - 3; x <= ink.right; ++x)
    if (b.At(x, mid)[3] == 255) {
      EXPECT_GT(b.At(x, mid)[0], 220);
    }

  // 90 degrees: red on top, blue at the bottom, the bottom first in memory.
  font.font_color.gradient_dir = 90;
  r.SetText(L"I\nI\nI", &font);
  b = Read(r);
  const Ink column = FindInk(b);
  ASSERT_GT(column.Height(), 0);
  const int x = (column.left + column.right) / 2;
  int firstRow = -1, lastRow = -1;
  for (int row = 0; row < b.height; ++row)
    if (b.Memory(x, row)[3] == 255) {
      if (firstRow < 0) firstRow = row;
      lastRow = row;
    }
  ASSERT_GE(firstRow, 0);
  EXPECT_LT(firstRow, b.height / 4);  // ink near the bottom, which is stored first
  EXPECT_GT(b.Memory(x, firstRow)[0], 200);
  EXPECT_LT(b.Memory(x, firstRow)[2], 60);
  EXPECT_GT(b.Memory(x, lastRow)[2], 200);
  EXPECT_LT(b.Memory(x, lastRow)[0], 60);
}

// The outline is stroked in its colour and opacity around the filled text: the outermost ink of
// every row is the outline colour, the inside the fill.
TEST(TextRendererTest, OutlineCarriesItsColour) {
  FontInfo font = Font(kLatinFace, 40, 0xFF0000, 0xFF0000, 0);
  font.bold = true;
  font.outline.is_use = true;
  font.outline.size = 6;
  font.outline.color = 0x00FF00;
  CTextRenderer r;
  r.SetText(L"IHI", &font);
  Bitmap b = Read(r);
  int outlineRows = 0, fill = 0;
  for (int y = 0; y < b.height; ++y) {
    int x = 0;
    while (x < b.width && b.At(x, y)[3] < 255) ++x;
    if (x == b.width) continue;
    ++outlineRows;
    const uint8_t* p = b.At(x, y);
    EXPECT_GT(p[1], 200) << "row " << y;
    EXPECT_LT(p[2], 60) << "row " << y;
    for (int i = 0; i < b.width; ++i) {
      const uint8_t* q = b.At(i, y);
      if (q[3] == 255 && q[2] > 240 && q[1] < 20) ++fill;
    }
  }
  EXPECT_GT(outlineRows, 20);
  EXPECT_GT(fill, 100);

  // At half opacity the outline alone is half transparent, its colour unchanged.
  font.outline.opacity = 50;
  r.SetText(L"IHI", &font);
  b = Read(r);
  const Ink ink = FindInk(b);
  const uint8_t* edge = nullptr;
  for (int x = ink.left; x <= ink.right && !edge; ++x) {
    const uint8_t* p = b.At(x, (ink.top + ink.bottom) / 2);
    if (p[3] > 100 && p[3] < 140) edge = p;
  }
  ASSERT_NE(edge, nullptr);
  EXPECT_NEAR(edge[3], 127, 3);
  EXPECT_GT(edge[1], 240);
  EXPECT_LT(edge[2], 20);
}

// A filled box shows behind the text in the box colour and opacity, the text's ink over it.
TEST(TextRendererTest, BoxFillsBehindTheText) {
  FontInfo font = Font(kLatinFace, 24, 0xFFFFFF, 0xFFFFFF, 0);
  font.box_color = 0x0000FF;
  font.box_opacity = 50;
  CTextRenderer r;
  r.SetText(L"Box", &font);
  const Bitmap b = Read(r);
  const uint8_t* corner = b.At(0, b.height - 1);
  EXPECT_EQ(corner[3], 127);
  EXPECT_EQ(corner[0], 255);
  EXPECT_EQ(corner[2], 0);
  int white = 0;
  for (size_t i = 0; i < b.bits.size(); i += 4)
    if (b.bits[i + 3] == 255 && b.bits[i + 2] > 240) ++white;
  EXPECT_GT(white, 20);
}

}  // namespace
