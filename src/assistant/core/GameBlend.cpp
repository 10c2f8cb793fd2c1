/*
 * Lays a source rectangle over a destination picture pixel by pixel, without scaling. BlendFrame
 * clamps both rectangles with ClampRect, cuts the column count to what the destination can hold,
 * and turns rows counted from the top into rows of the bottom-up buffers.
 */
#include "core/GameBlend.h"

#include <algorithm>

namespace {
// std::clamp needs its lower bound first, so a negative limit swaps the bounds.
LONG Limit(LONG v, int32_t limit) { return limit >= 0 ? std::clamp<LONG>(v, 0, limit) : std::clamp<LONG>(v, limit, 0); }
// Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 15 bytes and take 16.
int64_t Stride(int64_t width, int64_t bits) { return ((width * bits + 31) / 32) * 4; }
}  // namespace

void ClampRect(RECT* r, int32_t width, int32_t height) {
  if (!r) return;
  r->left = Limit(r->left, width);
  r->right = Limit(r->right, width);
  r->top = Limit(r->top, height);
  r->bottom = Limit(r->bottom, height);
}

void BlendFrame(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstBits, const RECT* dstRect,
                const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcBits, const RECT* srcRect) {
  if ((dstBits != 24 && dstBits != 32) || (srcBits != 24 && srcBits != 32)) return;
  if (!dst || !src || !dstRect || !srcRect || dstWidth < 1 || dstHeight < 1 || srcWidth < 1 || srcHeight < 1) return;
  RECT d = *dstRect, s = *srcRect;
  ClampRect(&d, dstWidth, dstHeight);
  ClampRect(&s, srcWidth, srcHeight);
  // The column count is the source's; cut it at the destination's right edge so no row overruns.
  const int64_t columns = std::min<int64_t>(int64_t(s.right) - s.left, int64_t(dstWidth) - d.left);
  const int64_t rows = int64_t(s.bottom) - s.top;
  if (rows <= 0 || columns <= 0) return;
  const int64_t dstStride = Stride(dstWidth, dstBits), srcStride = Stride(srcWidth, srcBits);
  const int db = dstBits / 8, sb = srcBits / 8;
  for (int64_t i = 0; i < rows; ++i) {
    // With height 720 and top 10, the first row drawn is buffer row 709; later rows go down in
    // memory.
    const int64_t dr = int64_t(dstHeight) - 1 - (d.top + i), sr = int64_t(srcHeight) - 1 - (s.top + i);
    // Stops once the rows run past the destination's bottom edge.
    if (dr < 0 || sr < 0) break;
    uint8_t* dp = dst + dr * dstStride + int64_t(d.left) * db;
    const uint8_t* sp = src + sr * srcStride + int64_t(s.left) * sb;
    for (int64_t j = 0; j < columns; ++j, dp += db, sp += sb) {
      // A 24-bit source is opaque, and a 32-bit destination keeps its fourth byte.
      if (sb == 3) {
        dp[0] = sp[0], dp[1] = sp[1], dp[2] = sp[2];
        continue;
      }
      const unsigned a = sp[3];
      if (a == 0) continue;
      if (a == 255) {
        dp[0] = sp[0], dp[1] = sp[1], dp[2] = sp[2];
      } else {
        // With alpha 128, source 200 over destination 100 gives (200 * 128 + 100 * 127) / 255 =
        // 150.
        for (int c = 0; c < 3; ++c) dp[c] = static_cast<uint8_t>(std::min(255u, (sp[c] * a + dp[c] * (255 - a)) / 255));
      }
      if (db == 4) dp[3] = static_cast<uint8_t>(a);
    }
  }
}
