#include "x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "win32/desktop.h"
#include "win32/display_loss.h"
#include "win32/xlib_threads.h"
#include "window_tree.h"
#include "windows_internal.h"

namespace {

// Xlib's default handler ends the process; errors on our connection are counted instead (a window
// destroyed by the server with its parent, a grab refused), errors on other connections go to the
// handler that was there before.
std::atomic<Display*> g_ourDisplay{nullptr};
std::atomic<Display*> g_watchDisplay{nullptr};
XErrorHandler g_previousHandler = nullptr;
std::atomic<int> g_errors{0};

int OnXError(Display* display, XErrorEvent* event) {
  if (display == g_ourDisplay.load() || display == g_watchDisplay.load()) {
    g_errors.fetch_add(1);
    return 0;
  }
  return g_previousHandler ? g_previousHandler(display, event) : 0;
}

X11Display* g_instance = nullptr;

// Joins the event thread at exit when windows are still alive then.
struct ExitStopper {
  ~ExitStopper() {
    if (g_instance) g_instance->StopEvents();
  }
} g_exitStopper;

// Windows' double-click rules: a second press of the same button within 500 ms and 4 x 4 pixels.
constexpr unsigned long kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 2;

WPARAM MouseKeys(unsigned state) {
  WPARAM keys = 0;
  if (state & Button1Mask) keys |= MK_LBUTTON;
  if (state & Button3Mask) keys |= MK_RBUTTON;
  if (state & ShiftMask) keys |= MK_SHIFT;
  if (state & ControlMask) keys |= MK_CONTROL;
  return keys;
}

// Keyboard and wheel messages (the Win32 values; the windows layer declares no keyboard API).
constexpr UINT kKeyDown = 0x0100, kKeyUp = 0x0101, kChar = 0x0102, kMouseWheel = 0x020A;
constexpr int kWheelDelta = 120;

// The Windows virtual-key code of an X key symbol (0 when it has none).
UINT VirtualKey(KeySym sym) {
  if (sym >= XK_a && sym <= XK_z) return static_cast<UINT>('A' + (sym - XK_a));
  if (sym >= XK_A && sym <= XK_Z) return static_cast<UINT>('A' + (sym - XK_A));
  if (sym >= XK_0 && sym <= XK_9) return static_cast<UINT>('0' + (sym - XK_0));
  if (sym >= XK_F1 && sym <= XK_F12) return static_cast<UINT>(0x70 + (sym - XK_F1));
  // The keypad's digits (NumLock on); with NumLock off they are the cursor keys below.
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<UINT>(0x60 + (sym - XK_KP_0));
  switch (sym) {
    case XK_BackSpace:
      return 0x08;
    case XK_Tab:
      return 0x09;
    case XK_Return:
    case XK_KP_Enter:
      return 0x0D;
    case XK_Shift_L:
    case XK_Shift_R:
      return 0x10;
    case XK_Control_L:
    case XK_Control_R:
      return 0x11;
    case XK_Alt_L:
    case XK_Alt_R:
      return 0x12;
    case XK_Escape:
      return 0x1B;
    case XK_space:
      return 0x20;
    case XK_Prior:
    case XK_KP_Prior:
      return 0x21;
    case XK_Next:
    case XK_KP_Next:
      return 0x22;
    case XK_End:
    case XK_KP_End:
      return 0x23;
    case XK_Home:
    case XK_KP_Home:
      return 0x24;
    case XK_Left:
    case XK_KP_Left:
      return 0x25;
    case XK_Up:
    case XK_KP_Up:
      return 0x26;
    case XK_Right:
    case XK_KP_Right:
      return 0x27;
    case XK_Down:
    case XK_KP_Down:
      return 0x28;
    case XK_Delete:
    case XK_KP_Delete:
      return 0x2E;
    default:
      return 0;
  }
}

// The character a key symbol types (Latin-1 and Unicode key symbols), 0 for none.
wchar_t KeyChar(KeySym sym) {
  if (sym == XK_BackSpace) return L'\b';
  if (sym == XK_Return || sym == XK_KP_Enter) return L'\r';
  if (sym == XK_Escape) return 0x1B;
  if (sym == XK_Tab) return L'\t';
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return static_cast<wchar_t>(sym);
  if ((sym & 0xFF000000) == 0x01000000) return static_cast<wchar_t>(sym & 0x00FFFFFF);
  return 0;
}

unsigned long ScaleToMask(uint32_t value8, unsigned long mask) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const unsigned long v = bits >= 8 ? (value8 << (bits - 8)) : (value8 >> (8 - bits));
  return (v << shift) & mask;
}

