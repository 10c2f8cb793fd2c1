// A picture file as a capture object: decoded once on Open, its one picture drawn on every read.
// Threads: see capture.h.
#pragma once

#include "src/CCaptureBase.h"

class CImageCapture : public CCaptureBase {
 public:
  explicit CImageCapture(std::wstring path) : CCaptureBase(std::move(path)) {}
  ~CImageCapture() override = default;

  // 0 once decoded; 3 for a missing, unreadable or undecodable file.
  int Open() override;
  bool IsOpened() override { return opened_; }
  void Close() override;
  bool Start() override;
  void Stop() override { started_ = false; }
  bool IsCapturing() override { return started_; }

 private:
  std::atomic<bool> opened_{false};
  std::atomic<bool> started_{false};
};
