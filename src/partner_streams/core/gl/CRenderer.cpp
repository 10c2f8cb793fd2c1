/*
 * Presents a picture in a window by one of two paths, GL drawing or a GDI copy. Both skip an
 * invisible window and read the window size afresh on each call, so a resize needs no notice. The
 * GDI path keeps one bitmap header and one scaling buffer between calls, and so must not run on
 * two threads at once.
 */
#include "core/gl/CRenderer.h"

#include <GL/glew.h>

#include <cstdlib>

#include "core/base/FrameUtils.h"
#include "wgl/wgl.h"

CRenderer::CRenderer(HWND window, HDC deviceContext) : m_window(window), m_dc(deviceContext) { InitBitmapInfo(); }

void CRenderer::InitBitmapInfo() {
  BITMAPINFOHEADER& header = m_bitmapInfo.bmiHeader;
  header = BITMAPINFOHEADER{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = m_width;
  header.biHeight = m_height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  // Called from the constructor, this gives 0 because the size is still 0 x 0. GDI accepts 0 for
  // BI_RGB, so RenderFrame has only width and height to update.
  header.biSizeImage = static_cast<DWORD>(FrameStride(m_width, 24) * std::abs(m_height));
}

void CRenderer::UpdateWindowSize() {
  RECT rect{};
  // On failure the size from the last successful call stays in use.
  if (!GetWindowRect(m_window, &rect)) return;
  m_width = rect.right - rect.left;
  m_height = rect.bottom - rect.top;
}

void CRenderer::RenderTexture(unsigned texture, IGPUCombiner* combiner) {
  if (IsWindowVisible(m_window) != TRUE || !combiner) return;
  // Without a current context (the contexts could not be made) there is nothing to draw with.
  if (!wglGetCurrentContext()) return;
  UpdateWindowSize();
  glViewport(0, 0, m_width, m_height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  combiner->Draw(texture, false);
  SwapBuffers(m_dc);
}

void CRenderer::RenderFrame(const void* pixels, int width, int height) {
  if (IsWindowVisible(m_window) != TRUE) return;
  if (!pixels || width < 1 || height < 1) return;
  UpdateWindowSize();
  BITMAPINFOHEADER& header = m_bitmapInfo.bmiHeader;
  if (m_width == width && m_height == height) {
    header.biWidth = width;
    // A positive height tells GDI that the rows are bottom-up.
    header.biHeight = height;
    SetDIBitsToDevice(m_dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), pixels, &m_bitmapInfo, DIB_RGB_COLORS);
    return;
  }
  if (m_width < 1 || m_height < 1) return;
  EnsureFrameCapacity(&m_scaled, m_width, m_height, 24);
  if (!m_scaled.pixels) return;
  // Proportions are not kept: a 1280 x 720 picture in an 800 x 600 window is stretched to 800 x
  // 600.
  ScaleFrame(m_scaled.pixels, m_width, m_height, pixels, width, height, false);
  header.biWidth = m_width;
  header.biHeight = m_height;
  SetDIBitsToDevice(m_dc, 0, 0, static_cast<DWORD>(m_width), static_cast<DWORD>(m_height), 0, 0, 0,
                    static_cast<UINT>(m_height), m_scaled.pixels, &m_bitmapInfo, DIB_RGB_COLORS);
}
