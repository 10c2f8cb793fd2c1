/*
 * Turns a string and its font settings into a bottom-up 32-bit bitmap and copies or blends that
 * bitmap into callers' buffers. SetText runs the whole chain in a fixed order: the font is
 * resolved, the text measured, and the bitmap drawn from both results. Only the drawing step and
 * the readers take the lock, so the text, font and measurements belong to the thread calling
 * SetText, and two such calls must not overlap. Scaled drawing keeps one resized copy, which each
 * render invalidates.
 */
#include "CTextRenderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kScreenDpi = 96;
const wchar_t kFallbackFace[] = L"微软雅黑";

// Opacity is a percentage: 50 becomes alpha 127 in the top byte.
uint32_t Argb(uint32_t colour, int opacity) { return (uint32_t(opacity * 255 / 100) << 24) | (colour & 0xFFFFFF); }

}  // namespace

CTextRenderer::CTextRenderer() {
  bitmap_.bitsPerPixel = 32;
  scaled_.bitsPerPixel = 32;
}

void CTextRenderer::BuildFont() {
  // LOGFONT height -MulDiv(size, dpi, 72): the em height in pixels, rounded.
  const int px = (font_.face_size * kScreenDpi + 36) / 72;
  textFont_.pixelSize = float(px < 0 ? -px : px);
  textFont_.bold = font_.bold;
  textFont_.italic = font_.italic;
  textFont_.underline = font_.underline;
  textFont_.strikeout = font_.strikeout;
  std::wstring face(font_.face, wcsnlen(font_.face, 32));
  if (face.empty() || !IsFontFaceAvailable(face)) face = kFallbackFace;
  face_ = face;
  textFont_.face = face;
  format_ = TextFormat{};
  format_.vertical = font_.vertical;
  auto valid = [](int v) { return v >= 0 && v <= 2 ? v : 0; };
  // Vertical text swaps the two axes: the horizontal setting now picks the position across the
  // columns, and it is mirrored, so 0 becomes 2 and 2 becomes 0. Values outside 0 to 2 fall back
  // to 0.
  if (font_.vertical) {
    format_.lineAlignment =
        font_.horizontal_alignment >= 0 && font_.horizontal_alignment <= 2 ? 2 - font_.horizontal_alignment : 0;
    format_.alignment = valid(font_.vertical_alignment);
  } else {
    format_.alignment = valid(font_.horizontal_alignment);
    format_.lineAlignment = valid(font_.vertical_alignment);
  }
}

void CTextRenderer::BitmapSizeFor(float boxW, float boxH, int faceSize, bool vertical, int* width, int* height) {
  int w, h;
  if (!vertical) {
    // The side across the lines never drops below the face size, so empty text of size 14 still
    // yields a 2 x 14 bitmap.
    h = faceSize > boxH ? faceSize : int(boxH + 0.0001f);
    w = int(boxW + 0.0001f);
  } else {
    w = faceSize > boxW ? faceSize : int(boxW + 0.0001f);
    h = int(boxH + 0.0001f);
  }
  // Odd sizes are rounded up to even ones, for example 101 to 102.
  if (w & 1) ++w;
  if (h & 1) ++h;
  // Clamped first, the product taken in 64 bits, then the larger side capped so the whole stays
  // within 16,777,216 pixels.
  w = std::clamp(w, 2, 16384);
  h = std::clamp(h, 2, 16384);
  const int64_t product = int64_t(w) * h;
  if (product > 16777216) {
    // 16384 x 2000 exceeds the limit, so the width drops to 16777216 / 2000 = 8388.
    if (w > h)
      w = int(16777216 / h);
    else
      h = int(16777216 / w);
  }
  *width = w;
  *height = h;
}

