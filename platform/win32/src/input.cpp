// Mouse state and capture: the X server's pointer when a display is open, the layer's own state
// when headless.
#include <X11/X.h>

#include <mutex>

#include "win32/windows.h"
#include "windows_internal.h"
#include "x11_display.h"

namespace {

std::mutex& InputLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
HWND g_capture = nullptr;  // guarded by InputLock()
POINT g_cursor{0, 0};      // headless cursor, guarded by InputLock()
// The screen point of the last pointer message the thread took out of its queue.
thread_local POINT t_messagePos{0, 0};

// The button and move messages that follow the capture; the wheel goes where the pointer is.
bool FollowsCapture(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_RBUTTONUP; }

}  // namespace

void DropCaptureOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(InputLock());
  if (g_capture != hwnd) return;
  g_capture = nullptr;
  if (X11Display* x = X11Display::Get()) x->UngrabPointer();
}

void TakePointerMessage(MSG* msg) {
  t_messagePos = msg->pt;
  if (!FollowsCapture(msg->message)) return;
  // A press that made another window capture the pointer came before the moves and the release the
  // X server had already sent to the pressed window: those belong to the capturing window now.
  const HWND capture = GetCapture();
  if (!capture || capture == msg->hwnd || !IsWindowVisible(capture)) return;
  POINT client = msg->pt;
  if (!ScreenToClient(capture, &client)) return;
  msg->hwnd = capture;
  msg->lParam = MAKELPARAM(client.x, client.y);
}

DWORD GetMessagePos() { return static_cast<DWORD>(MAKELPARAM(t_messagePos.x, t_messagePos.y)); }

BOOL GetCursorPos(POINT* point) {
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (X11Display* x = X11Display::Get()) {
    if (x->QueryPointer(point, nullptr)) return TRUE;
  }
  std::lock_guard<std::mutex> lock(InputLock());
  *point = g_cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  {
    std::lock_guard<std::mutex> lock(InputLock());
    g_cursor = POINT{x, y};
  }
  if (X11Display* display = X11Display::Get()) display->WarpPointer(x, y);
  return TRUE;
}

short GetAsyncKeyState(int key) {
  unsigned mask = 0;
  switch (key) {
    case VK_LBUTTON:
      mask = Button1Mask;
      break;
    case VK_RBUTTON:
      mask = Button3Mask;
      break;
    case VK_MBUTTON:
      mask = Button2Mask;
      break;
    default:
      return 0;
  }
  unsigned buttons = 0;
  X11Display* x = X11Display::Get();
  if (!x || !x->QueryPointer(nullptr, &buttons)) return 0;
  return (buttons & mask) ? static_cast<short>(0x8000) : 0;
}

short GetKeyState(int key) { return GetAsyncKeyState(key); }

HWND SetCapture(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const unsigned long xWindow = Win32GetXWindow(hwnd);
  std::lock_guard<std::mutex> lock(InputLock());
  HWND previous = g_capture;
  g_capture = hwnd;
  if (xWindow) X11Display::Get()->GrabPointer(xWindow);
  return previous;
}

BOOL ReleaseCapture() {
  std::lock_guard<std::mutex> lock(InputLock());
  if (!g_capture) return TRUE;
  g_capture = nullptr;
  if (X11Display* x = X11Display::Get()) x->UngrabPointer();
  return TRUE;
}

HWND GetCapture() {
  HWND capture = nullptr;
  {
    std::lock_guard<std::mutex> lock(InputLock());
    capture = g_capture;
  }
  if (!capture || GetWindowThreadProcessId(capture, nullptr) != GetCurrentThreadId()) return nullptr;
  return capture;
}

// ---- cursors and focus -------------------------------------------------------------------------

namespace {

struct SystemCursor {
  int id;
  unsigned glyph;  // X cursor font (X11/cursorfont.h)
};
// Arrow, the four sizing shapes, move, no and hand.
constexpr SystemCursor kCursors[] = {{32512, 68},  {32642, 12}, {32643, 14}, {32644, 108},
                                     {32645, 116}, {32646, 52}, {32648, 88}, {32649, 60}};

HCURSOR g_cursor_shape = nullptr;  // guarded by InputLock()
HWND g_focus = nullptr;            // guarded by InputLock()

const SystemCursor* FindCursor(HCURSOR cursor) {
  for (const SystemCursor& c : kCursors) {
    if (reinterpret_cast<HCURSOR>(const_cast<SystemCursor*>(&c)) == cursor) return &c;
  }
  return nullptr;
}

}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, const wchar_t* name) {
  if (instance) return nullptr;
  const auto id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  for (const SystemCursor& c : kCursors) {
    if (c.id == id) return reinterpret_cast<HCURSOR>(const_cast<SystemCursor*>(&c));
  }
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = nullptr;
  HWND target = nullptr;
  {
    std::lock_guard<std::mutex> lock(InputLock());
    previous = g_cursor_shape;
    g_cursor_shape = cursor;
    target = g_capture ? g_capture : g_focus;
  }
  const SystemCursor* c = FindCursor(cursor);
  if (X11Display* x = X11Display::Get(); x && target) x->DefineCursor(Win32GetXWindow(target), c ? c->glyph : 0);
  return previous;
}

HCURSOR GetCursor() {
  std::lock_guard<std::mutex> lock(InputLock());
  return g_cursor_shape;
}

int Win32CursorId(HCURSOR cursor) {
  const SystemCursor* c = FindCursor(cursor);
  return c ? c->id : 0;
}

HWND SetFocus(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(InputLock());
  HWND previous = g_focus;
  g_focus = hwnd;
  return previous;
}

HWND GetFocus() {
  HWND focus = nullptr;
  {
    std::lock_guard<std::mutex> lock(InputLock());
    focus = g_focus;
  }
  return focus && IsWindow(focus) ? focus : nullptr;
}
