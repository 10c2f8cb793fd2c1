#include "gdiplus/PictureSize.h"

namespace {

uint32_t Big16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t Big32(const uint8_t* p) { return Big16(p) << 16 | Big16(p + 2); }
uint32_t Little16(const uint8_t* p) { return uint32_t{p[1]} << 8 | p[0]; }
uint32_t Little32(const uint8_t* p) { return Little16(p + 2) << 16 | Little16(p); }

bool Positive(int64_t width, int64_t height, int* outWidth, int* outHeight) {
  if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return false;
  *outWidth = static_cast<int>(width);
  *outHeight = static_cast<int>(height);
  return true;
}

// The first frame header (SOF0 to SOF15 but the Huffman-table, arithmetic-conditioning and
// extension markers), walking the segments from the start of the file.
bool JpegSize(const uint8_t* p, size_t size, int* width, int* height) {
  size_t at = 2;
  while (at + 4 <= size) {
    if (p[at] != 0xFF) return false;
    const uint8_t marker = p[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // Markers without a length: the start-of-image and restart markers, TEM.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // end of image or scan before any frame
    const uint32_t length = Big16(p + at + 2);
    if (length < 2) return false;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (at + 9 > size || length < 7) return false;
      return Positive(Big16(p + at + 7), Big16(p + at + 5), width, height);
    }
    at += 2 + length;
  }
  return false;
}

}  // namespace

bool ReadPictureSize(const void* data, size_t size, int* width, int* height) {
  if (!data || !width || !height || size < 10) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  if (p[0] == 'B' && p[1] == 'M') {
    if (size < 26) return false;
    // The old core header has 16-bit sides; every later one 32-bit, a negative height top-down.
    if (Little32(p + 14) == 12) return Positive(Little16(p + 18), Little16(p + 20), width, height);
    const int64_t h = static_cast<int32_t>(Little32(p + 22));
    return Positive(static_cast<int32_t>(Little32(p + 18)), h < 0 ? -h : h, width, height);
  }
  if (p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G') {
    // The signature, then the first chunk, which must be the header.
    if (size < 24 || p[12] != 'I' || p[13] != 'H' || p[14] != 'D' || p[15] != 'R') return false;
    return Positive(Big32(p + 16), Big32(p + 20), width, height);
  }
  if (p[0] == 0xFF && p[1] == 0xD8) return JpegSize(p, size, width, height);
  if (p[0] == 'G' && p[1] == 'I' && p[2] == 'F') return Positive(Little16(p + 6), Little16(p + 8), width, height);
  return false;
}

bool PictureFitsPixels(const void* data, size_t size, uint64_t maxPixels) {
  int width = 0, height = 0;
  if (!ReadPictureSize(data, size, &width, &height)) return true;
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= maxPixels;
}
