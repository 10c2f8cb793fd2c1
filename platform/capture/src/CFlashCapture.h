// A Flash movie as a capture object, played by the Flash-movie host: `rounds` passes, then OnEnd.
// Source rows of a read are counted from the movie's bottom row.
// Threads: see capture.h. The host's events arrive on its timer thread; Close (and so
// delete_capture) joins that thread, so when it returns no OnEnd is running and none will follow.
#pragma once

#include <mutex>

#include "src/CCaptureBase.h"
#include "swfhost/ISwfhost.h"

class CFlashCapture : public CCaptureBase, private CSwfhostEventHandler {
 public:
  CFlashCapture(std::wstring path, int rounds) : CCaptureBase(std::move(path)), rounds_(rounds < 0 ? 0 : rounds) {}
  ~CFlashCapture() override;

  // 0 once the movie is loaded (held at its first frame); 3 for a missing or malformed file.
  int Open() override;
  bool IsOpened() override;
  void Close() override;
  // Plays the movie from its first frame.
  bool Start() override;
  void Stop() override;
  bool IsCapturing() override;
  int GetWidth() override;
  int GetHeight() override;
  int64_t GetFrameStamp() override;
  int64_t ReadFrame(uint8_t* planes[4], int lineSizes[4], int pixelFormat, int frameWidth, int frameHeight, int dstX,
                    int dstY, int dstW, int dstH, int srcX, int srcY, int srcW, int srcH, int mode) override;

 private:
  void OnFinish(ENUM_FILE_TYPE type) override;

  const int rounds_;
  std::mutex mutex_;  // guards host_ and the stage size against Close on another thread
  ISwfhost* host_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};
