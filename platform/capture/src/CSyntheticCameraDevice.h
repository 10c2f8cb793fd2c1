// The synthetic camera: draws the known moving pattern (capture.h) at the asked size and rate,
// encodes it in the chosen device format (MJPEG or YUY2) and decodes it as a real camera's buffer
// would be, so the whole camera path runs without hardware. Honours the failure switches of its
// entry in the synthetic table (Open error code, unplugged).
// Threads: see ICameraDevice.h.
#pragma once

#include <chrono>
#include <string>

#include "src/CCameraFrameDecoder.h"
#include "src/ICameraDevice.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class CSyntheticCameraDevice : public ICameraDevice {
 public:
  CSyntheticCameraDevice(std::wstring name, std::wstring format, int width, int height, int fps);
  ~CSyntheticCameraDevice() override;

  int Open() override;
  bool Start() override;
  CameraRead Read(int timeoutMs, CameraPicture* out) override;
  void Stop() override {}
  void Close() override;
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int Fps() const override { return fps_; }
  int Format() const override { return format_; }

  // The pattern's frame n, BGRA top row first (also what tests compare with); mirrored swaps its
  // quarters left and right.
  static void DrawPattern(uint32_t n, int width, int height, uint8_t* bgra, bool mirrored = false);
  // Draws `ms` as the block code of capture.h (kStampBits) into a BGRA picture, top row first.
  static void StampTime(uint32_t ms, int width, int height, uint8_t* bgra);
  // Converts a BGRA picture (even width and height) to the full-range 4:2:0 planes JPEG carries.
  static void ToJpegYuv(const uint8_t* bgra, int width, int height, uint8_t* const planes[3], const int strides[3]);

 private:
  bool Encode(const uint8_t* bgra);

  const std::wstring name_;
  const std::wstring askedFormat_;
  int width_;
  int height_;
  int fps_;
  int format_ = 0;
  bool stampTime_ = false;
  bool mirrored_ = false;
  uint32_t frameNumber_ = 0;
  std::chrono::steady_clock::time_point nextFrame_;
  std::vector<uint8_t> pattern_;
  std::vector<uint8_t> encoded_;
  CCameraFrameDecoder decoder_;
  AVCodecContext* encoder_ = nullptr;
  AVFrame* yuv_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
};
