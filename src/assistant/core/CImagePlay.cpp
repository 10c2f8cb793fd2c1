/*
 * Measures its showing time in drawn frames: a play_count of 5 at 30 frames a second starts at
 * 150.
 */
#include "core/CImagePlay.h"

CImagePlay::CImagePlay(const FlashOperationRecord& record, int32_t fpsIn)
    : CPlayDataBase(record, fpsIn, 3), frames_left(record.play_count * fpsIn) {}

void CImagePlay::Rescale(int32_t width, int32_t height, int32_t newFps) {
  // Must run before the base call, which overwrites fps: 90 frames left at 30 become 45 at 15.
  if (newFps > 0 && fps > 0 && newFps != fps)
    frames_left = static_cast<int32_t>(static_cast<int64_t>(frames_left) * newFps / fps);
  CPlayDataBase::Rescale(width, height, newFps);
}

bool CImagePlay::GetVideoData(uint8_t* frame) {
  if (!frame || frame_w < 1 || frame_h < 1) return false;
  if (frames_left < 1 && play_count > 0) {
    frames_left = 0;
    Stop();
    return true;
  }
  --frames_left;
  if (!Place()) return false;
  return DrawToFrame(frame);
}
