// The picture record of the processor path: a device-independent bitmap in memory, rows stored
// bottom-up (row 0 is the bottom of the picture), each row padded to a multiple of 4 bytes.
#pragma once

#include <cstdint>

// Bytes of one row of width pixels at bitsPerPixel.
inline int64_t FrameStride(int width, int bitsPerPixel) {
  return (static_cast<int64_t>(bitsPerPixel) * width + 31) / 32 * 4;
}

// libswscale reads a few bytes past the last pixel of its source (up to 24 seen): every buffer it
// scales from keeps this many zeroed bytes behind the picture, so that read stays inside the block.
constexpr int64_t kScalerReadSlack = 64;

// A plain record without locking: the owner's lock guards it. The record owns its pixel block
// (C heap) and frees it when destroyed; the block only ever grows.
class CFrameBuffer {
 public:
  CFrameBuffer() = default;
  ~CFrameBuffer();
  CFrameBuffer(const CFrameBuffer&) = delete;
  CFrameBuffer& operator=(const CFrameBuffer&) = delete;
  CFrameBuffer(CFrameBuffer&& other) noexcept;
  CFrameBuffer& operator=(CFrameBuffer&& other) noexcept;

  // When width and height are at least 1 and the picture at the buffer's own depth needs more than
  // the capacity, replaces the block by one of that size (contents not kept). A failed allocation
  // leaves no block (pixels null, capacity 0).
  static void Allocate(CFrameBuffer* buffer);

  int32_t fitMode = 1;   // 0 crop the source to fill, 1 fit it whole inside with black bars
  int32_t capacity = 0;  // bytes of the pixel block
  uint8_t* pixels = nullptr;
  int32_t bitsPerPixel = 24;  // 24 or 32
  int32_t width = 0;
  int32_t height = 0;
};

// Grows the block to hold a picture of that size and depth; width, height and depth fields stay.
void EnsureFrameCapacity(CFrameBuffer* buffer, int width, int height, int bitsPerPixel);
