// Test fixtures: picture files made on the spot with libpng, libjpeg, giflib or by hand, and pixel
// reads through the public CImage surface only.
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "gdiplus/CImage.h"
#include "temp_folder.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;
using Bgra = std::array<uint8_t, 4>;

// The path as the wide text callers pass (UTF-8 decoded by hand: path::wstring follows the locale).
inline std::wstring Wide(const std::filesystem::path& p) {
  const std::string s = p.string();
  std::wstring out;
  // i stands on the lead byte of a character and moves past the whole sequence at the end of each
  // round.
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many continuation bytes follow. The input is taken to be valid
    // UTF-8; malformed sequences aren't detected.
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // extra bytes. For C3 A9, cp starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    // The bound on i + k stops a sequence cut off at the end of the string from reading past it.
    for (int k = 1; k <= extra && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(static_cast<wchar_t>(cp));
    i += 1 + extra;
  }
  return out;
}

// Replaces an existing file. The stream closes on return, so the file can be opened by path
// straight afterwards. Write errors aren't reported.
inline void WriteBytes(const std::filesystem::path& p, const Bytes& bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that can't be opened gives an empty result, the same as an empty file, so callers check
// the size or content.
inline Bytes ReadBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// ---- pixels through the public surface --------------------------------------------------------

inline int IndexAt(CImage& img, int x, int y) {
  const int bpp = img.GetBPP();
  const auto* byte = static_cast<const uint8_t*>(img.GetPixelAddress(x, y));
  // The leftmost pixel sits in the highest bits of a byte. With 1 bpp and x = 3 the shift is 8 - 1
  // - 3 = 4; with 4 bpp and x = 1 it is 0; with 8 bpp it is 0 for every x.
  const int shift = 8 - bpp - (x * bpp) % 8;
  return (*byte >> shift) & ((1 << bpp) - 1);
}

// Brings every depth to blue, green, red, alpha. Depths other than 32 report alpha as 255, so
// pictures of different depths can be compared directly.
inline Bgra PixelAt(CImage& img, int x, int y) {
  const auto* p = static_cast<const uint8_t*>(img.GetPixelAddress(x, y));
  switch (img.GetBPP()) {
    case 32:
      return {p[0], p[1], p[2], p[3]};
    case 24:
      return {p[0], p[1], p[2], 255};
    case 16: {
      // The 16-bit value is read low byte first as 5-5-5, with blue in the lowest five bits; the
      // top bit is ignored.
      const int v = p[0] | (p[1] << 8);
      // Repeating the top bits at the bottom spreads five bits over the full range: 31 becomes 248
      // | 7 = 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
      auto five = [](int c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
      return {five(v & 31), five((v >> 5) & 31), five((v >> 10) & 31), 255};
    }
    default: {
      // Up to 8 bits the pixel is an index, so the image must have a colour table that covers it.
      const RGBQUAD& q = img.GetColorTable()[IndexAt(img, x, y)];
      return {q.rgbBlue, q.rgbGreen, q.rgbRed, 255};
    }
  }
}

// ---- PNG with libpng --------------------------------------------------------------------------

struct PngLayout {
  int width;
  int height;
  // Bits per sample, not per pixel: an RGB picture with depth 8 has 24 bits per pixel.
  int depth;
  int colorType;
  bool interlace = false;
  // Written to the file when not empty, whatever the colour type.
  std::vector<png_color> palette;
  // Rows exactly as PNG stores them (packed, big-endian 16-bit samples).
  std::vector<Bytes> rows;
};

// libpng doesn't allow an error handler to return, so this jumps back to the setjmp in
// EncodePngRows.
inline void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// libpng calls this repeatedly with pieces of the file; the io pointer is the Bytes given to
// png_set_write_fn.
inline void PngCollect(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Memory needs no flush, but the function must exist: given a null pointer, libpng falls back to
// its own flush, which treats the io pointer as a FILE.
inline void PngNoFlush(png_structp) {}

// An error leaves through longjmp, which runs no destructors. Locals that own memory therefore
// don't belong here; the vectors live in MakePng and are passed in.
inline bool EncodePngRows(const PngLayout& layout, std::vector<png_bytep>& rowPtrs, Bytes* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, nullptr);
  png_infop info = png_create_info_struct(png);
  // This must come before the encoding calls below, since the error handler jumps here. On
  // failure, out may hold part of a file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, PngCollect, PngNoFlush);
  png_set_IHDR(png, info, layout.width, layout.height, layout.depth, layout.colorType,
               layout.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!layout.palette.empty())
    png_set_PLTE(png, info, const_cast<png_colorp>(layout.palette.data()), static_cast<int>(layout.palette.size()));
  png_write_info(png, info);
  // Takes one pointer per row of the picture and runs the Adam7 passes itself, so interlaced
  // layouts also supply plain full rows.
  png_write_image(png, rowPtrs.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

inline Bytes MakePng(const PngLayout& layout) {
  std::vector<png_bytep> rowPtrs;
  // These pointers refer to the layout's own rows, so nothing is copied. There must be
  // layout.height rows, each long enough for the width, depth and colour type, because libpng
  // doesn't know their real sizes.
  for (const Bytes& r : layout.rows) rowPtrs.push_back(const_cast<png_bytep>(r.data()));
  Bytes out;
  // A failed encode marks the running test as failed but still returns the bytes collected so far.
  EXPECT_TRUE(EncodePngRows(layout, rowPtrs, &out));
  return out;
}

// ---- JPEG with libjpeg ------------------------------------------------------------------------

// `pixels` holds width × height × components bytes, top row first, in `space` order.
inline Bytes MakeJpeg(int width, int height, int components, J_COLOR_SPACE space, const Bytes& pixels,
                      int quality = 100) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The error manager must be in place before jpeg_create_compress. The standard one ends the
  // process on a fatal error, so bad arguments stop the whole test run.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  jpeg_mem_dest(&cinfo, &buffer, &length);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  // The defaults are derived from in_color_space, so that field must be set first, and the quality
  // afterwards.
  jpeg_set_defaults(&cinfo);
  // Keeps the four CMYK channels as they are in the file instead of converting them to another
  // space.
  if (space == JCS_CMYK) jpeg_set_colorspace(&cinfo, JCS_CMYK);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which also selects the source row.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(cinfo.next_scanline) * width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // buffer and length are final only after this call; libjpeg may move the buffer while it grows.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + length);
  // libjpeg allocated the buffer with malloc and leaves it to the caller, so it is freed once its
  // content has been copied.
  std::free(buffer);
  return out;
}

// ---- GIF with giflib --------------------------------------------------------------------------

struct GifFrame {
  int left, top, width, height;
  bool interlace;
  std::vector<uint8_t> indices;  // width × height, top row first, in display order
};

inline int GifCollect(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  // giflib takes any count other than n as a write error.
  return n;
}

inline Bytes MakeGif(int screenW, int screenH, int background, const std::vector<GifColorType>& colours,
                     const std::vector<GifFrame>& frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifCollect, &error);
  // giflib accepts only a power of two as the number of colours and returns null for others, so
  // callers must pad their table to 2, 4, 8 and so on.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  EXPECT_EQ(EGifPutScreenDesc(gif, screenW, screenH, 8, background, map), GIF_OK);
  for (const GifFrame& f : frames) {
    // Without a local colour map, each frame uses the screen's map.
    EXPECT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr), GIF_OK);
    std::vector<int> order;
    if (f.interlace) {
      // giflib writes lines in the order it is given them, so the four interlace passes are laid
      // out here. A frame 10 high is sent as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = start[p]; y < f.height; y += step[p]) order.push_back(y);
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (int y : order)
      EXPECT_EQ(EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data() + y * f.width), f.width), GIF_OK);
  }
  // Closing writes the trailer and frees gif, so out is complete only after this. The map is freed
  // separately because the screen descriptor took a copy.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// ---- BMP by hand ------------------------------------------------------------------------------

