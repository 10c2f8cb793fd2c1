// One display monitor as the monitor pickers and the region selection list it.
#pragma once

#include <cstdint>

struct MonitorRecord {
  int32_t left = 0, top = 0;  // virtual-screen pixels
  int32_t width = 0, height = 0;
  bool primary = false;
};
