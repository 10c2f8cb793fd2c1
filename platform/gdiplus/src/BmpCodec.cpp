// BMP files read and written by hand: uncompressed 1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up
// or top-down, BI_RGB and BI_BITFIELDS; the core (12-byte) header and the 40-, 52-, 56-, 108- and
// 124-byte info headers.
#include <bit>
#include <cstring>

#include "PictureData.h"

namespace gdiplus_internal {
namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

// Reads byte by byte, so it works at odd offsets and on a host of either byte order. It checks no
// bounds: the caller must know that the bytes exist.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// One channel of a BI_BITFIELDS pixel, scaled to 0 … 255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // Mask 0x7C00 gives shift 10 and, from 0x1F, 5 bits. A zero mask returns early because its 32
  // trailing zeros would make the shift below undefined; Get then tests the mask first.
  explicit Channel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = std::bit_width(m >> shift);
  }
  uint8_t Get(uint32_t pixel, uint8_t absent) const {
    if (mask == 0) return absent;
    uint32_t v = (pixel & mask) >> shift;
    // Wide channels keep their top 8 bits: a 10-bit 1023 becomes 1023 >> 2 = 255.
    if (bits > 8) return static_cast<uint8_t>(v >> (bits - 8));
    if (bits == 8) return static_cast<uint8_t>(v);
    // Narrow channels are stretched so that their highest level reaches 255: of 5 bits, 31 gives
    // 255 and 16 gives 16 × 255 / 31 = 131. A plain left shift would stop at 248.
    return static_cast<uint8_t>(v * 255u / ((1u << bits) - 1u));
  }
};

}  // namespace

// Works in the order header, checks, allocation, palette, pixels. Everything that sizes a read or
// a write is checked against the data's size before it is used, since each field comes from the
// file.
bool DecodeBmp(const uint8_t* data, size_t size, PictureData* out) {
  // 26 bytes are the 14-byte file header and the smallest info header, so the fixed reads below
  // and the core header's fields stay inside the data.
  if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
  const uint32_t pixelOffset = Le32(data + 10);
  const uint32_t headerSize = Le32(data + 14);
  const uint8_t* h = data + 14;

  int64_t width = 0, height = 0;
  int bpp = 0;
  uint32_t compression = kBiRgb;
  uint32_t colorsUsed = 0;
  size_t paletteEntry = 4;
  size_t paletteStart = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha

  if (headerSize == 12) {
    // The core header's sizes are unsigned 16-bit values, so such a file can never be top-down;
    // its palette entries have three bytes instead of four.
    width = Le16(h + 4);
    height = Le16(h + 6);
    bpp = Le16(h + 10);
    paletteEntry = 3;
    paletteStart = 14 + 12;
  } else if (headerSize >= 40 && headerSize <= size - 14) {
    // The cast keeps the sign, which for the height means top-down rows. Held in 64 bits, even the
    // lowest 32-bit height can be negated below without overflow.
    width = static_cast<int32_t>(Le32(h + 4));
    height = static_cast<int32_t>(Le32(h + 8));
    bpp = Le16(h + 14);
    compression = Le32(h + 16);
    colorsUsed = Le32(h + 32);
    paletteStart = 14 + static_cast<size_t>(headerSize);
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
      const size_t maskCount = compression == kBiAlphaBitfields ? 4 : 3;
      if (headerSize >= 52) {
        // From 52 bytes on, the header itself holds the colour masks at offset 40, and from 56
        // bytes the alpha mask after them.
        for (size_t i = 0; i < 3; ++i) masks[i] = Le32(h + 40 + 4 * i);
        if (headerSize >= 56) masks[3] = Le32(h + 52);
      } else {
        // A plain info header keeps its masks just after it.
        if (paletteStart + 4 * maskCount > size) return false;
        for (size_t i = 0; i < maskCount; ++i) masks[i] = Le32(data + paletteStart + 4 * i);
        // The palette position moves past the masks, 12 or 16 bytes of them.
        paletteStart += 4 * maskCount;
      }
    }
  } else {
    return false;
  }

  const bool topDown = height < 0;
  if (topDown) height = -height;
  // Has to come before the sizes are narrowed to int and multiplied into byte counts.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  if (!IsStoredDepth(bpp)) return false;
  const bool bitfields = compression == kBiBitfields || compression == kBiAlphaBitfields;
  // Run-length compressed files are refused here, and masks are accepted only with 16 or 32 bits.
  if (compression != kBiRgb && !(bitfields && (bpp == 16 || bpp == 32))) return false;
  if (bitfields && (masks[0] | masks[1] | masks[2]) == 0) return false;

  const int w = static_cast<int>(width);
  const int hgt = static_cast<int>(height);
  const size_t srcStride = StrideFor(w, bpp);
  // The offset is compared first so that size - pixelOffset cannot wrap around to a huge value.
  if (pixelOffset > size || srcStride * static_cast<size_t>(hgt) > size - pixelOffset) return false;

  if (!out->Allocate(w, hgt, bpp, false)) return false;
  out->bottomUp = true;

  if (bpp <= 8) {
    // Zero colours used means the full table, 16 entries for 4 bits; a larger claim is cut to
    // that.
    size_t count = colorsUsed != 0 ? colorsUsed : (size_t{1} << bpp);
    if (count > (size_t{1} << bpp)) count = size_t{1} << bpp;
    // The palette ends where the pixels start, whatever the header claims.
    const size_t available = pixelOffset > paletteStart ? (pixelOffset - paletteStart) / paletteEntry : 0;
    // With four-byte entries from byte 54 and pixels at byte 454, at most 100 are read. Since
    // pixelOffset is within the data, so are these reads.
    if (count > available) count = available;
    if (count == 0) return false;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* e = data + paletteStart + i * paletteEntry;
      out->table[i] = RGBQUAD{e[0], e[1], e[2], 0};
    }
  }

  const uint8_t* pixels = data + pixelOffset;
  // 16-bit pixels are kept as 5-5-5, so a file with exactly those masks needs no conversion.
  // 32-bit files with masks go through the channels even if their order already matches.
  const bool plainCopy = !bitfields || (bpp == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F);
  for (int fileRow = 0; fileRow < hgt; ++fileRow) {
    const uint8_t* src = pixels + static_cast<size_t>(fileRow) * srcStride;
    // Row counts from the top of the picture: in a bottom-up file of 3 rows, file row 0 goes to
    // row 2.
    uint8_t* dst = out->Row(topDown ? fileRow : hgt - 1 - fileRow);
    if (plainCopy) {
      std::memcpy(dst, src, srcStride);
      continue;
    }
    const Channel r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
    for (int x = 0; x < w; ++x) {
      if (bpp == 32) {
        const uint32_t v = Le32(src + 4 * static_cast<size_t>(x));
        uint8_t* d = dst + 4 * static_cast<size_t>(x);
        d[0] = b.Get(v, 0);
        d[1] = g.Get(v, 0);
        d[2] = r.Get(v, 0);
        // Without an alpha mask the pixel becomes opaque.
        d[3] = a.Get(v, 255);
      } else {
        const uint32_t v = Le16(src + 2 * static_cast<size_t>(x));
        // Repacks to 5-5-5: pure red 0xF800 of a 5-6-5 file becomes level 255, then 31, then
        // 0x7C00. A 5-bit level survives the trip (16 to 131 to 16), while a 6-bit green loses its
        // lowest bit.
        const uint32_t p = ((r.Get(v, 0) >> 3) << 10) | ((g.Get(v, 0) >> 3) << 5) | (b.Get(v, 0) >> 3);
        dst[2 * x] = static_cast<uint8_t>(p);
        dst[2 * x + 1] = static_cast<uint8_t>(p >> 8);
      }
    }
  }

  // A 32-bit BI_RGB file whose fourth bytes are all zero is an opaque picture that never had alpha;
  // any other value is kept as straight alpha (what this layer itself writes).
  if (bpp == 32 && compression == kBiRgb) {
    // One non-zero fourth byte settles it, so the search stops there and the picture stays
    // untouched.
    bool anyAlpha = false;
    for (int y = 0; y < hgt && !anyAlpha; ++y) {
      const uint8_t* row = out->Row(y);
      for (int x = 0; x < w; ++x) {
        if (row[4 * static_cast<size_t>(x) + 3] != 0) {
          anyAlpha = true;
          break;
        }
      }
    }
    if (!anyAlpha) {
      for (int y = 0; y < hgt; ++y) {
        uint8_t* row = out->Row(y);
        for (int x = 0; x < w; ++x) row[4 * static_cast<size_t>(x) + 3] = 255;
      }
    }
  }
  return true;
}

