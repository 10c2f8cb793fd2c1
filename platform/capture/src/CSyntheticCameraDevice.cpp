/*
 * Simulates a camera from a listed spec. Open settles format, size and rate; Read then waits until
 * a frame is due, draws the pattern, writes the time over it if the spec asks for that, encodes it
 * as MJPEG or YUY2 and decodes those bytes again with CCameraFrameDecoder, so the picture passes
 * through the same decoder as a device's buffer. The pattern and encoded buffers are reused from
 * frame to frame. StampTime and read_time_stamp share one block layout and must be changed
 * together.
 */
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

// Returns 0 on success, 3 for an unknown or lost camera, the spec's own openError as it stands, or
// 5 and 6 when the encoder or its frame cannot be set up. The loss check comes after the delay, so
// a camera lost during the wait is noticed.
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
  // Only the name is matched, and the first match wins; the asked size plays no part in the
  // choice.
  for (const cap::SyntheticFormat& f : spec.formats)
    if (f.name == askedFormat_) chosen = chosen ? chosen : &f;
  if (!chosen && !spec.formats.empty()) chosen = &spec.formats.front();
  format_ = camera_directory::FormatCode(chosen ? chosen->name : L"YUY2");
  if (format_ != cap::kCameraFormatMJPEG && format_ != cap::kCameraFormatYUY2) format_ = cap::kCameraFormatYUY2;
  // An asked size counts only when both sides are given: 1280x0 takes width and height from the
  // chosen format.
  if (width_ < 1 || height_ < 1) {
    width_ = chosen ? chosen->width : 640;
    height_ = chosen ? chosen->height : 480;
  }
  if (fps_ < 1) fps_ = chosen ? chosen->fps : 15;
  fps_ = std::min(fps_, 120);
  // Both device formats carry chroma for pixel pairs.
  width_ = std::max(2, std::min(width_, 4096) & ~1);
  // The height must be even too, because ToJpegYuv takes rows in pairs: 481 becomes 480, and 1
  // becomes 2.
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
    // Selects a fixed quantiser of 3, in the library's lambda units, instead of a bit rate; the
    // frame's quality field below must carry the same value.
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
  // The first frame is due at once. frameNumber_ is not reset, so after a restart the bar goes on
  // from where it was.
  nextFrame_ = std::chrono::steady_clock::now();
  return true;
}

// Gives Nothing when the timeout ends before the frame is due. The due time moves on by one
// interval (33333 us at 30 fps) from the last due time, but never to before now: after a
// one-second stall the next frame is due immediately, without a backlog of 30.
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
    // The milliseconds are cut to 32 bits, so the stamped value wraps to 0 after about 49.7 days
    // of uptime.
    StampTime(static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000), width_, height_,
              pattern_.data());
  }
  if (!Encode(pattern_.data())) return CameraRead::Nothing;
  return decoder_.Decode(format_, encoded_.data(), encoded_.size(), width_, height_, out) ? CameraRead::Picture
                                                                                          : CameraRead::Nothing;
}

// May run repeatedly, as after a failed Open and again in the destructor. The libav calls clear
// their pointers themselves; scaler_ must be cleared by hand, or sws_getCachedContext would be
// given a freed context.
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
    // YUY2 takes two bytes per pixel. The slack takes what the scaler writes beyond the last row,
    // and it stays part of the length passed to Decode.
    encoded_.resize(static_cast<size_t>(width_) * height_ * 2 + kScalerSlackBytes);
    uint8_t* dst[4] = {encoded_.data(), nullptr, nullptr, nullptr};
    const int dstStrides[4] = {width_ * 2, 0, 0, 0};
    return sws_scale(scaler_, src, srcStrides, 0, height_, dst, dstStrides) == height_;
  }
  // The encoder may still hold a reference to the last frame; this gives yuv_ its own buffers
  // again before they are overwritten.
  if (av_frame_make_writable(yuv_) < 0) return false;
  ToJpegYuv(bgra, width_, height_, yuv_->data, yuv_->linesize);
  // Read has already counted this frame, so the first pts is 1 and each later one is higher.
  yuv_->pts = frameNumber_;
  if (avcodec_send_frame(encoder_, yuv_) < 0) return false;
  if (avcodec_receive_packet(encoder_, packet_) < 0) return false;
  // Copied because the unref below releases the packet's bytes, while Decode needs them after
  // Encode returns.
  encoded_.assign(packet_->data, packet_->data + packet_->size);
  av_packet_unref(packet_);
  return true;
}

