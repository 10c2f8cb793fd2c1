// What the desktop session offers a program beside its windows: the notification-area (tray) icon,
// arrivals and removals of video-capture devices, the machine going to sleep and waking, and the
// pointer leaving a window.
//
// On Linux the tray icon is a StatusNotifierItem on the session bus, registered with the
// org.kde.StatusNotifierWatcher there; device changes come from a udev monitor of "video4linux"
// devices (and from Win32RaiseDeviceChange, which the synthetic cameras call); sleep and wake come
// from logind's PrepareForSleep signal on the system bus. Without a bus or a watcher these calls
// fail or stay quiet; nothing here ever blocks a caller for long.
//
// Threads: any thread may call these; the messages are posted to the registered windows, so they
// arrive on the windows' own threads.
#pragma once

#include <cstdint>

#include "win32/windows.h"

// ---- tray icon --------------------------------------------------------------------------------
constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;
struct NOTIFYICONDATAW {
  DWORD cbSize;  // no meaning here
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  wchar_t szTip[128];
};
// NIM_ADD: puts the icon on the session bus under the tip as its title and registers it with the
// watcher; FALSE (and nothing left behind) without a session bus or when no watcher takes it.
// The watcher's clicks come back as uCallbackMessage posted to hWnd with wParam uID and lParam the
// mouse message: Activate as WM_LBUTTONDOWN, ContextMenu as WM_RBUTTONDOWN.
// NIM_DELETE: takes the icon away (FALSE for an icon that is not there). NIM_MODIFY: a new tip.
WIN32_API BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);

// ---- device arrivals and removals ----------------------------------------------------------------
constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;
constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0;
using HDEVNOTIFY = void*;
struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};
struct DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  uint8_t dbcc_classguid[16];
  wchar_t dbcc_name[1];
};
// The video-capture interface class, as the filter names it ({65E8773D-8F56-11D0-A3B9-00A0C9223196}).
constexpr uint8_t KSCATEGORY_CAPTURE_BYTES[16] = {0x3D, 0x77, 0xE8, 0x65, 0x56, 0x8F, 0xD0, 0x11,
                                                  0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96};
// The window gets WM_DEVICECHANGE (wParam DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE, lParam a
// DEV_BROADCAST_DEVICEINTERFACE_W of the capture class that stays valid for the process) for each
// video-capture device that comes or goes. filter: a DEV_BROADCAST_DEVICEINTERFACE_W of the capture
// class (others give null).
WIN32_API HDEVNOTIFY RegisterDeviceNotificationW(HWND hwnd, const void* filter, DWORD flags);
WIN32_API BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);
// Posts the change to every registered window, as a device arrival or removal does.
WIN32_API void Win32RaiseDeviceChange(bool arrival);

// ---- sleep and wake -------------------------------------------------------------------------------
constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr WPARAM PBT_APMSUSPEND = 0x0004;
constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 0x0012;
using HPOWERNOTIFY = void*;
// The window gets WM_POWERBROADCAST PBT_APMSUSPEND before the machine sleeps and
// PBT_APMRESUMEAUTOMATIC when it wakes (logind on the system bus; null without a system bus).
WIN32_API HPOWERNOTIFY RegisterSuspendResumeNotification(HWND hwnd, DWORD flags);
WIN32_API BOOL UnregisterSuspendResumeNotification(HPOWERNOTIFY handle);

// ---- pointer leaving ------------------------------------------------------------------------------
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr DWORD TME_HOVER = 0x1;
constexpr DWORD TME_LEAVE = 0x2;
struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};
// TME_LEAVE: WM_MOUSELEAVE is posted once when the pointer next leaves the window (asked again after
// each one). Hover is accepted and not reported. Headless windows never report a leave.
WIN32_API BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
