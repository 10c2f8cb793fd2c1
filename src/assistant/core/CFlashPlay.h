// A Flash play source: plays its rounds, then the capture library reports the end (on a library
// thread) and the next draw stops it. Threads: as CPlayDataBase; OnEnd only sets the flag.
#pragma once

#include <atomic>

#include "core/CPlayDataBase.h"

class CFlashPlay : public CPlayDataBase, public cap::ICaptureCallback {
 public:
  CFlashPlay(const FlashOperationRecord& record, int32_t fps);
  // Releases the capture object before the callback part goes, so no OnEnd reaches a dead object.
  ~CFlashPlay() override;
  bool GetVideoData(uint8_t* frame) override;
  void OnEnd(int kind) override;

  std::atomic<bool> finished{false};
};
