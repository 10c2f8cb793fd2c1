#include "src/CFlashCapture.h"

#include <cmath>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "log.h"

CFlashCapture::~CFlashCapture() { Close(); }

int CFlashCapture::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (host_) return 0;
  ISwfhost* host = CreateSwfhost();
  if (!host) return 3;
  host->SetEventHandler(this);
  int width = 0, height = 0;
  if (!host->Play(name_.c_str(), rounds_, 0) || !host->GetFrameSize(&width, &height) || width < 1 || height < 1) {
    LOGW("Flash movie %s cannot be played", WideToUtf8(name_).c_str());
    DeleteSwfhost(host);
    return 3;
  }
  host->Pause();  // held until Start
  host_ = host;
  width_ = width;
  height_ = height;
  return 0;
}

bool CFlashCapture::IsOpened() {
  std::lock_guard<std::mutex> lock(mutex_);
  return host_ != nullptr;
}

void CFlashCapture::Close() {
  ISwfhost* host = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    host = host_;
    host_ = nullptr;
  }
  // Outside the lock: the host's thread may be inside OnFinish, which takes no lock of ours, but a
  // read on another thread must not wait for the join.
  if (host) DeleteSwfhost(host);
}

bool CFlashCapture::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!host_) return false;
  host_->Restart();
  return true;
}

void CFlashCapture::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (host_) host_->Stop();
}

bool CFlashCapture::IsCapturing() {
  std::lock_guard<std::mutex> lock(mutex_);
  return host_ && host_->IsPlaying();
}

int CFlashCapture::GetWidth() {
  std::lock_guard<std::mutex> lock(mutex_);
  return width_;
}

int CFlashCapture::GetHeight() {
  std::lock_guard<std::mutex> lock(mutex_);
  return height_;
}

int64_t CFlashCapture::GetFrameStamp() {
  std::lock_guard<std::mutex> lock(mutex_);
  return host_ ? host_->GetCurrentFrame() : -1;
}

int64_t CFlashCapture::ReadFrame(uint8_t* planes[4], int lineSizes[4], int pixelFormat, int frameWidth, int frameHeight,
                                 int dstX, int dstY, int dstW, int dstH, int srcX, int srcY, int srcW, int srcH,
                                 int /*mode*/) {
  if (!planes || !lineSizes || !planes[0] || pixelFormat != AV_PIX_FMT_BGR24 || frameWidth < 1 || frameHeight < 1)
    return -1;
  // The host walks the frame at the padded 24-bit stride.
  if (lineSizes[0] != static_cast<int>(((24 * int64_t(frameWidth) + 31) & ~int64_t(31)) / 8)) return -1;
  if (dstW < 1 || dstH < 1) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!host_) return -1;
  if (srcX == 0 && srcY == 0 && srcW == 0 && srcH == 0) {
    srcW = width_;
    srcH = height_;
  }
  if (srcX < 0 || srcY < 0 || srcW < 1 || srcH < 1 || srcX > width_ - srcW || srcY > height_ - srcH) return -1;

  // The host places the stage by its top-left corner in frame rows counted from the top, in units
  // that it multiplies by the scale; the source rows here count from the stage's bottom.
  const float scale = static_cast<float>(dstW) / static_cast<float>(srcW);
  const int stageTop = height_ - srcY - srcH;
  const int64_t dstTop = int64_t(frameHeight) - (int64_t(dstY) + dstH);
  POINT position{static_cast<LONG>(std::lround(dstX / scale - srcX)),
                 static_cast<LONG>(std::lround(dstTop / scale - stageTop))};
  // The clip is the destination rectangle in the same units: it keeps the drawing inside it.
  RECT clip{static_cast<LONG>(std::lround(dstX / scale)), static_cast<LONG>(std::lround(dstTop / scale)),
            static_cast<LONG>(std::lround((dstX + dstW) / scale)),
            static_cast<LONG>(std::lround((dstTop + dstH) / scale))};
  host_->RenderToBuffer(planes[0], frameWidth, frameHeight, &clip, &position, scale);
  const int current = host_->GetCurrentFrame();
  return current < 0 ? 0 : current;
}

void CFlashCapture::OnFinish(ENUM_FILE_TYPE /*type*/) {
  if (cap::ICaptureCallback* callback = callback_.load()) callback->OnEnd(1);
}
