// Windows on screen: classes and window procedures, geometry, visibility, z-order, painting, mouse
// input and capture, device contexts and the GDI blit of a picture to a window.
//
// Each window is an entry of the process's one window table (messages.h: posting, sending, timers
// and DestroyWindow treat it like any HWND) with an X11 window behind it when an X display can be
// opened ($DISPLAY), or none ("headless"). A headless window keeps the same state (rectangles,
// styles, visibility, z-order, what GDI drew), takes the same messages and never fails for lack of
// a display. There is no non-client area: the client rectangle is the window rectangle.
//
// Threads: a window belongs to the thread that created it; its procedure runs only there. Any
// thread may read a window's state (rectangles, visibility), post to it, invalidate it or draw on
// one of its device contexts. Calls that send messages (MoveWindow, SetWindowPos, ShowWindow)
// deliver them synchronously: on the owner thread at once, from another thread by SendMessage.
// DestroyWindow runs on the owner thread only. No procedure is ever called with a lock of this
// layer held.
#pragma once

#include <vector>

#include "win32/messages.h"

using ATOM = WORD;
using LONG_PTR = intptr_t;
struct HICON__;
using HICON = HICON__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;

// ---- styles ----------------------------------------------------------------------------------
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;

constexpr UINT CS_DBLCLKS = 0x0008;  // the class gets WM_LBUTTONDBLCLK

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);  // taken as 0

// ---- messages --------------------------------------------------------------------------------
constexpr UINT WM_MOVE = 0x0003;          // lParam: client origin (x low, y high; parent client)
constexpr UINT WM_SIZE = 0x0005;          // wParam SIZE_*; lParam: client width low, height high
constexpr UINT WM_SETFOCUS = 0x0007;      // posted when the window system gives a window the focus
constexpr UINT WM_ERASEBKGND = 0x0014;    // wParam: the device context
constexpr UINT WM_SHOWWINDOW = 0x0018;    // wParam TRUE shown / FALSE hidden
constexpr UINT WM_WININICHANGE = 0x001A;  // lParam: the 8-bit name of the changed section, or null
constexpr UINT WM_NCCREATE = 0x0081;      // lParam: CREATESTRUCTW*; FALSE ends the creation
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;  // wParam MK_*; lParam: client x, y as signed 16-bit
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;

inline LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>(
      static_cast<DWORD>((static_cast<DWORD>(high & 0xFFFF) << 16) | static_cast<DWORD>(low & 0xFFFF)));
}
inline WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// Mouse coordinates in lParam are signed: a point left of or above a capturing window is negative.
inline int GET_X_LPARAM(LPARAM lp) { return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lp))); }
inline int GET_Y_LPARAM(LPARAM lp) { return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lp))); }

// ---- classes and creation --------------------------------------------------------------------
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;  // CS_DBLCLKS is honoured
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const wchar_t* lpszMenuName;
  const wchar_t* lpszClassName;  // compared without regard to case
  HICON hIconSm;
};

struct CREATESTRUCTW {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  const wchar_t* lpszName;
  const wchar_t* lpszClass;
  DWORD dwExStyle;
};

// Any thread. 0 (ERROR_CLASS_ALREADY_EXISTS) when the name is taken; classes live for the process.
WIN32_API ATOM RegisterClassExW(const WNDCLASSEXW* wc);

