/*
 * Makes the content of a picture look slimmer by stretching a centred part of it over a target of
 * given size. Mode 0 crops rows or columns and scales evenly; mode 1 cuts the picture into eight
 * vertical strips and narrows the middle ones most. ComputeSqueezeCrop and ComputeStrips supply
 * the geometry both to DrawSlim, which draws textured quads, and to WarpBuffer, which scales in
 * main memory. DrawSlim needs Init and SetSourceSize beforehand, while WarpBuffer gets the size as
 * arguments.
 */
#include "src/CGPUSlimFilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "src/BgrPixels.h"
#include "texelcore/IVBO.h"

namespace {

// Within this, the source already has the aspect of the widened target and is used whole.
constexpr double kAspectTolerance = 5e-4;

}  // namespace

void CGPUSlimFilter::SetLevel(int level) { m_level = std::clamp(level, 0, kMaxLevel); }

void CGPUSlimFilter::SetSourceSize(int width, int height) {
  m_srcWidth = width;
  m_srcHeight = height;
}

// For a 640 x 480 source and target and k = 10, the widened target is 704 wide. Its aspect of
// 1.467 exceeds the source's 1.333, so the rows are cut to 48000 / 110 = 436, and stretching those
// to 480 makes the content about a tenth taller at unchanged width. A source wider than the
// widened target loses columns instead; a size below 1 returns the whole picture.
CGPUSlimFilter::SqueezeCrop CGPUSlimFilter::ComputeSqueezeCrop(int level, int w, int h, int dstWidth, int dstHeight) {
  SqueezeCrop crop{w, h};
  if (w < 1 || h < 1 || dstWidth < 1 || dstHeight < 1) return crop;
  const int64_t k = std::clamp(level, 0, kMaxLevel) / 4;
  const int64_t widened = (k + 100) * dstWidth / 100;
  const double sourceAspect = static_cast<double>(w) / h;
  const double targetAspect = static_cast<double>(widened) / dstHeight;
  if (std::fabs(sourceAspect - targetAspect) <= kAspectTolerance) return crop;
  if (sourceAspect > targetAspect) {
    crop.columns = static_cast<int>(std::clamp<int64_t>(widened * h / dstHeight, 1, w));
  } else {
    crop.rows = static_cast<int>(std::clamp<int64_t>(dstHeight * int64_t{100} / (k + 100) * w / dstWidth, 1, h));
  }
  return crop;
}

CGPUSlimFilter::StripLayout CGPUSlimFilter::ComputeStrips(int level, int w) {
  StripLayout layout{};
  const int m = -std::clamp(level, 0, kMaxLevel) / 4;
  // A width below the strip count makes the strips 0 wide; both callers test for that total of 0
  // before they divide by it.
  const int stripWidth = std::max(w, 0) / kStripCount;
  layout.offsets[0] = 0;
  for (int j = 0; j < kStripCount; ++j) {
    // 3, 2, 1, 0 towards the middle, then 0, 1, 2, 3 outwards.
    const int s = j < 4 ? 3 - j : j - 4;
    // With m = -10 the weights are 0, -3, -6, -10 and then the same mirrored; strips of 100
    // columns become 100, 97, 94, 90, 90, 94, 97, 100, in total 762.
    layout.weights[j] = static_cast<int>(std::trunc(m * (1.0 - s / 3.0)));
    layout.widths[j] = (layout.weights[j] + 100) * stripWidth / 100;
    layout.offsets[j + 1] = layout.offsets[j] + layout.widths[j];
  }
  layout.total = layout.offsets[kStripCount];
  return layout;
}

void CGPUSlimFilter::SetQuad(float x0, float x1, float s0, float s1, float t0, float t1) {
  m_vbo->SetPosition(0, x0, -1.0f, 0.0f, 1.0f);
  m_vbo->SetPosition(1, x1, -1.0f, 0.0f, 1.0f);
  m_vbo->SetPosition(2, x0, 1.0f, 0.0f, 1.0f);
  m_vbo->SetPosition(3, x1, 1.0f, 0.0f, 1.0f);
  m_vbo->SetTexCoord(0, s0, t0);
  m_vbo->SetTexCoord(1, s1, t0);
  m_vbo->SetTexCoord(2, s0, t1);
  m_vbo->SetTexCoord(3, s1, t1);
  m_vbo->Update();
}

