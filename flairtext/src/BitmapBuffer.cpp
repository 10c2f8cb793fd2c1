/*
 * Sizes pixel buffers, clips rectangles and runs the pixel loops for copying, blending, loading
 * and scaling pictures on the CPU. Row lengths come from one stride formula, so buffers filled by
 * one helper can be read by another. The copy and blend calls share a single clipped loop and
 * differ only in what they do to a pair of pixels. Loading turns pictures into the bottom-up row
 * order, and scaling hands 32-bit buffers to libswscale.
 */
#include "BitmapBuffer.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "gdiplus/CImage.h"

// Rounds the row's bits up to a multiple of 32 before dividing into bytes: 3 pixels at 24 bits are
// 72 bits, rounded to 96, so 12 bytes with 3 of padding.
unsigned BufferStride(int width, int bpp) { return ((unsigned(bpp) * unsigned(width) + 31) & ~31u) / 8; }

unsigned BitmapBuffer::Stride() const { return BufferStride(width, bitsPerPixel); }

// Negative sizes count as 0. Pixels are neither cleared nor rearranged when the old block is large
// enough, so a caller that needs a blank picture must clear it.
void BitmapBuffer::Resize(int w, int h, int bpp) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  EnsureBuffer(&bits, &size, w, h, bpp);
  width = w;
  height = h;
  bitsPerPixel = bpp;
}

// Growing replaces the block with a zeroed one and drops the old pixels; pointers taken from the
// old block are then invalid.
void EnsureBuffer(uint8_t** bits, unsigned* size, int width, int height, int bpp) {
  const unsigned need = BufferStride(std::max(width, 0), bpp) * unsigned(std::max(height, 0));
  if (need <= *size) return;
  delete[] * bits;
  *bits = new uint8_t[need]();
  *size = need;
}

// A rectangle wholly outside collapses to an empty one: left 120 and right 150 within 0..100 both
// become 100. std::clamp needs x0 <= x1 and y0 <= y1.
void ClampRect(RECT* r, int x0, int x1, int y0, int y1) {
  r->left = std::clamp<LONG>(r->left, x0, x1);
  r->right = std::clamp<LONG>(r->right, x0, x1);
  r->top = std::clamp<LONG>(r->top, y0, y1);
  r->bottom = std::clamp<LONG>(r->bottom, y0, y1);
}

// Converts between top-down and bottom-up rows; applying it twice restores the rectangle. With
// height 100, rows 10..30 become 70..90.
void FlipRect(RECT* r, int height) {
  const LONG top = height - r->bottom, bottom = height - r->top;
  r->top = top;
  r->bottom = bottom;
}

namespace {

// Runs fn(dstPixel, srcPixel) over the pairs of pixels both rectangles and both buffers hold.
template <class Fn>
void ForEachPair(uint8_t* dst, int dstW, int dstH, int dstBpp, const RECT* dstRect, const uint8_t* src, int srcW,
                 int srcH, int srcBpp, const RECT* srcRect, Fn fn) {
  if (!dst || !src || !dstRect || !srcRect) return;
  if ((dstBpp != 24 && dstBpp != 32) || (srcBpp != 24 && srcBpp != 32)) return;
  // The smaller of the two rectangles sets the size, so nothing is stretched.
  const int h = std::min(srcRect->bottom - srcRect->top, dstRect->bottom - dstRect->top);
  const int w = std::min(srcRect->right - srcRect->left, dstRect->right - dstRect->left);
  if (w <= 0 || h <= 0) return;
  // The part of 0..w that lands inside both buffers.
  const int c0 = std::max({0, -srcRect->left, -dstRect->left});
  // Offsets are shared by both sides, which keeps the pixels paired after clipping. With w 20, a
  // destination left of -5 and dstW 10, c runs from 5 to 15: source column left + 5 lands on
  // destination column 0.
  const int c1 = std::min({w, srcW - srcRect->left, dstW - dstRect->left});
  const int r0 = std::max({0, -srcRect->top, -dstRect->top});
  const int r1 = std::min({h, srcH - srcRect->top, dstH - dstRect->top});
  if (c0 >= c1 || r0 >= r1) return;
  const unsigned ds = BufferStride(dstW, dstBpp), ss = BufferStride(srcW, srcBpp);
  const int dpx = dstBpp / 8, spx = srcBpp / 8;
  for (int r = r0; r < r1; ++r) {
    uint8_t* d = dst + size_t(dstRect->top + r) * ds + size_t(dstRect->left + c0) * dpx;
    const uint8_t* s = src + size_t(srcRect->top + r) * ss + size_t(srcRect->left + c0) * spx;
    for (int c = c0; c < c1; ++c, d += dpx, s += spx) fn(d, s);
  }
}

}  // namespace

