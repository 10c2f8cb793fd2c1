// The co-host banner: two pictures and six texts at fixed places of a 24-bit frame.
// Threads: no lock; the caller serialises the setters and Render.
#pragma once

#include <array>
#include <memory>

#include "BitmapBuffer.h"
#include "CTextRenderer.h"

class CQuintarLinkMicSubtitle {
 public:
  CQuintarLinkMicSubtitle() = default;
  virtual ~CQuintarLinkMicSubtitle() = default;

  void SetLayout(const wchar_t* const texts[6]);
  void SetPictures(const wchar_t* picture1, const wchar_t* picture2);
  // origin in memory rows: y counts upwards from the frame's bottom edge.
  void Render(uint8_t* frame, int width, int height, const POINT* origin);

 private:
  std::array<std::unique_ptr<CTextRenderer>, 6> texts_;
  bool ready_ = false;
  BitmapBuffer picture1_;
  BitmapBuffer picture2_;
};
