/*
 * A vertical list that keeps one selected index in step with its rows. Inserting and removing
 * shift m_iCurSel and then renumber the rows, and clicks arrive through ItemClicked, which
 * selects, focuses and notifies.
 */
#include "duilib/CListUI.h"

#include "ListRows.h"

namespace DuiLib {

LPCTSTR CListUI::GetClass() const { return L"ListUI"; }

LPVOID CListUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"List")) return this;
  if (EqualsNoCase(pstrName, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
  return CVerticalLayoutUI::GetInterface(pstrName);
}

void CListUI::Reindex() { ReindexRows(m_items, this); }

bool CListUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CVerticalLayoutUI::AddAt(pControl, iIndex)) return false;
  // With row 2 selected, inserting at 1 makes it 3. With no selection, -1 stays below any index
  // from 0 up.
  if (m_iCurSel >= iIndex) ++m_iCurSel;
  Reindex();
  return true;
}

bool CListUI::Remove(CControlUI* pControl) { return RemoveAt(GetItemIndex(pControl)); }

bool CListUI::RemoveAt(int iIndex) {
  if (!CVerticalLayoutUI::RemoveAt(iIndex)) return false;
  // Removing the selected row drops the selection without an "itemselect" notice; removing an
  // earlier one moves 3 to 2.
  if (iIndex == m_iCurSel)
    m_iCurSel = -1;
  else if (iIndex < m_iCurSel)
    --m_iCurSel;
  Reindex();
  return true;
}

void CListUI::RemoveAll() {
  m_iCurSel = -1;
  CVerticalLayoutUI::RemoveAll();
}

bool CListUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
  int old = m_iCurSel;
  // If nothing moved, asking for the current row still counts as success, but no notice is sent.
  if (!MoveRowSelection(m_items, &m_iCurSel, iIndex)) return iIndex == m_iCurSel;
  if (bTakeFocus && iIndex >= 0) m_items[static_cast<size_t>(iIndex)]->SetFocus();
  if (bTriggerEvent) SendNotify(DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(iIndex), old);
  return true;
}

void CListUI::ItemClicked(int iIndex) { SelectItem(iIndex, true, true); }

}  // namespace DuiLib
