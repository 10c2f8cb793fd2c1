// The layer's own X display connection, X error trapping on it, and the GLX frame-buffer
// configurations that stand for pixel formats.
// Threads: any thread. Calls that can raise X errors are made under Lock() and checked with
// TrapEnd(), so an error is tied to the call that caused it.
#pragma once

#include <GL/glx.h>

#include <mutex>

namespace wgl {

enum class SurfaceKind { Hidden, Window };

class WglDisplay {
 public:
  // Null when no X server can be reached. Opened once, after XInitThreads, and kept for the life of
  // the process (contexts may still live in other threads at exit).
  static WglDisplay* Get();

  Display* display() const { return display_; }
  int screen() const { return screen_; }

  // The layer's lock: held around every GLX call that creates, binds or destroys something.
  std::recursive_mutex& Lock() { return lock_; }

  // Around a GLX call, with Lock() held: TrapBegin forgets earlier errors, TrapEnd syncs with the
  // server and tells whether an X error came in between.
  void TrapBegin();
  bool TrapEnd();

  // Pixel formats are 1-based positions in the screen's configuration list.
  int FormatCount() const { return count_; }
  GLXFBConfig Config(int format) const;
  // The format closest to the request for that kind of surface (a window surface: among the
  // formats of the window's visual when there are any). 0 when none fits.
  int Choose(SurfaceKind kind, unsigned long visualId, bool doubleBuffer, int colorBits, int depthBits,
             int stencilBits) const;
  int Attribute(int format, int attribute) const;

 private:
  WglDisplay() = default;
  bool Open();
  static int OnXError(Display* display, XErrorEvent* event);

  Display* display_ = nullptr;
  int screen_ = 0;
  GLXFBConfig* configs_ = nullptr;
  int count_ = 0;
  std::recursive_mutex lock_;
};

}  // namespace wgl
