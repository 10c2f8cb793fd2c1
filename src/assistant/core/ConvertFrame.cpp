/*
 * Works out which part of the source goes to which part of the destination, then moves the pixels
 * in the cheapest way that fits. Arguments are checked first, then the aspect ratios give two
 * centred regions and the plane pointers are moved to their corners. Equal size and format means a
 * row copy, equal size between packed RGB formats a byte reorder, and the rest goes through
 * libswscale. Flipping happens before that choice, as a negative line size, so the three ways need
 * no flip code of their own.
 */
#include "core/ConvertFrame.h"

#include <cstring>

extern "C" {
#include <libavutil/common.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

// Byte offsets of red, green and blue of the packed RGB formats reordered without libswscale.
struct PackedRgb {
  AVPixelFormat format;
  int bytes, r, g, b;
};
constexpr PackedRgb kPacked[] = {
    {AV_PIX_FMT_RGB24, 3, 0, 1, 2}, {AV_PIX_FMT_BGR24, 3, 2, 1, 0}, {AV_PIX_FMT_ARGB, 4, 1, 2, 3},
    {AV_PIX_FMT_RGBA, 4, 0, 1, 2},  {AV_PIX_FMT_ABGR, 4, 3, 2, 1},  {AV_PIX_FMT_BGRA, 4, 2, 1, 0},
};

// Null means the format is not in the table, which sends the conversion to libswscale.
const PackedRgb* FindPacked(int format) {
  for (const PackedRgb& p : kPacked)
    if (p.format == format) return &p;
  return nullptr;
}

// The context of the last scaling on this thread, remade only when sizes or formats change.
struct ThreadScaler {
  // Stays null until this thread first scales; sws_freeContext accepts null.
  SwsContext* context = nullptr;
  ~ThreadScaler() { sws_freeContext(context); }
};
thread_local ThreadScaler t_scaler;

// Moves the plane pointers of a picture to the region starting at (px, py).
void Offset(const AVPixFmtDescriptor* desc, int planes, uint8_t* ptr[4], const int lines[4], int px, int py) {
  for (int i = 0; i < planes; ++i) {
    int step = 0;
    for (int c = 0; c < desc->nb_components; ++c)
      if (desc->comp[c].plane == i) step = desc->comp[c].step;
    if (i == 1 || i == 2) {
      if (desc->flags & AV_PIX_FMT_FLAG_PAL) continue;  // plane 1 is the palette
      // Chroma planes move by the subsampled distance: in YUV420P, px 10 and py 6 move the pointer
      // 5 bytes and 3 lines.
      ptr[i] += ((step * px) >> desc->log2_chroma_w) + static_cast<ptrdiff_t>(py >> desc->log2_chroma_h) * lines[i];
    } else {
      ptr[i] += static_cast<ptrdiff_t>(step) * px + static_cast<ptrdiff_t>(lines[i]) * py;
    }
  }
}

}  // namespace