// The 8-bit value of a pixel's channel.
uint32_t FromMask(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  const int bits = std::popcount(mask);
  const unsigned long v = (pixel & mask) >> std::countr_zero(mask);
  return static_cast<uint32_t>(bits >= 8 ? (v >> (bits - 8)) : (v << (8 - bits)));
}

// Windows that asked for one WM_MOUSELEAVE (TrackMouseEvent with TME_LEAVE).
std::mutex g_leaveLock;
std::set<HWND> g_leaveTracked;

bool TakeLeaveTracking(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_leaveLock);
  return g_leaveTracked.erase(hwnd) > 0;
}

}  // namespace

X11Display* X11Display::Get() {
  static X11Display* instance = [] {
    auto* d = new X11Display();
    if (!d->Open()) {
      delete d;
      return static_cast<X11Display*>(nullptr);
    }
    g_instance = d;
    return d;
  }();
  return instance;
}

bool X11Display::Open() {
  // Windows are made, moved and drawn on from several threads over this one connection.
  Win32InitXlibThreads();
  display_ = XOpenDisplay(nullptr);
  if (!display_) return false;
  g_ourDisplay.store(display_);
  g_previousHandler = XSetErrorHandler(&OnXError);
  Win32KeepConnectionOnLoss(display_);
  const int screen = DefaultScreen(display_);
  root_ = RootWindow(display_, screen);
  gc_ = XCreateGC(display_, root_, 0, nullptr);
  Visual* visual = DefaultVisual(display_, screen);
  int bitsPerPixel = 0;
  int formats = 0;
  if (XPixmapFormatValues* list = XListPixmapFormats(display_, &formats)) {
    for (int i = 0; i < formats; ++i) {
      if (list[i].depth == DefaultDepth(display_, screen)) bitsPerPixel = list[i].bits_per_pixel;
    }
    XFree(list);
  }
  directPixels_ = DefaultDepth(display_, screen) == 24 && bitsPerPixel == 32 && visual->red_mask == 0xFF0000 &&
                  visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF && ImageByteOrder(display_) == LSBFirst;
  deleteAtom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  protocolsAtom_ = XInternAtom(display_, "WM_PROTOCOLS", False);
  netNameAtom_ = XInternAtom(display_, "_NET_WM_NAME", False);
  utf8Atom_ = XInternAtom(display_, "UTF8_STRING", False);
  pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
  opacityAtom_ = XInternAtom(display_, "_NET_WM_WINDOW_OPACITY", False);
  compositorAtom_ = XInternAtom(display_, ("_NET_WM_CM_S" + std::to_string(screen)).c_str(), False);
  wakeAtom_ = XInternAtom(display_, "_LAYERED_WINDOWS_WAKE", False);
  XVisualInfo argb{};
  if (XMatchVisualInfo(display_, screen, 32, TrueColor, &argb) && argb.red_mask == 0xFF0000 &&
      argb.green_mask == 0xFF00 && argb.blue_mask == 0xFF && ImageByteOrder(display_) == LSBFirst) {
    argbVisual_ = argb.visual;
    argbColormap_ = XCreateColormap(display_, root_, argb.visual, AllocNone);
  }
  // The drawings on our windows (Damage) and the compositing selection's owner (XFixes) are told on
  // a connection of their own that only the event thread uses: drawings come by the thousand, and
  // Xlib has been seen to lose count of a connection's requests ("unknown sequence number") when
  // such a flood of events crosses other threads' requests on it.
  watch_ = XOpenDisplay(DisplayString(display_));
  if (watch_) {
    g_watchDisplay.store(watch_);
    Win32KeepConnectionOnLoss(watch_);
    int error = 0;
    if (XFixesQueryExtension(watch_, &fixesEvent_, &error)) {
      XFixesSelectSelectionInput(watch_, RootWindow(watch_, screen), compositorAtom_,
                                 XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                     XFixesSelectionClientCloseNotifyMask);
    } else {
      fixesEvent_ = -1;
    }
    if (!XDamageQueryExtension(watch_, &damageEvent_, &error)) damageEvent_ = -1;
    XFlush(watch_);
  }
  composited_.store(Composited());
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  return true;
}

