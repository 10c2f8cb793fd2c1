// Internal: the row bookkeeping lists and combos share.
#pragma once

#include <vector>

#include "duilib/CControlUI.h"
#include "duilib/IListOwnerUI.h"

namespace DuiLib {
inline IListItemUI* AsListItem(CControlUI* c) {
  return c ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr;
}
// Gives every row its index and owner.
void ReindexRows(const std::vector<CControlUI*>& items, IListOwnerUI* owner);
// Moves the selection mark from old to index (either may be -1). True when it changed.
bool MoveRowSelection(const std::vector<CControlUI*>& items, int* cur, int index);
}  // namespace DuiLib
