/*
 * Draws a fixed banner by blending two pictures, and then six short texts over them, into a 24-bit
 * frame. SetLayout renders the texts into their own bitmaps and SetPictures loads the images, so
 * Render only blends what is already prepared. Until a layout is set and both pictures have
 * pixels, Render leaves the frame untouched.
 */
#include "CQuintarLinkMicSubtitle.h"

#include "BannerFonts.h"

void CQuintarLinkMicSubtitle::SetLayout(const wchar_t* const texts[6]) {
  static const wchar_t kFace[] = L"微软雅黑";
  const FontInfo grey = BannerFont(kFace, 14, true, 0x3A3A3A);
  const FontInfo blue = BannerFont(kFace, 14, true, 0x3B85FF);
  const FontInfo amber = BannerFont(kFace, 14, true, 0xFFBB2A);
  FontInfo white = BannerFont(kFace, 14, true, 0xFFFFFF);
  white.box_color = 0;
  // The renderer copies the font it is given, so these pointers to locals need only last for the
  // loop.
  const FontInfo* fonts[6] = {&grey, &grey, &blue, &amber, &white, &white};
  for (int i = 0; i < 6; ++i) {
    if (!texts_[i]) texts_[i] = std::make_unique<CTextRenderer>();
    texts_[i]->SetText(TextOrEmpty(texts[i]), fonts[i]);
  }
  ready_ = true;
}

void CQuintarLinkMicSubtitle::SetPictures(const wchar_t* picture1, const wchar_t* picture2) {
  LoadImageFile(&picture1_, picture1);
  LoadImageFile(&picture2_, picture2);
}

void CQuintarLinkMicSubtitle::Render(uint8_t* frame, int width, int height, const POINT* origin) {
  if (!ready_ || !frame || !origin || width < 0 || height < 0 || origin->x < 0 || origin->y < 0) return;
  // One missing picture suppresses the whole banner, texts included.
  if (!picture1_.bits || !picture2_.bits) return;
  for (const auto& text : texts_)
    if (!text) return;
  const LONG ox = origin->x, oy = origin->y;
  const POINT p1{ox + 4, oy + 22}, p2{ox + 216, oy + 16};
  BlendImageAt(frame, width, height, 24, &p1, picture1_.bits, picture1_.width, picture1_.height,
               picture1_.bitsPerPixel);
  BlendImageAt(frame, width, height, 24, &p2, picture2_.bits, picture2_.width, picture2_.height,
               picture2_.bitsPerPixel);
  // Each text is centred on its x.
  static const POINT kPlaces[6] = {{118, 26}, {154, 26}, {293, 5}, {460, 5}, {287, 25}, {467, 25}};
  for (int i = 0; i < 6; ++i) {
    int w = 0;
    texts_[i]->GetSize(&w, nullptr);
    // A text 50 pixels wide placed at 118 starts at 93.
    const POINT at{ox + kPlaces[i].x - w / 2, oy + kPlaces[i].y};
    texts_[i]->BlendInto24(frame, width, height, &at);
  }
}
