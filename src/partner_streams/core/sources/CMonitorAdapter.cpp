/*
 * Collects monitor handles through an enumeration callback into one shared list, then turns them
 * into distinct device names and looks up the current display mode of the name at a given index.
 */
#include "core/sources/CMonitorAdapter.h"

#include <cwchar>

namespace {

// The list is never deleted, so it stays usable for queries made while static objects are being
// destroyed.
std::vector<HMONITOR>& MonitorHandles() {
  static auto* handles = new std::vector<HMONITOR>;
  return *handles;
}

BOOL AppendMonitor(HMONITOR monitor, HDC, RECT*, LPARAM) {
  MonitorHandles().push_back(monitor);
  return TRUE;
}

}  // namespace

CMonitorAdapter* CMonitorAdapter::Instance() {
  static CMonitorAdapter adapter;
  return &adapter;
}

void CMonitorAdapter::EnumMonitors(std::vector<MonitorEntry>* out) {
  if (!out) return;
  out->clear();
  MonitorHandles().clear();
  EnumDisplayMonitors(nullptr, nullptr, &AppendMonitor, 0);
  for (HMONITOR monitor : MonitorHandles()) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    // A failed query leaves the name empty; such monitors share one entry.
    GetMonitorInfoW(monitor, &info);
    MonitorEntry entry{};
    // The entry starts zeroed, so copying at most 255 of its 256 characters keeps the name
    // terminated.
    std::wcsncpy(entry.deviceName, info.szDevice, 255);
    bool seen = false;
    for (const MonitorEntry& e : *out) seen = seen || std::wcscmp(e.deviceName, entry.deviceName) == 0;
    if (!seen) out->push_back(entry);
  }
}

void CMonitorAdapter::GetMonitorSize(int index, int* width, int* height) {
  std::vector<MonitorEntry> monitors;
  EnumMonitors(&monitors);
  if (index < 0 || index >= static_cast<int>(monitors.size())) return;
  DEVMODEW mode{};
  // EnumDisplaySettingsW expects the caller to set dmSize first.
  mode.dmSize = sizeof(mode);
  if (!EnumDisplaySettingsW(monitors[static_cast<size_t>(index)].deviceName, ENUM_CURRENT_SETTINGS, &mode)) return;
  if (width) *width = static_cast<int>(mode.dmPelsWidth);
  if (height) *height = static_cast<int>(mode.dmPelsHeight);
}
