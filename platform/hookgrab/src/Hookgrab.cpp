// The library's one capture: a display or a game window, grabbed when a frame is asked for.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "BgrxScaler.h"
#include "GameWindowId.h"
#include "hookgrab/hookgrab.h"
#include "win32/screen.h"

namespace {

constexpr int kModeGame = 1;
constexpr int kModeDisplay = 2;
// A game window that went away is looked for again at most this often.
constexpr ULONGLONG kRefindMs = 1000;

int Stride(int width) { return (24 * width + 31) / 32 * 4; }

bool MonitorRect(unsigned index, RECT* out) {
  struct Walk {
    unsigned wanted;
    unsigned seen = 0;
    bool found = false;
    RECT rect{};
  } walk{index};
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR, HDC, RECT* rect, LPARAM data) -> BOOL {
        auto* w = reinterpret_cast<Walk*>(data);
        if (w->seen++ == w->wanted) {
          w->rect = *rect;
          w->found = true;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&walk));
  if (walk.found) *out = walk.rect;
  return walk.found;
}

// The largest size of the same shape whose 24-bit frame fits `bytes`.
void FitBytes(int* width, int* height, size_t bytes) {
  if (static_cast<size_t>(Stride(*width)) * *height <= bytes) return;
  const double scale = std::sqrt(static_cast<double>(bytes) / (3.0 * *width * *height));
  int w = std::max(1, static_cast<int>(*width * scale));
  int h = std::max(1, static_cast<int>(*height * scale));
  while (static_cast<size_t>(Stride(w)) * h > bytes && (w > 1 || h > 1)) {
    if (w > 1) --w;
    if (h > 1 && static_cast<size_t>(Stride(w)) * h > bytes) --h;
  }
  *width = w;
  *height = h;
}

struct Capture {
  std::mutex lock;
  int mode = 0;  // 0: stopped
  unsigned monitorIndex = 0;
  RECT monitor{};
  GameWindowId game;
  ULONGLONG lastFind = 0;
  Win32Grabber* grabber = nullptr;
  unsigned fps = 0;
  unsigned outputWidth = 0;
  unsigned outputHeight = 0;
  BgrxScaler scaler;

  void Release() {
    Win32CloseGrabber(grabber);
    grabber = nullptr;
  }

  bool OpenGame() {
    HWND window = FindGameWindow(game, Win32ListTopLevelWindows());
    lastFind = GetTickCount64();
    if (!window) return false;
    grabber = Win32OpenWindowGrabber(window);
    return grabber != nullptr;
  }
};

Capture& State() {
  static auto* capture = new Capture;  // never destroyed: a late caller at exit finds it
  return *capture;
}

}  // namespace

bool StartHookgrab(HWND /*notifyWindow*/, int mode, unsigned monitorIndex, const char* gameName) {
  Capture& c = State();
  std::lock_guard<std::mutex> guard(c.lock);
  // A start while one runs replaces it.
  c.Release();
  c.mode = 0;
  if (mode == kModeDisplay) {
    if (!MonitorRect(monitorIndex, &c.monitor)) return false;
    c.grabber = Win32OpenScreenGrabber();
    if (!c.grabber) return false;
    c.monitorIndex = monitorIndex;
  } else if (mode == kModeGame) {
    if (!gameName) return false;
    c.game = ParseGameWindowId(gameName);
    if (!c.OpenGame()) return false;
  } else {
    return false;
  }
  c.mode = mode;
  return true;
}

void StopHookgrab() {
  Capture& c = State();
  std::lock_guard<std::mutex> guard(c.lock);
  c.Release();
  c.mode = 0;
}

bool GetOneVideoFrame(unsigned char* buffer, unsigned* width, unsigned* height) {
  if (!buffer || !width || !height) return false;
  Capture& c = State();
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.mode == 0) return false;
  if (c.mode == kModeGame && !Win32GrabberTargetAlive(c.grabber)) {
    // The game ended or recreated its window: look for it again, now and then.
    c.Release();
    if (GetTickCount64() - c.lastFind < kRefindMs || !c.OpenGame()) return false;
  }
  Win32GrabImage image;
  if (!Win32Grab(c.grabber, &c.monitor, &image)) return false;
  int w = static_cast<int>(c.outputWidth);
  int h = static_cast<int>(c.outputHeight);
  if (w < 1 || h < 1) {
    w = image.width;
    h = image.height;
  }
  if (*width > 0 && *height > 0) {
    // A buffer of a stated size takes a frame of exactly that size.
    w = static_cast<int>(*width);
    h = static_cast<int>(*height);
  } else {
    FitBytes(&w, &h, kHookgrabDefaultBufferBytes);
  }
  if (!c.scaler.Scale(image.pixels, image.width, image.height, image.stride, buffer, w, h)) return false;
  *width = static_cast<unsigned>(w);
  *height = static_cast<unsigned>(h);
  return true;
}

bool SaveVideoSetting(unsigned fps, unsigned /*sourceWidth*/, unsigned /*sourceHeight*/, unsigned outputWidth,
                      unsigned outputHeight) {
  Capture& c = State();
  std::lock_guard<std::mutex> guard(c.lock);
  c.fps = fps;
  c.outputWidth = outputWidth;
  c.outputHeight = outputHeight;
  // The monitor may have a new size: the source is what the screen shows now.
  if (c.mode == kModeDisplay) MonitorRect(c.monitorIndex, &c.monitor);
  return true;
}

bool AdjustDisplayOrder(unsigned monitorIndex) {
  Capture& c = State();
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.mode != kModeDisplay) return false;
  RECT rect{};
  if (!MonitorRect(monitorIndex, &rect)) return false;
  c.monitorIndex = monitorIndex;
  c.monitor = rect;
  return true;
}
