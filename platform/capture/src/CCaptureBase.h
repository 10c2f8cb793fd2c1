// What every capture object shares: the newest picture (32-bit BGRA, top row first) under the
// object's lock, its stamp, the callback, the options and the scaled read into a caller's frame.
// Threads: see capture.h. The picture lock is held only while a picture is replaced or read.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "src/CFrameScaler.h"

class CCaptureBase : public cap::Capture {
 public:
  explicit CCaptureBase(std::wstring name) : name_(std::move(name)) {}

  void SetCallback(cap::ICaptureCallback* callback) override { callback_.store(callback); }
  const wchar_t* GetDeviceName() override { return name_.c_str(); }
  int GetWidth() override;
  int GetHeight() override;
  int GetFps() override { return fps_.load(); }
  int64_t GetFrameStamp() override;
  using cap::Capture::ReadFrame;
  int64_t ReadFrame(uint8_t* planes[4], int lineSizes[4], int pixelFormat, int frameWidth, int frameHeight, int dstX,
                    int dstY, int dstW, int dstH, int srcX, int srcY, int srcW, int srcH, int mode) override;
  void SetOption(const char* key, const void* data, int length) override;

 protected:
  // Replaces the picture with `height` rows of `stride` bytes of BGRA, top row first; a new stamp.
  void StorePicture(const uint8_t* bgra, int width, int height, int stride);
  // The same for a picture with rows width * 4 bytes apart, taken over without a copy: *bgra gets the
  // previous picture's block in exchange, for the producer to fill next.
  void StorePicture(std::vector<uint8_t>* bgra, int width, int height);
  void DropPicture();
  // How ReadFrame counts source rows for this kind of object.
  virtual bool SourceRowsBottomFirst() const { return false; }

  std::wstring name_;
  std::atomic<cap::ICaptureCallback*> callback_{nullptr};
  std::atomic<int> fps_{0};

 private:
  std::mutex mutex_;
  std::vector<uint8_t> picture_;
  int width_ = 0;
  int height_ = 0;
  int64_t stamp_ = -1;
  int64_t nextStamp_ = 0;
  CFrameScaler scaler_;
  std::map<std::string, std::vector<uint8_t>> options_;
};
