// One window as a capture object: the window's own picture (win32/screen.h), grabbed at the asked
// rate on a thread of the object while it is started. A covered or partly off-screen window is
// still grabbed whole; while the window is hidden the last picture stays; once the window is
// destroyed the object stops capturing.
// Threads: see capture.h. Stop and Close return after the grabbing thread has ended: no grab runs
// and none will follow.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "src/CCaptureBase.h"
#include "win32/screen.h"

class CWindowCapture : public CCaptureBase {
 public:
  // window: a handle of the window layer or a foreign one (Win32ForeignWindow).
  CWindowCapture(HWND window, int fps);
  ~CWindowCapture() override;

  // 0 when the window exists and can be grabbed; 3 otherwise.
  int Open() override;
  bool IsOpened() override { return opened_.load(); }
  void Close() override;
  // Grabs the first picture before it returns (so the size is known); false when the object is not
  // open or the window shows no picture now.
  bool Start() override;
  void Stop() override;
  bool IsCapturing() override { return capturing_.load(); }

 private:
  // Grabs once and stores the picture; false when nothing was grabbed.
  bool GrabOnce();
  void Worker();

  const HWND window_;
  std::mutex ownerLock_;             // open, close, start and stop against each other
  Win32Grabber* grabber_ = nullptr;  // owner thread while stopped; the worker while it runs
  std::vector<uint8_t> opaque_;      // the grab with its unused byte made opaque
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> opened_{false};
  std::atomic<bool> capturing_{false};
};