unsigned long X11Display::CreateWindow(HWND hwnd, unsigned long parentWindow, const RECT& rect,
                                       const std::wstring& title, const std::wstring& className, bool topLevel,
                                       bool argb) {
  argb = argbVisual_ && (argb || (parentWindow && IsArgb(parentWindow)));
  XSetWindowAttributes attributes{};
  // Black; on an alpha window fully transparent until something is drawn.
  attributes.background_pixel = argb ? 0 : BlackPixel(display_, DefaultScreen(display_));
  // The server keeps the picture of a covered window, so what was drawn can be read back.
  attributes.backing_store = WhenMapped;
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                          KeyReleaseMask | LeaveWindowMask | FocusChangeMask;
  unsigned long mask = CWBackPixel | CWBackingStore | CWEventMask;
  if (argb) {
    attributes.colormap = argbColormap_;
    attributes.border_pixel = 0;
    mask |= CWColormap | CWBorderPixel;
  }
  const Window window =
      XCreateWindow(display_, parentWindow ? parentWindow : root_, rect.left, rect.top,
                    static_cast<unsigned>(std::max<LONG>(1, rect.right - rect.left)),
                    static_cast<unsigned>(std::max<LONG>(1, rect.bottom - rect.top)), 0, argb ? 32 : CopyFromParent,
                    InputOutput, argb ? static_cast<Visual*>(argbVisual_) : CopyFromParent, mask, &attributes);
  if (!window) return 0;
  if (argb) {
    std::lock_guard<std::mutex> lock(argbLock_);
    argbWindows_[window] = true;
  }
  if (topLevel) {
    const std::string name = WideToUtf8(title);
    XChangeProperty(display_, window, XA_WM_NAME, utf8Atom_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
    XChangeProperty(display_, window, netNameAtom_, utf8Atom_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
    const std::string cls = WideToUtf8(className);
    std::string classHint = cls + '\0' + cls + '\0';
    XChangeProperty(display_, window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(classHint.data()), static_cast<int>(classHint.size()));
    const long pid = static_cast<long>(GetCurrentProcessId());
    XChangeProperty(display_, window, pidAtom_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // A window manager's close button asks instead of ending the connection.
    Atom protocols[] = {deleteAtom_};
    XSetWMProtocols(display_, window, protocols, 1);
  }
  // In the server when this returns: another connection (the GL layer's, a test's) may use the id
  // at once.
  XSync(display_, False);
  // Whatever draws on it (GDI, GL, the server's exposure) is reported, for the layered windows that
  // show it through themselves: the event thread asks for it on its own connection. Only now that
  // the server has the window: a watch that reached the server first would be an X error on the
  // watching connection, which Xlib can go on re-reading for ever.
  if (topLevel && damageEvent_ >= 0) {
    std::lock_guard<std::mutex> lock(watchLock_);
    destroyed_.erase(window);  // the server may give a destroyed window's id again
    toWatch_.push_back(window);
    topLevels_.insert(window);
  }
  Route(window, hwnd);
  return window;
}

void X11Display::Sync() { XSync(display_, False); }

bool X11Display::IsArgb(unsigned long window) {
  std::lock_guard<std::mutex> lock(argbLock_);
  return argbWindows_.count(window) > 0;
}

void X11Display::Reparent(unsigned long window, unsigned long parent, int x, int y) {
  if (!window || !parent) return;
  XReparentWindow(display_, window, parent, x, y);
  XFlush(display_);
}

void X11Display::DestroyWindow(unsigned long window) {
  if (!window) return;
  {
    // Not while the event thread starts watching windows: a watch made on a window gone meanwhile
    // is an X error on the watching connection, which Xlib can go on re-reading for ever.
    std::lock_guard<std::mutex> lock(watchLock_);
    toWatch_.erase(std::remove(toWatch_.begin(), toWatch_.end(), window), toWatch_.end());
    destroyed_.insert(window);
    topLevels_.erase(window);
    std::erase_if(awaitingManager_, [window](const auto& a) { return a.first == window; });
    XDestroyWindow(display_, window);
    XFlush(display_);
  }
  XFlush(display_);
  Unroute(window);
}

void X11Display::Forget(unsigned long window) {
  if (window) Unroute(window);
}

void X11Display::MoveResize(unsigned long window, const RECT& rect) {
  if (!window) return;
  XMoveResizeWindow(display_, window, rect.left, rect.top,
                    static_cast<unsigned>(std::max<LONG>(1, rect.right - rect.left)),
                    static_cast<unsigned>(std::max<LONG>(1, rect.bottom - rect.top)));
  XFlush(display_);
}

void X11Display::Map(unsigned long window, bool mapped) {
  if (!window) return;
  if (mapped) {
    XMapWindow(display_, window);
    // Asked of the server: the event thread may not have heard of a manager that just came.
    const bool composited = Composited();
    std::lock_guard<std::mutex> lock(watchLock_);
    if (composited && topLevels_.count(window)) awaitingManager_.emplace_back(window, std::chrono::steady_clock::now());
  } else {
    XUnmapWindow(display_, window);
  }
  XFlush(display_);
}

void X11Display::Restack(const std::vector<unsigned long>& topFirst, bool raiseFirst) {
  std::vector<Window> windows;
  for (unsigned long w : topFirst) {
    if (w) windows.push_back(w);
  }
  if (windows.empty()) return;
  if (raiseFirst) XRaiseWindow(display_, windows.front());
  if (windows.size() > 1) XRestackWindows(display_, windows.data(), static_cast<int>(windows.size()));
  XFlush(display_);
}

void X11Display::PutPixels(unsigned long window, const uint32_t* pixels, int rowPixels, int x, int y, int width,
                           int height, bool premultiplied) {
  if (!window || width < 1 || height < 1) return;
  XImage* image = nullptr;
  std::vector<uint32_t> rows;
  if (IsArgb(window)) {
    // The alpha visual's layout is 0xAARRGGBB: an opaque picture gets its alpha set.
    rows.resize(static_cast<size_t>(width) * height);
    const uint32_t opaque = premultiplied ? 0 : 0xFF000000u;
    for (int row = 0; row < height; ++row) {
      const uint32_t* in = pixels + static_cast<size_t>(row) * rowPixels;
      uint32_t* out = rows.data() + static_cast<size_t>(row) * width;
      for (int col = 0; col < width; ++col) out[col] = in[col] | opaque;
    }
    image =
        XCreateImage(display_, static_cast<Visual*>(argbVisual_), 32, ZPixmap, 0, reinterpret_cast<char*>(rows.data()),
                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
    if (!image) return;
    XPutImage(display_, window, static_cast<GC>(ArgbGc()), image, 0, 0, x, y, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    image->data = nullptr;
    XDestroyImage(image);
    XFlush(display_);
    return;
  }
  const int screen = DefaultScreen(display_);
  Visual* visual = DefaultVisual(display_, screen);
  const int depth = DefaultDepth(display_, screen);
  if (directPixels_) {
    // The server's pixel layout is ours: hand the rows over as they are.
    image = XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                         reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)), static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 32, rowPixels * 4);
    if (!image) return;
    XPutImage(display_, window, static_cast<GC>(gc_), image, 0, 0, x, y, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    image->data = nullptr;
  } else {
    image = XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                         static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image) return;
    image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * height));
    if (!image->data) {
      XDestroyImage(image);
      return;
    }
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const uint32_t p = pixels[static_cast<size_t>(row) * rowPixels + col];
        XPutPixel(image, col, row,
                  ScaleToMask((p >> 16) & 0xFF, visual->red_mask) | ScaleToMask((p >> 8) & 0xFF, visual->green_mask) |
                      ScaleToMask(p & 0xFF, visual->blue_mask));
      }
    }
    XPutImage(display_, window, static_cast<GC>(gc_), image, 0, 0, x, y, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
  }
  XDestroyImage(image);
  XFlush(display_);
}

