/*
 * Builds a one-colour panel whose corners take their alpha from a small pill mask, then blends it
 * into a 24-bit frame or uploads it to a texture. A draw call first records the look, then Build
 * regenerates the pixels only if the size or look changed. Scaled drawing goes through a cached
 * copy, which a flag set by Build marks as stale. The offset from the last Build places the panel
 * around the text.
 */
#include "CSubtitleBackground.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "texelcore/IPBO.h"

namespace {

constexpr int kTileW = 40, kTileH = 36;

// The near-white pill mask: a rounded rectangle with fully rounded ends, its edge anti-aliased by
// the pixel's distance to the shape.
void MakeMask(BitmapBuffer* tile) {
  tile->Resize(kTileW, kTileH, 32);
  const double r = kTileH / 2.0;
  const unsigned stride = tile->Stride();
  for (int y = 0; y < kTileH; ++y) {
    for (int x = 0; x < kTileW; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // Distance is taken to the nearest point of the centre line between the two end circles,
      // which gives round ends. Pixel (0, 18) lies about 0.007 outside the edge and gets alpha
      // 126; corner (0, 0) lies 7 pixels outside and gets 0.
      const double cx = std::clamp(px, r, kTileW - r);
      const double d = std::hypot(px - cx, py - r) - (r - 0.5);
      const double a = std::clamp(0.5 - d, 0.0, 1.0);
      uint8_t* p = tile->bits + size_t(y) * stride + size_t(x) * 4;
      p[0] = p[1] = p[2] = 250;
      p[3] = uint8_t(std::lround(a * 255));
    }
  }
}

}  // namespace

CSubtitleBackground::CSubtitleBackground() { MakeMask(&tile_); }

void CSubtitleBackground::SetLook(int colour, float alpha) {
  // Only a real change forces a rebuild, so repeating the same look each frame costs nothing.
  if (colour != colour_ || std::fabs(alpha - alpha_) > 1e-7f) dirty_ = true;
  colour_ = colour;
  alpha_ = alpha;
}

void CSubtitleBackground::Build(int width, int height, POINT* offset) {
  const int tw = tile_.width, th = tile_.height;
  const int pw = int(tw * 1.3) + width;
  int ph = int(th * 0.2) + height;
  POINT off{-int(tw * 0.65), -int(th * 0.1)};
  // A panel lower than the mask would cut its round ends, so it grows to the mask's height and
  // moves up by half the difference. Text height 20 gives 27, raised to 36, and the offset goes
  // from -3 to -7.
  if (ph < th) {
    off.y -= (th - ph) / 2;
    ph = th;
  }
  // Stored before the early return, because the caller needs the offset even when the panel is
  // reused.
  offset_ = off;
  if (offset) *offset = off;
  if (pw == panel_.width && ph == panel_.height && !dirty_) return;
  dirty_ = false;
  rebuilt_ = true;
  panel_.Resize(std::max(pw, 0), std::max(ph, 0), 32);
  const int a = std::clamp(int(alpha_ * 255), 0, 255);
  const unsigned stride = panel_.Stride(), tileStride = tile_.Stride();
  // Corners copy the mask's alpha and everything between them stays flat. For a panel 152 wide,
  // columns 0 to 19 map straight to the mask and columns 133 to 151 map to its columns 21 to 39.
  for (int y = 0; y < panel_.height; ++y) {
    uint8_t* row = panel_.bits + size_t(y) * stride;
    int my = -1;
    if (tile_.bits && y <= th / 2)
      my = y;
    else if (tile_.bits && y > panel_.height - th / 2)
      my = y - (panel_.height - th);
    for (int x = 0; x < panel_.width; ++x) {
      uint8_t* p = row + size_t(x) * 4;
      p[0] = uint8_t(colour_);
      p[1] = uint8_t(colour_ >> 8);
      p[2] = uint8_t(colour_ >> 16);
      int mx = -1;
      if (tile_.bits && x < tw / 2)
        mx = x;
      else if (tile_.bits && x > panel_.width - tw / 2)
        mx = x - (panel_.width - tw);
      int alpha = a;
      if (mx >= 0 && my >= 0 && mx < tw && my < th)
        alpha = a * tile_.bits[size_t(my) * tileStride + size_t(mx) * 4 + 3] / 255;
      p[3] = uint8_t(alpha);
    }
  }
}

void CSubtitleBackground::GetScaled(float scale, uint8_t** bits, int* width, int* height) {
  *bits = nullptr;
  *width = *height = 0;
  if (!panel_.bits || panel_.width == 0 || panel_.height == 0 || scale <= 1e-7f) return;
  const int sw = int(panel_.width * scale), sh = int(panel_.height * scale);
  // At the panel's own size no copy is made, and rebuilt_ stays set so that a later scaled request
  // still refreshes the cache.
  if (sw == panel_.width && sh == panel_.height) {
    *bits = panel_.bits;
  } else if (sw == scaled_.width && sh == scaled_.height && !rebuilt_) {
    *bits = scaled_.bits;
  } else {
    if (sw < 1 || sh < 1) return;
    if (!ScaleBicubic(panel_, &scaled_, sw, sh)) return;
    rebuilt_ = false;
    *bits = scaled_.bits;
  }
  *width = sw;
  *height = sh;
}

void CSubtitleBackground::DrawToBuffer(uint8_t* frame, int W, int H, const RECT* box, int textHeight, int colour,
                                       float alpha, float scale) {
  if (!frame || !box) return;
  SetLook(colour, alpha);
  Build(box->right - box->left, textHeight, nullptr);
  uint8_t* bits = nullptr;
  int sw = 0, sh = 0;
  GetScaled(scale, &bits, &sw, &sh);
  if (!bits || sw < 1 || sh < 1) return;
  const int x = int(box->left * scale + offset_.x * scale);
  const int y = int(box->top * scale + offset_.y * scale);
  // The blend takes its position in bottom-up rows: in a frame 100 high, a panel 36 high at top 10
  // starts at row 54.
  const POINT at{x, H - y - sh};
  BlendImageAt(frame, W, H, 24, &at, bits, sw, sh, 32);
}

void CSubtitleBackground::DrawToTexture(unsigned texture, int* outWidth, int* outHeight, POINT* offset, IPBO* pbo,
                                        int width, int height, int colour, float alpha) {
  SetLook(colour, alpha);
  Build(width, height, offset);
  // Without a pixel buffer the output sizes keep their old values, though the offset has already
  // been written.
  if (!panel_.bits || panel_.width <= 0 || panel_.height <= 0 || !pbo) return;
  if (outWidth) *outWidth = panel_.width;
  if (outHeight) *outHeight = panel_.height;
  pbo->Resize(panel_.width, panel_.height);
  pbo->UploadTextureFrom(texture, panel_.bits, panel_.size, GL_BGRA);
}

// Valid for the last Build only, since both the offset and the panel size come from it.
void CSubtitleBackground::GetRect(RECT* out, const RECT* around) const {
  if (!out || !around) return;
  out->left = around->left + offset_.x;
  out->top = around->top < 0 ? 0 : around->top + offset_.y;
  out->right = out->left + panel_.width;
  out->bottom = out->top + panel_.height;
}

// The width is enlarged in place, while the height is replaced: 100 wide with text height 20
// becomes 152 x 27.
void CSubtitleBackground::SizeFor(int* width, int* height, int textHeight) const {
  if (width) *width += int(tile_.width * 1.3);
  if (height) *height = textHeight + int(tile_.height * 0.2);
}
