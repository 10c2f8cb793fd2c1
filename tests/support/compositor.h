// Test helpers: a compositing manager (xcompmgr) on the test's own X server, and a reader of what a
// person sees on that server.
//
// What a person sees is the root window's picture, read with XGetImage on the root:
// - without a compositing manager the server draws every window into it as requests arrive (a
//   window with an alpha visual shows its colours as they are, which is its picture over black);
// - under a compositing manager the windows draw off-screen and the manager paints the root from
//   them, later, on its own time. Reading a window itself then shows its own picture, never the
//   blend, and reading the root shows the blend only once the manager has painted it.
// Either way another client's drawing may not have reached the server when the test reads, so
// ScreenWatch reads, and until the picture is the expected one waits for the root to be drawn on
// again (a Damage event on the root: the manager's painting, or any window's drawing) and reads
// again. It never waits for time, and gives up after a minute.
//
// Link X11::Xcomposite, X11::Xfixes and X11::Xdamage. The helpers use $DISPLAY, as the program
// under test does.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "win32/base.h"

namespace compositor_test {

// Waits for events of the connection until done() holds or the deadline passes; done() is asked
// before every wait, after every event handled.
inline bool WaitForEvents(Display* display, std::chrono::steady_clock::time_point deadline,
                          const std::function<void(XEvent&)>& handle, const std::function<bool()>& done) {
  while (!done()) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      handle(event);
      if (done()) return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
  }
  return true;
}

// xcompmgr (no shadows, no fading: windows are drawn exactly by their alpha and their opacity)
// on $DISPLAY. ok() once it composites: it owns the compositing selection _NET_WM_CM_S<screen>
// and has taken the windows over (they draw off-screen) - owning the selection alone comes before
// that, and windows made in between may be stacked wrongly by the manager. The destructor ends it
// and returns once the selection has no owner, so what follows runs without it.
class Compositor {
 public:
  Compositor() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    const int screen = DefaultScreen(display_);
    const Window root = RootWindow(display_, screen);
    selection_ = XInternAtom(display_, ("_NET_WM_CM_S" + std::to_string(screen)).c_str(), False);
    int event = 0, error = 0;
    if (!XFixesQueryExtension(display_, &event, &error) || !XDamageQueryExtension(display_, &event, &error)) return;
    // Asked for before the start, so the owner's arrival and the manager's first painting cannot
    // be missed.
    XFixesSelectSelectionInput(display_, root, selection_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    const Damage damage = XDamageCreate(display_, root, XDamageReportNonEmpty);
    // A window the manager takes over like any other, off the screen: once it is redirected, the
    // manager has taken them all (it redirects them in one go, with the server grabbed).
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window probe = XCreateWindow(display_, root, -10, -10, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect, &attributes);
    XMapWindow(display_, probe);
    XSync(display_, False);
    if (!Owned()) {  // another manager runs already: not ours to start or end
      DWORD pid = 0;
      // Where the setup script's Debian package puts it.
      process_ = Win32SpawnProcess("/usr/bin/xcompmgr", {"xcompmgr"}, -1, -1, &pid);
      pid_ = static_cast<pid_t>(pid);
    }
    if (process_) {
      // The manager paints the screen once it has the windows: each painting wakes the check.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      ok_ = WaitForEvents(
                display_, deadline, [](XEvent&) {},
                [&] {
                  XDamageSubtract(display_, damage, None, None);
                  return Ended() || (Owned() && Redirected(probe));
                }) &&
            !Ended();
    }
    XDamageDestroy(display_, damage);
    XDestroyWindow(display_, probe);
    XSync(display_, False);
  }

  ~Compositor() {
    if (process_) {
      kill(pid_, SIGTERM);
      if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) Win32KillChild(process_);
      WaitForSingleObject(process_, INFINITE);
      CloseHandle(process_);
      // The server lets the selection go once it has seen the connection close.
      if (display_)
        WaitForEvents(
            display_, std::chrono::steady_clock::now() + std::chrono::seconds(60), [](XEvent&) {},
            [this] { return !Owned(); });
    }
    if (display_) XCloseDisplay(display_);
  }

  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  bool ok() const { return ok_; }

 private:
  bool Owned() { return XGetSelectionOwner(display_, selection_) != None; }
  bool Ended() { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }

  // Whether the window draws off-screen: only then has it a pixmap to name (BadMatch otherwise).
  bool Redirected(Window window) {
    XSync(display_, False);
    trapDisplay_ = display_;
    trapped_ = false;
    previous_ = XSetErrorHandler(&Trap);
    const Pixmap pixmap = XCompositeNameWindowPixmap(display_, window);
    XSync(display_, False);
    XSetErrorHandler(previous_);
    if (!trapped_ && pixmap) XFreePixmap(display_, pixmap);
    return !trapped_;
  }
  static int Trap(Display* display, XErrorEvent* event) {
    if (display == trapDisplay_) {
      trapped_ = true;
      return 0;
    }
    return previous_ ? previous_(display, event) : 0;  // another connection's error: as before
  }

  Display* display_ = nullptr;
  Atom selection_ = 0;
  HANDLE process_ = nullptr;
  pid_t pid_ = 0;
  bool ok_ = false;
  static inline Display* trapDisplay_ = nullptr;
  static inline bool trapped_ = false;
  static inline XErrorHandler previous_ = nullptr;
};

