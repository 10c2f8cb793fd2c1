// Shared pieces of the picture-source tests: pictures written into a temporary folder, a message
// target with its queue on the test thread, pixel probes of bottom-up frames, a Mesa GL context.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/CFrameBuffer.h"
#include "log.h"
#include "picture_probe.h"
#include "temp_folder.h"
#include "wgl/wgl.h"
#include "win32/base.h"
#include "win32/messages.h"

namespace picture_test {

// Colours of the reserved pictures, as the skin folder holds them (background of each).
constexpr Bgr kDefaultGrey{128, 128, 128};
constexpr Bgr kPictureErrorColour{28, 72, 110};
constexpr Bgr kGameDefaultColour{88, 56, 40};

// Pixel (x, y) from the top of a bottom-up frame of 24 or 32 bits.
inline Bgr PixelAt(const CFrameBuffer& frame, int x, int y) {
  const int bytes = frame.bitsPerPixel / 8;
  const uint8_t* p = frame.pixels + (frame.height - 1 - y) * FrameStride(frame.width, frame.bitsPerPixel) + x * bytes;
  return Bgr{p[0], p[1], p[2]};
}

inline void MakeFrame(CFrameBuffer* frame, int width, int height, uint8_t fill = 0) {
  frame->width = width;
  frame->height = height;
  frame->bitsPerPixel = 24;
  CFrameBuffer::Allocate(frame);
  std::memset(frame->pixels, fill, static_cast<size_t>(frame->capacity));
}

// Polls until done() holds; the bound (a minute) only keeps a broken build from hanging, so a busy
// machine's slow threads never fail a wait.
inline bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 12000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// A message target owned by the test thread; collects the messages posted to it.
class MainWindow {
 public:
  MainWindow() { hwnd_ = Win32CreateMessageTarget(&Proc, nullptr); }
  ~MainWindow() { DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  // Every message of `id` waiting for this window, in order (their wParam values).
  std::vector<WPARAM> Take(UINT id) {
    std::vector<WPARAM> out;
    MSG msg;
    while (PeekMessageW(&msg, hwnd_, id, id, PM_REMOVE) > 0) {
      EXPECT_EQ(msg.lParam, 0);
      out.push_back(msg.wParam);
    }
    return out;
  }

 private:
  static LRESULT Proc(HWND, UINT, WPARAM, LPARAM) { return 0; }
  HWND hwnd_;
};

// One hidden surface and context per process, current on the thread that asked first.
struct GLContext {
  bool ok = false;
  static GLContext& Get() {
    static GLContext context = [] {
      GLContext c;
      HDC dc = WglCreateHiddenDC(16, 16);
      HGLRC rc = dc ? wglCreateContext(dc) : nullptr;
      c.ok = rc && wglMakeCurrent(dc, rc) && WglInitGlew() == 0;
      return c;
    }();
    return context;
  }
};

// Level 0 of a texture as bottom-up BGR rows padded to four bytes.
inline CFrameBuffer TextureFrame(unsigned texture) {
  CFrameBuffer frame;
  GLint w = 0, h = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  if (w > 0 && h > 0) {
    MakeFrame(&frame, w, h);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, frame.pixels);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return frame;
}

// Lines logged while it lives.
class LogLines {
 public:
  LogLines() {
    LogInit();
    LogSetLevel(LOG_TRACE);
    LogSetMask(LOG_MASK_LEVEL | LOG_MASK_FUNCTION);
    LogSetOutput(LOG_OUT_DEBUGGER);
    Win32SetDebugSink(&LogLines::Sink, this);
  }
  ~LogLines() { Win32SetDebugSink(nullptr, nullptr); }
  std::string Text() {
    std::lock_guard<std::mutex> g(lock_);
    return text_;
  }

 private:
  static void Sink(const char* text, void* self) {
    auto* lines = static_cast<LogLines*>(self);
    std::lock_guard<std::mutex> g(lines->lock_);
    lines->text_ += text;
  }
  std::mutex lock_;
  std::string text_;
};

}  // namespace picture_test
