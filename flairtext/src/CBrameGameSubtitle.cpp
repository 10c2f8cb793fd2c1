/*
 * Builds a banner as wide as the cap picture plus the title, and puts the title on it. The
 * composed picture is cached without the title, so the texture path blends text into a staging
 * copy while the frame path draws text straight into the frame. Both paths draw nothing until a
 * non-empty title and both pictures are set.
 */
#include "CBrameGameSubtitle.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "BannerFonts.h"
#include "texelcore/IPBO.h"

CBrameGameSubtitle::CBrameGameSubtitle() {
  font_ = BannerFont(L"微软雅黑", 16, false, 0xDFF9FF);
  // BannerFont sets only the first colour; the same value here keeps a gradient from showing a
  // second one.
  font_.font_color.color2 = 0xDFF9FF;
}

// The renderer is made on first use and kept. A null or empty title clears hasTitle_, which turns
// both draw paths off.
void CBrameGameSubtitle::SetTitle(const wchar_t* title, int fontSize) {
  if (!text_) text_ = std::make_unique<CTextRenderer>();
  font_.face_size = fontSize;
  const wchar_t* text = TextOrEmpty(title);
  text_->SetText(text, &font_);
  hasTitle_ = text[0] != L'\0';
}

// A picture that fails to load leaves the earlier one in place.
void CBrameGameSubtitle::SetPictures(const wchar_t* capPicture, const wchar_t* middlePicture) {
  LoadImageFile(&cap_, capPicture);
  LoadImageFile(&middle_, middlePicture);
  banner_.width = banner_.height = 0;  // new pictures: compose again
}

// Size alone is enough as the cache key: both callers pass cap width + title width, so another
// title width means another banner width. With a 100 x 40 cap and a title of 60, the banner is 160
// wide: left half at 0..50, middle at 50..110, right half at 110..160.
void CBrameGameSubtitle::Compose(int width, int height, int titleWidth) {
  if (banner_.bits && banner_.width == width && banner_.height == height) return;
  banner_.Resize(width, height, 32);
  // Resize may keep old pixels; cleared ones leave gaps transparent, such as the rest of the strip
  // when the middle picture is too narrow.
  std::memset(banner_.bits, 0, size_t(banner_.Stride()) * height);
  const int cx = width - width / 2, cy = height / 2;
  const int cw = cap_.width, ch = cap_.height;
  const int x1 = cx - (cw + titleWidth) / 2, y1 = cy - ch / 2;
  const RECT leftDst{x1, y1, x1 + cw / 2, y1 + ch}, leftSrc{0, 0, cw / 2, ch};
  CopyImageRect(banner_.bits, width, height, 32, &leftDst, cap_.bits, cw, ch, cap_.bitsPerPixel, &leftSrc);
  const int rx = cx + titleWidth / 2;
  const RECT rightDst{rx, y1, rx + cw / 2, y1 + ch}, rightSrc{cw / 2, 0, cw, ch};
  CopyImageRect(banner_.bits, width, height, 32, &rightDst, cap_.bits, cw, ch, cap_.bitsPerPixel, &rightSrc);
  // The middle strip is not stretched: it is cut from the left of the middle picture.
  const int middleWidth = std::min<int>(rx - int(leftDst.right), middle_.width);
  if (middleWidth > 0) {
    const RECT midDst{leftDst.right, y1, leftDst.right + middleWidth, y1 + ch}, midSrc{0, 0, middleWidth, ch};
    CopyImageRect(banner_.bits, width, height, 32, &midDst, middle_.bits, middle_.width, middle_.height,
                  middle_.bitsPerPixel, &midSrc);
  }
}

void CBrameGameSubtitle::RenderTexture(unsigned texture, int* width, int* height, IPBO* pbo) {
  // Without a title the sizes stay as the caller set them; with a picture missing they are set to
  // 0.
  if (!hasTitle_ || !pbo || !texture || !width || !height) return;
  if (!cap_.bits || !middle_.bits) {
    *width = *height = 0;
    return;
  }
  int tw = 0, th = 0;
  if (text_) text_->GetSize(&tw, &th);
  if (tw < 0 || th < 0) tw = th = 0;
  *width = cap_.width + tw;
  *height = cap_.height;
  Compose(*width, *height, tw);
  const size_t bytes = size_t(banner_.Stride()) * banner_.height;
  // The title goes into a copy, because banner_ is reused for later titles of the same width.
  staging_.assign(banner_.bits, banner_.bits + bytes);
  const POINT at{*width / 2 - tw / 2, *height / 2 - th / 2};
  if (text_) text_->BlendInto32(staging_.data(), *width, *height, &at);
  pbo->Resize(*width, *height);
  pbo->UploadTextureFrom(texture, staging_.data(), unsigned(bytes), GL_BGRA);
}

void CBrameGameSubtitle::Draw(uint8_t* frame, int width, int height, const RECT* area, float scale) {
  if (!hasTitle_ || !frame || width <= 0 || height <= 0 || !area || !text_) return;
  if (area->left < 0 || area->top < 0 || area->right < 0 || area->bottom < 0) return;
  if (!cap_.bits || !middle_.bits || scale <= 0.f) return;
  int tw = 0, th = 0;
  text_->GetSize(&tw, &th);
  if (tw < 0 || th < 0) return;
  const int bw = cap_.width + tw, bh = cap_.height;
  Compose(bw, bh, tw);
  const int sw = int(bw * scale), sh = int(bh * scale);
  if (sw <= 0 || sh <= 0) return;
  const BitmapBuffer* image = &banner_;
  // At the banner's own size the cached picture is used directly, without a bicubic pass.
  if (sw != bw || sh != bh) {
    if (!ScaleBicubic(banner_, &scaled_, sw, sh)) return;
    image = &scaled_;
  }
  const int aw = area->right - area->left, ah = area->bottom - area->top;
  const int x = aw / 2 - sw / 2 + area->left;
  const int y = ah / 2 - sh / 2 + area->top;  // top-down
  // The frame is bottom-up, so the position is the banner's bottom edge counted from below: height
  // 720, y 100 and sh 40 give row 580.
  const POINT at{x, height - y - sh};
  BlendImageAt(frame, width, height, 24, &at, image->bits, image->width, image->height, 32);
  // Text position and clip stay top-down and are divided by scale, which is passed along. For an
  // area 0..400, scale 2 and a title of 60, x is (200 - 60) / 2 = 70.
  const POINT pos{LONG((aw / 2 - tw * scale / 2 + area->left) / scale),
                  LONG((ah / 2 - th * scale / 2 + area->top) / scale)};
  const RECT clip{LONG(area->left / scale), LONG(area->top / scale), LONG(area->right / scale),
                  LONG(area->bottom / scale)};
  text_->DrawToBuffer(frame, width, height, &clip, &pos, scale);
}