// What the screen shows, read from the root window (see above).
class ScreenWatch {
 public:
  ScreenWatch() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    root_ = DefaultRootWindow(display_);
    int error = 0;
    if (XDamageQueryExtension(display_, &damageEvent_, &error))
      damage_ = XDamageCreate(display_, root_, XDamageReportNonEmpty);
    XSync(display_, False);
  }
  ~ScreenWatch() {
    if (!display_) return;
    if (damage_) XDamageDestroy(display_, damage_);
    XCloseDisplay(display_);
  }
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  bool ok() const { return display_ && damage_; }

  // The screen's pixels in (x, y, width, height), which must lie on the screen: 0x00RRGGBB, top row
  // first; empty when the server refused.
  std::vector<uint32_t> Read(int x, int y, int width, int height) {
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(display_, root_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col)
        pixels.push_back(static_cast<uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFFu);
    }
    XDestroyImage(image);
    return pixels;
  }

  // Reads the area until pred holds for its pixels, waiting for the screen to be drawn on between
  // reads. *last (optional) gets the pixels last read. False when a minute passes first.
  bool WaitFor(int x, int y, int width, int height, const std::function<bool(const std::vector<uint32_t>&)>& pred,
               std::vector<uint32_t>* last = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool drawn = true;  // read at once
    bool held = false;
    std::vector<uint32_t> pixels;
    WaitForEvents(
        display_, deadline,
        [&](XEvent& event) {
          if (event.type == damageEvent_ + XDamageNotify) drawn = true;
        },
        [&] {
          if (!drawn) return false;
          drawn = false;
          // Emptied before the read: a drawing the read misses reports again.
          XDamageSubtract(display_, damage_, None, None);
          pixels = Read(x, y, width, height);
          held = !pixels.empty() && pred(pixels);
          return held;
        });
    if (last) *last = pixels;
    return held;
  }

  // The pixel at (x, y) of the screen.
  uint32_t At(int x, int y) {
    const std::vector<uint32_t> p = Read(x, y, 1, 1);
    return p.empty() ? 0xFFFFFFFFu : p[0];
  }

 private:
  Display* display_ = nullptr;
  Window root_ = 0;
  int damageEvent_ = 0;
  Damage damage_ = 0;
};

// Whether two 0x00RRGGBB colours differ by at most tolerance in each channel.
inline bool NearColour(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  }
  return true;
}

}  // namespace compositor_test
