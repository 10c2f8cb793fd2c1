// Baseline TIFF writer: one uncompressed strip of 8-bit RGB samples (RGBA with unassociated alpha
// for 32-bit pictures), little-endian. Every TIFF reader accepts this form.
#include <cstring>

#include "PictureData.h"

namespace gdiplus_internal {

namespace {

void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

enum : uint16_t { kShort = 3, kLong = 4, kRational = 5 };

struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;  // the value itself when it fits in 4 bytes, else an offset
};

}  // namespace

bool EncodeTiff(const PictureData& pic, std::vector<uint8_t>* out) {
  if (!IsStoredDepth(pic.bpp) || !pic.bits || pic.width < 1 || pic.height < 1) return false;
  const uint32_t samples = pic.bpp == 32 ? 4 : 3;
  const uint64_t pixelBytes = static_cast<uint64_t>(pic.width) * static_cast<uint64_t>(pic.height) * samples;

  // Layout: header (8), bits-per-sample array (8), two resolution rationals (16), pixels, directory.
  const uint32_t bitsOffset = 8;
  const uint32_t xResOffset = bitsOffset + 8;
  const uint32_t yResOffset = xResOffset + 8;
  const uint32_t pixelOffset = yResOffset + 8;
  const uint64_t directoryOffset64 = (pixelOffset + pixelBytes + 1) & ~uint64_t{1};  // word aligned
  if (directoryOffset64 + 256 > 0xFFFFFFFFu) return false;
  const uint32_t directoryOffset = static_cast<uint32_t>(directoryOffset64);

  std::vector<Entry> entries = {
      {256, kLong, 1, static_cast<uint32_t>(pic.width)},
      {257, kLong, 1, static_cast<uint32_t>(pic.height)},
      {258, kShort, samples, bitsOffset},  // 3 or 4 shorts: too long for the field, so stored apart
      {259, kShort, 1, 1},                                    // no compression
      {262, kShort, 1, 2},                                    // RGB
      {273, kLong, 1, pixelOffset},
      {274, kShort, 1, 1},                                    // top-left origin
      {277, kShort, 1, samples},
      {278, kLong, 1, static_cast<uint32_t>(pic.height)},     // one strip
      {279, kLong, 1, static_cast<uint32_t>(pixelBytes)},
      {282, kRational, 1, xResOffset},
      {283, kRational, 1, yResOffset},
      {284, kShort, 1, 1},                                    // chunky samples
      {296, kShort, 1, 2},                                    // inches
  };
  if (samples == 4) entries.push_back({338, kShort, 1, 2});  // unassociated alpha

  out->reserve(out->size() + directoryOffset + 2 + entries.size() * 12 + 4);
  const size_t base = out->size();
  out->push_back('I');
  out->push_back('I');
  Put16(out, 42);
  Put32(out, directoryOffset);
  for (uint32_t i = 0; i < 4; ++i) Put16(out, i < samples ? 8 : 0);
  Put32(out, 96);
  Put32(out, 1);
  Put32(out, 96);
  Put32(out, 1);

  std::vector<uint8_t> row(static_cast<size_t>(pic.width) * samples);
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) {
      uint8_t bgra[4];
      ReadBgra(pic, x, y, bgra);
      uint8_t* p = &row[static_cast<size_t>(x) * samples];
      p[0] = bgra[2];
      p[1] = bgra[1];
      p[2] = bgra[0];
      if (samples == 4) p[3] = bgra[3];
    }
    out->insert(out->end(), row.begin(), row.end());
  }
  while (out->size() - base < directoryOffset) out->push_back(0);

  Put16(out, static_cast<uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    Put16(out, e.tag);
    Put16(out, e.type);
    Put32(out, e.count);
    if (e.type == kShort && e.count == 1) {
      Put16(out, e.value);  // a short value sits in the first two bytes of the field
      Put16(out, 0);
    } else {
      Put32(out, e.value);
    }
  }
  Put32(out, 0);  // no further directory
  return true;
}

}  // namespace gdiplus_internal