// The window belongs to the calling thread. WS_CHILD: x and y are in the parent's client area and
// the window is clipped to it; otherwise x and y are screen pixels and parent is the owner.
// Messages, in order: WM_NCCREATE and WM_CREATE (lParam CREATESTRUCTW*; FALSE or -1 ends the
// creation: the window is destroyed and null returned), WM_SIZE, WM_MOVE, then, with WS_VISIBLE,
// WM_SHOWWINDOW. The new window is at the top of the z-order of its siblings (topmost ones above).
WIN32_API HWND CreateWindowExW(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x,
                               int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// WM_NCCREATE: TRUE; WM_CLOSE: DestroyWindow; WM_PAINT: BeginPaint and EndPaint (validates);
// WM_ERASEBKGND: 0 (no class brushes here); WM_SYSCOMMAND: SC_CLOSE sends WM_CLOSE, SC_MINIMIZE and
// SC_RESTORE minimise and restore. Everything else 0.
WIN32_API LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The X11 window behind hwnd (its id on the display named by $DISPLAY), 0 when headless or not a
// window. Any thread.
WIN32_API unsigned long Win32GetXWindow(HWND hwnd);
// Test hook: returns once the X server has handled every request this layer sent it before the
// call (a round trip on the layer's own connection), so that what another connection then reads
// of the server (stacking, mapping, geometry) shows them. Nothing when headless. Any thread.
WIN32_API void Win32SyncXServer();

// ---- state -----------------------------------------------------------------------------------
constexpr int GWLP_WNDPROC = -4;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;
// Any thread. Setting GWL_STYLE changes WS_VISIBLE without messages; GWLP_WNDPROC replaces the
// procedure (the old one is returned).
WIN32_API LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
WIN32_API LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
// The WS_DISABLED style: a disabled window is one its owner turned off while a question shows.
// EnableWindow answers whether the window was disabled before. Any thread.
inline BOOL IsWindowEnabled(HWND hwnd) {
  return hwnd && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_DISABLED) == 0 ? TRUE : FALSE;
}
inline BOOL EnableWindow(HWND hwnd, BOOL enable) {
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  SetWindowLongPtrW(hwnd, GWL_STYLE, enable ? (style & ~static_cast<LONG_PTR>(WS_DISABLED)) : (style | WS_DISABLED));
  return (style & WS_DISABLED) ? TRUE : FALSE;
}

// Screen pixels. Any thread.
WIN32_API BOOL GetWindowRect(HWND hwnd, RECT* rect);
// (0, 0, width, height).
WIN32_API BOOL GetClientRect(HWND hwnd, RECT* rect);
WIN32_API BOOL ClientToScreen(HWND hwnd, POINT* point);
WIN32_API BOOL ScreenToClient(HWND hwnd, POINT* point);
// The parent of a child window, the owner of any other (null when none).
WIN32_API HWND GetParent(HWND hwnd);

// TRUE (exactly 1) when the window and all its ancestors are shown and none is minimised: a window
// that cannot be seen is not drawn on. Any thread.
WIN32_API BOOL IsWindowVisible(HWND hwnd);
WIN32_API BOOL IsIconic(HWND hwnd);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
// Returns whether the window was shown before. Showing sends WM_SHOWWINDOW (TRUE) and invalidates
// the window; hiding sends WM_SHOWWINDOW (FALSE). Minimising keeps WS_VISIBLE, hides the picture
// and sends WM_SIZE (SIZE_MINIMIZED); SW_SHOWNORMAL and SW_RESTORE bring it back (WM_SIZE
// SIZE_RESTORED). Any thread.
WIN32_API BOOL ShowWindow(HWND hwnd, int command);

// Sends WM_MOVE when the position changes and WM_SIZE when the size changes, before it returns.
// repaint: the whole window is invalidated. Sizes below 0 count as 0. Any thread.
WIN32_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);

#define HWND_TOP (reinterpret_cast<HWND>(static_cast<intptr_t>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<intptr_t>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
// Geometry as MoveWindow (unless SWP_NOMOVE / SWP_NOSIZE); z-order unless SWP_NOZORDER:
// HWND_TOP / HWND_BOTTOM within the window's band (topmost windows stay above the others),
// HWND_TOPMOST / HWND_NOTOPMOST join that band at its top, a sibling: right below it. Any thread.
WIN32_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);

constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;  // the next window below
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;  // the top child
// Walks the z-order of this process's windows (top-level windows are siblings of each other).
WIN32_API HWND GetWindow(HWND hwnd, UINT command);
// The first child of parent (null parent: the first top-level window) below childAfter in z-order
// (null: from the top) whose class name equals className without regard to case and whose title
// equals windowName; a null name matches any. Null when none. Any thread.
WIN32_API HWND FindWindowExW(HWND parent, HWND childAfter, const wchar_t* className, const wchar_t* windowName);
// The first top-level window, top of the z-order first, with that class (without regard to case)
// and title (null: any). Null when none. Any thread.
inline HWND FindWindowW(const wchar_t* className, const wchar_t* windowName) {
  return FindWindowExW(nullptr, nullptr, className, windowName);
}
// Runs a window procedure kept from GWLP_WNDPROC, as a replacing procedure passes a message on.
WIN32_API LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- painting --------------------------------------------------------------------------------
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
// Adds rect (null: the whole client area) to the update area; erase asks for WM_ERASEBKGND.
// WM_PAINT comes when the owner's queue holds no posted message, until BeginPaint or ValidateRect
// empties the update area. A hidden window has nothing to update. Any thread.
WIN32_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
WIN32_API BOOL ValidateRect(HWND hwnd, const RECT* rect);
// Owner thread: sends WM_PAINT at once when the update area is not empty.
WIN32_API BOOL UpdateWindow(HWND hwnd);
// Takes and empties the update area (its bounding rectangle in rcPaint), sends WM_ERASEBKGND when
// an erase was asked, and gives a device context of the window that EndPaint releases.
WIN32_API HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
WIN32_API BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

// ---- mouse -----------------------------------------------------------------------------------
// Pointer events of the X server reach the window under the pointer (or the capturing window) as
// posted WM_MOUSEMOVE, WM_LBUTTONDOWN/UP, WM_LBUTTONDBLCLK (classes with CS_DBLCLKS; a second
// press within 500 ms and 4 pixels), WM_RBUTTONDOWN/UP, with client coordinates; wheel notches as
// WM_MOUSEWHEEL (0x020A; high word of wParam +120 up / -120 down, lParam the screen point). Keys
// pressed while the window has the X keyboard focus come as WM_KEYDOWN / WM_KEYUP (0x0100 / 0x0101,
// wParam the virtual-key code) and, for keys that type, WM_CHAR (0x0102, wParam the character)
// right after the WM_KEYDOWN.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
// The keypad's digits arrive as these (NumLock on); the other keys as their Windows codes.
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_NUMPAD1 = 0x61;
constexpr int VK_NUMPAD9 = 0x69;
// Screen pixels. Headless: the position last set by SetCursorPos (at first (0, 0)).
WIN32_API BOOL GetCursorPos(POINT* point);
WIN32_API BOOL SetCursorPos(int x, int y);
// Whether a mouse button is down now, whatever the queue holds: the high bit (the value is
// negative) when down. Headless: never down. Other keys: 0.
WIN32_API short GetAsyncKeyState(int key);
// The mouse buttons as GetAsyncKeyState gives them: X keeps no per-queue copy of the button state, so
// this is the state at the call, which callers read while handling the mouse message it concerns.
WIN32_API short GetKeyState(int key);
// Every pointer event goes to hwnd (coordinates relative to it, negative outside) until
// ReleaseCapture, or until the window is hidden or destroyed (the X server gives the pointer to no
// window it does not show). Returns the previous capture window. Any thread.
WIN32_API HWND SetCapture(HWND hwnd);
WIN32_API BOOL ReleaseCapture();
// The capturing window when the calling thread owns it, else null. Pointer messages already queued
// for another window of the thread when it captures reach the capturing window instead, as the
// thread reads them (with their point relative to it): a press that captures sees the moves and the
// release that followed it, however late the thread handles the press.
WIN32_API HWND GetCapture();
// The screen point of the pointer message the calling thread read last (x in the low word, y in the
// high word, each signed 16-bit; GET_X_LPARAM and GET_Y_LPARAM read them): where the pointer was
// when the X server reported it, which a busy thread handles after the pointer has moved on.
WIN32_API DWORD GetMessagePos();

// Cuts the window's X11 picture to the union of the rectangles (client pixels, sorted top to bottom,
// then left to right); count 0 with null rects: the whole window again. Pointer input goes through
// what is cut away, from the moment the call returns. Headless windows ignore it. Any thread.
WIN32_API BOOL Win32SetWindowShape(HWND hwnd, const RECT* rects, int count);

