// A registered camera device (our own DirectShow-style modules) through the device client: loaded by
// its listed name, its bottom-up RGB24 format closest to the asked size negotiated, samples taken.
// Threads: see ICameraDevice.h.
#pragma once

#include <memory>
#include <string>

#include "src/CCameraFrameDecoder.h"
#include "src/ICameraDevice.h"

class CVideoCaptureClient;

class CDShowCameraDevice : public ICameraDevice {
 public:
  CDShowCameraDevice(std::wstring name, int width, int height);
  ~CDShowCameraDevice() override;

  int Open() override;
  bool Start() override;
  CameraRead Read(int timeoutMs, CameraPicture* out) override;
  void Stop() override;
  void Close() override;
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int Fps() const override { return fps_; }
  int Format() const override;

 private:
  const std::wstring name_;
  const int askedWidth_;
  const int askedHeight_;
  int width_ = 0;
  int height_ = 0;
  int fps_ = 0;
  std::unique_ptr<CVideoCaptureClient> client_;
  CCameraFrameDecoder decoder_;
};