void CTextRenderer::Measure() {
  TextRectF box;
  if (!text_.empty()) {
    float mw = 0, mh = 0;
    MeasureTextString(text_, textFont_, format_, &mw, &mh);
    // SetText makes the text end in a newline, which adds an empty line to the measured size.
    // Comparing "W" with and without a newline tells how much to take off again.
    float w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    MeasureTextString(L"W", textFont_, format_, &w1, &h1);
    MeasureTextString(L"W\n", textFont_, format_, &w2, &h2);
    float dw = w2 - w1, dh = h2 - h1;
    if (!format_.vertical) {
      if (dw >= 1) dw -= 1;
      // Centred or bottom-aligned text would sit too high by the empty line's share, so the box
      // moves. With an extra line of 24 it moves by -12 or -24.
      if (font_.vertical_alignment == 1) box.y -= dh / 2;
      if (font_.vertical_alignment == 2) box.y -= dh;
    } else {
      if (dh >= 1) dh -= 1;
      if (font_.horizontal_alignment == 1) box.x -= dw / 2;
      if (font_.horizontal_alignment == 2) box.x -= dw;
    }
    box.width = mw - dw;
    box.height = mh - dh;
    if (font_.outline.is_use) {
      box.width += font_.outline.size;
      box.height += font_.outline.size;
    }
    BitmapSizeFor(box.width, box.height, font_.face_size, font_.vertical, &bitmapW_, &bitmapH_);
    // The bitmap was sized without the empty line, but the drawing box keeps the full measure
    // because the string is drawn with its newline.
    box.width = mw;
    box.height = mh;
  } else {
    BitmapSizeFor(0, 0, font_.face_size, font_.vertical, &bitmapW_, &bitmapH_);
  }
  box_ = box;
}

void CTextRenderer::Render() {
  std::lock_guard<std::mutex> lock(lock_);
  // Resizing and redrawing under the lock keeps the output thread from reading a half-drawn
  // bitmap.
  bitmap_.Resize(bitmapW_, bitmapH_, 32);
  scaled_.width = scaled_.height = 0;  // the cached copy shows the old text
  const int stride = int(bitmap_.Stride());
  std::memset(bitmap_.bits, 0, size_t(stride) * bitmapH_);
  {
    CTextCanvas canvas(bitmap_.bits, bitmapW_, bitmapH_, stride);
    TextGradient brush;
    brush.rect = {0, 0, float(bitmapW_), float(bitmapH_)};
    brush.argb1 = Argb(font_.font_color.color, font_.font_color.opacity);
    brush.argb2 = Argb(font_.font_color.color2, font_.font_color.opacity2);
    brush.angle = font_.font_color.gradient_dir;
    // Empty text keeps the box colour but gets alpha 0, so the bitmap blends as nothing.
    const uint32_t fill = text_.empty() ? (font_.box_color & 0xFFFFFF) : Argb(font_.box_color, font_.box_opacity);
    if (bitmapW_ > box_.width || bitmapH_ > box_.height) {
      canvas.Clear(0);
      canvas.FillRect(box_, fill);
    } else {
      canvas.Clear(fill);
    }
    if (!text_.empty()) {
      if (!font_.outline.is_use) {
        canvas.DrawString(text_, textFont_, format_, box_, brush, nullptr);
      } else {
        TextRectF moved = box_;
        // Measure added the whole outline size to the bitmap; shifting by half of it leaves equal
        // room on both sides.
        moved.x += font_.outline.size / 2;
        moved.y += font_.outline.size / 2;
        const TextPen pen{Argb(font_.outline.color, font_.outline.opacity), font_.outline.size};
        canvas.DrawString(text_, textFont_, format_, moved, brush, &pen);
      }
    }
    // Drawing has to be finished before the rows are swapped below, hence the flush and the
    // canvas's own scope.
    canvas.Flush();
  }
  // Stored bottom-up.
  std::vector<uint8_t> tmp(static_cast<size_t>(stride));
  for (int i = 0; i < bitmapH_ / 2; ++i) {
    uint8_t* a = bitmap_.bits + size_t(i) * stride;
    uint8_t* b = bitmap_.bits + size_t(bitmapH_ - 1 - i) * stride;
    std::memcpy(tmp.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, tmp.data(), stride);
  }
}

