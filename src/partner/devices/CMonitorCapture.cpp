/*
 * Keeps a snapshot of the system's display monitors and hands out copies of its records by index.
 * Refresh has to run before GetAt can deliver anything, and an index refers to the latest snapshot
 * only.
 */
#include "devices/CMonitorCapture.h"

#include "win32/screen.h"

namespace {
CMonitorCapture g_monitorCapture;
}  // namespace

CMonitorCapture* GetMonitorCapture() { return &g_monitorCapture; }

void CMonitorCapture::Refresh() {
  monitors_.clear();
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, RECT*, LPARAM data) -> BOOL {
        MONITORINFOEXW info{};
        info.cbSize = sizeof(info);
        if (GetMonitorInfoW(monitor, &info)) {
          MonitorRecord record;
          record.left = info.rcMonitor.left;
          record.top = info.rcMonitor.top;
          record.width = info.rcMonitor.right - info.rcMonitor.left;
          record.height = info.rcMonitor.bottom - info.rcMonitor.top;
          record.primary = info.dwFlags == MONITORINFOF_PRIMARY;
          reinterpret_cast<std::vector<MonitorRecord>*>(data)->push_back(record);
        }
        // TRUE keeps the enumeration going, so a monitor whose details cannot be read is left out
        // without losing those after it.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&monitors_));
}

void CMonitorCapture::GetAt(int index, MonitorRecord* out) const {
  if (!out || index < 0 || index >= GetCount()) return;
  *out = monitors_[static_cast<size_t>(index)];
}
