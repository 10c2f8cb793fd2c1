// A camera as a capture object over one camera backend (a registered camera device, a V4L2 camera or
// a synthetic camera). One worker thread per open object owns the backend: it opens it, runs it while
// started and stores each picture it delivers. A device that goes away while running stops the
// pictures and makes IsOpened false.
// Threads: see capture.h. Stop returns once the worker no longer produces pictures; Close (and so
// delete_capture) joins the worker: when it returns the device is released and no call into it runs.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "src/CCaptureBase.h"
#include "src/ICameraDevice.h"

class CCameraCapture : public CCaptureBase {
 public:
  CCameraCapture(std::wstring name, std::unique_ptr<ICameraDevice> device);
  ~CCameraCapture() override;

  int Open() override;
  bool IsOpened() override;
  void Close() override;
  bool Start() override;
  void Stop() override;
  bool IsCapturing() override { return capturing_.load(); }
  // The negotiated format while open.
  int GetWidth() override;
  int GetHeight() override;
  int GetFormat() override { return format_.load(); }

 private:
  enum class Command { None, Run, Pause, Quit };
  void Worker();
  void RunDevice();

  const std::unique_ptr<ICameraDevice> device_;  // driven by the worker only
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
  std::atomic<int> format_{0};
  std::atomic<bool> lost_{false};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread worker_;
  Command command_ = Command::None;
  bool commandDone_ = true;
  bool openDone_ = false;
  int openResult_ = 0;
  bool opened_ = false;
  std::atomic<bool> capturing_{false};
};
