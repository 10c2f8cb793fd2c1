// Scales a rectangle of a 32-bit BGRA picture (rows kept top row first) into a rectangle of a
// 24-bit bottom-up frame, blending by the picture's alpha. Keeps its scaling context and scratch
// picture between calls, so a steady caller allocates nothing per frame.
// Threads: one caller at a time (the owning capture object serialises it).
#pragma once

#include <cstdint>
#include <vector>

struct SwsContext;

struct PictureView {
  const uint8_t* pixels = nullptr;  // top row first
  int width = 0;
  int height = 0;
  int stride = 0;
  bool rowsBottomFirst = false;  // how the caller counts source rows
};

class CFrameScaler {
 public:
  CFrameScaler() = default;
  ~CFrameScaler();
  CFrameScaler(const CFrameScaler&) = delete;
  CFrameScaler& operator=(const CFrameScaler&) = delete;

  // frame: frameHeight rows of `lineSize` bytes, row 0 the bottom row; dstY counted from the bottom.
  // Source rectangle all zero: the whole picture. False for a rectangle outside the picture, an empty
  // destination rectangle or an unusable frame; nothing outside the frame is ever written.
  bool Draw(const PictureView& picture, uint8_t* frame, int lineSize, int frameWidth, int frameHeight, int dstX,
            int dstY, int dstW, int dstH, int srcX, int srcY, int srcW, int srcH);

 private:
  SwsContext* context_ = nullptr;
  std::vector<uint8_t> scratch_;
};