// ---- device contexts and the picture blit ------------------------------------------------------
// A device context of the window's client area, kept until ReleaseDC. When the GL layer is loaded
// and a display is open, the same value is that window's GL drawing surface (wgl/wgl.h), so one
// device context serves the GDI blit and GL alike. Null for a null or unknown window. Any thread.
WIN32_API HDC GetDC(HWND hwnd);
// 1 when released; 0 for an unknown pair, or while a GL context is current on the surface. When it
// returns 1 the handle is dead.
WIN32_API int ReleaseDC(HWND hwnd, HDC dc);
WIN32_API HWND WindowFromDC(HDC dc);

// BITMAPINFOHEADER, RGBQUAD and BI_RGB are in win32/base.h.
constexpr UINT DIB_RGB_COLORS = 0;
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// Copies width x height pixels of a 24- or 32-bit BI_RGB picture (rows padded to 4 bytes) to the
// window at (xDest, yDest), client pixels, cut to the client area. The source rectangle's lower-left
// corner is (xSrc, ySrc) in the picture (rows counted from the bottom for a bottom-up picture);
// bits holds the picture's rows startScan to startScan + lines - 1. Returns the number of rows
// handed in (lines); 0 for a picture it cannot take (other depths, compression, no rows) or a
// device context it does not know. Any thread.
WIN32_API int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                                UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT colorUse);

// Test hook: what GDI drew on the window, the client area top row first, one 0x00RRGGBB value a
// pixel (black where nothing was drawn). False for an unknown window.
WIN32_API bool Win32GetWindowPixels(HWND hwnd, std::vector<uint32_t>* pixels, int* width, int* height);

// ---- brushes, fills and frames ----------------------------------------------------------------
// COLORREF is 0x00BBGGRR; the pixels read back through Win32GetWindowPixels are 0x00RRGGBB.
inline COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
// A solid brush, kept until DeleteObject. Any thread.
WIN32_API HBRUSH CreateSolidBrush(COLORREF colour);
WIN32_API BOOL DeleteObject(HGDIOBJ object);
inline BOOL DeleteObject(HBRUSH brush) { return DeleteObject(reinterpret_cast<HGDIOBJ>(brush)); }
// Fills rect (client pixels, right and bottom exclusive, cut to the client area) of the device
// context's window with the brush; FrameRect draws the one-pixel border of rect only. 0 for an
// unknown device context or brush. Any thread.
WIN32_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
WIN32_API int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);

// ---- text attributes (the drawing itself is DrawTextW, gdiplus/GdiText.h) ---------------------
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr int TRANSPARENT = 1;  // text drawn over what is there
constexpr int OPAQUE = 2;       // the text's rectangle filled with the background colour first
// A new device context draws black text on an opaque white background. Each returns the previous
// value: CLR_INVALID (colours) or 0 (mode) for an unknown device context or mode. Any thread.
WIN32_API COLORREF SetTextColor(HDC dc, COLORREF colour);
WIN32_API COLORREF SetBkColor(HDC dc, COLORREF colour);
WIN32_API int SetBkMode(HDC dc, int mode);
// The three attributes of a live device context; false for an unknown one.
WIN32_API bool Win32GetTextAttributes(HDC dc, COLORREF* text, COLORREF* back, int* mode);

// ---- layered windows -------------------------------------------------------------------------
// A top-level window with WS_EX_LAYERED (from its creation, or set later with SetWindowLongPtrW)
// shows what lies beneath it through itself, by its constant alpha (LWA_ALPHA) or by the per-pixel
// alpha of its UpdateLayeredWindow picture. Under a compositing manager (the usual Linux desktop) its
// X11 window has the 32-bit visual with alpha and carries the premultiplied picture, or the opaque
// picture with _NET_WM_WINDOW_OPACITY, and the manager blends it. Without one the layer blends it
// itself over what the screen showed where the window lies when it was shown or moved, with this
// program's windows below it on top of that, read back from the X server whenever they are drawn on.
// A manager that starts or stops while the window shows is followed (windows of other programs
// beneath then show again once the window is shown again).
constexpr DWORD WS_EX_LAYERED = 0x00080000;
constexpr DWORD LWA_COLORKEY = 0x00000001;
constexpr DWORD LWA_ALPHA = 0x00000002;
// With LWA_COLORKEY the pixels of the key colour are neither shown nor hit: pointer input there goes
// to whatever lies below. The window must carry WS_EX_LAYERED. On a display the X11 window is cut
// to the pixels drawn in other colours (what GDI drew, again after every drawing, before the drawing
// call returns); nothing drawn yet leaves the whole window. Any thread.
WIN32_API BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
WIN32_API BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags);
// Test hook: whether a client point of the window takes pointer input (inside the window and, on a
// colour-keyed window, not a pixel of the key colour).
WIN32_API bool Win32HitsWindow(HWND hwnd, POINT client);

