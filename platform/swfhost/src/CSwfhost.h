// The host of one movie at a time: a timer thread runs the timeline and sends the events.
// Threads: see ISwfhost.h. Fields below the mutex are guarded by it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "swfhost/ISwfhost.h"
#include "swfhost/SwfHeader.h"

class SwfFrames;

class CSwfhost : public ISwfhost {
 public:
  CSwfhost();
  // Ends the timer thread; when it returns no event is running and none will follow.
  ~CSwfhost() override;

  void SetEventHandler(CSwfhostEventHandler* handler) override;
  bool Play(const wchar_t* path, int playCount, int reserved) override;
  void Restart() override;
  void Pause() override;
  void Stop() override;
  bool IsReady() override;
  bool IsBusy() override;
  bool IsPlaying() override;
  int GetCurrentFrame() override;
  bool GetFrameSize(int* width, int* height) override;
  bool RenderToTexture(unsigned texture, int* width, int* height, ISwfPixelSink* sink) override;
  void RenderToBuffer(uint8_t* frame, int width, int height, const RECT* clip, const POINT* position,
                      float scale) override;

 private:
  void TimerProc();
  // Timeline position in milliseconds; caller holds mutex_.
  uint64_t PositionLocked(uint64_t now) const;
  uint64_t DurationLocked() const;
  int FrameLocked(uint64_t now) const;
  // Draws the frame the timeline stands on into pixels_ unless it is there already.
  void DrawCurrentLocked();

  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  CSwfhostEventHandler* handler_ = nullptr;
  bool loaded_ = false;
  SwfMovieInfo movie_;
  bool playing_ = false;    // the timeline advances
  uint64_t passStart_ = 0;  // tick at which the current pass began (shifted by pauses)
  uint64_t pausedAt_ = 0;   // position held while paused or stopped
  int playCount_ = 0;       // 0 without end
  int passesDone_ = 0;
  bool startPending_ = false;
  std::unique_ptr<SwfFrames> frames_;
  int drawnFrame_ = -1;          // the frame in pixels_; -1 for none
  std::vector<uint8_t> pixels_;  // that frame, 32-bit BGRA, straight alpha, rows top-down
  bool ink_ = false;             // some pixel of it is not transparent
  std::thread timer_;
};
