/*
 * Draws a picture into a 24-bit frame and then two texts over it, at fixed offsets from the
 * origin. Both the layout and the picture must be set before anything is drawn.
 */
#include "CCaddowGameSubtitle.h"

#include "BannerFonts.h"

// Renderers are made once and reused; null texts count as empty.
void CCaddowGameSubtitle::SetLayout(const wchar_t* text1, const wchar_t* text2) {
  static const wchar_t kFace[] = L"黑体";
  if (!text1_) text1_ = std::make_unique<CTextRenderer>();
  if (!text2_) text2_ = std::make_unique<CTextRenderer>();
  const FontInfo first = BannerFont(kFace, 16, false, 0x89E3F7);
  const FontInfo second = BannerFont(kFace, 16, false, 0xDFF9FF);
  text1_->SetText(TextOrEmpty(text1), &first);
  text2_->SetText(TextOrEmpty(text2), &second);
  ready_ = true;
}

// A failed load keeps the earlier picture.
void CCaddowGameSubtitle::SetPicture(const wchar_t* picture) { LoadImageFile(&picture_, picture); }

void CCaddowGameSubtitle::Render(uint8_t* frame, int width, int height, const POINT* origin) {
  if (!ready_ || !frame || !origin || width < 0 || height < 0 || origin->x < 0 || origin->y < 0) return;
  if (!picture_.bits || !text1_ || !text2_) return;
  BlendImageAt(frame, width, height, 24, origin, picture_.bits, picture_.width, picture_.height, picture_.bitsPerPixel);
  int w1 = 0;
  text1_->GetSize(&w1, nullptr);
  // Centred on column origin + 104: origin 10 and width 60 give x 84. The second text starts at a
  // fixed column instead.
  const POINT at1{origin->x + 104 - w1 / 2, origin->y + 23};
  text1_->BlendInto24(frame, width, height, &at1);
  const POINT at2{origin->x + 36, origin->y + 65};
  text2_->BlendInto24(frame, width, height, &at2);
}