// A null text changes nothing, not even the font. A null font keeps the previous one, so the text
// can change alone.
void CTextRenderer::SetText(const wchar_t* text, const FontInfo* font) {
  if (!text) return;
  text_ = text;
  if (!text_.empty()) {
    std::replace(text_.begin(), text_.end(), L'\r', L'\n');
    if (text_.back() != L'\n') text_.push_back(L'\n');
  }
  if (font) font_ = *font;
  // Each step uses the previous one's result: Measure needs the resolved font, and Render the
  // bitmap size and box.
  BuildFont();
  Measure();
  Render();
}

void CTextRenderer::GetSize(int* width, int* height) const {
  std::lock_guard<std::mutex> lock(lock_);
  if (width) *width = bitmap_.width;
  if (height) *height = bitmap_.height;
}

void CTextRenderer::GetBits(void* dst, unsigned size) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!dst || !bitmap_.bits) return;
  // A smaller buffer receives only the first rows, which are the bottom of the picture.
  const unsigned bytes = bitmap_.Stride() * unsigned(bitmap_.height);
  std::memcpy(dst, bitmap_.bits, std::min(size, bytes));
}

void CTextRenderer::BlendInto24(uint8_t* frame, int W, int H, const POINT* at) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!frame || int64_t(W) * H <= 0) return;
  BlendImageAt(frame, W, H, 24, at, bitmap_.bits, bitmap_.width, bitmap_.height, 32);
}

void CTextRenderer::BlendInto32(uint8_t* buffer, int W, int H, const POINT* at) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!buffer || int64_t(W) * H <= 0) return;
  BlendImageAt(buffer, W, H, 32, at, bitmap_.bits, bitmap_.width, bitmap_.height, 32);
}

// Clip and position are top-down and unscaled; both are multiplied by scale here. The visible part
// is what the frame, the clip and the scaled bitmap have in common.
void CTextRenderer::DrawToBuffer(uint8_t* frame, int W, int H, const RECT* clip, const POINT* pos, float scale) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!frame || int64_t(W) * H < 1 || !clip || !pos || !bitmap_.bits) return;
  const int sw = int(bitmap_.width * scale), sh = int(bitmap_.height * scale);
  if (sw <= 0 || sh <= 0) return;
  const BitmapBuffer* image = &bitmap_;
  if (sw != bitmap_.width || sh != bitmap_.height) {
    // Comparing sizes is enough to validate the cached copy, because Render zeroes them whenever
    // the text is redrawn.
    if (scaled_.width != sw || scaled_.height != sh) {
      if (!ScaleBicubic(bitmap_, &scaled_, sw, sh)) return;
    }
    image = &scaled_;
  }
  const RECT k{LONG(clip->left * scale), LONG(clip->top * scale), LONG(clip->right * scale),
               LONG(clip->bottom * scale)};
  const POINT p{LONG(pos->x * scale), LONG(pos->y * scale)};
  RECT vis{std::max<LONG>({0, k.left, p.x}), std::max<LONG>({0, k.top, p.y}), std::min<LONG>({W, k.right, p.x + sw}),
           std::min<LONG>({H, k.bottom, p.y + sh})};
  if (vis.left >= vis.right || vis.top >= vis.bottom) return;
  // Top-down rectangles of the frame and of the bitmap, turned into memory rows of each.
  RECT dst = vis;
  // A bitmap placed at x = -10 is visible from frame column 0, which is its own column 10.
  RECT src{vis.left - p.x, vis.top - p.y, vis.right - p.x, vis.bottom - p.y};
  // Each rectangle is flipped by its own image's height. Rows 10 to 30 of a frame 100 high become
  // memory rows 70 to 90.
  FlipRect(&dst, H);
  FlipRect(&src, sh);
  BlendImage(frame, W, H, 24, &dst, image->bits, sw, sh, 32, &src);
}