void* X11Display::ArgbGc() {
  std::lock_guard<std::mutex> lock(argbLock_);
  if (!argbGc_) {
    // A GC serves drawables of its own depth only: one made on a 32-bit pixmap.
    const Pixmap pixmap = XCreatePixmap(display_, root_, 1, 1, 32);
    argbGc_ = XCreateGC(display_, pixmap, 0, nullptr);
    XFreePixmap(display_, pixmap);
  }
  return argbGc_;
}

bool X11Display::ReadPixels(unsigned long window, RECT* area, std::vector<uint32_t>* pixels) {
  if (!area || !pixels) return false;
  const Window drawable = window ? window : root_;
  // The server answers only for what lies on the screen: cut the area to it.
  int screenX = 0, screenY = 0;
  Window child = 0;
  if (drawable != root_ && !XTranslateCoordinates(display_, drawable, root_, 0, 0, &screenX, &screenY, &child))
    return false;
  XWindowAttributes rootAttributes{};
  if (!XGetWindowAttributes(display_, root_, &rootAttributes)) return false;
  const LONG left = std::max<LONG>(area->left, -screenX), top = std::max<LONG>(area->top, -screenY);
  const LONG right = std::min<LONG>(area->right, rootAttributes.width - screenX);
  const LONG bottom = std::min<LONG>(area->bottom, rootAttributes.height - screenY);
  if (left >= right || top >= bottom) return false;
  *area = RECT{left, top, right, bottom};
  const int width = right - left, height = bottom - top;
  XImage* image = XGetImage(display_, drawable, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (!image) return false;
  pixels->resize(static_cast<size_t>(width) * height);
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
                      image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
  for (int row = 0; row < height; ++row) {
    uint32_t* out = pixels->data() + static_cast<size_t>(row) * width;
    if (direct) {
      const auto* in =
          reinterpret_cast<const uint32_t*>(image->data + static_cast<size_t>(row) * image->bytes_per_line);
      for (int col = 0; col < width; ++col) out[col] = in[col] & 0xFFFFFFu;
      continue;
    }
    for (int col = 0; col < width; ++col) {
      const unsigned long p = XGetPixel(image, col, row);
      out[col] =
          (FromMask(p, image->red_mask) << 16) | (FromMask(p, image->green_mask) << 8) | FromMask(p, image->blue_mask);
    }
  }
  XDestroyImage(image);
  return true;
}

bool X11Display::ScreenOrigin(unsigned long window, POINT* origin) {
  int x = 0, y = 0;
  Window child = 0;
  if (!window || !origin || !XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child)) return false;
  *origin = POINT{x, y};
  return true;
}

