/*
 * Places a texture on a target by rewriting the four vertices of one quad and drawing it with a
 * global alpha. SetDstRect writes positions and SetSrcRect texture coordinates; each can also
 * reset the other half, and what is not reset stays from the call before. DrawTextureInRect and
 * DrawTextureAspect choose the vertices through these two and then draw. Init must come first,
 * since it makes the alpha location and the fill filter that the bars need.
 */
#include "src/CGPUCombiner.h"

#include <GL/glew.h>

#include <cmath>
#include <new>

#include "src/CGPUFillRectangleFilter.h"
#include "src/RectCoords.h"
#include "texelcore/CGLObjectFactory.h"

const char* const CGPUCombiner::kAlphaFragmentShader =
    "#version 330 core\n"
    "in vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform float alpha;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec4 c = texture(inputImageTexture, textureCoordinate);\n"
    "  fragColor = vec4(c.rgb, c.a * alpha);\n"
    "}\n";

CGPUCombiner::CGPUCombiner() { m_fragmentSource = kAlphaFragmentShader; }

CGPUCombiner::~CGPUCombiner() { delete m_fill; }

void CGPUCombiner::Init() {
  CGPUBase::Init();
  const GLuint program = GetProgram();
  m_alphaLocation = program ? glGetUniformLocation(program, "alpha") : -1;
  // Made once and kept across Uninit, so a later Init only initialises it again. If the allocation
  // fails the pointer stays null, and its users skip the fill.
  if (!m_fill) m_fill = new (std::nothrow) CGPUFillRectangleFilter();
  if (m_fill) m_fill->Init();
}

// With no program the location is -1, which glUniform1f ignores.
void CGPUCombiner::ApplyUniforms() { glUniform1f(m_alphaLocation, m_alpha); }

void CGPUCombiner::Uninit() {
  if (m_fill) m_fill->Uninit();
  CGPUBase::Uninit();
}

// The fill filter exists only from the first Init on; a colour given earlier is dropped.
void CGPUCombiner::SetFillColor(int colorref) {
  if (m_fill) m_fill->SetColor(colorref);
}

void CGPUCombiner::Draw(unsigned texture, bool blend) { CGPUBase::Draw(texture, blend); }

void CGPUCombiner::SetAlpha(float alpha) { m_alpha = alpha; }

// A null rectangle, a missing quad or an empty target leaves the vertices as they were. With
// resetTexCoords false the texture coordinates of an earlier SetSrcRect stay in force.
void CGPUCombiner::SetDstRect(const RECT* rect, int targetWidth, int targetHeight, bool resetTexCoords) {
  if (!m_vbo || !rect || targetWidth < 1 || targetHeight < 1) return;
  RectCoords::SetCorners(m_vbo, *rect, targetWidth, targetHeight, RectCoords::kStripOrder);
  if (resetTexCoords) {
    m_vbo->SetTexCoord(0, 0.0f, 0.0f);
    m_vbo->SetTexCoord(1, 1.0f, 0.0f);
    m_vbo->SetTexCoord(2, 0.0f, 1.0f);
    m_vbo->SetTexCoord(3, 1.0f, 1.0f);
  }
  m_vbo->Update();
}

void CGPUCombiner::SetSrcRect(const RECT* rect, int textureWidth, int textureHeight, bool resetPositions) {
  if (!m_vbo || !rect || textureWidth <= 0 || textureHeight <= 0) return;
  const float w = static_cast<float>(textureWidth), h = static_cast<float>(textureHeight);
  const float left = rect->left / w, right = rect->right / w;
  // RECT counts y down from the top, texture coordinates count up from the bottom, hence the flip:
  // in a height of 100, top 10 and bottom 40 become 0.9 and 0.6.
  const float bottom = (h - rect->bottom) / h, top = (h - rect->top) / h;
  m_vbo->SetTexCoord(0, left, bottom);
  m_vbo->SetTexCoord(1, right, bottom);
  m_vbo->SetTexCoord(2, left, top);
  m_vbo->SetTexCoord(3, right, top);
  // The reset spreads the quad over the whole viewport in clip coordinates.
  if (resetPositions) {
    m_vbo->SetPosition(0, -1.0f, -1.0f, 0.0f, 1.0f);
    m_vbo->SetPosition(1, 1.0f, -1.0f, 0.0f, 1.0f);
    m_vbo->SetPosition(2, -1.0f, 1.0f, 0.0f, 1.0f);
    m_vbo->SetPosition(3, 1.0f, 1.0f, 0.0f, 1.0f);
  }
  m_vbo->Update();
}

