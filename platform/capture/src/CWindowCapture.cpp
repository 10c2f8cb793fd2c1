#include "src/CWindowCapture.h"

#include <algorithm>
#include <chrono>
#include <cstring>

CWindowCapture::CWindowCapture(HWND window, int fps) : CCaptureBase(L"window"), window_(window) {
  fps_.store(fps > 0 ? fps : 15);
}

CWindowCapture::~CWindowCapture() { Close(); }

int CWindowCapture::Open() {
  std::lock_guard<std::mutex> guard(ownerLock_);
  if (opened_.load()) return 0;
  grabber_ = Win32OpenWindowGrabber(window_);
  if (!grabber_) return 3;
  opened_.store(true);
  return 0;
}

void CWindowCapture::Close() {
  Stop();
  std::lock_guard<std::mutex> guard(ownerLock_);
  Win32CloseGrabber(grabber_);
  grabber_ = nullptr;
  opened_.store(false);
  DropPicture();
}

bool CWindowCapture::Start() {
  std::lock_guard<std::mutex> guard(ownerLock_);
  if (!opened_.load()) return false;
  if (worker_.joinable()) return capturing_.load();
  if (!GrabOnce()) return false;
  stop_.store(false);
  capturing_.store(true);
  worker_ = std::thread(&CWindowCapture::Worker, this);
  return true;
}

void CWindowCapture::Stop() {
  std::lock_guard<std::mutex> guard(ownerLock_);
  stop_.store(true);
  if (worker_.joinable()) worker_.join();
  capturing_.store(false);
}

bool CWindowCapture::GrabOnce() {
  Win32GrabImage image;
  if (!Win32Grab(grabber_, nullptr, &image)) return false;
  // The grab's fourth byte is undefined; the stored picture is blended by it, so it becomes opaque.
  const size_t rowBytes = static_cast<size_t>(image.width) * 4;
  opaque_.resize(rowBytes * image.height);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* src = image.pixels + static_cast<size_t>(y) * image.stride;
    uint8_t* dst = opaque_.data() + static_cast<size_t>(y) * rowBytes;
    std::memcpy(dst, src, rowBytes);
    for (size_t x = 3; x < rowBytes; x += 4) dst[x] = 0xFF;
  }
  StorePicture(opaque_.data(), image.width, image.height, static_cast<int>(rowBytes));
  return true;
}

void CWindowCapture::Worker() {
  using Clock = std::chrono::steady_clock;
  while (!stop_.load()) {
    const auto begin = Clock::now();
    if (!GrabOnce() && !Win32GrabberTargetAlive(grabber_)) {
      // The window is gone for good: the last picture stays, but nothing more will come.
      capturing_.store(false);
      return;
    }
    const auto interval = std::chrono::milliseconds(1000 / std::max(1, fps_.load()));
    const auto end = begin + interval;
    // Short steps, so Stop never waits a whole interval.
    while (!stop_.load() && Clock::now() < end)
      std::this_thread::sleep_for(std::min<Clock::duration>(end - Clock::now(), std::chrono::milliseconds(5)));
  }
}

namespace cap {

// A probe (start false) opens the same object as a start: opening costs one X connection and no
// grab, so the two need not differ.
Capture* create_capture_window(void* window, int fps, bool /*start*/) {
  HWND hwnd = static_cast<HWND>(window);
  if (!Win32XWindowOf(hwnd)) return nullptr;
  return new CWindowCapture(hwnd, fps);
}

}  // namespace cap
