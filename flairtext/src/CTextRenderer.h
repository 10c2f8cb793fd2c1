// Renders one text with one FontInfo into a 32-bit bottom-up bitmap (B, G, R, A, straight alpha) and
// draws or blends that bitmap into the engine's frames.
// Threads: SetText on the caller's thread, drawing and copying on the output thread; the renderer
// lock makes a render and a read exclusive. GetSize reads without it.
#pragma once

#include <mutex>
#include <string>

#include "BitmapBuffer.h"
#include "flairtext/SubtitleRecords.h"
#include "gdiplus/TextCanvas.h"

class CTextRenderer {
 public:
  CTextRenderer();
  ~CTextRenderer() = default;

  void SetText(const wchar_t* text, const FontInfo* font);
  void GetSize(int* width, int* height) const;
  void GetBits(void* dst, unsigned size);
  void BlendInto24(uint8_t* frame, int W, int H, const POINT* at);
  void BlendInto32(uint8_t* buffer, int W, int H, const POINT* at);
  void DrawToBuffer(uint8_t* frame, int W, int H, const RECT* clip, const POINT* pos, float scale);
  // The face actually used (the fallback when the requested one is empty or missing).
  std::wstring FaceInUse() const { return face_; }
  // The measured text box (before the bitmap's rounding), for tests of the sizing rules.
  TextRectF MeasuredBox() const { return box_; }
  // Turns a measured box into the bitmap size (exposed for the sizing rules' tests).
  static void BitmapSizeFor(float boxW, float boxH, int faceSize, bool vertical, int* width, int* height);

 private:
  void BuildFont();
  void Measure();
  void Render();

  std::wstring text_;
  FontInfo font_;
  TextFont textFont_;
  TextFormat format_;
  std::wstring face_;
  TextRectF box_;
  int bitmapW_ = 0, bitmapH_ = 0;
  mutable std::mutex lock_;
  BitmapBuffer bitmap_;
  BitmapBuffer scaled_;
};
