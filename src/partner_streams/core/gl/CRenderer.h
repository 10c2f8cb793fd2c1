// Shows the composed picture in the preview window: the GPU path draws a texture over the whole
// window and swaps; the processor path copies a 24-bit bottom-up picture to the window, scaled to
// the window's size when the two differ. A hidden or minimised window gets nothing.
//
// Threads: the output thread (both paths; RenderTexture with the output context current), and for
// preview refreshes the engine's caller under the engine's frame lock. No lock of its own.
#pragma once

#include <cstdint>

#include "core/base/CFrameBuffer.h"
#include "shadeworks/IGPUCombiner.h"
#include "win32/windows.h"

class CRenderer {
 public:
  // deviceContext is the preview's device context, shared with COpenGLManager.
  CRenderer(HWND window, HDC deviceContext);
  virtual ~CRenderer() = default;
  CRenderer(const CRenderer&) = delete;
  CRenderer& operator=(const CRenderer&) = delete;

  void InitBitmapInfo();
  // Width and height from the window rectangle.
  void UpdateWindowSize();
  // Draws texture over the window through the combiner and presents it.
  void RenderTexture(unsigned texture, IGPUCombiner* combiner);
  // pixels: width x height, 24 bits, rows bottom-up and padded to 4 bytes.
  void RenderFrame(const void* pixels, int width, int height);

 private:
  int32_t m_width = 0;
  int32_t m_height = 0;
  HWND m_window = nullptr;
  HDC m_dc = nullptr;
  BITMAPINFO m_bitmapInfo{};  // its header describes the picture handed to GDI
  CFrameBuffer m_scaled;      // the picture at the window's size; only grows
};
