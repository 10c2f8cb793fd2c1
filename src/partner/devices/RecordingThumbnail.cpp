#include "devices/RecordingThumbnail.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gdiplus/CImage.h"
#include "gdiplus/PictureConvert.h"

ThumbnailPlacement PlaceRecordingThumbnail(int coverWidth, int coverHeight, SIZE output) {
  const bool landscape = output.cx > output.cy;
  ThumbnailPlacement place{landscape ? 96 : 80, landscape ? 72 : 104, 0, 0, 0, 0};
  if (coverWidth <= 0 || coverHeight <= 0) return place;
  const double ratio = static_cast<double>(coverWidth) / coverHeight;
  // The margins are a share of 100 pixels whatever the thumbnail's size; the bands are strict.
  double x = 0.0, y = 0.0;
  if (ratio < 0.8)
    x = (1.0 - ratio) / 2.0 * 100.0;
  else if (ratio > 1.5)
    y = (ratio - 1.5) / 2.0 * 100.0;
  place.left = static_cast<int>(x);
  place.top = static_cast<int>(y);
  place.pictureWidth = static_cast<int>(place.width - 2.0 * x);
  place.pictureHeight = static_cast<int>(place.height - 2.0 * y);
  // A very wide or very tall cover leaves no room: the thumbnail stays black rather than receiving
  // a mirrored picture from a negative size.
  if (place.pictureWidth <= 0 || place.pictureHeight <= 0) place.pictureWidth = place.pictureHeight = 0;
  return place;
}

namespace {

// Area-averaging stretch of a bottom-up BGR24 picture into the 32-bit canvas rectangle (smooth, as a
// halftone stretch is). Source cells are at least one pixel, so enlarging repeats pixels.
void StretchInto(const std::vector<uint8_t>& bgr, int sw, int sh, CImage* canvas, const ThumbnailPlacement& to) {
  const size_t stride = ((24 * static_cast<size_t>(sw) + 31) / 32) * 4;
  for (int j = 0; j < to.pictureHeight; ++j) {
    const int ty = to.top + j;
    if (ty < 0 || ty >= to.height) continue;
    const int y0 = static_cast<int>(static_cast<int64_t>(j) * sh / to.pictureHeight);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(j + 1) * sh / to.pictureHeight));
    for (int i = 0; i < to.pictureWidth; ++i) {
      const int tx = to.left + i;
      if (tx < 0 || tx >= to.width) continue;
      const int x0 = static_cast<int>(static_cast<int64_t>(i) * sw / to.pictureWidth);
      const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<int64_t>(i + 1) * sw / to.pictureWidth));
      uint64_t sum[3] = {0, 0, 0};
      for (int y = y0; y < y1; ++y) {
        const uint8_t* row = bgr.data() + static_cast<size_t>(sh - 1 - y) * stride;
        for (int x = x0; x < x1; ++x)
          for (int c = 0; c < 3; ++c) sum[c] += row[x * 3 + c];
      }
      const uint64_t count = static_cast<uint64_t>(y1 - y0) * (x1 - x0);
      auto* out = static_cast<uint8_t*>(canvas->GetPixelAddress(tx, ty));
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(sum[c] / count);
    }
  }
}

}  // namespace

void MakeRecordingThumbnail(const std::wstring& coverPath, const std::wstring& thumbnailPath, SIZE output) {
  std::vector<uint8_t> cover;
  int coverWidth = 0, coverHeight = 0;
  const bool decoded = LoadPictureAsBgr24BottomUp(coverPath.c_str(), &cover, &coverWidth, &coverHeight);
  const ThumbnailPlacement place = PlaceRecordingThumbnail(decoded ? coverWidth : 0, decoded ? coverHeight : 0, output);
  CImage canvas;
  if (!canvas.Create(place.width, place.height, 32)) return;
  if (decoded && place.pictureWidth > 0) StretchInto(cover, coverWidth, coverHeight, &canvas, place);
  canvas.Save(thumbnailPath.c_str());
}
