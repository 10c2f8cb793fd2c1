/*
 * Turns one raw camera frame (MJPEG, YUY2 or bottom-up RGB24) into a top-down BGRA picture. RGB24
 * is copied by hand, YUY2 goes straight to the scaler, and MJPEG is first decoded by FFmpeg and
 * then takes the same scaler path. The codec context, frame, packet and scaler are kept between
 * calls, so one object must not decode on two threads at once. The output's width and height are
 * set last, on success.
 */
#include "src/CCameraFrameDecoder.h"

#include <cstring>

#include "capture/capture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

// Each of these calls accepts null, so an object that has decoded no MJPEG needs no special case.
CCameraFrameDecoder::~CCameraFrameDecoder() {
  avcodec_free_context(&mjpeg_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  sws_freeContext(scaler_);
}

bool CCameraFrameDecoder::Decode(int format, const uint8_t* data, size_t length, int width, int height,
                                 CameraPicture* out) {
  if (!data || !out || width < 1 || height < 1) return false;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  switch (format) {
    case cap::kCameraFormatMJPEG:
      return DecodeMjpeg(data, length, width, height, out);
    case cap::kCameraFormatYUY2: {
      // Two neighbouring pixels share four bytes, so an odd width is refused. A 640 x 480 frame
      // needs 614,400 bytes; extra bytes are ignored.
      if (width % 2 != 0 || length < w * h * 2) return false;
      const uint8_t* planes[4] = {data, nullptr, nullptr, nullptr};
      const int strides[4] = {width * 2, 0, 0, 0};
      return Convert(planes, strides, AV_PIX_FMT_YUYV422, width, height, out);
    }
    case cap::kCameraFormatRGB24: {
      // Rows are padded to four bytes: a width of 642 has 1926 bytes of pixels and a stride of
      // 1928.
      const size_t stride = ((24 * w + 31) & ~size_t(31)) / 8;
      if (length < stride * h) return false;
      out->bgra.resize(w * h * 4);
      for (size_t y = 0; y < h; ++y) {
        const uint8_t* s = data + (h - 1 - y) * stride;  // bottom-up rows
        uint8_t* d = out->bgra.data() + y * w * 4;
        for (size_t x = 0; x < w; ++x, s += 3, d += 4) d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
      }
      out->width = width;
      out->height = height;
      return true;
    }
    default:
      return false;
  }
}

bool CCameraFrameDecoder::DecodeMjpeg(const uint8_t* data, size_t length, int width, int height, CameraPicture* out) {
  // The upper limit also keeps the length within the int that av_new_packet takes.
  if (length == 0 || length > 64u * 1024 * 1024) return false;
  if (!mjpeg_) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    mjpeg_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!mjpeg_ || avcodec_open2(mjpeg_, codec, nullptr) < 0) {
      // Also resets mjpeg_ to null, so the next frame tries the setup again.
      avcodec_free_context(&mjpeg_);
      return false;
    }
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
  }
  if (!frame_ || !packet_) return false;
  // The decoder may read a little past the end: hand it a padded copy.
  if (av_new_packet(packet_, static_cast<int>(length)) < 0) return false;
  std::memcpy(packet_->data, data, length);
  const int sent = avcodec_send_packet(mjpeg_, packet_);
  av_packet_unref(packet_);
  if (sent < 0) return false;
  if (avcodec_receive_frame(mjpeg_, frame_) < 0) return false;
  bool ok = false;
  // A JPEG whose own size differs from the negotiated one is refused, not rescaled.
  if (frame_->width == width && frame_->height == height) {
    const uint8_t* planes[4] = {frame_->data[0], frame_->data[1], frame_->data[2], frame_->data[3]};
    const int strides[4] = {frame_->linesize[0], frame_->linesize[1], frame_->linesize[2], frame_->linesize[3]};
    int format = frame_->format;
    // Convert learns the range from the pixel format alone, so full range is carried in the YUVJ
    // name; under the plain name, luma would be stretched as video range.
    if (frame_->color_range == AVCOL_RANGE_JPEG && format == AV_PIX_FMT_YUV420P) format = AV_PIX_FMT_YUVJ420P;
    if (frame_->color_range == AVCOL_RANGE_JPEG && format == AV_PIX_FMT_YUV422P) format = AV_PIX_FMT_YUVJ422P;
    ok = Convert(planes, strides, format, width, height, out);
  }
  // Must follow Convert, since planes point into this frame's buffers.
  av_frame_unref(frame_);
  return ok;
}

bool CCameraFrameDecoder::Convert(const uint8_t* const planes[4], const int strides[4], int pixelFormat, int width,
                                  int height, CameraPicture* out) {
  // JPEG pictures are full-range YUV; name them by their plain format and say so to the scaler.
  bool fullRange = false;
  AVPixelFormat format = static_cast<AVPixelFormat>(pixelFormat);
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      format = AV_PIX_FMT_YUV420P, fullRange = true;
      break;
    case AV_PIX_FMT_YUVJ422P:
      format = AV_PIX_FMT_YUV422P, fullRange = true;
      break;
    case AV_PIX_FMT_YUVJ444P:
      format = AV_PIX_FMT_YUV444P, fullRange = true;
      break;
    default:
      break;
  }
  // Reuses the scaler while size and format stay the same, otherwise frees it and makes another,
  // so the result must replace scaler_.
  scaler_ = sws_getCachedContext(scaler_, width, height, format, width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                 nullptr, nullptr);
  if (!scaler_) return false;
  const int* table = sws_getCoefficients(SWS_CS_ITU601);
  // Set on every call, because full-range and video-range frames share one plain format and so may
  // share a scaler. Video-range luma 16 becomes 0 and 235 becomes 255; full-range luma keeps its
  // span. 1 << 16 is a factor of 1.0 for contrast and saturation.
  sws_setColorspaceDetails(scaler_, table, fullRange ? 1 : 0, table, 1, 0, 1 << 16, 1 << 16);
  // The buffer is longer than the pixels here, so take the picture's extent from width and height,
  // not from bgra.size().
  out->bgra.resize(static_cast<size_t>(width) * height * 4 + kScalerSlackBytes);
  uint8_t* dst[4] = {out->bgra.data(), nullptr, nullptr, nullptr};
  const int dstStrides[4] = {width * 4, 0, 0, 0};
  if (sws_scale(scaler_, planes, strides, 0, height, dst, dstStrides) != height) return false;
  out->width = width;
  out->height = height;
  return true;
}
