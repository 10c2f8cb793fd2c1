// PNG through libpng. Depth as the file has it: RGB 24, RGBA and grey with alpha 32, palette and
// grey 1, 4 or 8 (2-bit files widen to 4, 16-bit grey narrows to 8); 16-bit channels are scaled to 8.
// Transparency chunks of palette, grey and RGB files are not turned into an alpha channel.
//
// libpng reports errors by longjmp. Every function that calls setjmp below keeps no object with a
// destructor of its own and changes no local it reads after the jump: all state lives in the
// caller's frame.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "PictureData.h"

namespace gdiplus_internal {
namespace {

// libpng requires an error handler that does not return. This one jumps back to the setjmp in
// RunDecode or RunEncode, which then returns false.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// pos never passes size, so the subtraction cannot wrap. A file that ends early raises png_error
// instead of handing libpng a partly filled buffer.
void PngRead(png_structp png, png_bytep dst, size_t count) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > src->size - src->pos) png_error(png, "truncated");
  std::memcpy(dst, src->data + src->pos, count);
  src->pos += count;
}

// Held in DecodePng's frame, so the vectors are destroyed normally even when libpng jumps out of
// RunDecode.
struct PngDecodeState {
  PngSource source;
  PictureData* out;
  std::vector<png_bytep> rows;
  std::vector<uint8_t> narrow;  // 2-bit rows before widening to 4 bits
};

// Depth of the stored picture for a palette or grey file: 1 stays 1, 2 and 4 give 4, 8 and 16 give
// 8.
int IndexedDepth(int fileDepth) { return fileDepth <= 1 ? 1 : fileDepth <= 4 ? 4 : 8; }

// The order matters: limits before the header is read, transformations before
// png_read_update_info, and the row size asked for only after it, when it describes the
// transformed rows. Returns false both for its own checks and for a jump from PngError.
bool RunDecode(png_structp png, png_infop info, PngDecodeState* st) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &st->source, PngRead);
  // A picture wider or taller than kMaxSide fails inside png_read_info, before any pixel memory is
  // requested for it.
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);

  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int colorType = png_get_color_type(png, info);

  if (depth == 16) png_set_scale_16(png);
  int bpp = 0;
  switch (colorType) {
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_GRAY:
      bpp = IndexedDepth(depth);
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      // Grey with alpha becomes three equal colour channels plus alpha, which fills 32 bits a
      // pixel.
      png_set_gray_to_rgb(png);
      png_set_bgr(png);
      bpp = 32;
      break;
    case PNG_COLOR_TYPE_RGB:
      png_set_bgr(png);
      bpp = 24;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      png_set_bgr(png);
      bpp = 32;
      break;
    default:
      return false;
  }
  // Must come before png_read_update_info; png_read_image then merges the passes of an interlaced
  // file into whole rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  PictureData* out = st->out;
  if (!out->Allocate(static_cast<int>(w), static_cast<int>(h), bpp, false)) return false;
  out->bottomUp = true;

  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) != PNG_INFO_PLTE || count < 1) return false;
    // A file may list more or fewer colours than the table holds: extra ones are dropped, and
    // missing ones leave their table entries as Allocate set them.
    if (static_cast<size_t>(count) > out->table.size()) count = static_cast<int>(out->table.size());
    for (int i = 0; i < count; ++i) out->table[i] = RGBQUAD{palette[i].blue, palette[i].green, palette[i].red, 0};
  } else if (colorType == PNG_COLOR_TYPE_GRAY) {
    // Spreads the grey levels evenly over 0 to 255: a 2-bit file has 4 levels, giving 0, 85, 170
    // and 255. A 16-bit file counts as 8-bit, since its samples are scaled.
    const int levels = 1 << (depth == 16 ? 8 : depth);
    for (int i = 0; i < levels; ++i) {
      const auto v = static_cast<uint8_t>(i * 255 / (levels - 1));
      out->table[i] = RGBQUAD{v, v, v, 0};
    }
  }

  const size_t rowBytes = png_get_rowbytes(png, info);
  st->rows.resize(h);
  // 2-bit rows are read into a buffer of their own, because the picture's rows hold 4 bits a
  // pixel. The size checks in both branches make sure libpng writes no more than a row's pixels
  // take: 9 pixels at 24 bits must be 27 bytes, at 2 bits 3 bytes.
  if (depth == 2 && bpp == 4) {
    if (rowBytes != (static_cast<size_t>(w) * 2 + 7) / 8) return false;
    st->narrow.resize(rowBytes * h);
    for (png_uint_32 y = 0; y < h; ++y) st->rows[y] = st->narrow.data() + rowBytes * y;
  } else {
    if (rowBytes != (static_cast<size_t>(w) * static_cast<size_t>(bpp) + 7) / 8) return false;
    for (png_uint_32 y = 0; y < h; ++y) st->rows[y] = out->Row(static_cast<int>(y));
  }
  png_read_image(png, st->rows.data());

  if (depth == 2 && bpp == 4) {
    for (png_uint_32 y = 0; y < h; ++y) {
      const uint8_t* src = st->rows[y];
      uint8_t* dst = out->Row(static_cast<int>(y));
      for (png_uint_32 x = 0; x < w; ++x) {
        // The leftmost pixel sits in the highest bits. For x = 5 this takes byte 1 and shifts by
        // 4, and the index lands in the low half of output byte 2.
        const unsigned index = (src[x >> 2] >> (6 - 2 * (x & 3))) & 3u;
        // The even pixel assigns the whole byte, clearing the low half that the odd pixel then
        // fills, so pixels must go from left to right.
        if ((x & 1) == 0)
          dst[x >> 1] = static_cast<uint8_t>(index << 4);
        else
          dst[x >> 1] = static_cast<uint8_t>(dst[x >> 1] | index);
      }
    }
  }
  return true;
}