void CGPUSlimFilter::DrawSlim(unsigned texture, int dstWidth, int dstHeight) {
  if (!m_vbo || dstWidth < 1 || dstHeight < 1 || m_srcWidth < 1 || m_srcHeight < 1) return;
  const int w = m_srcWidth, h = m_srcHeight;
  if (m_mode == 0) {
    const SqueezeCrop crop = ComputeSqueezeCrop(m_level, w, h, dstWidth, dstHeight);
    const double e = static_cast<double>(w - crop.columns) / 2.0 / w;
    const double g = static_cast<double>(h - crop.rows) / 2.0 / h;
    SetQuad(-1.0f, 1.0f, static_cast<float>(e), static_cast<float>(1.0 - e), static_cast<float>(g),
            static_cast<float>(1.0 - g));
    Draw(texture, false);
    return;
  }
  if (m_mode != 1) return;
  const StripLayout strips = ComputeStrips(m_level, w);
  if (m_level == 0 || strips.total == 0) {
    SetQuad(-1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    Draw(texture, false);
    return;
  }
  // Rows kept so that the strips' total width keeps the target's aspect; never more than all.
  const double d = std::max(0.0, (1.0 - static_cast<double>(strips.total) * dstHeight / dstWidth / h) / 2.0);
  const double total = strips.total;
  // Dividing by the total spreads the narrowed strips over the full width again, so the outermost
  // come out wider than an eighth and the middle ones narrower. The one quad is rewritten before
  // each draw.
  for (int j = 0; j < kStripCount; ++j) {
    const double x0 = strips.offsets[j] / total * 2.0 - 1.0;
    const double x1 = (strips.offsets[j] + strips.widths[j]) / total * 2.0 - 1.0;
    const double s0 = j * 0.125;
    SetQuad(static_cast<float>(x0), static_cast<float>(x1), static_cast<float>(s0), static_cast<float>(s0 + 0.125),
            static_cast<float>(d), static_cast<float>(1.0 - d));
    Draw(texture, false);
  }
}

// Returns 0 on success, 1 when scaling fails or the strips have no width, and -1 for bad arguments
// or another mode. When a later strip fails, dst keeps the strips already written.
int CGPUSlimFilter::WarpBuffer(const unsigned char* src, int w, int h, unsigned char* dst, int dstWidth,
                               int dstHeight) {
  if (!src || !dst || w < 1 || h < 1 || dstWidth < 1 || dstHeight < 1) return -1;
  const size_t srcStride = BgrPixels::Stride(w);
  const size_t dstStride = BgrPixels::Stride(dstWidth);
  const unsigned char* srcEnd = src + srcStride * static_cast<size_t>(h);
  if (m_mode == 0) {
    const SqueezeCrop crop = ComputeSqueezeCrop(m_level, w, h, dstWidth, dstHeight);
    const size_t x0 = static_cast<size_t>((w - crop.columns) / 2);
    const size_t y0 = static_cast<size_t>((h - crop.rows) / 2);
    // A context for this call alone: the crop follows the level, which may change every frame.
    CBgrScaler scaler;
    return scaler.Scale(src + y0 * srcStride + x0 * 3, crop.columns, crop.rows, srcStride, srcEnd, dst, dstWidth,
                        dstHeight, dstStride)
               ? 0
               : 1;
  }
  if (m_mode != 1) return -1;
  if (m_level == 0) {
    return m_stripScalers[0].Scale(src, w, h, srcStride, srcEnd, dst, dstWidth, dstHeight, dstStride) ? 0 : 1;
  }
  const StripLayout strips = ComputeStrips(m_level, w);
  if (strips.total == 0) return 1;
  const int stripWidth = w / kStripCount;
  // Rows kept so that the strips' total width keeps the target's aspect; never more than all.
  const int64_t wanted = static_cast<int64_t>(dstHeight) * strips.total / dstWidth;
  // The upper bound leaves at least one row: h = 5 allows y0 = 2 and so one row. For h = 600, a
  // target of 800 x 600 and a total of 762, wanted is 571, y0 is 14 and rows is 572.
  const int y0 = static_cast<int>(std::clamp<int64_t>((h - wanted) / 2, 0, (h - 1) / 2));
  const int rows = h - 2 * y0;
  for (int j = 0; j < kStripCount; ++j) {
    const int64_t left = static_cast<int64_t>(dstWidth) * strips.offsets[j] / strips.total;
    // This strip's right edge and the next one's left come from the same quotient, so rounding
    // leaves neither gap nor overlap and the last strip ends exactly at dstWidth.
    const int64_t right = static_cast<int64_t>(dstWidth) * (strips.offsets[j] + strips.widths[j]) / strips.total;
    if (right <= left) continue;
    const unsigned char* from = src + srcStride * static_cast<size_t>(y0) + static_cast<size_t>(stripWidth * j) * 3;
    if (!m_stripScalers[j].Scale(from, stripWidth, rows, srcStride, srcEnd, dst + static_cast<size_t>(left) * 3,
                                 static_cast<int>(right - left), dstHeight, dstStride)) {
      return 1;
    }
  }
  return 0;
}

// Scales the whole picture whatever the mode and level, with a scaler separate from those of the
// strips.
bool CGPUSlimFilter::Rescale(const unsigned char* src, int w, int h, unsigned char* dst, int dstWidth, int dstHeight) {
  if (!src || !dst || w < 1 || h < 1 || dstWidth < 1 || dstHeight < 1) return false;
  const size_t srcStride = BgrPixels::Stride(w);
  return m_rescaler.Scale(src, w, h, srcStride, src + srcStride * static_cast<size_t>(h), dst, dstWidth, dstHeight,
                          BgrPixels::Stride(dstWidth));
}
