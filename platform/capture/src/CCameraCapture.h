// A camera as a capture object: a registered camera device (through the DirectShow client) or the
// synthetic test-pattern camera. One worker thread per open object owns the device: it opens and
// negotiates it, runs it while started and stores each picture it delivers.
// Threads: see capture.h. Stop returns once the worker no longer produces pictures; Close (and so
// delete_capture) joins the worker: when it returns the device is released and no call into it runs.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "CCaptureBase.h"

class CCameraCapture : public CCaptureBase {
 public:
  CCameraCapture(std::wstring name, bool synthetic, int width, int height, int fps);
  ~CCameraCapture() override;

  int Open() override;
  bool IsOpened() override;
  void Close() override;
  bool Start() override;
  void Stop() override;
  bool IsCapturing() override { return capturing_.load(); }

 private:
  enum class Command { None, Run, Pause, Quit };
  void Worker();
  int OpenDevice(class CVideoCaptureClient* client);
  void RunSynthetic();
  void RunDevice(class CVideoCaptureClient* client);
  // Waits for the next command while not running; true when it is Run.
  bool WaitForRun(std::unique_lock<std::mutex>& lock);

  const bool synthetic_;
  const int askedWidth_;
  const int askedHeight_;
  int deviceWidth_ = 0;   // the negotiated format (worker only, after Open)
  int deviceHeight_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread worker_;
  Command command_ = Command::None;
  bool commandDone_ = true;
  int openResult_ = -1;  // -1 while opening
  bool opened_ = false;
  std::atomic<bool> capturing_{false};
};