inline void Put16(Bytes* b, uint32_t v) {
  // BMP fields are little-endian: 0x1234 goes out as 34 12. Bits above the low 16 are dropped.
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes* b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

struct BmpLayout {
  int width;
  int height;  // negative: top-down
  int bpp;
  uint32_t compression = 0;
  uint32_t headerSize = 40;     // 12, 40, 108 or 124
  std::vector<uint32_t> masks;  // BI_BITFIELDS: after a 40-byte header, inside larger ones
  std::vector<RGBQUAD> palette;
  // Rows in file order, each already padded to 4 bytes.
  std::vector<Bytes> rows;
};

// Writes exactly what the layout says without checking it against the rows, so tests can also
// describe odd or inconsistent files.
inline Bytes MakeBmp(const BmpLayout& s) {
  Bytes pixels;
  for (const Bytes& r : s.rows) pixels.insert(pixels.end(), r.begin(), r.end());
  // Only with a 40-byte header do the masks follow as extra bytes. In larger headers they lie
  // inside the header and are already counted in headerSize.
  const size_t masksAfter = (s.headerSize == 40) ? 4 * s.masks.size() : 0;
  const size_t paletteBytes = s.palette.size() * (s.headerSize == 12 ? 3 : 4);
  // Where the pixels start. A 1-bit file with a 40-byte header and two colours gives 14 + 40 + 0 +
  // 8 = 62.
  const uint32_t offset = static_cast<uint32_t>(14 + s.headerSize + masksAfter + paletteBytes);
  Bytes b;
  b.push_back('B');
  b.push_back('M');
  Put32(&b, static_cast<uint32_t>(offset + pixels.size()));
  Put32(&b, 0);
  Put32(&b, offset);
  Put32(&b, s.headerSize);
  // The 12-byte header has 16-bit sizes and no fields for compression or colour count, so the
  // layout's compression is not written.
  if (s.headerSize == 12) {
    Put16(&b, static_cast<uint32_t>(s.width));
    Put16(&b, static_cast<uint32_t>(s.height));
    Put16(&b, 1);
    Put16(&b, static_cast<uint32_t>(s.bpp));
  } else {
    Put32(&b, static_cast<uint32_t>(s.width));
    // A negative height wraps to its two's complement form, which is how BMP marks a top-down
    // picture.
    Put32(&b, static_cast<uint32_t>(s.height));
    Put16(&b, 1);
    Put16(&b, static_cast<uint32_t>(s.bpp));
    Put32(&b, s.compression);
    Put32(&b, static_cast<uint32_t>(pixels.size()));
    Put32(&b, 2835);
    Put32(&b, 2835);
    Put32(&b, static_cast<uint32_t>(s.palette.size()));
    Put32(&b, 0);
    if (s.headerSize > 40) {
      // Larger headers have four mask slots right after the first 40 bytes. Missing masks become
      // zero, and the loop below fills the rest of the header so that the palette starts where
      // offset assumes.
      for (size_t i = 0; i < 4; ++i) Put32(&b, i < s.masks.size() ? s.masks[i] : 0);
      while (b.size() < 14 + s.headerSize) b.push_back(0);
    } else {
      for (uint32_t m : s.masks) Put32(&b, m);
    }
  }
  for (const RGBQUAD& q : s.palette) {
    b.push_back(q.rgbBlue);
    b.push_back(q.rgbGreen);
    b.push_back(q.rgbRed);
    // Palette entries have three bytes after a 12-byte header and four otherwise, matching
    // paletteBytes above.
    if (s.headerSize != 12) b.push_back(0);
  }
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// Rounds a row up to whole 32-bit units and returns bytes: 5 pixels at 24 bits are 120 bits,
// rounded up to 128, or 16 bytes.
inline size_t Stride(int width, int bpp) { return ((static_cast<size_t>(width) * bpp + 31) & ~size_t{31}) / 8; }

}  // namespace fixtures