struct PngSink {
  std::vector<uint8_t>* out;
};

void PngWrite(png_structp png, png_bytep src, size_t count) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    sink->out->insert(sink->out->end(), src, src + count);
  } catch (...) {
    failed = true;  // no exception may cross libpng's frames; it unwinds by longjmp instead
  }
  // Raised after the handler has ended, because a longjmp out of a catch block would skip the
  // clean-up of the caught exception.
  if (failed) png_error(png, "out of memory");
}
void PngFlush(png_structp) {}

// Held in EncodePng's frame for the same reason as the decoding state. palette is filled for
// depths up to 8 and row for depth 16; otherwise they stay empty.
struct PngEncodeState {
  PngSink sink;
  const PictureData* pic;
  std::vector<png_color> palette;
  std::vector<uint8_t> row;  // 16-bit pictures go out as 24-bit rows
};

bool RunEncode(png_structp png, png_infop info, PngEncodeState* st) {
  if (setjmp(png_jmpbuf(png))) return false;
  const PictureData& pic = *st->pic;
  png_set_write_fn(png, &st->sink, PngWrite, PngFlush);
  const auto w = static_cast<png_uint_32>(pic.width);
  const auto h = static_cast<png_uint_32>(pic.height);
  if (pic.bpp <= 8) {
    png_set_IHDR(png, info, w, h, pic.bpp, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, st->palette.data(), static_cast<int>(st->palette.size()));
  } else {
    png_set_IHDR(png, info, w, h, 8, pic.bpp == 32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  }
  png_write_info(png, info);
  // Rows hold blue first while PNG wants red first. This covers the rows from RowToBgr24 as well
  // as those passed straight from the picture.
  if (pic.bpp >= 16) png_set_bgr(png);
  for (int y = 0; y < pic.height; ++y) {
    if (pic.bpp == 16) {
      RowToBgr24(pic, y, st->row.data());
      png_write_row(png, st->row.data());
    } else {
      png_write_row(png, const_cast<png_bytep>(pic.Row(y)));
    }
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

// The signature is only compared here, not consumed: the source starts at position 0 and libpng
// reads those 8 bytes again.
bool DecodePng(const uint8_t* data, size_t size, PictureData* out) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngDecodeState state{PngSource{data, size, 0}, out, {}, {}};
  bool ok = false;
  // Catches a failed allocation in RunDecode, such as the resizing of its row vectors, so the
  // structures below are still freed.
  try {
    ok = RunDecode(png, info, &state);
  } catch (...) {
    ok = false;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

// Appends the file to *out. The palette and row buffer are filled before libpng's structures
// exist, so an exception thrown there has nothing of libpng's to leak.
bool EncodePng(const PictureData& pic, std::vector<uint8_t>* out) {
  if (!IsStoredDepth(pic.bpp) || !pic.bits) return false;
  PngEncodeState state{PngSink{out}, &pic, {}, {}};
  if (pic.bpp <= 8) {
    for (const RGBQUAD& q : pic.table) state.palette.push_back(png_color{q.rgbRed, q.rgbGreen, q.rgbBlue});
  }
  if (pic.bpp == 16) state.row.resize(3 * static_cast<size_t>(pic.width));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  bool ok = false;
  try {
    ok = RunEncode(png, info, &state);
  } catch (...) {
    ok = false;
  }
  png_destroy_write_struct(&png, &info);
  return ok;
}

}  // namespace gdiplus_internal