void BlendImage(uint8_t* dst, int dstW, int dstH, int dstBpp, const RECT* dstRect, const uint8_t* src, int srcW,
                int srcH, int srcBpp, const RECT* srcRect) {
  const bool dst32 = dstBpp == 32;
  // A 24-bit source has no alpha and simply overwrites the colours; a 32-bit destination keeps the
  // alpha it had.
  if (srcBpp == 24) {
    ForEachPair(dst, dstW, dstH, dstBpp, dstRect, src, srcW, srcH, srcBpp, srcRect, [](uint8_t* d, const uint8_t* s) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    });
    return;
  }
  ForEachPair(dst, dstW, dstH, dstBpp, dstRect, src, srcW, srcH, srcBpp, srcRect,
              [dst32](uint8_t* d, const uint8_t* s) {
                const unsigned a = s[3];
                if (a == 0) return;
                if (a == 255) {
                  d[0] = s[0];
                  d[1] = s[1];
                  d[2] = s[2];
                  if (dst32) d[3] = 255;
                  return;
                }
                // Straight-alpha mix in integers, rounded down: a 128, destination 100 and source
                // 200 give (127 * 100 + 128 * 200) / 255 = 150.
                for (int i = 0; i < 3; ++i) d[i] = uint8_t(std::min(255u, ((255 - a) * d[i] + a * s[i]) / 255));
                if (dst32) d[3] = uint8_t(a);
              });
}

void BlendImageAt(uint8_t* dst, int dstW, int dstH, int dstBpp, const POINT* at, const uint8_t* src, int srcW, int srcH,
                  int srcBpp) {
  if (!at) return;
  const RECT d{at->x, at->y, at->x + srcW, at->y + srcH}, s{0, 0, srcW, srcH};
  BlendImage(dst, dstW, dstH, dstBpp, &d, src, srcW, srcH, srcBpp, &s);
}

void CopyImageRect(uint8_t* dst, int dstW, int dstH, int dstBpp, const RECT* dstRect, const uint8_t* src, int srcW,
                   int srcH, int srcBpp, const RECT* srcRect) {
  const bool dst32 = dstBpp == 32, src32 = srcBpp == 32;
  ForEachPair(dst, dstW, dstH, dstBpp, dstRect, src, srcW, srcH, srcBpp, srcRect,
              [dst32, src32](uint8_t* d, const uint8_t* s) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                if (dst32) d[3] = src32 ? s[3] : 255;
              });
}

bool LoadImageFile(BitmapBuffer* out, const wchar_t* path) {
  if (!out || !path) return false;
  CImage image;
  // The file and its depth are checked before out is touched, which is what keeps the old picture
  // after a failure. Palette pictures are refused here too, because their depth is neither 24 nor
  // 32.
  if (FAILED(image.Load(path))) return false;
  const int bpp = image.GetBPP();
  if (bpp != 24 && bpp != 32) return false;
  const int w = image.GetWidth(), h = image.GetHeight();
  // Kept at the picture's own depth; rows stored bottom-up.
  EnsureBuffer(&out->bits, &out->size, w, h + 1, bpp);  // one spare row
  out->width = w;
  out->height = h;
  out->bitsPerPixel = bpp;
  const unsigned stride = out->Stride();
  for (int y = 0; y < h; ++y) {
    // CImage counts rows from the top, so memory row 0 takes picture row h - 1. Asking for each
    // row's address also makes the copy independent of the image's own row order.
    const uint8_t* s = static_cast<const uint8_t*>(image.GetPixelAddress(0, h - 1 - y));
    std::memcpy(out->bits + size_t(y) * stride, s, size_t(w) * (bpp / 8));
  }
  return true;
}

// src and dst must be different buffers, since dst is resized before src is read. Both are
// bottom-up, so the rows are scaled in memory order without a flip.
bool ScaleBicubic(const BitmapBuffer& src, BitmapBuffer* dst, int width, int height) {
  if (!dst || !src.bits || src.bitsPerPixel != 32 || src.width < 1 || src.height < 1 || width < 1 || height < 1)
    return false;
  dst->Resize(width, height, 32);
  SwsContext* ctx = sws_getContext(src.width, src.height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_BGRA, SWS_BICUBIC,
                                   nullptr, nullptr, nullptr);
  // dst already has its new size here but no scaled pixels, so its content is of no use after
  // false.
  if (!ctx) return false;
  const uint8_t* srcPlanes[4] = {src.bits, nullptr, nullptr, nullptr};
  const int srcStrides[4] = {int(src.Stride()), 0, 0, 0};
  uint8_t* dstPlanes[4] = {dst->bits, nullptr, nullptr, nullptr};
  const int dstStrides[4] = {int(dst->Stride()), 0, 0, 0};
  sws_scale(ctx, srcPlanes, srcStrides, 0, src.height, dstPlanes, dstStrides);
  sws_freeContext(ctx);
  return true;
}