bool X11Display::Composited() { return XGetSelectionOwner(display_, compositorAtom_) != None; }

void X11Display::SetOpacity(unsigned long window, uint8_t alpha) {
  if (!window) return;
  if (alpha == 255) {
    XDeleteProperty(display_, window, opacityAtom_);
  } else {
    // The property's scale is 0 to 0xFFFFFFFF.
    const unsigned long value = static_cast<unsigned long>(alpha) * 0x01010101u;
    XChangeProperty(display_, window, opacityAtom_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
  }
  XFlush(display_);
}

bool X11Display::QueryPointer(POINT* screen, unsigned* buttonMask) {
  Window rootReturn = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned mask = 0;
  if (!XQueryPointer(display_, root_, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask)) return false;
  if (screen) *screen = POINT{rootX, rootY};
  if (buttonMask) *buttonMask = mask;
  return true;
}

void X11Display::WarpPointer(int x, int y) {
  XWarpPointer(display_, None, root_, 0, 0, 0, 0, x, y);
  XFlush(display_);
}

void X11Display::GrabPointer(unsigned long window) {
  if (!window) return;
  XGrabPointer(display_, window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
               GrabModeAsync, None, None, CurrentTime);
  XFlush(display_);
}

void X11Display::UngrabPointer() {
  XUngrabPointer(display_, CurrentTime);
  XFlush(display_);
}

void X11Display::Shape(unsigned long window, const std::vector<RECT>& rects, bool whole) {
  if (!window) return;
  if (whole) {
    XShapeCombineMask(display_, window, ShapeBounding, 0, 0, None, ShapeSet);
  } else {
    std::vector<XRectangle> list;
    list.reserve(rects.size());
    for (const RECT& r : rects) {
      list.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                                static_cast<unsigned short>(r.right - r.left),
                                static_cast<unsigned short>(r.bottom - r.top)});
    }
    XShapeCombineRectangles(display_, window, ShapeBounding, 0, 0, list.data(), static_cast<int>(list.size()), ShapeSet,
                            YXBanded);
  }
  // Done in the server when this returns: pointer input that another connection makes next (a
  // test's, a user's) already goes through what was cut away.
  XSync(display_, False);
}

