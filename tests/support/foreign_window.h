// Test helper: a mapped window on the test's X server that claims to belong to another program (its
// _NET_WM_PID), in one colour, with the class "GameWnd". It lies in the screen's bottom-right
// corner, away from where the tests that share the display press with the pointer.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

class ForeignWindow {
 public:
  ForeignWindow(long pid, const char* title, unsigned long colour = 0x3366CC) : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 1560, 800, 320, 240, 0, 0, colour);
    XStoreName(display_, window_, title);
    const char hint[] = "GameWnd\0GameWnd";
    XChangeProperty(display_, window_, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hint), sizeof hint);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~ForeignWindow() {
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  ForeignWindow(const ForeignWindow&) = delete;
  ForeignWindow& operator=(const ForeignWindow&) = delete;
  Window id() const { return window_; }
  // True once the server reports the window mapped.
  bool Mapped() const {
    XWindowAttributes a{};
    return display_ && XGetWindowAttributes(display_, window_, &a) && a.map_state == IsViewable;
  }

 private:
  Display* display_;
  Window window_ = 0;
};