int ConvertFrame(uint8_t* dstPlanes[4], int dstLineSizes[4], int dstFormat, int dstWidth, int dstHeight, int x, int y,
                 int w, int h, const uint8_t* srcPlanes[4], const int srcLineSizes[4], int srcFormat, int srcWidth,
                 int srcHeight, int cropW, int cropH, int mode) {
  const AVPixFmtDescriptor* srcDesc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(srcFormat));
  if (!dstPlanes || !dstPlanes[0] || !srcPlanes || !srcPlanes[0] || !srcDesc) return -1;
  const AVPixFmtDescriptor* dstDesc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(dstFormat));
  if (!dstDesc) return -2;
  if (srcWidth <= 0 || srcHeight <= 0 || cropW <= 0 || cropH <= 0) return -3;
  if (dstWidth <= 0 || dstHeight <= 0 || x < 0 || x >= dstWidth || y < 0 || y >= dstHeight || w <= 0 || h <= 0)
    return -4;
  if (!srcLineSizes) return -5;
  if (!dstLineSizes) return -6;
  const int srcCount = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(srcFormat));
  const int dstCount = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(dstFormat));
  if (srcCount < 1 || dstCount < 1) return srcCount < 1 ? -1 : -2;
  uint8_t* sp[4] = {};
  int sl[4] = {};
  uint8_t* dp[4] = {};
  int dl[4] = {};
  // Works on copies, because the offsets and the flip below change pointers and line sizes that
  // belong to the caller. The source is only read, despite the cast.
  for (int i = 0; i < srcCount; ++i) sp[i] = const_cast<uint8_t*>(srcPlanes[i]), sl[i] = srcLineSizes[i];
  for (int i = 0; i < dstCount; ++i) dp[i] = dstPlanes[i], dl[i] = dstLineSizes[i];

  // 64-bit products: large pictures must not wrap the aspect comparison.
  int64_t sw = cropW, sh = cropH, tw = w, th = h;
  const bool fill = mode & kConvertFill;
  // Compares the aspect ratios by cross-multiplying, without rounding. A 1920x1080 crop into
  // 400x400 takes this branch: fit lowers th to 400 * 1080 / 1920 = 225, while fill narrows sw to
  // 400 * 1080 / 400 = 1080 and so skips 420 columns on each side.
  if (th * cropW > tw * cropH) {
    if (fill)
      sw = tw * cropH / th;
    else
      th = tw * cropH / cropW;
  } else if (th * cropW < tw * cropH) {
    if (fill)
      sh = th * cropW / tw;
    else
      tw = th * cropW / cropH;
  }
  // The integer divisions can reach zero for extreme shapes: fitting 4000x1 into 100x100 gives th
  // = 100 * 1 / 4000 = 0, which returns -8.
  if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return sw <= 0 || sh <= 0 ? -7 : -8;
  // The crop area starts at the source's first row and column; the region is centred within that
  // area, not within the whole source.
  const int64_t sx = (cropW - sw) / 2, sy = (cropH - sh) / 2;
  const int64_t tx = x + (w - tw) / 2, ty = y + (h - th) / 2;
  if (sx + sw > srcWidth || sy + sh > srcHeight) return -7;
  if (tx + tw > dstWidth || ty + th > dstHeight) return -8;

  Offset(srcDesc, srcCount, sp, sl, int(sx), int(sy));
  Offset(dstDesc, dstCount, dp, dl, int(tx), int(ty));
  if (mode & kConvertFlip) {
    for (int i = 0; i < srcCount; ++i) {
      if (i == 1 && (srcDesc->flags & AV_PIX_FMT_FLAG_PAL)) continue;  // the palette has no rows
      // A subsampled plane's rows run from the one of the first picture row to the one of the last:
      // an odd height has one row more than half the height.
      const int shift = srcDesc->log2_chroma_h;
      const int64_t last = i == 0 || i == 3 ? sh - 1 : ((sy + sh - 1) >> shift) - (sy >> shift);
      // Points at the region's last row, so that stepping by the negated line size reads upwards.
      // With 4:2:0, sy 0 and sh 5, last is 4 for luma and 4 >> 1 = 2 for chroma.
      sp[i] += last * sl[i];
      sl[i] = -sl[i];
    }
  }

  if (sw == tw && sh == th && srcFormat == dstFormat) {
    for (int i = 0; i < srcCount && i < 4; ++i) {
      if (!sp[i] || !dp[i] || !sl[i] || !dl[i]) continue;
      const bool sub = (i == 1 || i == 2) && !(srcDesc->flags & AV_PIX_FMT_FLAG_PAL);
      const int64_t rows = sub ? AV_CEIL_RSHIFT(sh, srcDesc->log2_chroma_h) : sh;
      // Counts only the bytes of the region's own pixels, without line padding, so destination
      // pixels to the right of the target rectangle stay as they are.
      const int rowBytes = av_image_get_linesize(static_cast<AVPixelFormat>(srcFormat), int(sw), i);
      if (rowBytes <= 0) continue;
      for (int64_t r = 0; r < rows; ++r) std::memcpy(dp[i] + r * dl[i], sp[i] + r * sl[i], rowBytes);
    }
    return 0;
  }
  const PackedRgb* from = FindPacked(srcFormat);
  const PackedRgb* to = FindPacked(dstFormat);
  // The table holds no alpha offset, so a fourth destination byte is left as it was. From BGR24 to
  // RGBA, d[0] takes s[2], d[1] takes s[1] and d[2] takes s[0].
  if (sw == tw && sh == th && from && to) {
    for (int64_t r = 0; r < th; ++r) {
      const uint8_t* s = sp[0] + r * sl[0];
      uint8_t* d = dp[0] + r * dl[0];
      for (int64_t c = 0; c < tw; ++c, s += from->bytes, d += to->bytes) {
        d[to->r] = s[from->r];
        d[to->g] = s[from->g];
        d[to->b] = s[from->b];
      }
    }
    return 0;
  }
  // The call frees the old context itself when the parameters differ, so its result must replace
  // the stored pointer even when it is null.
  t_scaler.context =
      sws_getCachedContext(t_scaler.context, int(sw), int(sh), static_cast<AVPixelFormat>(srcFormat), int(tw), int(th),
                           static_cast<AVPixelFormat>(dstFormat), SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
  if (!t_scaler.context) return -9;
  sws_scale(t_scaler.context, sp, sl, 0, int(sh), dp, dl);
  return 0;
}
