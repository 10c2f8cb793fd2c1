// Fills a rectangle with one colour: on the GPU as one fixed-function triangle strip into the bound
// target, or in a 24-bit bottom-up BGR picture in main memory. A filter without a program: its Init
// only makes the 4-vertex quad whose copy in main memory holds the rectangle.
// Threads: as IGPUFillRectangleFilter (the GL thread; FillBuffer any thread, serialised by the
// caller). When Uninit or the destructor returns the quad is gone.
#pragma once

#include "shadeworks/IGPUFillRectangleFilter.h"
#include "src/CGPUBase.h"
#include "src/RectCoords.h"

class CGPUFillRectangleFilter : public CGPUBase, public IGPUFillRectangleFilter {
 public:
  CGPUFillRectangleFilter() = default;
  ~CGPUFillRectangleFilter() override = default;

  void Init() override;
  void Uninit() override;
  void SetColor(int colorref) override;
  void Draw() override;
  void FillBuffer(unsigned char* pixels, const RECT* rect, int width, int height) override;
  void SetRect(const RECT* rect, int width, int height) override;

 private:
  RectCoords::BgrColor m_color{0, 0, 0};
};
