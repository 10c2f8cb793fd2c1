// The rectangle outline tool of the GPU library, as far as the arrangers use it. The GPU
// library's outline filter is handed to the arrangers behind this interface (through
// IArrangerCollaborators), so the layout code does not depend on how that library is loaded.
#pragma once

#include "win32/base.h"

// Output thread only: Init, Uninit and Draw need its GL context current (the context must offer
// immediate mode). Colours are COLORREF (0x00BBGGRR).
class IArrangerRectFilter {
 public:
  virtual void Init() = 0;
  virtual void Uninit() = 0;
  // Outlines the rectangle last given to SetRect in the bound frame buffer.
  virtual void Draw() = 0;
  // Outlines rect in a 24-bit bottom-up picture of width x height. Callers pass a rectangle that
  // lies inside the picture.
  virtual void DrawToBuffer(unsigned char* pixels, const RECT* rect, int width, int height) = 0;
  virtual void SetRect(const RECT* rect, int width, int height) = 0;
  virtual void SetColor(int colorref) = 0;

 protected:
  // Released only through IArrangerCollaborators::DestroyDrawRectangleFilter.
  virtual ~IArrangerRectFilter() = default;
};
