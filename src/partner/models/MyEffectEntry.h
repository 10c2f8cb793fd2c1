// One entry of the strip of effects currently applied (the beauty panel's and the special-effects
// window's). Two entries denote the same item when category and name are equal.
//
// Threads: a plain value; any thread that owns it.
#pragma once

#include <string>

#include "models/EffectItem.h"

struct MyEffectEntry {
  EffectCategory category = kCategoryColorFilters;
  int32_t index = -1;  // the item's position in its category's list
  std::wstring text;   // shown to the user
  std::wstring name;   // identity within the category, compared exactly
};
