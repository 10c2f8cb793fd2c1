// Fills a rectangle with one colour in the bound target (fixed-function) or in a 24-bit bottom-up
// BGR picture in main memory. Rectangles are RECT values (y growing downwards) in pixels of a
// target of width x height; colours are COLORREF (0x00BBGGRR).
//
// Made and released by CProcessorFactory; creating it touches no GL. Threads: Init, Uninit, SetRect
// and Draw run on the thread whose GL context is current (the context must offer immediate mode);
// FillBuffer needs no context. No lock of its own: callers serialise its use. When Uninit returns
// the filter's GL objects are gone (Init may follow again).
#pragma once

#include "shadeworks/ShadeworksApi.h"
#include "win32/base.h"

class SHADEWORKS_API IGPUFillRectangleFilter {
 public:
  virtual void Init() = 0;
  virtual void Uninit() = 0;
  // Black at creation.
  virtual void SetColor(int colorref) = 0;
  // Fills the rectangle last given to SetRect.
  virtual void Draw() = 0;
  // Fills the part of rect that lies inside a picture of width x height.
  virtual void FillBuffer(unsigned char* pixels, const RECT* rect, int width, int height) = 0;
  // Nothing before Init.
  virtual void SetRect(const RECT* rect, int width, int height) = 0;

 protected:
  // Released only through CProcessorFactory::DestroyFillRectFilter.
  virtual ~IGPUFillRectangleFilter() = default;
  friend class CProcessorFactory;
};
