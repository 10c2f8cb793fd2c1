// Display monitors and the screen metrics on XRandR.
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "screen_x11.h"
#include "win32/screen.h"

namespace {

// One entry of a snapshot taken by QueryMonitors. The name is the identity that handles and device
// lookups go by; right and bottom of the rectangle are exclusive, in root window coordinates.
struct Monitor {
  std::string name;
  RECT rect{};
  bool primary = false;
};

// The monitors now, in server order. Without RandR monitors: one monitor covering the root.
std::vector<Monitor> QueryMonitors() {
  std::vector<Monitor> monitors;
  ScreenConnection connection;
  Display* display = connection.Get();
  if (!display) return monitors;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // The monitor requests came with RandR 1.5, so 1.4 skips them and ends in the single-monitor
  // fallback below.
  if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int count = 0;
    // True asks for active monitors; the returned array belongs to Xlib and is released with its
    // own free call.
    if (XRRMonitorInfo* list = XRRGetMonitors(display, connection.Root(), True, &count)) {
      for (int i = 0; i < count; ++i) {
        Monitor m;
        m.name = connection.AtomName(list[i].name);
        // A monitor 1280 wide placed at x 1920 gets left 1920 and right 3200.
        m.rect = RECT{list[i].x, list[i].y, list[i].x + list[i].width, list[i].y + list[i].height};
        m.primary = list[i].primary != 0;
        monitors.push_back(m);
      }
      XRRFreeMonitors(list);
    }
  }
  // Also reached when the server answers with no monitors, so an empty result from this function
  // means there was no display to ask.
  if (monitors.empty()) {
    Monitor m;
    m.name = "default";
    m.rect = RECT{0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
    m.primary = true;
    monitors.push_back(m);
  }
  return monitors;
}

// Handles name monitors by name and stay valid: handle n is the n-th name ever seen (from 1).
std::mutex& HandleLock() {
  // Allocated and never deleted, so a call made while static objects are being destroyed at exit
  // still finds a live mutex.
  static auto* lock = new std::mutex;
  return *lock;
}
std::vector<std::string>& HandleNames() {
  // Read or changed under HandleLock. Names are appended and not removed, because a handle is a
  // position in this list.
  static auto* names = new std::vector<std::string>;
  return *names;
}

// The position is computed before push_back, which may invalidate the iterator. The first name
// gets handle 1, the second 2; adding 1 keeps the null handle free to mean no monitor.
HMONITOR HandleFor(const std::string& name) {
  std::lock_guard<std::mutex> lock(HandleLock());
  auto& names = HandleNames();
  auto it = std::find(names.begin(), names.end(), name);
  size_t index = static_cast<size_t>(it - names.begin());
  if (it == names.end()) names.push_back(name);
  return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index + 1));
}

// True means the name was seen at some time, not that the monitor is still connected;
// GetMonitorInfoW checks that against a new snapshot.
bool NameOf(HMONITOR monitor, std::string* name) {
  const uintptr_t index = reinterpret_cast<uintptr_t>(monitor);
  std::lock_guard<std::mutex> lock(HandleLock());
  if (index < 1 || index > HandleNames().size()) return false;
  *name = HandleNames()[index - 1];
  return true;
}

// The capacity counts the terminator and must be at least 1, since 0 would wrap in the
// subtraction. With 32, a name of 40 characters is cut to 31 and a zero.
void CopyName(const std::string& utf8, wchar_t* out, size_t capacity) {
  const std::wstring wide = Utf8ToWide(utf8);
  const size_t n = std::min(wide.size(), capacity - 1);
  std::wmemcpy(out, wide.data(), n);
  out[n] = 0;
}

// Cuts each monitor name as CopyName does before comparing, because callers hold names that came
// out of the 32-character fields. Of two names with the same first 31 characters the first in the
// list wins. The result points into the given vector, which must outlive it.
const Monitor* FindByName(const std::vector<Monitor>& monitors, const std::wstring& wideName) {
  for (const Monitor& m : monitors) {
    wchar_t name[32];
    CopyName(m.name, name, 32);
    if (wideName == name) return &m;
  }
  return nullptr;
}

}  // namespace

// Filtering by device context or clip rectangle is refused. A callback that stops the walk still
// gives TRUE, and so does a missing display, with no callback made.
BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC callback, LPARAM data) {
  if (dc || clip || !callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const Monitor& m : QueryMonitors()) {
    RECT rect = m.rect;
    // HandleFor has released its lock by the time the callback runs, so the callback may itself
    // call GetMonitorInfoW.
    if (!callback(HandleFor(m.name), nullptr, &rect, data)) break;
  }
  return TRUE;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFOEXW* info) {
  std::string name;
  // A caller may pass the shorter structure that ends before szDevice; the name is then not
  // written further down.
  if (!info || info->cbSize < offsetof(MONITORINFOEXW, szDevice) || !NameOf(monitor, &name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const Monitor& m : QueryMonitors()) {
    if (m.name != name) continue;
    info->rcMonitor = m.rect;
    // The work area is reported as the whole monitor, with nothing taken off for panels.
    info->rcWork = m.rect;
    info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize >= sizeof(MONITORINFOEXW)) CopyName(m.name, info->szDevice, 32);
    return TRUE;
  }
  // The handle is known, but its monitor is not in the current snapshot.
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL EnumDisplaySettingsW(const wchar_t* deviceName, DWORD modeNumber, DEVMODEW* mode) {
  if (!deviceName || !mode || modeNumber != ENUM_CURRENT_SETTINGS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::vector<Monitor> monitors = QueryMonitors();
  const Monitor* m = FindByName(monitors, deviceName);
  if (!m) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  CopyName(m->name, mode->dmDeviceName, 32);
  // Colour depth and refresh rate are constants here; the size comes from the snapshot.
  mode->dmBitsPerPel = 24;
  mode->dmPelsWidth = static_cast<DWORD>(m->rect.right - m->rect.left);
  mode->dmPelsHeight = static_cast<DWORD>(m->rect.bottom - m->rect.top);
  mode->dmDisplayFrequency = 60;
  return TRUE;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      const std::vector<Monitor> monitors = QueryMonitors();
      if (monitors.empty()) return 0;
      // The first monitor stands in when none is marked primary.
      const Monitor* primary = &monitors.front();
      for (const Monitor& m : monitors)
        if (m.primary) {
          primary = &m;
          break;
        }
      return index == SM_CXSCREEN ? primary->rect.right - primary->rect.left : primary->rect.bottom - primary->rect.top;
    }
    case SM_XVIRTUALSCREEN:
    // The root window starts at 0, 0, and the virtual screen is the root.
    case SM_YVIRTUALSCREEN:
      return 0;
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: {
      ScreenConnection connection;
      Display* display = connection.Get();
      if (!display) return 0;
      const int screen = DefaultScreen(display);
      return index == SM_CXVIRTUALSCREEN ? DisplayWidth(display, screen) : DisplayHeight(display, screen);
    }
    case SM_CMONITORS:
      return static_cast<int>(QueryMonitors().size());
    default:
      return 0;
  }
}
