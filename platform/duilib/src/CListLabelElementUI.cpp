/*
 * A list row showing a single text. It follows the same click path as the container row: button
 * release, "itemclick", then the owner's ItemClicked. With an owner, selecting goes through the
 * list so that its current index stays in step.
 */
#include "duilib/CListLabelElementUI.h"

#include "Render.h"

namespace DuiLib {

LPCTSTR CListLabelElementUI::GetClass() const { return L"ListLabelElementUI"; }

LPVOID CListLabelElementUI::GetInterface(LPCTSTR pstrName) {
  // Needs the cast because the interface is a second base, whose address can differ from this.
  if (EqualsNoCase(pstrName, L"ListItem")) return static_cast<IListItemUI*>(this);
  if (EqualsNoCase(pstrName, L"ListLabelElement")) return this;
  return CLabelUI::GetInterface(pstrName);
}

bool CListLabelElementUI::Activate() {
  if (!CControlUI::Activate()) return false;
  SendNotify(DUI_MSGTYPE_ITEMCLICK);
  if (m_pOwner) m_pOwner->ItemClicked(m_iIndex);
  return true;
}

void CListLabelElementUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_BUTTONUP && IsEnabled()) {
    Activate();
    return;
  }
  if (event.Type == UIEVENT_BUTTONDOWN) return;
  CLabelUI::DoEvent(event);
}

bool CListLabelElementUI::Select(bool bSelect, bool bTriggerEvent) {
  if (m_pOwner) {
    if (bSelect) return m_pOwner->SelectItem(m_iIndex, false, bTriggerEvent);
    if (m_pOwner->GetCurSel() == m_iIndex) return m_pOwner->SelectItem(-1, false, bTriggerEvent);
  }
  // Reached without an owner, or when deselecting a row that is not the current one.
  SetSelectedMark(bSelect);
  return true;
}

void CListLabelElementUI::SetSelectedMark(bool bSelect) {
  m_bSelected = bSelect;
  Invalidate();
}

void CListLabelElementUI::PaintStatusImage(cairo_t* cr) {
  if (m_bSelected) render::FillRect(cr, m_rcItem, 0xFFC1E3FF);
}

}  // namespace DuiLib
