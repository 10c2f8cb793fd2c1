/*
 * Paints a solid rectangle in the colour last set, along two paths. SetRect stores the corners in
 * the quad that Init made and Draw submits them, so nothing is drawn before Init; FillBuffer takes
 * the rectangle directly and works without the quad.
 */
#include "src/CGPUFillRectangleFilter.h"

#include <GL/glew.h>

#include <cstring>

#include "src/BgrPixels.h"

void CGPUFillRectangleFilter::Init() {
  CGPUBase::Uninit();
  InitVBO();
}

void CGPUFillRectangleFilter::Uninit() { CGPUBase::Uninit(); }

void CGPUFillRectangleFilter::SetColor(int colorref) { m_color = RectCoords::FromColorref(colorref); }

void CGPUFillRectangleFilter::SetRect(const RECT* rect, int width, int height) {
  if (!m_vbo || !rect || width == 0 || height == 0) return;
  RectCoords::SetCorners(m_vbo, *rect, width, height, RectCoords::kStripOrder);
}

void CGPUFillRectangleFilter::Draw() {
  if (!m_vbo) return;
  glColor3ub(m_color.red, m_color.green, m_color.blue);
  RectCoords::DrawCorners(m_vbo, GL_TRIANGLE_STRIP);
}

void CGPUFillRectangleFilter::FillBuffer(unsigned char* pixels, const RECT* rect, int width, int height) {
  if (!pixels || !rect || width <= 0 || height <= 0) return;
  // A rectangle reaching outside the picture must not write outside it.
  RECT r;
  if (!RectCoords::ClipToPicture(*rect, width, height, &r)) return;
  const size_t stride = BgrPixels::Stride(width);
  const unsigned char bgr[3] = {m_color.blue, m_color.green, m_color.red};
  // Rows counted from the bottom.
  for (int y = height - r.bottom; y <= height - r.top - 1; ++y) {
    // For height 100, top 10 and bottom 30 the loop fills rows 70 to 89; p starts at the left
    // column and stays inside the row because r is already clipped.
    unsigned char* p = pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(r.left) * 3;
    for (int x = r.left; x < r.right; ++x, p += 3) std::memcpy(p, bgr, 3);
  }
}