void X11Display::DefineCursor(unsigned long window, unsigned glyph) {
  if (!window) return;
  Cursor cursor = None;
  if (glyph) {
    std::lock_guard<std::mutex> lock(cursorLock_);
    auto it = cursors_.find(glyph);
    if (it == cursors_.end()) it = cursors_.emplace(glyph, XCreateFontCursor(display_, glyph)).first;
    cursor = it->second;
  }
  XDefineCursor(display_, window, cursor);
  XFlush(display_);
}

void X11Display::Route(unsigned long window, HWND hwnd) {
  std::lock_guard<std::mutex> control(threadLock_);
  {
    std::lock_guard<std::mutex> lock(routeLock_);
    routes_[window] = hwnd;
  }
  if (!events_.joinable()) {
    stop_.store(false);
    events_ = std::thread(&X11Display::EventLoop, this);
  }
}

void X11Display::Unroute(unsigned long window) {
  std::lock_guard<std::mutex> control(threadLock_);
  {
    std::lock_guard<std::mutex> lock(watchLock_);
    toWatch_.erase(std::remove(toWatch_.begin(), toWatch_.end(), window), toWatch_.end());
  }
  bool none = false;
  {
    std::lock_guard<std::mutex> lock(routeLock_);
    routes_.erase(window);
    none = routes_.empty();
  }
  {
    std::lock_guard<std::mutex> lock(argbLock_);
    argbWindows_.erase(window);
  }
  if (none && events_.joinable()) {
    stop_.store(true);
    Wake();
    events_.join();
  }
}

void X11Display::StopEvents() {
  std::lock_guard<std::mutex> control(threadLock_);
  if (!events_.joinable()) return;
  stop_.store(true);
  Wake();
  events_.join();
}

void X11Display::Wake() {
  if (wake_[1] < 0) return;
  const ssize_t written = write(wake_[1], "x", 1);
  (void)written;  // a full pipe already wakes the loop
}

HWND X11Display::Target(unsigned long window) {
  std::lock_guard<std::mutex> lock(routeLock_);
  auto it = routes_.find(window);
  return it == routes_.end() ? nullptr : it->second;
}

void X11Display::EventLoop() {
  const int fd = ConnectionNumber(display_);
  const int watchFd = watch_ ? ConnectionNumber(watch_) : -1;
  // A compositing manager may have come or gone while no window of ours was there to hear of it.
  const bool composited = Composited();
  if (composited != composited_.exchange(composited)) LayeredCompositorChanged();
  while (!stop_.load()) {
    if (Win32DisplayLost()) {
      // The server is gone: its connections read as ready for ever and bring nothing. Only the
      // stop request is waited for.
      pollfd wake{wake_[0], POLLIN, 0};
      if (wake_[0] < 0 || poll(&wake, 1, 100) <= 0) continue;
      char drain[16];
      while (read(wake_[0], drain, sizeof(drain)) > 0) {
      }
      continue;
    }
    WatchNewWindows();
    if (watch_) ServeManagerArrivals();
    // Input and drawing reports take turns, each round only what had come when it began: a window
    // drawing without pause (a preview) reports faster than each report's round trip, and read to
    // the end those reports would keep the pointer and the keys waiting for ever.
    for (int n = XPending(display_); n > 0 && !stop_.load(); --n) {
      XEvent event;
      XNextEvent(display_, &event);
      Handle(event);
    }
    for (int n = watch_ ? XPending(watch_) : 0; n > 0 && !stop_.load(); --n) {
      XEvent event;
      XNextEvent(watch_, &event);
      HandleWatched(event);
    }
    if (XPending(display_) > 0 || (watch_ && XPending(watch_) > 0)) continue;
    // Other threads' calls may read events into Xlib's queue without waking the poll: look again
    // at least every 20 ms.
    pollfd fds[3] = {{wake_[0], POLLIN, 0}, {fd, POLLIN, 0}, {watchFd, POLLIN, 0}};
    poll(fds, watchFd >= 0 ? 3 : 2, 20);
    if (wake_[0] >= 0 && (fds[0].revents & POLLIN)) {
      char drain[16];
      while (read(wake_[0], drain, sizeof(drain)) > 0) {
      }
    }
  }
}