// ---- memory device contexts, DIB sections and per-pixel alpha -----------------------------------
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
// A device context of no window, to draw into the bitmap selected into it. Kept until DeleteDC.
// Null when dc is not null and not a known device context. Any thread.
WIN32_API HDC CreateCompatibleDC(HDC dc);
WIN32_API BOOL DeleteDC(HDC dc);
// Whether dc is a live device context that CreateCompatibleDC made.
WIN32_API bool Win32IsMemoryDC(HDC dc);
// A 32-bit BI_RGB picture whose pixels the caller writes through *bits (rows of width x 4 bytes,
// bottom row first for a positive height, top row first for a negative one), zeroed; kept until
// DeleteObject. Null for other depths or compression, a size of 0, or a null bits. The device
// context, the section and the offset are not used. Any thread.
WIN32_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                   DWORD offset);
// Selects a bitmap into a memory device context; returns the one selected before (null at first),
// or null for an unknown pair. Selecting the previous one back is how a caller lets go of it.
WIN32_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
inline HGDIOBJ SelectObject(HDC dc, HBITMAP bitmap) { return SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap)); }
inline BOOL DeleteObject(HBITMAP bitmap) { return DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap)); }

struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};
constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;
constexpr DWORD ULW_COLORKEY = 0x00000001;
constexpr DWORD ULW_ALPHA = 0x00000002;
constexpr DWORD ULW_OPAQUE = 0x00000004;
// The layered window (WS_EX_LAYERED) shows the picture of the bitmap selected into source, from
// sourcePoint (null: (0, 0)) at size (null: the window's client size), with its per-pixel alpha
// (ULW_ALPHA and AC_SRC_ALPHA; otherwise opaque). A position moves the window and a size resizes
// it first. FALSE for a window that is not layered, a source without a 32-bit DIB section, or a
// size that reaches outside the bitmap. Any thread.
WIN32_API BOOL UpdateLayeredWindow(HWND hwnd, HDC destination, const POINT* position, const SIZE* size, HDC source,
                                   const POINT* sourcePoint, COLORREF key, const BLENDFUNCTION* blend, DWORD flags);
// Test hook: the picture the last UpdateLayeredWindow showed on the window, top row first, one
// 0xAARRGGBB value a pixel as handed in (premultiplied). False when none was shown yet.
WIN32_API bool Win32GetLayeredBuffer(HWND hwnd, std::vector<uint32_t>* argb, int* width, int* height);

// ---- cursors and focus -----------------------------------------------------------------------
#define MAKEINTRESOURCEW(i) (reinterpret_cast<const wchar_t*>(static_cast<uintptr_t>(static_cast<WORD>(i))))
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
// The system cursors only (instance null and one of the IDC_ values); null otherwise.
WIN32_API HCURSOR LoadCursorW(HINSTANCE instance, const wchar_t* name);
inline HCURSOR LoadCursor(HINSTANCE instance, const wchar_t* name) { return LoadCursorW(instance, name); }
// The pointer's shape from now on (only the last one set counts); returns the previous one. On a
// display the shape is set on the window holding the capture, else on every window of ours.
WIN32_API HCURSOR SetCursor(HCURSOR cursor);
WIN32_API HCURSOR GetCursor();
// Which IDC_ value a cursor of LoadCursor stands for (0 for null).
WIN32_API int Win32CursorId(HCURSOR cursor);
// The window that takes the keyboard. SetFocus returns the previous focus window; null for an
// unknown window.
WIN32_API HWND SetFocus(HWND hwnd);
WIN32_API HWND GetFocus();
