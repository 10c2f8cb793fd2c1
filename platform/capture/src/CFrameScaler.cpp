#include "src/CFrameScaler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "CpuClones.h"

namespace {
// Larger destination rectangles are refused rather than scaled into a huge scratch picture.
constexpr int kMaxSide = 16384;
}  // namespace

CFrameScaler::~CFrameScaler() { sws_freeContext(context_); }

namespace {

using Bytes = uint8_t __attribute__((vector_size(16)));

inline void BlendPixel(const uint8_t* s, uint8_t* d) {
  const unsigned a = s[3];
  if (a == 255) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  } else if (a != 0) {
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * a + d[c] * (255 - a)) / 255);
  }
}

// count pixels of BGRA over the frame's BGR by their alpha. A camera's pictures are opaque: four
// opaque pixels are one shuffle, whose 12 bytes alone are stored (the frame's next pixel may still
// be blended over).
LC_CPU_CLONES void BlendRow(const uint8_t* s, uint8_t* d, int64_t count) {
  const Bytes order = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15};
  int64_t x = 0;
  for (; x + 4 <= count; x += 4) {
    uint32_t words[4];
    std::memcpy(words, s + 4 * x, sizeof words);
    if ((words[0] & words[1] & words[2] & words[3]) >> 24 == 255) {
      Bytes v;
      std::memcpy(&v, words, sizeof v);
      v = __builtin_shuffle(v, order);
      std::memcpy(d + 3 * x, &v, 12);
    } else {
      for (int64_t i = x; i < x + 4; ++i) BlendPixel(s + 4 * i, d + 3 * i);
    }
  }
  for (; x < count; ++x) BlendPixel(s + 4 * x, d + 3 * x);
}

}  // namespace

bool CFrameScaler::Draw(const PictureView& picture, uint8_t* frame, int lineSize, int frameWidth, int frameHeight,
                        int dstX, int dstY, int dstW, int dstH, int srcX, int srcY, int srcW, int srcH) {
  if (!picture.pixels || picture.width < 1 || picture.height < 1 || !frame || frameWidth < 1 || frameHeight < 1 ||
      static_cast<int64_t>(lineSize) < static_cast<int64_t>(frameWidth) * 3)
    return false;
  if (dstW < 1 || dstH < 1 || dstW > kMaxSide || dstH > kMaxSide) return false;
  if (srcX == 0 && srcY == 0 && srcW == 0 && srcH == 0) {
    srcW = picture.width;
    srcH = picture.height;
  }
  if (srcX < 0 || srcY < 0 || srcW < 1 || srcH < 1 || srcX > picture.width - srcW || srcY > picture.height - srcH)
    return false;

  // Nothing of the destination inside the frame: done, nothing to scale.
  const int64_t left = std::max<int64_t>(dstX, 0), right = std::min<int64_t>(int64_t(dstX) + dstW, frameWidth);
  const int64_t bottom = std::max<int64_t>(dstY, 0), top = std::min<int64_t>(int64_t(dstY) + dstH, frameHeight);
  if (left >= right || bottom >= top) return true;

  const int topRow = picture.rowsBottomFirst ? picture.height - srcY - srcH : srcY;
  const uint8_t* region = picture.pixels + static_cast<size_t>(topRow) * picture.stride + static_cast<size_t>(srcX) * 4;

  const uint8_t* scaled = region;
  int scaledStride = picture.stride;
  if (srcW != dstW || srcH != dstH) {
    context_ = sws_getCachedContext(context_, srcW, srcH, AV_PIX_FMT_BGRA, dstW, dstH, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                    nullptr, nullptr, nullptr);
    if (!context_) return false;
    scaledStride = dstW * 4;
    // The scaler writes whole vector blocks: a width that is no multiple of the block runs past the
    // last row's end.
    scratch_.resize(static_cast<size_t>(scaledStride) * dstH + 64);
    uint8_t* target = scratch_.data();
    sws_scale(context_, &region, &picture.stride, 0, srcH, &target, &scaledStride);
    scaled = scratch_.data();
  }

  // Scaled row r is the r-th row from the top of the destination rectangle.
  for (int64_t bufferRow = bottom; bufferRow < top; ++bufferRow) {
    const int64_t r = int64_t(dstY) + dstH - 1 - bufferRow;
    BlendRow(scaled + r * scaledStride + (left - dstX) * 4, frame + bufferRow * lineSize + left * 3, right - left);
  }
  return true;
}
