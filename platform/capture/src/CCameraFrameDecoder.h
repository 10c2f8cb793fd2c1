// Turns one camera buffer (MJPEG, YUY2, or bottom-up RGB24) into a BGRA picture, top row first, at
// the buffer's own size. Keeps its decoder and scaling context between frames.
// Threads: one caller at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/ICameraDevice.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class CCameraFrameDecoder {
 public:
  CCameraFrameDecoder() = default;
  ~CCameraFrameDecoder();
  CCameraFrameDecoder(const CCameraFrameDecoder&) = delete;
  CCameraFrameDecoder& operator=(const CCameraFrameDecoder&) = delete;

  // format: cap::CameraFormat. False for a buffer that is too short, corrupt or of another size than
  // width x height (out then unchanged).
  bool Decode(int format, const uint8_t* data, size_t length, int width, int height, CameraPicture* out);

 private:
  bool DecodeMjpeg(const uint8_t* data, size_t length, int width, int height, CameraPicture* out);
  bool Convert(const uint8_t* const planes[4], const int strides[4], int pixelFormat, int width, int height,
               CameraPicture* out);

  AVCodecContext* mjpeg_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
};