void X11Display::ServeManagerArrivals() {
  std::vector<unsigned long> arrived;
  bool waiting = false;
  {
    // Held while the server is asked, so no window of the list is destroyed meanwhile.
    std::lock_guard<std::mutex> lock(watchLock_);
    if (awaitingManager_.empty()) return;
    // A manager that never asks (another kind, or none any more) is not waited for long.
    const auto giveUp = std::chrono::steady_clock::now() - std::chrono::seconds(10);
    std::erase_if(awaitingManager_, [&](const auto& a) {
      if (a.second < giveUp || destroyed_.count(a.first)) return true;
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(watch_, a.first, &attributes)) return true;
      // This layer never asks for property changes on its windows: another client did.
      if (!(attributes.all_event_masks & PropertyChangeMask)) return false;
      arrived.push_back(a.first);
      return true;
    });
    waiting = !awaitingManager_.empty();
  }
  for (unsigned long window : arrived) {
    const HWND hwnd = Target(window);
    if (!hwnd) continue;
    PresentLayered(hwnd, nullptr);
    InvalidateRect(hwnd, nullptr, FALSE);
  }
  // xcompmgr can sleep on its connection with events it has already read in along with a reply: a
  // window it has not taken in yet, or the drawing made once it had, then waits unseen for its next
  // event, which may never come. A property change on the root, which it listens to, wakes it.
  const auto now = std::chrono::steady_clock::now();
  if (!arrived.empty() || (waiting && now - lastWake_ >= std::chrono::milliseconds(100))) {
    lastWake_ = now;
    std::lock_guard<std::mutex> lock(watchLock_);
    XChangeProperty(watch_, DefaultRootWindow(watch_), wakeAtom_, XA_CARDINAL, 32, PropModeAppend, nullptr, 0);
    XFlush(watch_);
  }
}

void X11Display::WatchNewWindows() {
  std::vector<unsigned long> windows;
  // Held until the server has made the watches, so no window of the list is destroyed before.
  std::unique_lock<std::mutex> lock(watchLock_);
  windows.swap(toWatch_);
  if (windows.empty()) return;
  for (unsigned long window : windows) XDamageCreate(watch_, window, XDamageReportBoundingBox);
  XSync(watch_, False);
  lock.unlock();
  // What was drawn before the watch began counts as drawn now.
  for (unsigned long window : windows) {
    if (const HWND hwnd = Target(window)) LayeredWindowDrawn(hwnd, RECT{0, 0, 32767, 32767});
  }
}

void X11Display::HandleWatched(const XEvent& event) {
  if (fixesEvent_ >= 0 && event.type == fixesEvent_ + XFixesSelectionNotify) {
    const auto& e = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    if (e.selection == compositorAtom_) {
      const bool composited = Composited();
      if (composited != composited_.exchange(composited)) LayeredCompositorChanged();
    }
    return;
  }
  if (damageEvent_ >= 0 && event.type == damageEvent_ + XDamageNotify) {
    const auto& e = reinterpret_cast<const XDamageNotifyEvent&>(event);
    {
      // Emptied before anything reads the window, so a drawing that follows is reported again. Not
      // on a window destroyed meanwhile: that is an X error on this connection, which Xlib can go
      // on re-reading for ever under threads. The lock keeps the window from going in between.
      std::lock_guard<std::mutex> lock(watchLock_);
      if (destroyed_.count(e.drawable)) return;
      XDamageSubtract(watch_, e.damage, None, None);
      XSync(watch_, False);
    }
    const HWND hwnd = Target(e.drawable);
    if (hwnd) LayeredWindowDrawn(hwnd, RECT{e.area.x, e.area.y, e.area.x + e.area.width, e.area.y + e.area.height});
  }
}

