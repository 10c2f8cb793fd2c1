// Outlines a rectangle, solid or dashed: on the GPU as a fixed-function line loop into the bound
// target, or inside the rectangle's edges in a 24-bit bottom-up BGR picture in main memory, where a
// 16-bit dash pattern decides step by step (bit n mod 16 of step n) whether a step paints. A filter
// without a program: its Init only makes the 4-vertex quad whose copy in main memory holds the
// corners.
// Threads: as IGPUDrawRectangleFilter (the GL thread; DrawToBuffer any thread, serialised by the
// caller). When Uninit or the destructor returns the quad is gone.
#pragma once

#include "shadeworks/IGPUDrawRectangleFilter.h"
#include "src/CGPUBase.h"
#include "src/RectCoords.h"

class CGPUDrawRectangleFilter : public CGPUBase, public IGPUDrawRectangleFilter {
 public:
  static constexpr int kStyleCount = 7;

  CGPUDrawRectangleFilter() = default;
  ~CGPUDrawRectangleFilter() override = default;

  void Init() override;
  void Uninit() override;
  void Draw() override;
  void DrawToBuffer(unsigned char* pixels, const RECT* rect, int width, int height) override;
  void SetRect(const RECT* rect, int width, int height) override;
  void SetLineWidth(int pixels) override;
  void SetLineStyle(int style) override;
  void SetColor(int colorref) override;

 private:
  int m_lineWidth = 2;
  int m_stippleFactor = 1;
  int m_lineStyle = 0;
  int m_patterns[kStyleCount] = {0xFFFF, 0x0101, 0x27FF, 0x33FF, 0x3F3F, 0x24FF, 0x55FF};
  RectCoords::BgrColor m_color{255, 255, 255};
};
