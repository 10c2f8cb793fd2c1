/*
 * Loads a picture file as 24-bit blue, green, red rows stored bottom row first, each padded with
 * zeros to a multiple of four bytes. The outputs are written only after loading and allocation
 * have succeeded.
 */
#include "gdiplus/PictureConvert.h"

#include <string>

#include "PictureData.h"

bool LoadPictureAsBgr24BottomUp(const wchar_t* path, std::vector<uint8_t>* out, int* width, int* height) {
  if (!path || !out || !width || !height) return false;
  std::string utf8;
  gdiplus_internal::PictureData pic;
  if (!gdiplus_internal::WideToUtf8Path(path, &utf8) || !gdiplus_internal::LoadPictureFile(utf8.c_str(), &pic))
    return false;
  const size_t stride = gdiplus_internal::StrideFor(pic.width, 24);
  std::vector<uint8_t> pixels;
  try {
    pixels.assign(stride * static_cast<size_t>(pic.height), 0);
  } catch (...) {
    return false;
  }
  // Top row 0 goes last: with height 3 it starts at 2 × stride.
  for (int y = 0; y < pic.height; ++y)
    gdiplus_internal::RowToBgr24(pic, y, pixels.data() + static_cast<size_t>(pic.height - 1 - y) * stride);
  *out = std::move(pixels);
  *width = pic.width;
  *height = pic.height;
  return true;
}
