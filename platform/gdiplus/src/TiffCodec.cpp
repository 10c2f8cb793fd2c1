// TIFF writer over libtiff: one uncompressed strip of 8-bit RGB samples (RGBA with unassociated
// alpha for 32-bit pictures), little-endian, 96 dots an inch. Every TIFF reader accepts this form.
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "PictureData.h"

namespace gdiplus_internal {

namespace {

// libtiff writes through these into the caller's vector, after whatever it already holds.
struct MemoryFile {
  // Belongs to the caller of EncodeTiff.
  std::vector<uint8_t>* out;
  // Length of the vector when writing began. It is offset 0 of the TIFF file, so bytes before it
  // stay untouched.
  size_t base;
  // Relative to base, and may lie past the end after a seek.
  uint64_t pos = 0;
};

MemoryFile& FileOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

// Gives fewer bytes than asked near the end, and 0 at or past it.
tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t size) {
  MemoryFile& f = FileOf(handle);
  const uint64_t length = f.out->size() - f.base;
  if (size <= 0 || f.pos >= length) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(size), length - f.pos));
  std::memcpy(data, f.out->data() + f.base + f.pos, n);
  f.pos += n;
  return static_cast<tmsize_t>(n);
}

// Overwrites in place when the position is inside the file, as when libtiff goes back to fill in
// an offset, and grows the vector only when needed: base 100, position 8 and size 4 need a length
// of 112.
tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t size) {
  MemoryFile& f = FileOf(handle);
  if (size < 0) return -1;
  const size_t end = f.base + static_cast<size_t>(f.pos) + static_cast<size_t>(size);
  if (f.out->size() < end) f.out->resize(end);
  std::memcpy(f.out->data() + f.base + f.pos, data, static_cast<size_t>(size));
  f.pos += static_cast<uint64_t>(size);
  return size;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  MemoryFile& f = FileOf(handle);
  const uint64_t length = f.out->size() - f.base;
  uint64_t target = offset;
  // offset is unsigned, so a backward step arrives as a huge number and the addition wraps to the
  // right place: position 10 with offset -4 gives 6.
  if (whence == SEEK_CUR)
    target = f.pos + offset;
  else if (whence == SEEK_END)
    target = length + offset;
  // Seeking past the end and writing there leaves zeros between, as a file would.
  f.pos = target;
  return target;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return FileOf(handle).out->size() - FileOf(handle).base; }
// Returning 0 says that the file cannot be mapped, so libtiff goes through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

}  // namespace

// Appends the file to *out, and on failure cuts the vector back to its earlier length.
bool EncodeTiff(const PictureData& pic, std::vector<uint8_t>* out) {
  if (!IsStoredDepth(pic.bpp) || !pic.bits || pic.width < 1 || pic.height < 1) return false;
  const uint16_t samples = pic.bpp == 32 ? 4 : 3;
  MemoryFile file{out, out->size()};
  TIFF* tiff =
      TIFFClientOpen("picture", "wl", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc);
  if (!tiff) {
    out->resize(file.base);
    return false;
  }
  // The tags must be set before the first scanline, as they fix the layout of the data. The chain
  // stops at the first one refused. Rows per strip equal to the height makes the single strip.
  bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(pic.width)) &&
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(pic.height)) &&
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples) &&
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
            TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(pic.height)) &&
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 96.0) && TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 96.0) &&
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  if (ok && samples == 4) {
    // Without this tag a reader could not tell what the fourth sample means.
    const uint16_t alpha[1] = {EXTRASAMPLE_UNASSALPHA};
    ok = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, alpha);
  }
  std::vector<uint8_t> row(static_cast<size_t>(pic.width) * samples);
  for (int y = 0; ok && y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) {
      uint8_t bgra[4];
      // ReadBgra yields four 8-bit channels for any stored depth, so palette and 16-bit pictures
      // need no case of their own here; the lines below swap blue and red.
      ReadBgra(pic, x, y, bgra);
      uint8_t* p = &row[static_cast<size_t>(x) * samples];
      p[0] = bgra[2];
      p[1] = bgra[1];
      p[2] = bgra[0];
      if (samples == 4) p[3] = bgra[3];
    }
    ok = TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) == 1;
  }
  ok = ok && TIFFWriteDirectory(tiff);
  // Closed before the vector is cut back, because closing may still write through WriteProc. It
  // also has to happen while file is in scope.
  TIFFClose(tiff);
  if (!ok) out->resize(file.base);
  return ok;
}

}  // namespace gdiplus_internal
