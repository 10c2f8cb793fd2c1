/*
 * Lays out a row or column in two passes. The first adds up fixed sizes, paddings and gaps and
 * counts the children that have no size along the axis; the second places the children in order,
 * giving those an equal share of the rest. Hidden children take no room.
 */
#include "LinearLayout.h"

#include <algorithm>

namespace DuiLib {

void LayoutLinear(const std::vector<CControlUI*>& items, RECT rc, const RECT& owner, int childPadding, bool vertical) {
  const int avail = vertical ? rc.bottom - rc.top : rc.right - rc.left;
  int fixedTotal = 0, stretch = 0, count = 0;
  for (CControlUI* c : items) {
    if (!c->IsVisible() || c->IsFloat()) continue;
    RECT p = c->GetPadding();
    SIZE sz = c->EstimateSize(SIZE{rc.right - rc.left, rc.bottom - rc.top});
    int main = vertical ? sz.cy : sz.cx;
    fixedTotal += vertical ? p.top + p.bottom : p.left + p.right;
    if (main > 0)
      fixedTotal += main;
    else
      ++stretch;
    ++count;
  }
  if (count > 1) fixedTotal += childPadding * (count - 1);
  // With 300 available, one child of 50, two stretching and gaps of 10, the share is (300 - 70) /
  // 2 = 115. When the fixed sizes already fill the space it is 0.
  int share = stretch ? std::max(0, avail - fixedTotal) / stretch : 0;
  int pos = vertical ? rc.top : rc.left;
  for (CControlUI* c : items) {
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      // Floating children leave pos alone, so their neighbours close up as if they were not there.
      RECT r{owner.left + c->GetFixedXY_X(), owner.top + c->GetFixedXY_Y(), 0, 0};
      r.right = r.left + c->GetFixedWidth();
      r.bottom = r.top + c->GetFixedHeight();
      c->SetPos(r, false);
      continue;
    }
    RECT p = c->GetPadding();
    SIZE sz = c->EstimateSize(SIZE{rc.right - rc.left, rc.bottom - rc.top});
    RECT r;
    if (vertical) {
      int h = sz.cy > 0 ? sz.cy : share;
      r.top = pos + p.top;
      r.bottom = r.top + h;
      r.left = rc.left + p.left;
      r.right = sz.cx > 0 ? r.left + sz.cx : rc.right - p.right;
      pos = r.bottom + p.bottom + childPadding;
    } else {
      int w = sz.cx > 0 ? sz.cx : share;
      r.left = pos + p.left;
      r.right = r.left + w;
      r.top = rc.top + p.top;
      r.bottom = sz.cy > 0 ? r.top + sz.cy : rc.bottom - p.bottom;
      pos = r.right + p.right + childPadding;
    }
    c->SetPos(r, false);
  }
}

}  // namespace DuiLib
