// The colour styles the colour stage can draw, registered once: one row per style, with the name
// SetStyleFilter selects it by and the class that draws it. The colour stage holds one filter of
// each row and picks by name; the reference test walks the same rows. So a new style is a class
// deriving from CGPUStyleFilter and a row in ColourStyles.cpp.
//
// Threads: any thread; the rows are constant.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "src/CGPUStyleFilter.h"

struct ColourStyleRow {
  // The style name SetStyleFilter takes; empty for the lookup table, whose resource path is its
  // picture.
  const char* name;
  std::unique_ptr<CGPUStyleFilter> (*make)();
};

// Every style, in the order the colour stage holds them.
std::span<const ColourStyleRow> ColourStyles();

// The position of the row named name in ColourStyles(); -1 for a name no row has.
int ColourStyleIndex(const std::string& name);
