// The screen as the capture sources see it: display monitors (in the order EnumDisplayMonitors
// reports them, which defines monitor indexes), system metrics of the virtual screen, the list of
// top-level windows, and grabs of a screen region or of one window's content.
//
// Built on the X server named by $DISPLAY: monitors are XRandR monitors in the server's order, the
// virtual screen is the root window, grabs use MIT-SHM when the server offers it (plain XGetImage
// otherwise), and a window grab reads the window's own picture through XComposite, so a covered or
// partly off-screen window is still grabbed whole. An unmapped (hidden or minimised) window has no
// picture in X: its grab fails. Without a display there are no monitors, no windows, metrics are 0
// and every grab fails.
//
// Every query opens a short connection of its own, so monitor changes show at the next query and no
// connection outlives the server a caller talks to. A grabber keeps one connection for its life.
// X errors on these connections are counted per connection and turn into failed calls; they never
// end the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32/base.h"

// ---- monitors --------------------------------------------------------------------------------
struct HMONITOR__;
using HMONITOR = HMONITOR__*;

constexpr DWORD MONITORINFOF_PRIMARY = 1;

struct MONITORINFOEXW {
  DWORD cbSize;  // sizeof(MONITORINFOEXW); at least the size up to dwFlags
  RECT rcMonitor;
  RECT rcWork;  // the monitor rectangle (no work-area reservations here)
  DWORD dwFlags;
  wchar_t szDevice[32];  // the XRandR monitor name, cut to 31 characters
};

using MONITORENUMPROC = BOOL (*)(HMONITOR monitor, HDC dc, RECT* rect, LPARAM data);
// Every monitor of the desktop, in server order; the callback gets each handle with its rectangle
// and stops the walk by returning FALSE. dc and clip must be null (FALSE otherwise). TRUE when the
// walk ran (also with no display: then no monitor is reported). Any thread.
WIN32_API BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC callback, LPARAM data);
// A handle stays valid for the process's life and names the monitor of that name; FALSE when no
// monitor of that name exists now (the record is left as it was).
WIN32_API BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFOEXW* info);

constexpr DWORD ENUM_CURRENT_SETTINGS = static_cast<DWORD>(-1);
// The fields of a display mode the callers read.
struct DEVMODEW {
  wchar_t dmDeviceName[32];
  WORD dmSize;  // sizeof(DEVMODEW)
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFrequency;
};
// Only the current mode (ENUM_CURRENT_SETTINGS) of a monitor named as GetMonitorInfoW names it:
// its size in pixels, 24 bits, 60 Hz. FALSE (mode untouched) for another mode number, an unknown
// device or no display.
WIN32_API BOOL EnumDisplaySettingsW(const wchar_t* deviceName, DWORD modeNumber, DEVMODEW* mode);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
// Screen sizes: the primary monitor (the first one when none is marked primary); the virtual
// screen is the root window. 0 for other indexes and without a display. Any thread.
WIN32_API int GetSystemMetrics(int index);

// ---- windows of other programs -----------------------------------------------------------------
// An HWND that stands for a window of any X client. Windows of this process's window layer keep
// their own handles; both kinds resolve with Win32XWindowOf.
WIN32_API HWND Win32ForeignWindow(unsigned long xWindow);
// The X window behind hwnd: the window layer's own window, or the one a foreign handle carries.
// 0 for null or a window without an X side.
WIN32_API unsigned long Win32XWindowOf(HWND hwnd);

struct Win32WindowInfo {
  HWND hwnd = nullptr;  // Win32ForeignWindow of xWindow
  unsigned long xWindow = 0;
  std::wstring title;       // _NET_WM_NAME, else WM_NAME
  std::wstring className;   // the class part of WM_CLASS
  DWORD processId = 0;      // _NET_WM_PID, 0 when not set
  RECT rect{};              // screen pixels
  bool visible = false;     // mapped and viewable
  bool minimized = false;   // unmapped with WM_STATE iconic: Windows counts it as visible
  bool toolWindow = false;  // _NET_WM_WINDOW_TYPE utility or toolbar (a Windows tool window)
  // A layered window and its constant alpha: for a window of this process's window layer, its
  // WS_EX_LAYERED style and the alpha of SetLayeredWindowAttributes; for another program's window,
  // whether it carries _NET_WM_WINDOW_OPACITY, the alpha being that value's top byte.
  bool layered = false;
  BYTE alpha = 255;
  // Win32ListWindowTree only: the child windows, top first.
  std::vector<Win32WindowInfo> children;
};
// Top-level client windows in stacking order, top first (the window manager's
// _NET_CLIENT_LIST_STACKING when there is one, else the root's children that carry a WM_NAME or
// WM_CLASS). Empty without a display. Any thread.
WIN32_API std::vector<Win32WindowInfo> Win32ListTopLevelWindows();
// The same top-level windows, each with its child windows and theirs, in stacking order, top first.
// A child window is an X subwindow of the top-level client window (as XQueryTree gives them, the
// last one topmost), its rectangle on the root; the children of a window that is not viewable are
// not listed. One X connection for the whole walk. Empty without a display. Any thread.
WIN32_API std::vector<Win32WindowInfo> Win32ListWindowTree();

// ---- grabs -------------------------------------------------------------------------------------
// A grabbed picture: 32-bit pixels (blue, green, red, unused byte), top row first. Valid until the
// grabber's next grab or its close.
struct Win32GrabImage {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes from one row to the next
};

struct Win32Grabber;
// A grabber of the whole screen (the root window). Null without a display.
WIN32_API Win32Grabber* Win32OpenScreenGrabber();
// A grabber of one window's content. Null when hwnd has no X window or the window does not exist.
WIN32_API Win32Grabber* Win32OpenWindowGrabber(HWND window);
// When it returns the grabber's connection is closed. Null is harmless.
WIN32_API void Win32CloseGrabber(Win32Grabber* grabber);

// Screen grabbers: region in root coordinates, at least 1 x 1. The part outside the screen reads
// black, as a blit from outside the screen would. The picture is at most the screen's size: a
// larger region gives its top-left corner at that size. False on an X failure or a region of no area.
// Window grabbers: the whole window (region ignored); false when the window is gone or unmapped.
// One thread at a time per grabber.
WIN32_API bool Win32Grab(Win32Grabber* grabber, const RECT* region, Win32GrabImage* out);
// Window grabbers: whether the window still exists (a destroyed window never comes back).
WIN32_API bool Win32GrabberTargetAlive(Win32Grabber* grabber);
