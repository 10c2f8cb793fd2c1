/*
 * Keeps the newest picture behind one mutex: the StorePicture overloads replace it and give it a
 * stamp, ReadFrame blends it, scaled, into a caller's BGR24 frame and returns that stamp, and
 * DropPicture makes reads fail until the next store. Stamps count up from 0 and go on counting
 * after a drop, so a reader can tell a new picture from one it has already drawn.
 */
#include "src/CCaptureBase.h"

#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
}

int CCaptureBase::GetWidth() {
  std::lock_guard<std::mutex> lock(mutex_);
  return width_;
}

int CCaptureBase::GetHeight() {
  std::lock_guard<std::mutex> lock(mutex_);
  return height_;
}

int64_t CCaptureBase::GetFrameStamp() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stamp_;
}

int64_t CCaptureBase::ReadFrame(uint8_t* planes[4], int lineSizes[4], int pixelFormat, int frameWidth, int frameHeight,
                                int dstX, int dstY, int dstW, int dstH, int srcX, int srcY, int srcW, int srcH,
                                int /*mode*/) {
  if (!planes || !lineSizes || !planes[0] || pixelFormat != AV_PIX_FMT_BGR24) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  // A negative stamp is the only sign that there is no picture; after a drop, picture_ and the
  // size still hold the old values.
  if (stamp_ < 0) return -1;
  PictureView view{picture_.data(), width_, height_, width_ * 4, SourceRowsBottomFirst()};
  if (!scaler_.Draw(view, planes[0], lineSizes[0], frameWidth, frameHeight, dstX, dstY, dstW, dstH, srcX, srcY, srcW,
                    srcH))
    return -1;
  return stamp_;
}

void CCaptureBase::SetOption(const char* key, const void* data, int length) {
  if (!key || length < 0 || (length > 0 && !data)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  options_[key].assign(bytes, bytes + length);
}

void CCaptureBase::StorePicture(const uint8_t* bgra, int width, int height, int stride) {
  std::lock_guard<std::mutex> lock(mutex_);
  picture_.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    std::memcpy(picture_.data() + static_cast<size_t>(y) * width * 4, bgra + static_cast<size_t>(y) * stride,
                static_cast<size_t>(width) * 4);
  width_ = width;
  height_ = height;
  stamp_ = nextStamp_++;
}

void CCaptureBase::StorePicture(std::vector<uint8_t>* bgra, int width, int height) {
  // A block that is too short is refused before the swap, so the former picture and its stamp stay
  // valid.
  if (bgra->size() < static_cast<size_t>(width) * height * 4) return;
  std::lock_guard<std::mutex> lock(mutex_);
  picture_.swap(*bgra);
  width_ = width;
  height_ = height;
  stamp_ = nextStamp_++;
}

void CCaptureBase::DropPicture() {
  std::lock_guard<std::mutex> lock(mutex_);
  stamp_ = -1;
}