void CGPUCombiner::DrawTextureInRect(unsigned texture, const RECT* dst, int targetWidth, int targetHeight, bool blend) {
  CGLObjectFactory::GetGLError("before updating vbo two");
  SetDstRect(dst, targetWidth, targetHeight, true);
  CGLObjectFactory::GetGLError("after updating vbo two");
  Draw(texture, blend);
}

// Compares the source's aspect a with the rectangle's aspect b: equal ones fill the rectangle,
// otherwise mode 0 crops the source and mode 1 adds bars.
void CGPUCombiner::DrawTextureAspect(unsigned texture, int srcWidth, int srcHeight, int mode, const RECT* dst,
                                     int targetWidth, int targetHeight, bool blend) {
  if (!dst) return;
  const int dw = dst->right - dst->left;
  const int dh = dst->bottom - dst->top;
  // An empty source or rectangle has nothing to show, and its aspect would be infinite or NaN.
  if (srcWidth <= 0 || srcHeight <= 0 || dw <= 0 || dh <= 0) return;
  const double a = static_cast<double>(srcWidth) / srcHeight;
  const double b = static_cast<double>(dw) / dh;
  CGLObjectFactory::GetGLError("before updating vbo one");
  if (std::fabs(a - b) <= 1e-7) {
    SetDstRect(dst, targetWidth, targetHeight, true);
  } else if (mode == 0) {
    // Crop the source centred to the rectangle's aspect.
    RECT src{0, 0, srcWidth, srcHeight};
    if (a > b) {
      // For 800x400 into 400x400, b is 1 and cw 400, so the source columns 200 to 600 are kept.
      // Taking right from left keeps the crop centred; an odd remainder makes it one pixel wider
      // than cw.
      const int cw = static_cast<int>(srcHeight * b);
      src.left = (srcWidth - cw) / 2;
      src.right = srcWidth - src.left;
    } else {
      const int ch = static_cast<int>(srcWidth / b);
      src.top = (srcHeight - ch) / 2;
      src.bottom = srcHeight - src.top;
    }
    // Both resets are off, so that the crop's texture coordinates and the rectangle's positions
    // end up together in the quad.
    SetSrcRect(&src, srcWidth, srcHeight, false);
    SetDstRect(dst, targetWidth, targetHeight, false);
  } else if (mode == 1) {
    // Bars in the fill colour, then the whole texture fitted centred.
    if (m_fill) {
      // The fill covers the whole rectangle, so it must be drawn before the picture.
      m_fill->SetRect(dst, targetWidth, targetHeight);
      m_fill->Draw();
    }
    RECT fit = *dst;
    if (a > b) {
      // For 800x400 into 400x400, a is 2 and fh 200, so top and bottom each move in by 100.
      const int fh = static_cast<int>(dw / a);
      fit.top += (dh - fh) / 2;
      fit.bottom -= (dh - fh) / 2;
    } else {
      const int fw = static_cast<int>(dh * a);
      fit.left += (dw - fw) / 2;
      fit.right -= (dw - fw) / 2;
    }
    SetDstRect(&fit, targetWidth, targetHeight, true);
  }
  CGLObjectFactory::GetGLError("after updating vbo one");
  Draw(texture, blend);
}
