/*
 * Converts and resizes in one libswscale pass, and flips the picture in the same pass by walking
 * the destination rows with a negative stride.
 */
#include "BgrxScaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

BgrxScaler::~BgrxScaler() { sws_freeContext(context_); }

bool BgrxScaler::Scale(const uint8_t* src, int srcWidth, int srcHeight, int srcStride, uint8_t* dst, int dstWidth,
                       int dstHeight) {
  if (!src || !dst || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) return false;
  context_ = sws_getCachedContext(context_, srcWidth, srcHeight, AV_PIX_FMT_BGR0, dstWidth, dstHeight, AV_PIX_FMT_BGR24,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!context_) return false;
  // Rounds each row up to whole 32-bit words: a width of 101 needs 303 bytes and gets 76 words, or
  // 304 bytes.
  const int dstStride = (24 * dstWidth + 31) / 32 * 4;
  // Bottom-up rows: start at the last row and step backwards.
  uint8_t* dstPlanes[4] = {dst + static_cast<size_t>(dstStride) * (dstHeight - 1), nullptr, nullptr, nullptr};
  int dstStrides[4] = {-dstStride, 0, 0, 0};
  const uint8_t* srcPlanes[4] = {src, nullptr, nullptr, nullptr};
  int srcStrides[4] = {srcStride, 0, 0, 0};
  // sws_scale returns the rows written, so a short or failed pass counts as failure.
  return sws_scale(context_, srcPlanes, srcStrides, 0, srcHeight, dstPlanes, dstStrides) == dstHeight;
}
