/*
 * Keeps list rows in step with their container: ReindexRows renumbers them, and MoveRowSelection
 * moves the selected mark and the caller's index together.
 */
#include "ListRows.h"

namespace DuiLib {

void ReindexRows(const std::vector<CControlUI*>& items, IListOwnerUI* owner) {
  int i = 0;
  for (CControlUI* c : items) {
    if (IListItemUI* row = AsListItem(c)) {
      row->SetIndex(i);
      row->SetOwner(owner);
    }
    // Items that are not rows still use up a number, so an index is a position in items.
    ++i;
  }
}

bool MoveRowSelection(const std::vector<CControlUI*>& items, int* cur, int index) {
  if (index < -1 || index >= static_cast<int>(items.size())) return false;
  if (index >= 0 && !AsListItem(items[static_cast<size_t>(index)])) return false;
  if (index == *cur) return false;
  // The old index may lie past the end if items has shrunk.
  if (*cur >= 0 && *cur < static_cast<int>(items.size())) {
    if (IListItemUI* old = AsListItem(items[static_cast<size_t>(*cur)])) old->SetSelectedMark(false);
  }
  *cur = index;
  if (index >= 0) AsListItem(items[static_cast<size_t>(index)])->SetSelectedMark(true);
  return true;
}

}  // namespace DuiLib
