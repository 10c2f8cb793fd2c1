// The library's CPU pixel buffers and the copy, blend, load and scale helpers all its drawing uses.
// Buffers hold 24- or 32-bit pixels (B, G, R[, A], straight alpha), rows padded to 4 bytes, stored
// bottom-up. Rectangles given to the blend and copy helpers are in memory row order.
// Threads: no state of their own; callers serialise use of a buffer.
#pragma once

#include <cstdint>

#include "win32/base.h"

struct BitmapBuffer {
  uint8_t* bits = nullptr;  // owned, new[]
  unsigned size = 0;        // bytes allocated; only grows
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 32;

  BitmapBuffer() = default;
  ~BitmapBuffer() { delete[] bits; }
  BitmapBuffer(const BitmapBuffer&) = delete;
  BitmapBuffer& operator=(const BitmapBuffer&) = delete;
  // Sizes the buffer (growing it when needed) for width x height at bpp.
  void Resize(int w, int h, int bpp);
  unsigned Stride() const;
};

unsigned BufferStride(int width, int bpp);
void EnsureBuffer(uint8_t** bits, unsigned* size, int width, int height, int bpp);
void ClampRect(RECT* r, int x0, int x1, int y0, int y1);
void FlipRect(RECT* r, int height);
// Blends srcRect of src onto dstRect of dst: source memory row srcRect.top + k lands on destination
// row dstRect.top + k, columns likewise; whatever falls outside either buffer is skipped.
void BlendImage(uint8_t* dst, int dstW, int dstH, int dstBpp, const RECT* dstRect, const uint8_t* src, int srcW,
                int srcH, int srcBpp, const RECT* srcRect);
void BlendImageAt(uint8_t* dst, int dstW, int dstH, int dstBpp, const POINT* at, const uint8_t* src, int srcW, int srcH,
                  int srcBpp);
// As BlendImage, without blending: a 32-bit destination takes the source's alpha (255 from a 24-bit
// source).
void CopyImageRect(uint8_t* dst, int dstW, int dstH, int dstBpp, const RECT* dstRect, const uint8_t* src, int srcW,
                   int srcH, int srcBpp, const RECT* srcRect);
// Loads a picture (BMP, PNG, JPEG, GIF); a failure leaves out unchanged.
bool LoadImageFile(BitmapBuffer* out, const wchar_t* path);
// Bicubic rescale of a 32-bit buffer into dst (resized to width x height, 32 bits).
bool ScaleBicubic(const BitmapBuffer& src, BitmapBuffer* dst, int width, int height);
