// The buffer path's pictures: 24 bits per pixel (bytes blue, green, red), rows padded to four bytes
// and stored bottom-up. Helpers for the colour filters' operations on them.
// Threads: any thread (plain arithmetic on the caller's memory).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace BgrPixels {

inline size_t Stride(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3); }

// Calls op(pixel) with the address of every pixel's first byte; nothing for a null picture or a
// size below 1.
template <typename Op>
void ForEachPixel(unsigned char* pixels, int width, int height, Op op) {
  if (!pixels || width < 1 || height < 1) return;
  const size_t stride = Stride(width);
  for (int y = 0; y < height; ++y) {
    unsigned char* p = pixels + stride * static_cast<size_t>(y);
    for (int x = 0; x < width; ++x, p += 3) op(p);
  }
}

// The picture's rows, in memory order, as rows of width x 4 bytes: red, green, blue, 255.
void ToRgbQuads(const unsigned char* pixels, int width, int height, unsigned char* quads);
// The first three bytes of each four-byte pixel of width x 4 byte rows into the picture's pixels, as
// they stand (the row padding is not touched).
void FromQuads(const unsigned char* quads, int width, int height, unsigned char* pixels);

// trunc(value) clamped to 0..255 (the conversion truncates); NaN gives 0, so no value from a
// user's setting is out of range.
inline uint8_t TruncToByte(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 255.0) return 255;
  return static_cast<uint8_t>(value);
}

}  // namespace BgrPixels
