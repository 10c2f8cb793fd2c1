/*
 * Manages the pixel block's lifetime: a move hands it over and leaves the source without one,
 * while growth replaces it with a zeroed block. Allocate passes the record's own size and depth to
 * EnsureFrameCapacity, which works from its arguments and leaves those fields alone.
 */
#include "core/base/CFrameBuffer.h"

#include <cstdlib>
#include <limits>
#include <utility>

#include "log.h"

CFrameBuffer::~CFrameBuffer() { std::free(pixels); }

CFrameBuffer::CFrameBuffer(CFrameBuffer&& other) noexcept
    : fitMode(other.fitMode),
      capacity(std::exchange(other.capacity, 0)),
      pixels(std::exchange(other.pixels, nullptr)),
      bitsPerPixel(other.bitsPerPixel),
      width(other.width),
      height(other.height) {}

CFrameBuffer& CFrameBuffer::operator=(CFrameBuffer&& other) noexcept {
  if (this != &other) {
    std::free(pixels);
    fitMode = other.fitMode;
    capacity = std::exchange(other.capacity, 0);
    pixels = std::exchange(other.pixels, nullptr);
    bitsPerPixel = other.bitsPerPixel;
    width = other.width;
    height = other.height;
  }
  return *this;
}

void CFrameBuffer::Allocate(CFrameBuffer* buffer) {
  if (buffer) EnsureFrameCapacity(buffer, buffer->width, buffer->height, buffer->bitsPerPixel);
}

void EnsureFrameCapacity(CFrameBuffer* buffer, int width, int height, int bitsPerPixel) {
  if (!buffer || width < 1 || height < 1 || bitsPerPixel < 1) return;
  // A 5x2 picture at 24 bits has rows padded to 16 bytes, so it needs 32.
  const int64_t needed = FrameStride(width, bitsPerPixel) * height;
  if (needed <= buffer->capacity && buffer->pixels) return;
  // The old block goes before the new one is requested, and both fields are cleared because either
  // failure below returns early.
  std::free(buffer->pixels);
  buffer->pixels = nullptr;
  buffer->capacity = 0;
  // The capacity field is 32-bit; a picture beyond that is no picture this system makes.
  if (needed > std::numeric_limits<int32_t>::max()) {
    LOGE("frame of %dx%d at %d bits is too large", width, height, bitsPerPixel);
    return;
  }
  buffer->pixels = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(needed + kScalerReadSlack)));
  if (!buffer->pixels) {
    LOGE("cannot allocate %lld bytes for a %dx%d frame", static_cast<long long>(needed), width, height);
    return;
  }
  // The slack is not counted, so a block reused at full capacity still has it behind the picture.
  buffer->capacity = static_cast<int32_t>(needed);
}
