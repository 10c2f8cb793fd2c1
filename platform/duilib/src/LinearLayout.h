// Internal: the one stacking rule of the vertical and horizontal layouts.
#pragma once

#include <vector>

#include "duilib/CControlUI.h"

namespace DuiLib {
// Places items along one axis inside rc: fixed sizes kept, the rest share what remains; floating
// children are placed at their fixed position relative to owner.
void LayoutLinear(const std::vector<CControlUI*>& items, RECT rc, const RECT& owner, int childPadding, bool vertical);
}  // namespace DuiLib
