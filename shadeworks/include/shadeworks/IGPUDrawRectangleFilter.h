// Draws a rectangle outline, solid or dashed, into the bound target (fixed-function lines) or into
// a 24-bit bottom-up BGR picture in main memory. Rectangles are RECT values (y growing downwards) in
// pixels of a target of width x height; colours are COLORREF (0x00BBGGRR).
//
// Made and released by CProcessorFactory; creating it touches no GL. Threads: Init, Uninit, SetRect
// and Draw run on the thread whose GL context is current (the context must offer immediate mode);
// DrawToBuffer needs no context. No lock of its own: callers serialise its use. When Uninit returns
// the filter's GL objects are gone (Init may follow again).
#pragma once

#include "shadeworks/ShadeworksApi.h"
#include "win32/base.h"

class SHADEWORKS_API IGPUDrawRectangleFilter {
 public:
  virtual void Init() = 0;
  virtual void Uninit() = 0;
  // Outlines the rectangle last given to SetRect.
  virtual void Draw() = 0;
  // Outlines rect, inside its edges, in a picture of width x height; nothing of it lands outside the
  // picture.
  virtual void DrawToBuffer(unsigned char* pixels, const RECT* rect, int width, int height) = 0;
  // Nothing before Init.
  virtual void SetRect(const RECT* rect, int width, int height) = 0;
  // Line width in pixels (2 at creation).
  virtual void SetLineWidth(int pixels) = 0;
  // 0 solid (at creation), 1 to 6 dash patterns; other values are ignored.
  virtual void SetLineStyle(int style) = 0;
  // White at creation.
  virtual void SetColor(int colorref) = 0;

 protected:
  // Released only through CProcessorFactory::DestroyDrawRectangleFilter.
  virtual ~IGPUDrawRectangleFilter() = default;
  friend class CProcessorFactory;
};
