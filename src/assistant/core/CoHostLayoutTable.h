// The standard co-host layouts: tables of rectangles keyed by user count, derived from the output
// size. Rectangles are (x0, y0, x1, y1) with y counted in buffer rows (row 0 = bottom of the
// visible picture). Built and used inside one relayout only; no shared state, any thread.
#pragma once

#include <map>
#include <vector>

#include "win32/base.h"

class CoHostLayoutTable {
 public:
  enum Table { kFull, kColumn, kGrid, kCentreSplit };

  void Build(int width, int height);
  // The list of `table` under `users`; empty when the table has no such key.
  const std::vector<RECT>& Get(Table table, int users) const;
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Builds for width x height and picks the table and key of (layout, layout users).
  static std::vector<RECT> Lookup(int layout, int layoutUsers, int width, int height);

 private:
  std::map<int, std::vector<RECT>> tables_[4];
  int width_ = 0;
  int height_ = 0;
};
