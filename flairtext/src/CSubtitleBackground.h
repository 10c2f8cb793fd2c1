// The background panel behind a subtitle text: a flat colour with rounded ends, a little larger than
// the text, its corners shaped by a 40 x 36 pill mask.
// Threads: no lock of its own; the subtitle object's background lock serialises it.
#pragma once

#include "BitmapBuffer.h"

class IPBO;

class CSubtitleBackground {
 public:
  CSubtitleBackground();
  virtual ~CSubtitleBackground() = default;

  void SetLook(int colour, float alpha);
  void Build(int width, int height, POINT* offset);
  // The panel at scale (the panel itself, or the cached copy); null and 0 x 0 when there is none.
  void GetScaled(float scale, uint8_t** bits, int* width, int* height);
  void DrawToBuffer(uint8_t* frame, int W, int H, const RECT* box, int textHeight, int colour, float alpha,
                    float scale);
  void DrawToTexture(unsigned texture, int* outWidth, int* outHeight, POINT* offset, IPBO* pbo, int width, int height,
                     int colour, float alpha);
  void GetRect(RECT* out, const RECT* around) const;
  void SizeFor(int* width, int* height, int textHeight) const;

  const BitmapBuffer& panel() const { return panel_; }
  const BitmapBuffer& tile() const { return tile_; }

 private:
  POINT offset_{0, 0};
  BitmapBuffer tile_;
  int colour_ = 0xFFFFFF;
  float alpha_ = 0.f;
  bool dirty_ = true;
  bool rebuilt_ = false;
  BitmapBuffer panel_;
  BitmapBuffer scaled_;
};
