// Draws a texture into a rectangle of the bound target through a quad whose positions and texture
// coordinates it sets from RECT values, with the texture's alpha multiplied by a global alpha.
// Fitting with bars fills the rectangle first with an inner fill filter (fixed function).
// Filters that draw their own quads through the alpha program derive from it.
// Threads: as IGPUCombiner (the GL thread, serialised by the caller). When Uninit returns the
// program, the quad and the fill filter's quad are gone; the destructor also frees the fill filter.
#pragma once

#include "shadeworks/IGPUCombiner.h"
#include "src/CGPUBase.h"

class CGPUFillRectangleFilter;

class CGPUCombiner : public CGPUBase, public IGPUCombiner {
 public:
  // The sample of inputImageTexture with its alpha multiplied by the uniform "alpha".
  static const char* const kAlphaFragmentShader;

  CGPUCombiner();
  ~CGPUCombiner() override;

  void Init() override;
  void ApplyUniforms() override;
  void Uninit() override;
  void SetFillColor(int colorref) override;
  void DrawTextureInRect(unsigned texture, const RECT* dst, int targetWidth, int targetHeight, bool blend) override;
  void DrawTextureAspect(unsigned texture, int srcWidth, int srcHeight, int mode, const RECT* dst, int targetWidth,
                         int targetHeight, bool blend) override;
  void Draw(unsigned texture, bool blend) override;
  void SetAlpha(float alpha) override;
  void SetDstRect(const RECT* rect, int targetWidth, int targetHeight, bool resetTexCoords) override;
  void SetSrcRect(const RECT* rect, int textureWidth, int textureHeight, bool resetPositions) override;

 protected:
  float m_alpha = 1.0f;
  int m_alphaLocation = -1;
  CGPUFillRectangleFilter* m_fill = nullptr;
};