// Appends a complete file with a 40-byte header to out without clearing it first. Both refusals
// come before the first byte is appended.
bool EncodeBmp(const PictureData& pic, std::vector<uint8_t>* out) {
  if (!IsStoredDepth(pic.bpp) || !pic.bits) return false;
  const size_t tableEntries = pic.bpp <= 8 ? pic.table.size() : 0;
  // Where the pixels start: 54 without a table, 54 + 4 × 256 = 1078 with 256 entries.
  const size_t offset = 14 + 40 + 4 * tableEntries;
  const size_t pixelBytes = pic.stride * static_cast<size_t>(pic.height);
  // The file size and the pixel offset are 32-bit fields and could not hold more.
  if (offset + pixelBytes > 0xFFFFFFFFu) return false;
  out->reserve(out->size() + offset + pixelBytes);
  out->push_back('B');
  out->push_back('M');
  Put32(out, static_cast<uint32_t>(offset + pixelBytes));
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(offset));
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(pic.width));
  Put32(out, static_cast<uint32_t>(pic.height));  // positive: bottom-up rows
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(pic.bpp));
  Put32(out, kBiRgb);
  Put32(out, static_cast<uint32_t>(pixelBytes));
  Put32(out, 0);
  Put32(out, 0);
  // Zero colours used stands for a full table, which is how DecodeBmp reads it back.
  Put32(out, 0);
  Put32(out, 0);
  for (size_t i = 0; i < tableEntries; ++i) {
    const RGBQUAD& q = pic.table[i];
    out->push_back(q.rgbBlue);
    out->push_back(q.rgbGreen);
    out->push_back(q.rgbRed);
    out->push_back(0);
  }
  for (int fileRow = 0; fileRow < pic.height; ++fileRow) {
    const uint8_t* row = pic.Row(pic.height - 1 - fileRow);
    // The row goes out with its padding, to agree with pixelBytes in the header.
    out->insert(out->end(), row, row + pic.stride);
  }
  return true;
}

}  // namespace gdiplus_internal
