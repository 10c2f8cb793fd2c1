// Top-level windows of every X client, and handles that stand for them.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

#include <mutex>

#include "screen_x11.h"
#include "win32/screen.h"
#include "win32/windows.h"
#include "window_tree.h"

namespace {

// The window layer's handles are multiples of 4; a foreign handle is 2 modulo 4, so the two kinds
// never meet.
constexpr uintptr_t kForeignTag = 2;

// The 32-bit items of a property (of the given type, or any), empty when it is missing.
std::vector<unsigned long> LongsOf(ScreenConnection& c, Window window, const char* name,
                                   Atom wanted = AnyPropertyType) {
  std::vector<unsigned long> result;
  // True looks the atom up without creating it. A name nobody has interned cannot be a property of
  // any window, so the result is empty.
  const Atom atom = XInternAtom(c.Get(), name, True);
  if (!atom) return result;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is in 32-bit units, so at most 65536 items are read and a longer list is cut. False
  // leaves the property in place.
  if (XGetWindowProperty(c.Get(), window, atom, 0, 1 << 16, False, wanted, &type, &format, &count, &after, &data) ==
          Success &&
      data && format == 32) {
    // Xlib hands out format 32 data as an array of C longs, 8 bytes each on 64-bit Linux, so
    // reading it as 32-bit integers would give wrong items.
    const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
    result.assign(items, items + count);
  }
  if (data) XFree(data);
  return result;
}

std::vector<Window> ListProperty(ScreenConnection& c, Window window, const char* name) {
  return LongsOf(c, window, name, XA_WINDOW);
}

// Gives 0 unless the window carries exactly one cardinal in the property, which the client sets
// itself.
DWORD ProcessOf(ScreenConnection& c, Window window) {
  const Atom atom = XInternAtom(c.Get(), "_NET_WM_PID", True);
  if (!atom) return 0;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  DWORD pid = 0;
  if (XGetWindowProperty(c.Get(), window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && format == 32 && count == 1)
    pid = static_cast<DWORD>(*reinterpret_cast<const unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

bool IsToolWindow(ScreenConnection& c, Window window) {
  const Atom utility = XInternAtom(c.Get(), "_NET_WM_WINDOW_TYPE_UTILITY", True);
  const Atom toolbar = XInternAtom(c.Get(), "_NET_WM_WINDOW_TYPE_TOOLBAR", True);
  // The property may list several types, and a match at any position counts. The checks for 0 keep
  // an atom that does not exist from matching.
  for (unsigned long type : LongsOf(c, window, "_NET_WM_WINDOW_TYPE"))
    if ((utility && type == utility) || (toolbar && type == toolbar)) return true;
  return false;
}

// Whether the window is layered and its constant alpha. Ours answer from the window layer's own
// state, which holds the alpha whatever the flags; another program's from the opacity a compositing
// manager would draw it at.
void LayeredOf(ScreenConnection& c, Window window, Win32WindowInfo* info) {
  {
    // The tree's lock covers reading the window's state and is released at the end of this block,
    // before the property request to the server.
    WindowTree& tree = WindowTree::Instance();
    std::lock_guard<std::mutex> lock(tree.Lock());
    if (WindowState* own = tree.FindX(window)) {
      info->layered = (own->exStyle & WS_EX_LAYERED) != 0;
      info->alpha = info->layered ? own->alpha : 255;
      return;
    }
  }
  const std::vector<unsigned long> opacity = LongsOf(c, window, "_NET_WM_WINDOW_OPACITY", XA_CARDINAL);
  info->layered = !opacity.empty();
  // Opacity is a 32-bit fraction whose top byte becomes the alpha: 0x80000000 gives 128 and
  // 0xFFFFFFFF gives 255. A window that sets the property counts as layered even when fully
  // opaque.
  info->alpha = opacity.empty() ? 255 : static_cast<BYTE>((opacity[0] >> 24) & 0xFF);
}

// False only when the attributes cannot be read. A window may also vanish during the later
// requests, so callers note the error count before the call and discard the result if it has
// risen.
bool Describe(ScreenConnection& c, Window window, Win32WindowInfo* info) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(c.Get(), window, &attributes)) return false;
  info->xWindow = window;
  // The foreign form is used for every window listed, including those of this process.
  info->hwnd = Win32ForeignWindow(window);
  std::string title = c.TextProperty(window, XInternAtom(c.Get(), "_NET_WM_NAME", False));
  // The older name property is asked for when the UTF-8 one is missing or empty.
  if (title.empty()) title = c.TextProperty(window, XA_WM_NAME);
  info->title = Utf8ToWide(title);
  XClassHint hint{};
  if (XGetClassHint(c.Get(), window, &hint)) {
    if (hint.res_class) info->className = Utf8ToWide(hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  info->processId = ProcessOf(c, window);
  int x = 0, y = 0;
  Window child = 0;
  // The position in the attributes is relative to the parent, often a window manager's frame, so
  // the window's own origin is translated to the root instead. The rectangle therefore leaves such
  // a frame out.
  XTranslateCoordinates(c.Get(), window, c.Root(), 0, 0, &x, &y, &child);
  info->rect = RECT{x, y, x + attributes.width, y + attributes.height};
  info->visible = attributes.map_state == IsViewable;
  const std::vector<unsigned long> state = LongsOf(c, window, "WM_STATE");
  // An unmapped window may just be hidden; it counts as minimized when the window manager has also
  // marked it iconic.
  info->minimized = !info->visible && !state.empty() && state[0] == IconicState;
  info->toolWindow = IsToolWindow(c, window);
  LayeredOf(c, window, info);
  return true;
}

// The subwindows of a viewable window, top first, each with its own (a window destroyed during the
// walk is left out).
void AddChildren(ScreenConnection& c, Win32WindowInfo* info, int depth) {
  // Deeper nesting than any real program's windows is not walked.
  constexpr int kMaxDepth = 64;
  // Top-level windows come in at depth 0, so windows at depths 0 to 63 have their children listed.
  if (!info->visible || depth >= kMaxDepth) return;
  Window rootOut = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  const int before = c.Errors();
  if (!XQueryTree(c.Get(), info->xWindow, &rootOut, &parent, &children, &count) || c.FailedSince(before)) {
    if (children) XFree(children);
    return;
  }
  // Copied so that Xlib's array is freed before the recursion. The server lists children bottom to
  // top, hence the reverse walk.
  std::vector<Window> order(children, children + count);
  if (children) XFree(children);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Win32WindowInfo child;
    // Counted anew for each child, so one that vanished does not cause its siblings to be dropped.
    const int errors = c.Errors();
    if (!Describe(c, *it, &child) || c.FailedSince(errors)) continue;
    // Runs after the child has passed its check, so errors deeper down cost the child some
    // descendants, not its own place.
    AddChildren(c, &child, depth + 1);
    info->children.push_back(std::move(child));
  }
}

// A class or a name marks a window as an application's. ListTopLevel uses this to filter the
// root's children when the window manager publishes no list.
bool IsClient(ScreenConnection& c, Window window) {
  XClassHint hint{};
  char* name = nullptr;
  const bool hasClass = XGetClassHint(c.Get(), window, &hint) != 0;
  if (hasClass) {
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  const bool hasName = XFetchName(c.Get(), window, &name) != 0;
  if (name) XFree(name);
  return hasClass || hasName;
}

}  // namespace

// X window 0x1400005 becomes handle 0x5000016, and shifting right by 2 gives it back. X ids use at
// most 29 bits, so the shift loses nothing.
HWND Win32ForeignWindow(unsigned long xWindow) {
  if (!xWindow) return nullptr;
  return reinterpret_cast<HWND>((static_cast<uintptr_t>(xWindow) << 2) | kForeignTag);
}

// Undoes Win32ForeignWindow by the low two bits; a handle without the tag is passed to the window
// layer. 0 stands for no window.
unsigned long Win32XWindowOf(HWND hwnd) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(hwnd);
  if (!value) return 0;
  if ((value & 3) == kForeignTag) return static_cast<unsigned long>(value >> 2);
  return Win32GetXWindow(hwnd);
}

namespace {

// The connection must have a display, which both callers check first. The result runs top to
// bottom, with the children lists still empty.
std::vector<Win32WindowInfo> ListTopLevel(ScreenConnection& c) {
  std::vector<Win32WindowInfo> result;
  // Both lists run bottom to top.
  std::vector<Window> order = ListProperty(c, c.Root(), "_NET_CLIENT_LIST_STACKING");
  // No list from a window manager: the root's direct children are used, in the same bottom to top
  // order, so the reversal below suits both sources.
  if (order.empty()) {
    Window rootOut = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(c.Get(), c.Root(), &rootOut, &parent, &children, &count) && children) {
      for (unsigned i = 0; i < count; ++i)
        if (IsClient(c, children[i])) order.push_back(children[i]);
      XFree(children);
    }
  }
  std::reverse(order.begin(), order.end());
  for (Window window : order) {
    Win32WindowInfo info;
    // A window destroyed during the walk is left out.
    const int errors = c.Errors();
    if (Describe(c, window, &info) && !c.FailedSince(errors)) result.push_back(std::move(info));
  }
  return result;
}

}  // namespace

std::vector<Win32WindowInfo> Win32ListTopLevelWindows() {
  ScreenConnection c;
  if (!c.Get()) return {};
  return ListTopLevel(c);
}

// Uses one connection for the list and the walk below it. Windows that are not viewable stay in
// the result without children.
std::vector<Win32WindowInfo> Win32ListWindowTree() {
  ScreenConnection c;
  if (!c.Get()) return {};
  std::vector<Win32WindowInfo> result = ListTopLevel(c);
  for (Win32WindowInfo& info : result) AddChildren(c, &info, 0);
  return result;
}
