// Bicubic rescaling of packed 24-bit BGR pictures (rows padded to four bytes) through swscale, with
// the contexts kept between calls and made again only when one of their sizes changes.
//
// The scale goes into planar RGB, then is packed again: the same pixels as scaling packed BGR
// straight, at about half the cost (swscale's scaled packed output is its slow path).
//
// Equal sizes are copied row by row, as swscale would copy them but only within the region.
// swscale reads a few bytes past the last pixel of the last row it is given; a region that ends too
// near the end of the caller's buffer has its last rows fed from a padded copy, so no byte outside
// the buffer is ever read.
//
// Threads: one thread at a time per object (no lock of its own); no GL is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SwsContext;

class CBgrScaler {
 public:
  CBgrScaler() = default;
  ~CBgrScaler();
  CBgrScaler(const CBgrScaler&) = delete;
  CBgrScaler& operator=(const CBgrScaler&) = delete;

  // Scales the region of srcWidth x srcHeight pixels at src (rows srcStride bytes apart; srcEnd is
  // one past the last readable byte of the caller's buffer) into dstWidth x dstHeight pixels at dst
  // (rows dstStride bytes apart). False, with dst untouched, for a size below 1, a region that does
  // not fit before srcEnd, or when no context can be made.
  bool Scale(const uint8_t* src, int srcWidth, int srcHeight, size_t srcStride, const uint8_t* srcEnd, uint8_t* dst,
             int dstWidth, int dstHeight, size_t dstStride);

  // Bytes that swscale may read past the last pixel of a row; kept with a wide margin.
  static constexpr size_t kReadSlack = 64;

 private:
  SwsContext* m_context = nullptr;  // packed BGR -> planar RGB at the target size
  SwsContext* m_pack = nullptr;     // planar RGB -> packed BGR, same size
  std::vector<uint8_t> m_planar;
  uint8_t* m_planes[4] = {nullptr, nullptr, nullptr, nullptr};
  int m_planeStrides[4] = {0, 0, 0, 0};
  int m_srcWidth = -1;
  int m_srcHeight = -1;
  int m_dstWidth = -1;
  int m_dstHeight = -1;
  std::vector<uint8_t> m_tail;
};
