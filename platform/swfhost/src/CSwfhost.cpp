/*
 * Keeps a movie's timeline as a start tick and a duration, so the current frame is worked out from
 * the clock whenever it is asked for. Play and Restart set that state under mutex_ and wake the
 * timer thread, which sleeps until the pass ends and then sends the events with the lock released.
 * The render calls share one cached picture, redrawn when the timeline has reached another frame.
 * A change the thread must act on at once has to notify wake_.
 */
#include "CSwfhost.h"

#include "SwfFrames.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

CSwfhostEventHandler::CSwfhostEventHandler() = default;
CSwfhostEventHandler::~CSwfhostEventHandler() = default;
void CSwfhostEventHandler::OnStart(ENUM_FILE_TYPE) {}
void CSwfhostEventHandler::OnFinish(ENUM_FILE_TYPE) {}

CSwfhost::CSwfhost() {
  timer_ = std::thread([this] { TimerProc(); });
}

CSwfhost::~CSwfhost() {
  {
    // quit_ changes under the lock so that the notify cannot fall between the thread's test of
    // quit_ and its wait, which would leave join hanging.
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  timer_.join();
}

void CSwfhost::SetEventHandler(CSwfhostEventHandler* handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = handler;
}

uint64_t CSwfhost::DurationLocked() const {
  // 25 frames at 12 per second give 2083.33, so that pass lasts 2083 ms.
  return uint64_t(std::llround(movie_.frameCount * 1000.0 / movie_.frameRate));
}

uint64_t CSwfhost::PositionLocked(uint64_t now) const {
  if (!playing_) return pausedAt_;
  return now >= passStart_ ? now - passStart_ : 0;
}

bool CSwfhost::Play(const wchar_t* path, int playCount, int) {
  if (!path) return false;
  SwfMovieInfo info;
  SwfBody body;
  std::string error;
  // Reading and decoding finish before the lock is taken, so a failed load leaves the old movie
  // untouched and a slow one does not hold up rendering.
  if (!LoadSwfFile(WideToUtf8(path), &info, &body, &error)) return false;
  auto frames = std::make_unique<SwfFrames>(info, std::move(body));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    movie_ = info;
    loaded_ = true;
    playCount_ = playCount > 0 ? playCount : 0;
    passesDone_ = 0;
    playing_ = true;
    passStart_ = GetTickCount64();
    pausedAt_ = 0;
    startPending_ = true;
    frames_ = std::move(frames);
    // The new movie may stand on the same frame number as the old one, so the cached picture has
    // to be dropped here.
    drawnFrame_ = -1;
  }
  wake_.notify_all();
  return true;
}

// Leaves startPending_ alone, so a replay adds no OnStart; the passes are counted from zero again.
void CSwfhost::Restart() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loaded_) return;
    passesDone_ = 0;
    playing_ = true;
    passStart_ = GetTickCount64();
    pausedAt_ = 0;
  }
  wake_.notify_all();
}

void CSwfhost::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!playing_) return;
  // Must come before playing_ is cleared, since PositionLocked then returns the old pausedAt_. The
  // thread needs no wake: at its timeout it finds playing_ false and waits on.
  pausedAt_ = PositionLocked(GetTickCount64());
  playing_ = false;
}

void CSwfhost::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = false;
    pausedAt_ = 0;
    startPending_ = false;
  }
  wake_.notify_all();
}

bool CSwfhost::IsReady() {
  std::lock_guard<std::mutex> lock(mutex_);
  return loaded_;
}

bool CSwfhost::IsBusy() { return IsPlaying(); }

bool CSwfhost::IsPlaying() {
  std::lock_guard<std::mutex> lock(mutex_);
  return loaded_ && playing_;
}

int CSwfhost::FrameLocked(uint64_t now) const {
  const int frame = int(double(PositionLocked(now)) * movie_.frameRate / 1000.0);
  // A finished movie is held at its full duration: 50 frames at 25 per second stop at 2000 ms,
  // which computes to frame 50 and is held to 49.
  return std::min(frame, movie_.frameCount - 1);
}

int CSwfhost::GetCurrentFrame() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!loaded_) return -1;
  return FrameLocked(GetTickCount64());
}

void CSwfhost::DrawCurrentLocked() {
  const int frame = FrameLocked(GetTickCount64());
  if (frame == drawnFrame_) return;
  frames_->Draw(frame, &pixels_);
  drawnFrame_ = frame;
  ink_ = false;
  for (size_t i = 3; i < pixels_.size() && !ink_; i += 4) ink_ = pixels_[i] != 0;
}

