// Test helper: an X server of the test's own (Xvfb on a free display number, found with -displayfd)
// with a known XRandR monitor layout, and plain X windows of known content on it. $DISPLAY points at
// it while the helper lives and is put back afterwards, so tests in one program may each have their
// own server and tests in several programs run side by side.
//
// The monitors belong to the helper's control connection (the server drops client-made monitors
// when their connection closes), so they live exactly as long as the helper. The server ends with
// the helper, or with the test process however that ends (kill -9 included).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TiedProcess.h"

class XvfbDisplay {
 public:
  struct MonitorSpec {
    int x, y, width, height;
  };

  // Screen of width x height; monitors in the order the server shall report them.
  XvfbDisplay(int width, int height, std::vector<MonitorSpec> monitors) : monitors_(std::move(monitors)) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -displayfd 1: the server writes the number it chose to its standard output, our pipe.
    server_ = std::make_unique<TiedProcess>(
        "Xvfb",
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-br",
                                 "+extension", "RANDR", "+extension", "Composite"},
        std::vector<TiedProcess::Redirect>{{fds[1], 1}});
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (server_->started() && poll(&p, 1, 60000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    if (const char* old = std::getenv("DISPLAY")) previous_ = old;
    setenv("DISPLAY", name_.c_str(), 1);
    control_ = XOpenDisplay(name_.c_str());
    if (!control_) return;
    root_ = DefaultRootWindow(control_);
    for (size_t i = 0; i < monitors_.size(); ++i) SetMonitor(i);
    XSync(control_, False);
  }

  ~XvfbDisplay() {
    for (Window w : windows_) XDestroyWindow(control_, w);
    if (control_) XCloseDisplay(control_);
    if (!name_.empty()) {
      if (previous_)
        setenv("DISPLAY", previous_->c_str(), 1);
      else
        unsetenv("DISPLAY");
    }
    // The server cleans up its lock file and socket on the SIGTERM the stop sends.
    if (server_) server_->Stop();
  }

  // Ends the server now, as a crash or a session's end would, while the test's clients may still
  // be connected; the helper's own connection is closed first.
  void EndServer() {
    windows_.clear();
    if (control_) XCloseDisplay(control_);
    control_ = nullptr;
    if (server_) server_->Stop();
  }

  bool ok() const { return control_ != nullptr; }
  Display* control() const { return control_; }
  const std::string& name() const { return name_; }

  // Monitor `index` takes a new size (the server reports the change at once).
  void ResizeMonitor(size_t index, int width, int height) {
    monitors_[index].width = width;
    monitors_[index].height = height;
    XRRDeleteMonitor(control_, root_, MonitorAtom(index));
    SetMonitor(index);
    XSync(control_, False);
  }

  // A mapped top-level window whose picture is `pattern` (0x00RRGGBB, width x height, top row first).
  // The server paints it itself whenever the window is exposed, so covering it loses nothing.
  Window CreateWindow(int x, int y, int width, int height, const std::vector<uint32_t>& pattern,
                      const std::string& title, const std::string& className) {
    const int screen = DefaultScreen(control_);
    const Pixmap background = XCreatePixmap(control_, root_, width, height, DefaultDepth(control_, screen));
    const GC gc = XCreateGC(control_, background, 0, nullptr);
    XImage* image =
        XCreateImage(control_, DefaultVisual(control_, screen), DefaultDepth(control_, screen), ZPixmap, 0,
                     reinterpret_cast<char*>(const_cast<uint32_t*>(pattern.data())), width, height, 32, width * 4);
    XPutImage(control_, background, gc, image, 0, 0, 0, 0, width, height);
    image->data = nullptr;
    XDestroyImage(image);
    XFreeGC(control_, gc);
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = background;
    attributes.override_redirect = False;
    const Window window = XCreateWindow(control_, root_, x, y, width, height, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWBackPixmap, &attributes);
    XFreePixmap(control_, background);
    XStoreName(control_, window, title.c_str());
    std::string hint = className + '\0' + className + '\0';
    XChangeProperty(control_, window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hint.data()), static_cast<int>(hint.size()));
    const long pid = static_cast<long>(getpid());
    XChangeProperty(control_, window, XInternAtom(control_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(control_, window);
    XSync(control_, False);
    windows_.push_back(window);
    return window;
  }

  // A window of one colour.
  Window CreateSolidWindow(int x, int y, int width, int height, uint32_t rgb, const std::string& title = "block") {
    return CreateWindow(x, y, width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, rgb), title,
                        "Block");
  }

  void Move(Window window, int x, int y) {
    XMoveWindow(control_, window, x, y);
    XSync(control_, False);
  }
  void Raise(Window window) {
    XRaiseWindow(control_, window);
    XSync(control_, False);
  }
  void Unmap(Window window) {
    XUnmapWindow(control_, window);
    XSync(control_, False);
  }
  // Minimised as a window manager does it: unmapped, with WM_STATE iconic.
  void Iconify(Window window) {
    XUnmapWindow(control_, window);
    const long state[2] = {IconicState, 0};
    const Atom atom = XInternAtom(control_, "WM_STATE", False);
    XChangeProperty(control_, window, atom, atom, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(state),
                    2);
    XSync(control_, False);
  }
  // The process the window claims to belong to (_NET_WM_PID).
  void SetProcess(Window window, long pid) {
    XChangeProperty(control_, window, XInternAtom(control_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSync(control_, False);
  }
  // _NET_WM_WINDOW_TYPE, for example "_NET_WM_WINDOW_TYPE_UTILITY".
  void SetWindowType(Window window, const char* type) {
    const long atom = static_cast<long>(XInternAtom(control_, type, False));
    XChangeProperty(control_, window, XInternAtom(control_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&atom), 1);
    XSync(control_, False);
  }
  void Destroy(Window window) {
    XDestroyWindow(control_, window);
    XSync(control_, False);
    std::erase(windows_, window);
  }

 private:
  Atom MonitorAtom(size_t index) { return XInternAtom(control_, ("TEST-" + std::to_string(index)).c_str(), False); }

  void SetMonitor(size_t index) {
    // The first monitor takes the screen's one output, so the server's automatic monitor for it
    // goes away and only ours are reported.
    XRRScreenResources* resources = index == 0 ? XRRGetScreenResources(control_, root_) : nullptr;
    const int outputs = resources && resources->noutput > 0 ? 1 : 0;
    XRRMonitorInfo* info = XRRAllocateMonitor(control_, outputs);
    info->name = MonitorAtom(index);
    info->primary = index == 0;
    info->automatic = False;
    info->x = monitors_[index].x;
    info->y = monitors_[index].y;
    info->width = monitors_[index].width;
    info->height = monitors_[index].height;
    info->mwidth = monitors_[index].width / 4;
    info->mheight = monitors_[index].height / 4;
    if (outputs) info->outputs[0] = resources->outputs[0];
    XRRSetMonitor(control_, root_, info);
    XRRFreeMonitors(info);
    if (resources) XRRFreeScreenResources(resources);
  }

  std::vector<MonitorSpec> monitors_;
  std::unique_ptr<TiedProcess> server_;
  std::string name_;
  std::optional<std::string> previous_;
  Display* control_ = nullptr;
  Window root_ = 0;
  std::vector<Window> windows_;
};
