// JPEG through libjpeg(-turbo): colour files decode to 24 bits, greyscale files to 8 bits with a grey
// colour table, CMYK files to 24 bits. A file that ends before its last scan counts as undecodable.
//
// libjpeg reports errors by longjmp; as in the PNG codec, the functions that call setjmp keep their
// state in the caller's frame.
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <cstdlib>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "PictureData.h"

namespace gdiplus_internal {
namespace {

// Working memory libjpeg may take for one picture (progressive files buffer every coefficient).
constexpr long kJpegMemoryLimit = 1L << 30;

struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
  bool truncated;
};

void JpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

void JpegEmit(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  // libjpeg pads a file that ends early with grey and only warns; a cut-off picture is a failure here.
  if (level < 0 && err->pub.msg_code == JWRN_JPEG_EOF) err->truncated = true;
}

void JpegSilent(j_common_ptr) {}

void InstallErrorManager(JpegError* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = JpegErrorExit;
  err->pub.emit_message = JpegEmit;
  err->pub.output_message = JpegSilent;
  err->truncated = false;
}

struct JpegDecodeState {
  const uint8_t* data;
  size_t size;
  PictureData* out;
  std::vector<uint8_t> cmyk;  // one CMYK scanline
};

bool RunDecode(jpeg_decompress_struct* cinfo, JpegError* err, JpegDecodeState* st) {
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, st->data, static_cast<unsigned long>(st->size));
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
  if (cinfo->image_width < 1 || cinfo->image_height < 1 || cinfo->image_width > kMaxSide ||
      cinfo->image_height > kMaxSide)
    return false;

  int bpp = 24;
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  if (cinfo->jpeg_color_space == JCS_GRAYSCALE) {
    cinfo->out_color_space = JCS_GRAYSCALE;
    bpp = 8;
  } else if (cmyk) {
    cinfo->out_color_space = JCS_CMYK;
  } else {
    cinfo->out_color_space = JCS_EXT_BGR;
  }
  cinfo->mem->max_memory_to_use = kJpegMemoryLimit;
  jpeg_start_decompress(cinfo);

  PictureData* out = st->out;
  if (!out->Allocate(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height), bpp, false))
    return false;
  out->bottomUp = true;
  if (bpp == 8) {
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      out->table[i] = RGBQUAD{v, v, v, 0};
    }
  }
  if (cmyk) st->cmyk.resize(4 * static_cast<size_t>(cinfo->output_width));
  // Adobe's writers store CMYK inverted, which is what nearly every CMYK file has.
  const bool inverted = cinfo->saw_Adobe_marker;

  while (cinfo->output_scanline < cinfo->output_height) {
    const int y = static_cast<int>(cinfo->output_scanline);
    JSAMPROW row = cmyk ? st->cmyk.data() : out->Row(y);
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1 || err->truncated) return false;
    if (cmyk) {
      uint8_t* dst = out->Row(y);
      const uint8_t* src = st->cmyk.data();
      for (JDIMENSION x = 0; x < cinfo->output_width; ++x, src += 4, dst += 3) {
        unsigned c = src[0], m = src[1], ye = src[2], k = src[3];
        if (!inverted) {
          c = 255 - c;
          m = 255 - m;
          ye = 255 - ye;
          k = 255 - k;
        }
        dst[0] = static_cast<uint8_t>(ye * k / 255);
        dst[1] = static_cast<uint8_t>(m * k / 255);
        dst[2] = static_cast<uint8_t>(c * k / 255);
      }
    }
  }
  jpeg_finish_decompress(cinfo);
  return !err->truncated;
}

struct JpegEncodeState {
  const PictureData* pic;
  unsigned char* buffer;  // malloc'ed by libjpeg's memory destination
  unsigned long length;
  std::vector<uint8_t> row;  // pictures below 24 bits go out as 24-bit rows
};

bool RunEncode(jpeg_compress_struct* cinfo, JpegError* err, JpegEncodeState* st) {
  if (setjmp(err->jump)) return false;
  jpeg_create_compress(cinfo);
  const PictureData& pic = *st->pic;
  jpeg_mem_dest(cinfo, &st->buffer, &st->length);
  cinfo->image_width = static_cast<JDIMENSION>(pic.width);
  cinfo->image_height = static_cast<JDIMENSION>(pic.height);
  if (pic.bpp == 32) {
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_BGRX;
  } else {
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_EXT_BGR;
  }
  jpeg_set_defaults(cinfo);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    const int y = static_cast<int>(cinfo->next_scanline);
    JSAMPROW row;
    if (pic.bpp == 24 || pic.bpp == 32) {
      row = const_cast<JSAMPROW>(pic.Row(y));
    } else {
      RowToBgr24(pic, y, st->row.data());
      row = st->row.data();
    }
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, PictureData* out) {
  if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return false;
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);  // destroy below is safe even when create failed
  JpegError err;
  InstallErrorManager(&err);
  cinfo.err = &err.pub;
  JpegDecodeState state{data, size, out, {}};
  bool ok = false;
  try {
    ok = RunDecode(&cinfo, &err, &state);
  } catch (...) {
    ok = false;
  }
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

bool EncodeJpeg(const PictureData& pic, std::vector<uint8_t>* out) {
  if (!IsStoredDepth(pic.bpp) || !pic.bits) return false;
  JpegEncodeState state{&pic, nullptr, 0, {}};
  if (pic.bpp != 24 && pic.bpp != 32) state.row.resize(3 * static_cast<size_t>(pic.width));
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegError err;
  InstallErrorManager(&err);
  cinfo.err = &err.pub;
  bool ok = false;
  try {
    ok = RunEncode(&cinfo, &err, &state);
  } catch (...) {
    ok = false;
  }
  jpeg_destroy_compress(&cinfo);
  try {
    if (ok && state.buffer != nullptr) out->insert(out->end(), state.buffer, state.buffer + state.length);
  } catch (...) {
    ok = false;
  }
  std::free(state.buffer);
  return ok && state.length > 0;
}

}  // namespace gdiplus_internal
