/*
 * Draws a Flash source until the end callback raises a flag; from then on each draw stops the
 * capture object instead and still returns true.
 */
#include "core/CFlashPlay.h"

CFlashPlay::CFlashPlay(const FlashOperationRecord& record, int32_t fpsIn) : CPlayDataBase(record, fpsIn, 1) {}

CFlashPlay::~CFlashPlay() { Release(); }

bool CFlashPlay::GetVideoData(uint8_t* frame) {
  if (!frame || frame_w < 1 || frame_h < 1) return false;
  if (finished) {
    if (capture) capture->Stop();
    return true;
  }
  Place();
  return DrawToFrame(frame);
}

void CFlashPlay::OnEnd(int) { finished = true; }
