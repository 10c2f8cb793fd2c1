// One element of a custom layout page. The records reach the desktop application unchanged (its
// element lists are copies of these), so the layout is pinned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/base.h"

struct LayoutItem {
  uint32_t itemId = 0;    // never 0 for a stored element
  uint32_t streamId = 0;  // the source shown in the element
  int32_t type = 0;       // the source's stream type; 19 = guidance rectangle, 20 = OBS input
  int32_t reserved = 0;   // neither set nor read
  RECT rect{0, 0, 0, 0};  // output pixels, right and bottom exclusive
  uint8_t flag = 0;       // 1 = drawn by the output thread
};

static_assert(offsetof(LayoutItem, itemId) == 0);
static_assert(offsetof(LayoutItem, streamId) == 4);
static_assert(offsetof(LayoutItem, type) == 8);
static_assert(offsetof(LayoutItem, reserved) == 12);
static_assert(offsetof(LayoutItem, rect) == 16);
static_assert(offsetof(LayoutItem, flag) == 32);
static_assert(sizeof(LayoutItem) == 36);
