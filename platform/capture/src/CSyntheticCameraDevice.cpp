#include "src/CSyntheticCameraDevice.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include <time.h>

#include "src/CameraDirectory.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

CSyntheticCameraDevice::CSyntheticCameraDevice(std::wstring name, std::wstring format, int width, int height, int fps)
    : name_(std::move(name)), askedFormat_(std::move(format)), width_(width), height_(height), fps_(fps) {}

CSyntheticCameraDevice::~CSyntheticCameraDevice() { Close(); }

int CSyntheticCameraDevice::Open() {
  cap::SyntheticCameraSpec spec;
  if (!camera_directory::FindSynthetic(name_, &spec)) return 3;
  camera_directory::CountSyntheticOpen(name_, true);
  if (spec.openDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::min(spec.openDelayMs, 10000)));
  if (spec.openError != 0) return spec.openError;
  stampTime_ = spec.stampTime;
  mirrored_ = spec.mirrored;
  if (camera_directory::IsSyntheticLost(name_)) return 3;
  // The asked format when the camera offers it, else its first one.
  const cap::SyntheticFormat* chosen = nullptr;
  for (const cap::SyntheticFormat& f : spec.formats)
    if (f.name == askedFormat_) chosen = chosen ? chosen : &f;
  if (!chosen && !spec.formats.empty()) chosen = &spec.formats.front();
  format_ = camera_directory::FormatCode(chosen ? chosen->name : L"YUY2");
  if (format_ != cap::kCameraFormatMJPEG && format_ != cap::kCameraFormatYUY2) format_ = cap::kCameraFormatYUY2;
  if (width_ < 1 || height_ < 1) {
    width_ = chosen ? chosen->width : 640;
    height_ = chosen ? chosen->height : 480;
  }
  if (fps_ < 1) fps_ = chosen ? chosen->fps : 15;
  fps_ = std::min(fps_, 120);
  // Both device formats carry chroma for pixel pairs.
  width_ = std::max(2, std::min(width_, 4096) & ~1);
  height_ = std::max(2, std::min(height_, 4096) & ~1);
  pattern_.resize(static_cast<size_t>(width_) * height_ * 4);

  if (format_ == cap::kCameraFormatMJPEG) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    encoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!encoder_) return 5;
    encoder_->width = width_;
    encoder_->height = height_;
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder_->color_range = AVCOL_RANGE_JPEG;
    encoder_->time_base = AVRational{1, fps_};
    encoder_->flags |= AV_CODEC_FLAG_QSCALE;
    encoder_->global_quality = FF_QP2LAMBDA * 3;
    yuv_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (avcodec_open2(encoder_, codec, nullptr) < 0 || !yuv_ || !packet_) {
      Close();
      return 5;
    }
    yuv_->format = AV_PIX_FMT_YUV420P;
    yuv_->color_range = AVCOL_RANGE_JPEG;
    yuv_->width = width_;
    yuv_->height = height_;
    yuv_->quality = encoder_->global_quality;
    if (av_frame_get_buffer(yuv_, 0) < 0) {
      Close();
      return 6;
    }
  }
  return 0;
}

bool CSyntheticCameraDevice::Start() {
  if (camera_directory::IsSyntheticLost(name_)) return false;
  nextFrame_ = std::chrono::steady_clock::now();
  return true;
}

CameraRead CSyntheticCameraDevice::Read(int timeoutMs, CameraPicture* out) {
  if (camera_directory::IsSyntheticLost(name_)) return CameraRead::Lost;
  const auto now = std::chrono::steady_clock::now();
  if (now < nextFrame_) {
    const auto wait =
        std::min<std::chrono::steady_clock::duration>(nextFrame_ - now, std::chrono::milliseconds(timeoutMs));
    std::this_thread::sleep_for(wait);
    if (std::chrono::steady_clock::now() < nextFrame_) return CameraRead::Nothing;
  }
  // Lost time is not made up: the next frame is one interval from now.
  nextFrame_ = std::max(nextFrame_ + std::chrono::microseconds(1000000 / fps_), std::chrono::steady_clock::now());
  DrawPattern(frameNumber_++, width_, height_, pattern_.data(), mirrored_);
  if (stampTime_) {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    StampTime(static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000), width_, height_,
              pattern_.data());
  }
  if (!Encode(pattern_.data())) return CameraRead::Nothing;
  return decoder_.Decode(format_, encoded_.data(), encoded_.size(), width_, height_, out) ? CameraRead::Picture
                                                                                          : CameraRead::Nothing;
}

void CSyntheticCameraDevice::Close() {
  avcodec_free_context(&encoder_);
  av_frame_free(&yuv_);
  av_packet_free(&packet_);
  sws_freeContext(scaler_);
  scaler_ = nullptr;
}