bool CSwfhost::GetFrameSize(int* width, int* height) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!loaded_) return false;
  if (width) *width = movie_.width;
  if (height) *height = movie_.height;
  return true;
}

bool CSwfhost::RenderToTexture(unsigned texture, int* width, int* height, ISwfPixelSink* sink) {
  if (!texture || !sink) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!loaded_) return false;
  DrawCurrentLocked();
  if (!sink->Upload(texture, pixels_.data(), movie_.width, movie_.height)) return false;
  if (width) *width = movie_.width;
  if (height) *height = movie_.height;
  return true;
}

void CSwfhost::RenderToBuffer(uint8_t* frame, int width, int height, const RECT* clip, const POINT* position,
                              float scale) {
  if (!frame || width <= 0 || height <= 0 || !position || scale <= 1e-7f) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!loaded_) return;
  DrawCurrentLocked();
  if (!ink_) return;  // a transparent frame changes nothing
  const long originX = long(position->x * scale), originY = long(position->y * scale);
  long left = originX, top = originY;
  long right = left + long(movie_.width * scale), bottom = top + long(movie_.height * scale);
  if (clip) {
    left = std::max(left, long(clip->left * scale));
    top = std::max(top, long(clip->top * scale));
    right = std::min(right, long(clip->right * scale));
    bottom = std::min(bottom, long(clip->bottom * scale));
  }
  // Clipping can only raise left and top, so x - originX and y - originY below are never negative.
  left = std::max(left, 0L);
  top = std::max(top, 0L);
  right = std::min(right, long(width));
  bottom = std::min(bottom, long(height));
  if (left >= right || top >= bottom) return;
  // Each target pixel takes the stage pixel it falls on.
  std::vector<int> column(size_t(right - left));
  for (long x = left; x < right; ++x)
    column[size_t(x - left)] = std::min(movie_.width - 1, int(double(x - originX) / scale));
  // Rows are padded to whole 32-bit words: a width of 5 is 120 bits, rounded up to 128, so 16
  // bytes.
  const size_t stride = ((24 * size_t(width) + 31) & ~size_t(31)) / 8;
  for (long y = top; y < bottom; ++y) {
    const int sy = std::min(movie_.height - 1, int(double(y - originY) / scale));
    const uint8_t* src = pixels_.data() + size_t(sy) * size_t(movie_.width) * 4;
    uint8_t* row = frame + size_t(height - 1 - y) * stride;  // bottom-up
    for (long x = left; x < right; ++x) {
      const uint8_t* s = src + size_t(column[size_t(x - left)]) * 4;
      uint8_t* d = row + x * 3;
      const uint32_t a = s[3];
      if (a == 255) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
      } else if (a != 0) {
        // Rounded blend: 200 at alpha 128 over 100 gives (25600 + 12700 + 127) / 255 = 150.
        for (int i = 0; i < 3; ++i) d[i] = uint8_t((s[i] * a + d[i] * (255 - a) + 127) / 255);
      }
    }
  }
}

void CSwfhost::TimerProc() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    CSwfhostEventHandler* handler = handler_;
    if (startPending_) {
      // Cleared before unlocking, so that a Play called from inside OnStart can set it again.
      startPending_ = false;
      lock.unlock();
      if (handler) handler->OnStart(FILE_TYPE_SWF);
      lock.lock();
      continue;
    }
    if (!loaded_ || !playing_) {
      wake_.wait(lock);
      continue;
    }
    const uint64_t now = GetTickCount64();
    const uint64_t duration = DurationLocked();
    const uint64_t pos = PositionLocked(now);
    if (pos < duration) {
      wake_.wait_for(lock, std::chrono::milliseconds(duration - pos));
      continue;
    }
    // One pass has ended: the next begins where this one's time ran out, so passes do not drift.
    ++passesDone_;
    const bool finished = playCount_ > 0 && passesDone_ >= playCount_;
    if (finished) {
      // The state is settled before the events go out, so a handler may call Play or Restart
      // without its change being overwritten here.
      playing_ = false;
      pausedAt_ = duration;
    } else {
      // A pass of 2000 ms begun at tick 10000 is followed by one begun at 12000, even if the
      // thread woke at 12016. After a longer delay each round of the loop reports one pass.
      passStart_ += duration;
    }
    lock.unlock();
    if (handler) {
      handler->OnPlayedOnce(FILE_TYPE_SWF);
      if (finished) handler->OnFinish(FILE_TYPE_SWF);
    }
    lock.lock();
  }
}

extern "C" ISwfhost* CreateSwfhost() { return new (std::nothrow) CSwfhost(); }

extern "C" void DeleteSwfhost(ISwfhost* host) { delete host; }
