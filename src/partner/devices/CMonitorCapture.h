// The display monitors, as the capture pickers and the region selection offer them.
//
// Threads: the user-interface thread only (the one program-wide instance is not locked).
#pragma once

#include <vector>

#include "core/MonitorRecord.h"

class CMonitorCapture {
 public:
  // Lists the monitors anew, in the order the system reports them.
  void Refresh();
  int GetCount() const { return static_cast<int>(monitors_.size()); }
  // Copies record `index`; an index out of range leaves *out as it was.
  void GetAt(int index, MonitorRecord* out) const;

 private:
  std::vector<MonitorRecord> monitors_;
};

// The program's one monitor list, made before main runs.
CMonitorCapture* GetMonitorCapture();
