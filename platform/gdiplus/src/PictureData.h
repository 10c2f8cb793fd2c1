// Internal to the picture layer: the decoded picture every codec produces and consumes, and the
// codec entry points. Any thread; nothing here keeps state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdiplus/CImage.h"

namespace gdiplus_internal {

// Larger sides are refused before anything is allocated: no caller of this layer handles more, and
// it keeps width × height × 4 far from any overflow. Pictures of more pixels than
// file_limits::kPicturePixels are refused as well, before their pixels are decoded.
constexpr int kMaxSide = 16384;

// Bits per pixel this layer stores: 1, 4, 8 (indices into the colour table), 16 (5-5-5, blue
// lowest), 24 (blue, green, red), 32 (blue, green, red, straight alpha).
bool IsStoredDepth(int bpp);
// ((bpp × width + 31) & ~31) / 8.
size_t StrideFor(int width, int bpp);

struct PictureData {
  int width = 0;
  int height = 0;
  int bpp = 0;
  size_t stride = 0;
  bool bottomUp = true;  // memory row 0 is the bottom row
  std::unique_ptr<uint8_t[]> bits;
  size_t size = 0;
  std::vector<RGBQUAD> table;  // 1 << bpp entries for bpp <= 8, else empty

  // Sizes the pixel block (contents undefined unless zero is set) and, for bpp <= 8, a zeroed
  // colour table of 1 << bpp entries. False for a refused size (a side above kMaxSide, more pixels
  // than file_limits::kPicturePixels) or depth, or when memory runs out.
  bool Allocate(int w, int h, int depth, bool zero);
  // Zeroes the bytes past the last pixel of every row, so that copies of whole rows and files
  // written from them carry nothing left over from the allocator.
  void ClearPadding();
  // Row y counted from the top of the picture.
  uint8_t* Row(int y) { return bits.get() + RowOffset(y); }
  const uint8_t* Row(int y) const { return bits.get() + RowOffset(y); }
  size_t RowOffset(int y) const {
    return (bottomUp ? static_cast<size_t>(height - 1 - y) : static_cast<size_t>(y)) * stride;
  }
};

// Decoders: false for data they cannot decode completely; `out` is then undefined.
bool DecodeBmp(const uint8_t* data, size_t size, PictureData* out);
bool DecodePng(const uint8_t* data, size_t size, PictureData* out);
bool DecodeJpeg(const uint8_t* data, size_t size, PictureData* out);
bool DecodeGif(const uint8_t* data, size_t size, PictureData* out);

// Encoders append a whole file to `out`; false when the picture cannot be encoded.
bool EncodeBmp(const PictureData& pic, std::vector<uint8_t>* out);
bool EncodePng(const PictureData& pic, std::vector<uint8_t>* out);
bool EncodeJpeg(const PictureData& pic, std::vector<uint8_t>* out);
bool EncodeGif(const PictureData& pic, std::vector<uint8_t>* out);
bool EncodeTiff(const PictureData& pic, std::vector<uint8_t>* out);

// Picks the codec by the leading bytes; on success the picture's row padding is zeroed. A picture
// whose header declares more than file_limits::kPicturePixels pixels is refused before any decoder
// starts. Never throws.
bool DecodeAny(const uint8_t* data, size_t size, PictureData* out);

// Files: UTF-8 paths. ReadWholeFile refuses anything but a regular file of a sane size.
bool WideToUtf8Path(const wchar_t* path, std::string* out);
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out);
// Creates or replaces the file; a file left half-written by a failing write is removed.
bool WriteWholeFile(const char* path, const std::vector<uint8_t>& bytes);
// Decodes a file (UTF-8 path); false, with `out` unchanged, when it cannot.
bool LoadPictureFile(const char* path, PictureData* out);

// Pixel (x, y) of any stored depth as blue, green, red, alpha (alpha 255 below 32 bits).
void ReadBgra(const PictureData& pic, int x, int y, uint8_t bgra[4]);
// One row, top-counted, as 24-bit blue, green, red into `dst` (3 × width bytes).
void RowToBgr24(const PictureData& pic, int y, uint8_t* dst);

}  // namespace gdiplus_internal
