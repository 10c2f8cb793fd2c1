// GIF through giflib: the first frame only, on the file's logical screen (the area outside the frame
// takes the background colour), as 8-bit indices with the frame's colour table. Pictures above 8 bits
// are written with a 256-colour table made by giflib's quantiser.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "PictureData.h"

namespace gdiplus_internal {
namespace {

// Read position over the caller's bytes, which are not copied. pos never passes size, so the
// subtraction in GifRead cannot wrap.
struct GifSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// Input callback for giflib. Near the end it hands over only what is left: with size 100 and pos
// 90, a request for 20 bytes yields 10, and the next yields 0. giflib takes a short read as an
// error, which is how a cut-off file fails.
int GifRead(GifFileType* gif, GifByteType* dst, int count) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  if (count <= 0) return 0;
  const size_t n = std::min(static_cast<size_t>(count), src->size - src->pos);
  std::memcpy(dst, src->data + src->pos, n);
  src->pos += n;
  return static_cast<int>(n);
}

// Closes the handle on every way out of DecodeGif. The frame description and colour maps belong to
// the handle, so it must outlive DecodeFirstFrame.
struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

// Skips one extension block and its sub-blocks.
bool SkipExtension(GifFileType* gif) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
  // giflib sets block to null at the terminator that ends the extension.
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
  }
  return true;
}

// Reads records in file order up to the first image descriptor, then paints that frame onto a
// canvas of the logical screen's size. The stream is sequential, so extensions ahead of the frame
// have to be consumed, not ignored.
bool DecodeFirstFrame(GifFileType* gif, PictureData* out) {
  if (gif->SWidth < 1 || gif->SHeight < 1) return false;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      if (!SkipExtension(gif)) return false;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return false;  // a file that ends before its first frame
    if (DGifGetImageDesc(gif) != GIF_OK) return false;
    break;
  }

  const GifImageDesc& frame = gif->Image;
  // The frame's own colour table wins over the screen's; a file with neither is refused.
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!map || map->ColorCount < 1 || !map->Colors) return false;
  if (frame.Width < 1 || frame.Height < 1) return false;

  // The block arrives uninitialised, so the background fill below must cover every row before the
  // frame is painted. bottomUp has to be set before the first Row call, because Row uses it to
  // find the address.
  if (!out->Allocate(gif->SWidth, gif->SHeight, 8, false)) return false;
  out->bottomUp = true;
  // The 8-bit table has 256 zeroed entries, so indices beyond a shorter file table show as black.
  const int colours = std::min(map->ColorCount, 256);
  for (int i = 0; i < colours; ++i) {
    const GifColorType& c = map->Colors[i];
    out->table[i] = RGBQUAD{c.Blue, c.Green, c.Red, 0};
  }
  // A background index outside the table falls back to entry 0.
  const auto background = static_cast<uint8_t>(gif->SBackGroundColor < colours ? gif->SBackGroundColor : 0);
  for (int y = 0; y < out->height; ++y) std::memset(out->Row(y), background, out->stride);

  std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
  // Interlaced frames arrive in four passes: every 8th row from 0, every 8th from 4, every 4th from
  // 2, every 2nd from 1.
  static const int kStart[4] = {0, 4, 2, 1};
  // With 10 rows the passes deliver rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
  static const int kStep[4] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = frame.Interlace ? kStart[pass] : 0;
    const int step = frame.Interlace ? kStep[pass] : 1;
    for (int row = start; row < frame.Height; row += step) {
      // Every line is decoded, even one that lands off the screen, because the next line can only
      // be reached through it.
      if (DGifGetLine(gif, line.data(), frame.Width) != GIF_OK) return false;
      const int y = frame.Top + row;
      if (y < 0 || y >= out->height) continue;
      const int x0 = std::max(frame.Left, 0);
      // The frame may reach past the screen and is clipped: with Left 90, Width 20 and a screen
      // 100 wide, x runs from 90 to 99 and takes line[0] to line[9].
      const int x1 = std::min(frame.Left + frame.Width, out->width);
      uint8_t* dst = out->Row(y);
      for (int x = x0; x < x1; ++x) dst[x] = line[static_cast<size_t>(x - frame.Left)];
    }
  }
  return true;
}

