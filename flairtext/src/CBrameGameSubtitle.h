// The game title banner: a cap picture split around a middle strip as wide as the title, with the
// title centred on it; drawn into a 24-bit frame or uploaded as a texture.
// Threads: no lock; the caller serialises the setters and the draw calls. RenderTexture needs the
// caller's GL context current.
#pragma once

#include <memory>
#include <vector>

#include "BitmapBuffer.h"
#include "CTextRenderer.h"

class IPBO;

class CBrameGameSubtitle {
 public:
  CBrameGameSubtitle();
  virtual ~CBrameGameSubtitle() = default;

  void SetTitle(const wchar_t* title, int fontSize);
  void SetPictures(const wchar_t* capPicture, const wchar_t* middlePicture);
  void Draw(uint8_t* frame, int width, int height, const RECT* area, float scale);
  void RenderTexture(unsigned texture, int* width, int* height, IPBO* pbo);
  // The composed banner without its title (for tests of the layout).
  const BitmapBuffer& banner() const { return banner_; }

 private:
  void Compose(int width, int height, int titleWidth);

  std::unique_ptr<CTextRenderer> text_;
  bool hasTitle_ = false;
  BitmapBuffer cap_;
  BitmapBuffer middle_;
  BitmapBuffer banner_;
  BitmapBuffer scaled_;
  std::vector<uint8_t> staging_;
  FontInfo font_;
};
