#include "src/BgrPixels.h"

#include <cstring>

#include "CpuClones.h"

namespace BgrPixels {

namespace {

using Bytes = uint8_t __attribute__((vector_size(16)));

}  // namespace

// Four pixels a step, one shuffle each; the last few pixels of a row one at a time, so no step reads
// or writes past the row's pixels.
LC_CPU_CLONES void ToRgbQuads(const unsigned char* pixels, int width, int height, unsigned char* quads) {
  if (!pixels || !quads || width < 1 || height < 1) return;
  const Bytes order = {2, 1, 0, 0, 5, 4, 3, 0, 8, 7, 6, 0, 11, 10, 9, 0};
  const Bytes opaque = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  const size_t stride = Stride(width);
  for (int y = 0; y < height; ++y) {
    const unsigned char* src = pixels + stride * static_cast<size_t>(y);
    unsigned char* dst = quads + static_cast<size_t>(width) * 4 * static_cast<size_t>(y);
    int x = 0;
    // A step reads 16 bytes for its 12.
    for (; 3 * x + 16 <= 3 * width; x += 4) {
      Bytes v;
      std::memcpy(&v, src + 3 * x, sizeof v);
      v = __builtin_shuffle(v, order) | opaque;
      std::memcpy(dst + 4 * x, &v, sizeof v);
    }
    for (; x < width; ++x) {
      dst[4 * x] = src[3 * x + 2];
      dst[4 * x + 1] = src[3 * x + 1];
      dst[4 * x + 2] = src[3 * x];
      dst[4 * x + 3] = 255;
    }
  }
}

LC_CPU_CLONES void FromQuads(const unsigned char* quads, int width, int height, unsigned char* pixels) {
  if (!pixels || !quads || width < 1 || height < 1) return;
  const Bytes order = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15};
  const size_t stride = Stride(width);
  for (int y = 0; y < height; ++y) {
    const unsigned char* src = quads + static_cast<size_t>(width) * 4 * static_cast<size_t>(y);
    unsigned char* dst = pixels + stride * static_cast<size_t>(y);
    int x = 0;
    // A step writes 16 bytes for its 12; the next step writes the 4 over again.
    for (; 3 * x + 16 <= 3 * width; x += 4) {
      Bytes v;
      std::memcpy(&v, src + 4 * x, sizeof v);
      v = __builtin_shuffle(v, order);
      std::memcpy(dst + 3 * x, &v, sizeof v);
    }
    for (; x < width; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
  }
}

}  // namespace BgrPixels