bool CSyntheticCameraDevice::Encode(const uint8_t* bgra) {
  const uint8_t* src[4] = {bgra, nullptr, nullptr, nullptr};
  const int srcStrides[4] = {width_ * 4, 0, 0, 0};
  if (format_ == cap::kCameraFormatYUY2) {
    scaler_ = sws_getCachedContext(scaler_, width_, height_, AV_PIX_FMT_BGRA, width_, height_, AV_PIX_FMT_YUYV422,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_) return false;
    encoded_.resize(static_cast<size_t>(width_) * height_ * 2 + kScalerSlackBytes);
    uint8_t* dst[4] = {encoded_.data(), nullptr, nullptr, nullptr};
    const int dstStrides[4] = {width_ * 2, 0, 0, 0};
    return sws_scale(scaler_, src, srcStrides, 0, height_, dst, dstStrides) == height_;
  }
  scaler_ = sws_getCachedContext(scaler_, width_, height_, AV_PIX_FMT_BGRA, width_, height_, AV_PIX_FMT_YUV420P,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler_ || av_frame_make_writable(yuv_) < 0) return false;
  // JPEG carries full-range YUV.
  const int* table = sws_getCoefficients(SWS_CS_ITU601);
  sws_setColorspaceDetails(scaler_, table, 1, table, 1, 0, 1 << 16, 1 << 16);
  if (sws_scale(scaler_, src, srcStrides, 0, height_, yuv_->data, yuv_->linesize) != height_) return false;
  yuv_->pts = frameNumber_;
  if (avcodec_send_frame(encoder_, yuv_) < 0) return false;
  if (avcodec_receive_packet(encoder_, packet_) < 0) return false;
  encoded_.assign(packet_->data, packet_->data + packet_->size);
  av_packet_unref(packet_);
  return true;
}

void CSyntheticCameraDevice::DrawPattern(uint32_t n, int width, int height, uint8_t* bgra, bool mirrored) {
  const int barWidth = 16;
  const int barX = static_cast<int>((static_cast<uint64_t>(n) * 8) % static_cast<uint64_t>(width));
  for (int y = 0; y < height; ++y) {
    uint8_t* p = bgra + static_cast<size_t>(y) * width * 4;
    const bool band = y >= height * 3 / 8 && y < height * 5 / 8;
    for (int x = 0; x < width; ++x, p += 4) {
      const bool top = y < height / 2, left = (x < width / 2) != mirrored;
      uint8_t b = 0, g = 0, r = 0;
      if (top && left)
        r = 255;
      else if (top)
        g = 255;
      else if (left)
        b = 255;
      else
        b = g = r = 255;
      const int dx = x - barX;
      if (band && ((dx >= 0 && dx < barWidth) || (dx + width >= 0 && dx + width < barWidth))) b = g = r = 0;
      p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
    }
  }
}

namespace {

uint32_t ByteSum(uint32_t v) { return ((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF) + (v >> 24)) & 0xFF; }

}  // namespace

namespace cap {

bool read_time_stamp(int width, int height, const std::function<int(double x, double y)>& greyAt, uint32_t* ms) {
  const int block = kStampBlock(width);
  const int left = width / 2 - kStampBits * block / 2;
  const int top = height - 2 * block;
  if (left < 0 || top < 0 || !greyAt) return false;
  uint64_t code = 0;
  for (int bit = 0; bit < kStampBits; ++bit) {
    const int grey = greyAt(left + bit * block + block / 2.0, top + block / 2.0);
    if (grey > 64 && grey < 192) return false;  // neither black nor white: no code here
    code = (code << 1) | (grey >= 192 ? 1 : 0);
  }
  const auto value = static_cast<uint32_t>(code >> 8);
  if (ByteSum(value) != (code & 0xFF)) return false;
  if (ms) *ms = value;
  return true;
}

}  // namespace cap

void CSyntheticCameraDevice::StampTime(uint32_t ms, int width, int height, uint8_t* bgra) {
  const int block = cap::kStampBlock(width);
  const int left = width / 2 - cap::kStampBits * block / 2;
  const int top = height - 2 * block;
  if (left < 0 || top < 0) return;
  const uint64_t code = (static_cast<uint64_t>(ms) << 8) | ByteSum(ms);
  for (int bit = 0; bit < cap::kStampBits; ++bit) {
    const uint8_t v = (code >> (cap::kStampBits - 1 - bit)) & 1 ? 255 : 0;
    for (int y = top; y < top + block; ++y) {
      uint8_t* p = bgra + (static_cast<size_t>(y) * width + left + bit * block) * 4;
      for (int x = 0; x < block; ++x, p += 4) p[0] = p[1] = p[2] = v;
    }
  }
}
