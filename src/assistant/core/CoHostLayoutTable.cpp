/*
 * Turns an output size into lists of user rectangles and picks the one list that fits a layout
 * code and its user count. Lookup fills a temporary table through Build and returns a copy of the
 * list, since the table ends with the call.
 */
#include "core/CoHostLayoutTable.h"

#include "protocol/LayoutCodes.h"

void CoHostLayoutTable::Build(int W, int H) {
  width_ = W;
  height_ = H;
  for (auto& table : tables_) table.clear();
  const int qw = W / 4, qh = H / 4, hw = W / 2, hh = H / 2;
  // At 1280x720 the column starts at 1280 - 320 - 6 = 954; at 720x1280 it starts at 720 * 266 /
  // 375 = 510.
  const int xc = W >= H ? W - qw - 6 : (W * 266) / 375;
  const int ys = (H * 376) / 960;
  const RECT F{0, 0, W, H};
  tables_[kFull][1] = {F};
  tables_[kColumn][4] = {
      F, {xc, 6, xc + qw, 6 + qh}, {xc, 12 + qh, xc + qw, 12 + 2 * qh}, {xc, 18 + 2 * qh, xc + qw, 18 + 3 * qh}};
  tables_[kGrid][2] = {{0, 0, hw, H}, {hw, 0, W, H}};
  // Rows count from the bottom, so the first two users get the upper half of the visible picture.
  tables_[kGrid][4] = {{0, hh, hw, H}, {hw, hh, W, H}, {0, 0, hw, hh}, {hw, 0, W, hh}};
  tables_[kCentreSplit][2] = {{0, ys, hw, hh + ys}, {hw, ys, W, hh + ys}};
}

const std::vector<RECT>& CoHostLayoutTable::Get(Table table, int users) const {
  static const std::vector<RECT> kNone;
  const auto found = tables_[table].find(users);
  return found == tables_[table].end() ? kNone : found->second;
}

std::vector<RECT> CoHostLayoutTable::Lookup(int layout, int layoutUsers, int width, int height) {
  CoHostLayoutTable table;
  table.Build(width, height);
  if (layout == COHOST_LAYOUT_PIP && layoutUsers == 4) return table.Get(kColumn, 4);
  if ((layout == COHOST_LAYOUT_SPLIT || layout == COHOST_LAYOUT_SPLIT_V2) && layoutUsers == 2)
    return width < height ? table.Get(kCentreSplit, 2) : table.Get(kGrid, 2);
  // Unmatched combinations fall through to one full-size rectangle.
  if (layout == COHOST_LAYOUT_SPLIT && layoutUsers == 4) return table.Get(kGrid, 4);
  return table.Get(kFull, 1);
}
