// Turns a monitor index (the order in which EnumDisplayMonitors reports monitors, counting each
// device name once) into that monitor's current resolution. Nothing is cached: every query
// enumerates again, so a resolution change or a new monitor shows at the next query.
// Threads: the UI thread (the monitor handle list is process-wide and unguarded).
#pragma once

#include <vector>

#include "win32/screen.h"

struct MonitorEntry {
  wchar_t deviceName[256];
};

class CMonitorAdapter {
 public:
  // The one instance of the library.
  static CMonitorAdapter* Instance();

  CMonitorAdapter() = default;
  virtual ~CMonitorAdapter() = default;
  CMonitorAdapter(const CMonitorAdapter&) = delete;
  CMonitorAdapter& operator=(const CMonitorAdapter&) = delete;

  // Replaces *out with the distinct device names, in enumeration order.
  void EnumMonitors(std::vector<MonitorEntry>* out);
  // The current size of monitor `index`; an index outside the list, or a mode query that fails,
  // leaves both outputs as they were.
  void GetMonitorSize(int index, int* width, int* height);
};