void X11Display::Handle(const XEvent& event) {
  HWND hwnd = Target(event.xany.window);
  if (!hwnd) return;
  switch (event.type) {
    case Expose: {
      const XExposeEvent& e = event.xexpose;
      RECT area{e.x, e.y, e.x + e.width, e.y + e.height};
      InvalidateRect(hwnd, &area, TRUE);
      break;
    }
    case KeyPress:
    case KeyRelease: {
      XKeyEvent e = event.xkey;
      char text[8];
      KeySym sym = NoSymbol;
      XLookupString(&e, text, sizeof(text), &sym, nullptr);
      const UINT vk = VirtualKey(sym);
      const LPARAM repeat = event.type == KeyPress ? 1 : static_cast<LPARAM>(0xC0000001u);
      if (vk) PostMessageW(hwnd, event.type == KeyPress ? kKeyDown : kKeyUp, vk, repeat);
      if (event.type == KeyPress) {
        // Characters come with the press, as TranslateMessage would make them.
        if (const wchar_t ch = KeyChar(sym)) PostMessageW(hwnd, kChar, static_cast<WPARAM>(ch), repeat);
      }
      break;
    }
    case ButtonPress: {
      const XButtonEvent& e = event.xbutton;
      if (e.button == Button4 || e.button == Button5) {
        // The wheel: one notch away from the user (up) is a positive delta; the point is on screen.
        const int delta = e.button == Button4 ? kWheelDelta : -kWheelDelta;
        Win32PostPointerMessage(hwnd, kMouseWheel,
                                (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16) | MouseKeys(e.state),
                                MAKELPARAM(e.x_root, e.y_root), POINT{e.x_root, e.y_root});
        break;
      }
      if (e.button != Button1 && e.button != Button3) break;
      const bool left = e.button == Button1;
      UINT message = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
      const bool again = lastButton_ == e.button && lastWindow_ == hwnd && e.time - lastTime_ <= kDoubleClickMs &&
                         std::abs(e.x_root - lastX_) <= kDoubleClickSlop &&
                         std::abs(e.y_root - lastY_) <= kDoubleClickSlop;
      UINT classStyle = 0;
      {
        WindowTree& tree = WindowTree::Instance();
        std::lock_guard<std::mutex> lock(tree.Lock());
        if (WindowState* state = tree.Find(hwnd)) classStyle = state->classStyle;
      }
      if (again && left && (classStyle & CS_DBLCLKS)) {
        message = WM_LBUTTONDBLCLK;
        lastButton_ = 0;  // a third press starts over
      } else {
        lastButton_ = e.button;
        lastTime_ = e.time;
        lastX_ = e.x_root;
        lastY_ = e.y_root;
        lastWindow_ = hwnd;
      }
      const WPARAM keys = MouseKeys(e.state) | (left ? MK_LBUTTON : MK_RBUTTON);
      Win32PostPointerMessage(hwnd, message, keys, MAKELPARAM(e.x, e.y), POINT{e.x_root, e.y_root});
      break;
    }
    case ButtonRelease: {
      const XButtonEvent& e = event.xbutton;
      if (e.button != Button1 && e.button != Button3) break;
      const bool left = e.button == Button1;
      const WPARAM keys = MouseKeys(e.state) & ~(left ? MK_LBUTTON : MK_RBUTTON);
      Win32PostPointerMessage(hwnd, left ? WM_LBUTTONUP : WM_RBUTTONUP, keys, MAKELPARAM(e.x, e.y),
                              POINT{e.x_root, e.y_root});
      break;
    }
    case MotionNotify: {
      const XMotionEvent& e = event.xmotion;
      Win32PostPointerMessage(hwnd, WM_MOUSEMOVE, MouseKeys(e.state), MAKELPARAM(e.x, e.y), POINT{e.x_root, e.y_root});
      break;
    }
    case LeaveNotify: {
      // Into a child of the window is not out of it; grabs moving the pointer are not a leave.
      const XCrossingEvent& e = event.xcrossing;
      if (e.detail == NotifyInferior || e.mode != NotifyNormal) break;
      if (TakeLeaveTracking(hwnd)) PostMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
      break;
    }
    case FocusIn: {
      // The window system gave the window the focus (a click under a window manager, or a program
      // setting it). Focus that only follows the pointer, or comes back from a child, is no change.
      const XFocusChangeEvent& e = event.xfocus;
      if (e.mode == NotifyGrab || e.mode == NotifyUngrab) break;
      if (e.detail == NotifyInferior || e.detail == NotifyPointer || e.detail == NotifyPointerRoot ||
          e.detail == NotifyDetailNone)
        break;
      PostMessageW(hwnd, WM_SETFOCUS, 0, 0);
      break;
    }
    case ClientMessage: {
      const XClientMessageEvent& e = event.xclient;
      if (e.message_type == protocolsAtom_ && static_cast<unsigned long>(e.data.l[0]) == deleteAtom_)
        PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    }
    default:
      break;
  }
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (!track || !IsWindow(track->hwndTrack)) return FALSE;
  std::lock_guard<std::mutex> lock(g_leaveLock);
  if (track->dwFlags & TME_LEAVE) g_leaveTracked.insert(track->hwndTrack);
  return TRUE;
}
