/*
 * Outlines a rectangle along two separate paths that share colour, line width and line style. For
 * the GPU, Init makes the quad, SetRect writes the corners into it and Draw strokes them, so the
 * calls must come in that order. DrawToBuffer takes its rectangle as an argument and needs no
 * quad: it paints the bottom and top bands first, then the two sides between them.
 */
#include "src/CGPUDrawRectangleFilter.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "src/BgrPixels.h"

void CGPUDrawRectangleFilter::Init() {
  CGPUBase::Uninit();
  InitVBO();
}

void CGPUDrawRectangleFilter::Uninit() { CGPUBase::Uninit(); }

void CGPUDrawRectangleFilter::SetLineWidth(int pixels) { m_lineWidth = pixels; }

// A style outside 0 to 6 leaves the previous one in force, which keeps m_lineStyle a valid index.
void CGPUDrawRectangleFilter::SetLineStyle(int style) {
  // The style indexes the pattern table.
  if (style >= 0 && style < kStyleCount) m_lineStyle = style;
}

void CGPUDrawRectangleFilter::SetColor(int colorref) { m_color = RectCoords::FromColorref(colorref); }

void CGPUDrawRectangleFilter::SetRect(const RECT* rect, int width, int height) {
  if (!m_vbo || !rect || width == 0 || height == 0) return;
  RectCoords::SetCorners(m_vbo, *rect, width, height, RectCoords::kLoopOrder);
}

void CGPUDrawRectangleFilter::Draw() {
  if (!m_vbo) return;
  glColor3ub(m_color.red, m_color.green, m_color.blue);
  glLineWidth(static_cast<GLfloat>(m_lineWidth));
  if (m_lineStyle != 0) {
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(m_stippleFactor, static_cast<GLushort>(m_patterns[m_lineStyle]));
  }
  RectCoords::DrawCorners(m_vbo, GL_LINE_LOOP);
  glDisable(GL_LINE_STIPPLE);
}

void CGPUDrawRectangleFilter::DrawToBuffer(unsigned char* pixels, const RECT* rect, int width, int height) {
  if (!pixels || !rect || width <= 0 || height <= 0) return;
  // The rectangle is clipped to the picture, and so is every pixel: a rectangle thinner than the
  // line width would otherwise paint rows outside the picture.
  RECT r;
  if (!RectCoords::ClipToPicture(*rect, width, height, &r)) return;
  const size_t stride = BgrPixels::Stride(width);
  const unsigned char bgr[3] = {m_color.blue, m_color.green, m_color.red};
  auto paint = [&](long long x, long long y) {
    if (x < 0 || x >= width || y < 0 || y >= height) return;
    std::memcpy(pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3, bgr, 3);
  };
  const unsigned pattern = static_cast<unsigned>(m_patterns[m_lineStyle]);
  const long long lineWidth = m_lineWidth;
  // Beyond these many steps inwards every pixel of an edge is outside the picture.
  const long long rowSteps = std::min<long long>(lineWidth, height);
  const long long columnSteps = std::min<long long>(lineWidth, width);
  // Rows counted from the bottom.
  const long long y0 = static_cast<long long>(height) - r.bottom;
  // With height 100, top 10 and bottom 30, y0 is 70 and y1 is 89, the first and last of the
  // rectangle's 20 rows.
  const long long y1 = static_cast<long long>(height) - r.top - 1;

  unsigned n = 0;
  for (long long x = r.left; x < r.right && x < width; ++x, ++n) {
    // The bottom and top edges share the step's bit, so their dashes line up; 0x0101 has bits 0
    // and 8 set and paints every eighth column.
    if (!((pattern >> (n % 16)) & 1u)) continue;
    for (long long k = 0; k < rowSteps; ++k) {
      paint(x, y0 + k);
      paint(x, y1 - k);
    }
  }
  n = 0;
  // The sides skip the rows of the two bands, so they cannot fill a dash gap in a corner: rows 70
  // to 89 with line width 2 leave 72 to 87.
  for (long long y = y0 + lineWidth; y < y1 + 1 - lineWidth && y < height; ++y, ++n) {
    if (!((pattern >> (n % 16)) & 1u)) continue;
    for (long long k = 0; k < columnSteps; ++k) {
      paint(r.left + k, y);
      paint(r.right - 1 - k, y);
    }
  }
}
