/*
 * Checks that the source region lies inside the caller's buffer, copies it when the sizes are
 * equal, and otherwise runs two swscale passes: m_context scales into the planes held in m_planar,
 * and m_pack interleaves those planes into dst. Contexts and planes are rebuilt together when a
 * size changes, because both depend on the sizes. The source may be fed as two slices, the second
 * from m_tail, and both must be scaled before packing starts.
 */
#include "src/CBgrScaler.h"

#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

CBgrScaler::~CBgrScaler() {
  sws_freeContext(m_context);
  sws_freeContext(m_pack);
}

bool CBgrScaler::Scale(const uint8_t* src, int srcWidth, int srcHeight, size_t srcStride, const uint8_t* srcEnd,
                       uint8_t* dst, int dstWidth, int dstHeight, size_t dstStride) {
  if (!src || !dst || !srcEnd || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) return false;
  const size_t rowBytes = static_cast<size_t>(srcWidth) * 3;
  if (srcStride < rowBytes || dstStride < static_cast<size_t>(dstWidth) * 3 || srcEnd <= src) return false;
  const size_t available = static_cast<size_t>(srcEnd - src);
  // The last row needs only its pixels, not its padding: 3 rows of 5 pixels at stride 16 need 16 *
  // 2 + 15 = 47 bytes.
  if (srcStride * static_cast<size_t>(srcHeight - 1) + rowBytes > available) return false;

  if (srcWidth == dstWidth && srcHeight == dstHeight) {
    // What swscale does for equal sizes, row by row: its own copy takes whole strides, so it would
    // write past a region narrower than the picture.
    for (int y = 0; y < srcHeight; ++y) {
      std::memcpy(dst + dstStride * static_cast<size_t>(y), src + srcStride * static_cast<size_t>(y), rowBytes);
    }
    return true;
  }
  if (!m_context || m_srcWidth != srcWidth || m_srcHeight != srcHeight || m_dstWidth != dstWidth ||
      m_dstHeight != dstHeight) {
    sws_freeContext(m_context);
    sws_freeContext(m_pack);
    m_context = sws_getContext(srcWidth, srcHeight, AV_PIX_FMT_BGR24, dstWidth, dstHeight, AV_PIX_FMT_GBRP, SWS_BICUBIC,
                               nullptr, nullptr, nullptr);
    m_pack = sws_getContext(dstWidth, dstHeight, AV_PIX_FMT_GBRP, dstWidth, dstHeight, AV_PIX_FMT_BGR24, SWS_BICUBIC,
                            nullptr, nullptr, nullptr);
    // The sizes stay at -1 until contexts and planes are all in place, so a failed set-up is tried
    // again at the next call.
    m_srcWidth = m_srcHeight = m_dstWidth = m_dstHeight = -1;
    const int bytes = av_image_get_buffer_size(AV_PIX_FMT_GBRP, dstWidth, dstHeight, 64);
    if (!m_context || !m_pack || bytes <= 0) {
      sws_freeContext(m_context);
      sws_freeContext(m_pack);
      m_context = m_pack = nullptr;
      return false;
    }
    // Room behind the planes for the over-read of the packing pass.
    m_planar.assign(static_cast<size_t>(bytes) + kReadSlack, 0);
    // m_planes points into m_planar, so the vector must not be resized without filling these
    // again; the alignment must equal the one used for the size above.
    av_image_fill_arrays(m_planes, m_planeStrides, m_planar.data(), AV_PIX_FMT_GBRP, dstWidth, dstHeight, 64);
    m_srcWidth = srcWidth;
    m_srcHeight = srcHeight;
    m_dstWidth = dstWidth;
    m_dstHeight = dstHeight;
  }

  const int srcStrides[4] = {static_cast<int>(srcStride), 0, 0, 0};
  uint8_t* const* dstPlanes = m_planes;
  const int* dstStrides = m_planeStrides;
  // Rows whose over-read would run past srcEnd come from a copy with room behind it; swscale takes
  // the two parts as consecutive slices.
  int firstCopied = srcHeight;
  // With 10 rows of 300 bytes at stride 300 and 3000 bytes available, the last row would need 2700
  // + 300 + 64 = 3064 and is copied; the row before ends at 2764 and is read in place, so
  // firstCopied is 9.
  while (firstCopied > 0 && srcStride * static_cast<size_t>(firstCopied - 1) + rowBytes + kReadSlack > available) {
    --firstCopied;
  }
  if (firstCopied > 0) {
    const uint8_t* const planes[4] = {src, nullptr, nullptr, nullptr};
    sws_scale(m_context, planes, srcStrides, 0, firstCopied, dstPlanes, dstStrides);
  }
  if (firstCopied < srcHeight) {
    const int copiedRows = srcHeight - firstCopied;
    const size_t copiedBytes = srcStride * static_cast<size_t>(copiedRows - 1) + rowBytes;
    m_tail.assign(copiedBytes + kReadSlack, 0);
    std::memcpy(m_tail.data(), src + srcStride * static_cast<size_t>(firstCopied), copiedBytes);
    const uint8_t* const tail[4] = {m_tail.data(), nullptr, nullptr, nullptr};
    // The slice start is firstCopied although the data begins at m_tail's first byte: swscale
    // counts rows of the whole picture.
    sws_scale(m_context, tail, srcStrides, firstCopied, copiedRows, dstPlanes, dstStrides);
  }
  uint8_t* const packed[4] = {dst, nullptr, nullptr, nullptr};
  const int packedStrides[4] = {static_cast<int>(dstStride), 0, 0, 0};
  sws_scale(m_pack, m_planes, m_planeStrides, 0, dstHeight, packed, packedStrides);
  return true;
}
