// One display monitor as the monitor pickers list it.
#pragma once

#include <cstdint>

struct MonitorRecord {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // the monitor's rectangle in virtual-screen pixels
  bool primary = false;

  MonitorRecord() = default;
  MonitorRecord(int32_t l, int32_t t, int32_t r, int32_t b, bool isPrimary)
      : left(l), top(t), right(r), bottom(b), primary(isPrimary) {}
};
