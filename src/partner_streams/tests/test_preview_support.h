// Shared pieces of the preview tests: a main window with the preview as its child on the X server,
// the server's picture of a window, 24-bit bottom-up pictures, and threads that play the engine's
// user-interface, output and beauty threads. Log capture comes from the picture tests' support.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "tests/test_picture_support.h"
// After gtest: Xlib's macros (None, Bool, Status) would collide with gtest's own names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/CFrameBuffer.h"
#include "preview_windows.h"
#include "wgl/wgl.h"
#include "win32/windows.h"

namespace preview_test {

using namespace std::chrono_literals;

// Runs fn on a thread of its own and waits for it, as the engine's threads run their parts.
inline void RunOnThread(const std::function<void()>& fn) { std::thread(fn).join(); }

// The test's own connection to the X server, to read back what a window shows.
class XView {
 public:
  XView() : display_(XOpenDisplay(nullptr)) {}
  ~XView() {
    if (display_) XCloseDisplay(display_);
  }
  Display* display() const { return display_; }
  // 0x00RRGGBB, top row first; empty when the window cannot be read.
  std::vector<uint32_t> Picture(HWND hwnd, int width, int height) {
    std::vector<uint32_t> pixels;
    const Window window = Win32GetXWindow(hwnd);
    if (!display_ || !window) return pixels;
    XSync(display_, False);
    // A window not yet mapped (a busy server) answers BadMatch; that is "not readable yet", not a
    // reason for Xlib's default handler to end the test program.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (!image) return pixels;
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    }
    XDestroyImage(image);
    return pixels;
  }
  // Polls the server until the window's picture satisfies ok (the drawing may still be on its way).
  std::vector<uint32_t> PictureWhen(HWND hwnd, int width, int height,
                                    const std::function<bool(const std::vector<uint32_t>&)>& ok) {
    std::vector<uint32_t> pixels;
    WaitUntil([&] {
      pixels = Picture(hwnd, width, height);
      return !pixels.empty() && ok(pixels);
    });
    return pixels;
  }

 private:
  Display* display_;
};

// Colours close enough after scaling or filtering.
inline bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    if (ca - cb > tolerance || cb - ca > tolerance) return false;
  }
  return true;
}

// A 24-bit bottom-up picture; colour (x, y from the top) gives 0x00RRGGBB.
inline std::vector<uint8_t> BottomUpPicture(int width, int height, const std::function<uint32_t(int, int)>& colour) {
  const int64_t stride = FrameStride(width, 24);
  std::vector<uint8_t> bytes(static_cast<size_t>(stride * height), 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bytes.data() + (height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      row[x * 3 + 0] = c & 0xFF;
      row[x * 3 + 1] = (c >> 8) & 0xFF;
      row[x * 3 + 2] = (c >> 16) & 0xFF;
    }
  }
  return bytes;
}

inline std::vector<uint32_t> Expected(int width, int height, const std::function<uint32_t(int, int)>& colour) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(colour(x, y));
  }
  return pixels;
}

// Lines logged while it lives.
using LogText = picture_test::LogLines;

}  // namespace preview_test
