// A picture play source: shown for play_count seconds' worth of frames (without end for a
// play_count of 0 or less), then stopped. Threads: as CPlayDataBase.
#pragma once

#include "core/CPlayDataBase.h"

class CImagePlay : public CPlayDataBase {
 public:
  CImagePlay(const FlashOperationRecord& record, int32_t fps);
  bool GetVideoData(uint8_t* frame) override;
  // Keeps the time still to show when the drawing rate changes.
  void Rescale(int32_t width, int32_t height, int32_t fps) override;

  int32_t frames_left = 0;
};
