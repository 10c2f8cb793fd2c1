// The game banner: one picture and two texts at fixed places of a 24-bit frame.
// Threads: no lock; the caller serialises the setters and Render.
#pragma once

#include <memory>

#include "BitmapBuffer.h"
#include "CTextRenderer.h"

class CCaddowGameSubtitle {
 public:
  CCaddowGameSubtitle() = default;
  virtual ~CCaddowGameSubtitle() = default;

  void SetLayout(const wchar_t* text1, const wchar_t* text2);
  void SetPicture(const wchar_t* picture);
  // origin in memory rows: y counts upwards from the frame's bottom edge.
  void Render(uint8_t* frame, int width, int height, const POINT* origin);

 private:
  std::unique_ptr<CTextRenderer> text1_;
  std::unique_ptr<CTextRenderer> text2_;
  bool ready_ = false;
  BitmapBuffer picture_;
};