// Redraws the whole picture, so nothing of the last frame's time stamp remains. The colours are
// words that lie in memory as B, G, R, A on a little-endian machine.
void CSyntheticCameraDevice::DrawPattern(uint32_t n, int width, int height, uint8_t* bgra, bool mirrored) {
  constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF,
                     kBlack = 0xFF000000;
  const int barWidth = 16;
  // The bar moves 8 pixels a frame: at width 640 it stands at 632 in frame 79 and is back at 0 in
  // frame 80.
  const int barX = static_cast<int>((static_cast<uint64_t>(n) * 8) % static_cast<uint64_t>(width));
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  // Rows of one kind (top or bottom half, in the bar's band or not) are alike: each kind is drawn
  // once, in runs, and copied down.
  int drawnKind = -1;
  for (int y = 0; y < height; ++y) {
    uint8_t* rowStart = bgra + static_cast<size_t>(y) * rowBytes;
    const bool top = y < height / 2;
    const bool band = y >= height * 3 / 8 && y < height * 5 / 8;
    const int kind = (top ? 2 : 0) | (band ? 1 : 0);
    // Equal kinds are adjacent, so the row above is a finished copy. At height 480 the kinds
    // change at rows 180, 240 and 300.
    if (kind == drawnKind) {
      std::memcpy(rowStart, rowStart - rowBytes, rowBytes);
      continue;
    }
    drawnKind = kind;
    auto* row = reinterpret_cast<uint32_t*>(rowStart);
    const uint32_t left = top ? kRed : kBlue, right = top ? kGreen : kWhite;
    const int half = width / 2;
    std::fill(row, row + half, mirrored ? right : left);
    std::fill(row + half, row + width, mirrored ? left : right);
    if (band) {
      // The bar wraps around the right edge.
      std::fill(row + barX, row + std::min(width, barX + barWidth), kBlack);
      if (barX + barWidth > width) std::fill(row, row + (barX + barWidth - width), kBlack);
    }
  }
}

// Writes 4:2:0 planes, one chroma sample for each 2x2 square, using strides that may be wider than
// the picture. The luma weights add up to 65536, so white gives exactly 255.
void CSyntheticCameraDevice::ToJpegYuv(const uint8_t* bgra, int width, int height, uint8_t* const planes[3],
                                       const int strides[3]) {
  // Full-range BT.601, 16-bit fixed point, rounded.
  auto luma = [](int b, int g, int r) { return (19595 * r + 38470 * g + 7471 * b + 32768) >> 16; };
  auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  for (int y = 0; y + 1 < height; y += 2) {
    const uint8_t* a = bgra + static_cast<size_t>(y) * rowBytes;
    const uint8_t* b = a + rowBytes;
    uint8_t* y0 = planes[0] + static_cast<ptrdiff_t>(y) * strides[0];
    uint8_t* y1 = y0 + strides[0];
    uint8_t* cb = planes[1] + static_cast<ptrdiff_t>(y / 2) * strides[1];
    uint8_t* cr = planes[2] + static_cast<ptrdiff_t>(y / 2) * strides[2];
    // The pattern repeats whole row pairs: a pair like the one before is copied.
    if (y >= 2 && std::memcmp(a - 2 * rowBytes, a, 2 * rowBytes) == 0) {
      // The copied rows were written earlier in this same call, and equal pixels always convert to
      // equal samples.
      std::memcpy(y0, y0 - 2 * strides[0], static_cast<size_t>(width));
      std::memcpy(y1, y1 - 2 * strides[0], static_cast<size_t>(width));
      std::memcpy(cb, cb - strides[1], static_cast<size_t>(width / 2));
      std::memcpy(cr, cr - strides[2], static_cast<size_t>(width / 2));
      continue;
    }
    for (int x = 0; x + 1 < width; x += 2) {
      const uint8_t* p[4] = {a + x * 4, a + x * 4 + 4, b + x * 4, b + x * 4 + 4};
      y0[x] = static_cast<uint8_t>(luma(p[0][0], p[0][1], p[0][2]));
      y0[x + 1] = static_cast<uint8_t>(luma(p[1][0], p[1][1], p[1][2]));
      y1[x] = static_cast<uint8_t>(luma(p[2][0], p[2][1], p[2][2]));
      y1[x + 1] = static_cast<uint8_t>(luma(p[3][0], p[3][1], p[3][2]));
      // Chroma of the pixel square: the average of its four pixels, rounded.
      const int sb = p[0][0] + p[1][0] + p[2][0] + p[3][0];
      const int sg = p[0][1] + p[1][1] + p[2][1] + p[3][1];
      const int sr = p[0][2] + p[1][2] + p[2][2] + p[3][2];
      // The sums hold four pixels, so the shift is 16 + 2 bits. Pure blue has sb = 1020, which
      // gives 128 + 128 = 256; the clamp brings it to 255.
      cb[x / 2] = clamp(128 + ((-11059 * sr - 21709 * sg + 32768 * sb + 131072) >> 18));
      cr[x / 2] = clamp(128 + ((32768 * sr - 27439 * sg - 5329 * sb + 131072) >> 18));
    }
  }
}

namespace {

uint32_t ByteSum(uint32_t v) { return ((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF) + (v >> 24)) & 0xFF; }

}  // namespace

namespace cap {

// Samples the centre of each block, away from edges blurred by scaling or compression, and shifts
// the bits in highest first. Fails when the strip does not fit, a sample is mid-grey or the byte
// sum disagrees; *ms is then untouched.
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

// Draws the strip centred, one block above the bottom edge; a picture too small for it stays
// unstamped. The low byte of the code is the sum of the time's bytes: 1000 is 0x3E8, E8 + 03 = EB,
// so the code is 0x3E8EB.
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
      // Alpha is left alone, so it keeps the 255 set by the pattern.
      for (int x = 0; x < block; ++x, p += 4) p[0] = p[1] = p[2] = v;
    }
  }
}