// Output callback for giflib, appending to the vector passed to EGifOpen. An exception must not
// travel through giflib's C frames, so a failed allocation is turned into a short count.
int GifWrite(GifFileType* gif, const GifByteType* src, int count) {
  auto* sink = static_cast<std::vector<uint8_t>*>(gif->UserData);
  try {
    sink->insert(sink->end(), src, src + count);
  } catch (...) {
    return 0;  // giflib then fails the call that was writing
  }
  return count;
}

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, PictureData* out) {
  if (size < 6 || std::memcmp(data, "GIF", 3) != 0) return false;
  GifSource source{data, size, 0};
  int error = 0;
  GifCloser closer{DGifOpen(&source, GifRead, &error)};
  if (!closer.gif) return false;
  return DecodeFirstFrame(closer.gif, out);
}

// Builds the file in a local vector and appends it to out only after giflib has closed it
// successfully, so a failed encode adds nothing.
bool EncodeGif(const PictureData& pic, std::vector<uint8_t>* out) {
  if (!IsStoredDepth(pic.bpp) || !pic.bits) return false;
  const size_t w = static_cast<size_t>(pic.width);
  const size_t h = static_cast<size_t>(pic.height);

  // Every depth becomes one byte per pixel plus a table of a power-of-two size.
  std::vector<GifByteType> indices(w * h);
  std::vector<GifColorType> colours;
  if (pic.bpp <= 8) {
    for (const RGBQUAD& q : pic.table) colours.push_back(GifColorType{q.rgbRed, q.rgbGreen, q.rgbBlue});
    for (size_t y = 0; y < h; ++y) {
      const uint8_t* row = pic.Row(static_cast<int>(y));
      for (size_t x = 0; x < w; ++x) {
        // The leftmost pixel sits in the highest bits of a byte. At 1 bit per pixel, x = 10 gives
        // bit 10: byte 1, shifted right by 8 - 1 - 2 = 5, masked with 1.
        const size_t bit = x * static_cast<size_t>(pic.bpp);
        indices[y * w + x] =
            static_cast<GifByteType>((row[bit >> 3] >> (8 - pic.bpp - (bit & 7))) & ((1u << pic.bpp) - 1));
      }
    }
  } else {
    // The quantiser wants the three colours as separate planes. RowToBgr24 brings 16, 24 and 32
    // bits to one layout first; alpha is dropped on the way.
    std::vector<GifByteType> red(w * h), green(w * h), blue(w * h);
    std::vector<uint8_t> bgr(3 * w);
    for (size_t y = 0; y < h; ++y) {
      RowToBgr24(pic, static_cast<int>(y), bgr.data());
      for (size_t x = 0; x < w; ++x) {
        blue[y * w + x] = bgr[3 * x];
        green[y * w + x] = bgr[3 * x + 1];
        red[y * w + x] = bgr[3 * x + 2];
      }
    }
    int count = 256;
    colours.resize(256);
    if (GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &count, red.data(), green.data(),
                          blue.data(), indices.data(), colours.data()) != GIF_OK)
      return false;
    colours.resize(256);  // the quantiser may use fewer; the table keeps its power-of-two size
  }

  // giflib accepts only power-of-two table sizes: 2, 16 or 256 here.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  if (!map) return false;
  std::vector<uint8_t> file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, GifWrite, &error);
  bool ok = gif != nullptr;
  ok = ok && EGifPutScreenDesc(gif, pic.width, pic.height, 8, 0, map) == GIF_OK;
  ok = ok && EGifPutImageDesc(gif, 0, 0, pic.width, pic.height, false, nullptr) == GIF_OK;
  for (size_t y = 0; ok && y < h; ++y) ok = EGifPutLine(gif, indices.data() + y * w, pic.width) == GIF_OK;
  // Closing writes the file's trailer, so its failure counts as well. It also runs after an
  // earlier error, since the handle still has to be released.
  if (gif && EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  GifFreeMapObject(map);
  if (!ok) return false;
  out->insert(out->end(), file.begin(), file.end());
  return true;
}

}  // namespace gdiplus_internal
