/*
 * Provides the storage and pixel access behind decoded pictures: allocation fixes the size,
 * stride, pixel block and colour table together, and the readers turn each stored depth into 8-bit
 * blue, green and red. Allocation leaves the row order alone, so whoever fills the picture sets it
 * before addressing rows. The readers check neither coordinates nor depth and rely on a picture
 * that was allocated successfully.
 */
#include "PictureData.h"

#include "win32/file_limits.h"

#include <cstring>
#include <new>

namespace gdiplus_internal {

bool IsStoredDepth(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// Rounds each row up to whole 32-bit units: 5 pixels at 24 bits are 120 bits, rounded to 128, so
// 16 bytes.
size_t StrideFor(int width, int bpp) {
  return ((static_cast<size_t>(bpp) * static_cast<size_t>(width) + 31) & ~static_cast<size_t>(31)) / 8;
}

bool PictureData::Allocate(int w, int h, int depth, bool zero) {
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || !IsStoredDepth(depth)) return false;
  // Every decoder sizes its picture here from the header it has read, before it decodes a pixel.
  if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > file_limits::kPicturePixels) return false;
  const size_t rowBytes = StrideFor(w, depth);
  const size_t total = rowBytes * static_cast<size_t>(h);
  // Uninitialised on purpose: a corrupt header claiming a huge picture then costs address space,
  // not memory, until the decoder gives up on the missing data.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[total]);
  if (!block) return false;
  if (zero) std::memset(block.get(), 0, total);
  try {
    table.assign(depth <= 8 ? (size_t{1} << depth) : 0, RGBQUAD{0, 0, 0, 0});
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The dimensions and the block change only once both allocations have succeeded, so a failure
  // leaves the old pixels and their size in step.
  width = w;
  height = h;
  bpp = depth;
  stride = rowBytes;
  bits = std::move(block);
  size = total;
  return true;
}

void PictureData::ClearPadding() {
  const size_t usedBits = static_cast<size_t>(width) * static_cast<size_t>(bpp);
  const size_t whole = usedBits / 8;
  const unsigned rest = static_cast<unsigned>(usedBits % 8);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = Row(y);
    size_t from = whole;
    // Pixels fill a byte from the high bits, so the used high bits are kept. At 1 bit and width
    // 10, whole is 1 and rest is 2: byte 1 is masked with 0xC0 and zeroing starts at byte 2.
    if (rest != 0) row[from++] &= static_cast<uint8_t>(0xFFu << (8 - rest));
    std::memset(row + from, 0, stride - from);
  }
}

void ReadBgra(const PictureData& pic, int x, int y, uint8_t bgra[4]) {
  const uint8_t* row = pic.Row(y);
  switch (pic.bpp) {
    case 32:
      std::memcpy(bgra, row + 4 * static_cast<size_t>(x), 4);
      return;
    case 24:
      std::memcpy(bgra, row + 3 * static_cast<size_t>(x), 3);
      bgra[3] = 255;
      return;
    case 16: {
      const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      const unsigned c[3] = {v & 31u, (v >> 5) & 31u, (v >> 10) & 31u};
      // Repeating the top three bits at the bottom spreads 0..31 over the full 0..255: 31 becomes
      // 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
      for (int i = 0; i < 3; ++i) bgra[i] = static_cast<uint8_t>((c[i] << 3) | (c[i] >> 2));
      bgra[3] = 255;
      return;
    }
    default: {
      const int bit = x * pic.bpp;
      // At 4 bits per pixel, x = 2 gives bit 8: byte 1 with shift 4, its upper half.
      const int shift = 8 - pic.bpp - (bit & 7);
      const unsigned index = (row[bit >> 3] >> shift) & ((1u << pic.bpp) - 1);
      const RGBQUAD& q = pic.table[index];  // the table always has 1 << bpp entries
      bgra[0] = q.rgbBlue;
      bgra[1] = q.rgbGreen;
      bgra[2] = q.rgbRed;
      bgra[3] = 255;
      return;
    }
  }
}

// 24-bit rows are copied and 32-bit rows lose their alpha without blending; other depths go
// through ReadBgra pixel by pixel. Only 3 × width bytes are written, so padding in dst is left to
// the caller.
void RowToBgr24(const PictureData& pic, int y, uint8_t* dst) {
  if (pic.bpp == 24) {
    std::memcpy(dst, pic.Row(y), 3 * static_cast<size_t>(pic.width));
    return;
  }
  if (pic.bpp == 32) {
    const uint8_t* src = pic.Row(y);
    for (int x = 0; x < pic.width; ++x, src += 4, dst += 3) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
    }
    return;
  }
  uint8_t px[4];
  for (int x = 0; x < pic.width; ++x, dst += 3) {
    ReadBgra(pic, x, y, px);
    dst[0] = px[0];
    dst[1] = px[1];
    dst[2] = px[2];
  }
}

}  // namespace gdiplus_internal
