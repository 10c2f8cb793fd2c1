/*
 * Stacks its children in one area and shows the one at index m_iCurSel. ShowOnly turns the
 * selection into the children's visible flags and asks for a new layout, in which LayoutChildren
 * skips the hidden ones. Since the selection is an index, adding and removing children must adjust
 * it; -1 stands for no selection.
 */
#include "duilib/CTabLayoutUI.h"

#include <algorithm>

#include "duilib/CPaintManagerUI.h"

namespace DuiLib {

LPCTSTR CTabLayoutUI::GetClass() const { return L"TabLayoutUI"; }

LPVOID CTabLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"TabLayout")) return this;
  return CContainerUI::GetInterface(pstrName);
}

void CTabLayoutUI::ShowOnly(int index) {
  for (int i = 0; i < GetCount(); ++i) {
    m_items[static_cast<size_t>(i)]->SetVisible(i == index);
  }
  NeedUpdate();
}

bool CTabLayoutUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CContainerUI::AddAt(pControl, iIndex)) return false;
  // The first page becomes the selection. Inserting at or before the selected page moves that page
  // up by one: with page 2 shown, an insert at 1 makes it 3.
  if (m_iCurSel < 0)
    m_iCurSel = 0;
  else if (iIndex <= m_iCurSel)
    ++m_iCurSel;
  ShowOnly(m_iCurSel);
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* pControl) {
  int i = GetItemIndex(pControl);
  if (i < 0) return false;
  if (!CContainerUI::RemoveAt(i)) return false;
  // Removing an earlier page shifts the selection down with its page. Removing the selected page
  // shows the one that takes its place, or the new last one: with 3 pages and 2 selected, removing
  // 2 selects 1.
  if (GetCount() == 0)
    m_iCurSel = -1;
  else if (i < m_iCurSel || m_iCurSel >= GetCount())
    m_iCurSel = std::max(0, m_iCurSel - 1);
  if (m_iCurSel >= 0) ShowOnly(m_iCurSel);
  return true;
}

void CTabLayoutUI::RemoveAll() {
  CContainerUI::RemoveAll();
  m_iCurSel = -1;
}

bool CTabLayoutUI::SelectItem(int iIndex, bool bTriggerEvent) {
  if (iIndex < 0 || iIndex >= GetCount()) return false;
  // Selecting the current page again succeeds but sends no notification.
  if (iIndex == m_iCurSel) return true;
  int old = m_iCurSel;
  m_iCurSel = iIndex;
  ShowOnly(iIndex);
  if (bTriggerEvent) SendNotify(DUI_MSGTYPE_TABSELECT, static_cast<WPARAM>(iIndex), old);
  return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* pControl, bool bTriggerEvent) {
  return SelectItem(GetItemIndex(pControl), bTriggerEvent);
}

bool CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (EqualsNoCase(pstrName, L"selectedid")) {
    int i = static_cast<int>(wcstol(pstrValue, nullptr, 10));
    if (i >= 0 && i < GetCount()) {
      // Set directly rather than through SelectItem, so no notification is sent.
      m_iCurSel = i;
      ShowOnly(i);
    } else {
      m_iCurSel = i;  // children may follow in the skin
    }
    return true;
  }
  return CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CTabLayoutUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  CContainerUI::SetManager(pManager, pParent, bInit);
  // An index beyond the children present falls back to the first page, or to -1 if there are none.
  if (m_iCurSel >= GetCount()) m_iCurSel = GetCount() ? 0 : -1;
  if (m_iCurSel >= 0) ShowOnly(m_iCurSel);
}

void CTabLayoutUI::LayoutChildren(RECT rc) {
  for (CControlUI* c : m_items) {
    if (!c->IsVisible()) continue;
    RECT p = c->GetPadding();
    RECT r{rc.left + p.left, rc.top + p.top, rc.right - p.right, rc.bottom - p.bottom};
    SIZE sz = c->EstimateSize(SIZE{r.right - r.left, r.bottom - r.top});
    // A size of 0 in either direction leaves the child filling the padded area that way; a
    // positive one is measured from the top left corner.
    if (sz.cx > 0) r.right = r.left + sz.cx;
    if (sz.cy > 0) r.bottom = r.top + sz.cy;
    c->SetPos(r, false);
  }
}

}  // namespace DuiLib
