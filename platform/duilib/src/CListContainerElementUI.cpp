/*
 * A list row that lays out child controls of its own. Releasing the button activates it:
 * "itemclick" is sent, then the owning list hears of the click. Selection requests go through the
 * owner, while SetSelectedMark only changes this row's flag and repaints.
 */
#include "duilib/CListContainerElementUI.h"

#include "Render.h"

namespace DuiLib {

LPCTSTR CListContainerElementUI::GetClass() const { return L"ListContainerElementUI"; }

LPVOID CListContainerElementUI::GetInterface(LPCTSTR pstrName) {
  // The cast shifts the pointer to the IListItemUI base before it becomes void*; a plain this
  // would give callers the wrong address.
  if (EqualsNoCase(pstrName, L"ListItem")) return static_cast<IListItemUI*>(this);
  if (EqualsNoCase(pstrName, L"ListContainerElement")) return this;
  return CHorizontalLayoutUI::GetInterface(pstrName);
}

bool CListContainerElementUI::Activate() {
  if (!CControlUI::Activate()) return false;
  SendNotify(DUI_MSGTYPE_ITEMCLICK);
  if (m_pOwner) m_pOwner->ItemClicked(m_iIndex);
  return true;
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_BUTTONUP && IsEnabled()) {
    Activate();
    return;
  }
  if (event.Type == UIEVENT_BUTTONDOWN) return;
  CHorizontalLayoutUI::DoEvent(event);
}

bool CListContainerElementUI::Select(bool bSelect, bool bTriggerEvent) {
  if (m_pOwner) {
    if (bSelect) return m_pOwner->SelectItem(m_iIndex, false, bTriggerEvent);
    // Only the current row clears the list's selection; deselecting another row just resets its
    // own mark.
    if (m_pOwner->GetCurSel() == m_iIndex) return m_pOwner->SelectItem(-1, false, bTriggerEvent);
  }
  SetSelectedMark(bSelect);
  return true;
}

void CListContainerElementUI::SetSelectedMark(bool bSelect) {
  m_bSelected = bSelect;
  Invalidate();
}

void CListContainerElementUI::DoPaint(cairo_t* cr, const RECT& rcPaint) {
  // Filled before the base paints, so the row's contents lie on top of the highlight.
  if (m_bSelected && IsVisible()) render::FillRect(cr, m_rcItem, 0xFFC1E3FF);
  CHorizontalLayoutUI::DoPaint(cr, rcPaint);
}

}  // namespace DuiLib
