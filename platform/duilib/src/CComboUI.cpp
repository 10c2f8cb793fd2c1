/*
 * Keeps a list of rows as child controls, shows the selected one in the closed box and opens a
 * CComboWnd to list them all. The rows have no place in the window itself; the drop-down reads
 * them from here by index. m_pWindow is set while the drop-down is open and is cleared through
 * OnDropClosed when it closes. Choices made by click, wheel or arrow key go through PickItem to
 * SelectItem, which sends the notification. Changes to the rows close the drop-down first and then
 * keep m_iCurSel on the same row.
 */
#include "duilib/CComboUI.h"

#include "CComboWnd.h"
#include "ListRows.h"
#include "Render.h"

namespace DuiLib {

CComboUI::CComboUI() {
  m_uTextStyle = DUI_DT_VCENTER | DUI_DT_SINGLELINE;
  m_dwBkColor = 0xFFFFFFFF;
}

CComboUI::~CComboUI() {
  if (m_pWindow) {
    CComboWnd* w = m_pWindow;
    // The link is cut from both sides before the window is destroyed; otherwise OnDestroyed would
    // call OnDropClosed on a combo that is already being destroyed.
    m_pWindow = nullptr;
    w->Detach();
    // Gone with the combo; from a foreign thread the window closes on its own thread instead.
    HWND h = w->GetHWND();
    if (!::DestroyWindow(h)) ::PostMessageW(h, WM_CLOSE, 0, 0);
  }
}

bool CComboUI::Activate() {
  // An open drop-down makes a second activation fail, so there is one window per combo at a time.
  if (!CControlUI::Activate() || m_pWindow) return false;
  // The press that opened the drop-down is done with: the window stops routing the pointer to us.
  if (m_pManager) m_pManager->ReleaseCapture();
  m_pWindow = CComboWnd::Open(this);
  Invalidate();
  return m_pWindow != nullptr;
}

HWND CComboUI::GetDropWindow() const { return m_pWindow ? m_pWindow->GetHWND() : nullptr; }

bool CComboUI::GetDropItemRect(int iIndex, RECT* pRect) const {
  return m_pWindow && m_pWindow->GetItemRect(iIndex, pRect);
}

void CComboUI::CloseDropDown() {
  // Close calls back into OnDropClosed before it returns, so m_pWindow is already null afterwards,
  // although the window itself is destroyed later.
  if (m_pWindow) m_pWindow->Close();
}

void CComboUI::OnDropClosed(CComboWnd* pWnd) {
  // The comparison keeps a late call from an earlier drop-down from clearing the pointer to the
  // current one.
  if (m_pWindow == pWnd) m_pWindow = nullptr;
  Invalidate();
}

void CComboUI::SetVisible(bool bVisible) {
  if (!bVisible) CloseDropDown();
  CContainerUI::SetVisible(bVisible);
}

void CComboUI::SetEnabled(bool bEnable) {
  if (!bEnable) CloseDropDown();
  CContainerUI::SetEnabled(bEnable);
}

LPCTSTR CComboUI::GetClass() const { return L"ComboUI"; }

LPVOID CComboUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"Combo")) return this;
  // The result is a void pointer, so the cast has to happen here: the IListOwnerUI part may lie at
  // another address than the combo itself.
  if (EqualsNoCase(pstrName, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

void CComboUI::Reindex() { ReindexRows(m_items, this); }

bool CComboUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
  CloseDropDown();  // its rows are laid out once, when it opens
  if (!CContainerUI::AddAt(pControl, iIndex)) return false;
  // A row put in at or before the selected one pushes it down: with row 2 selected, an insert at 1
  // makes it 3. With no selection, -1 stays -1, as iIndex is at least 0 here.
  if (m_iCurSel >= iIndex) ++m_iCurSel;
  Reindex();
  return true;
}

// Goes through this class's RemoveAt, because the base Remove calls the container's own RemoveAt
// directly and would leave m_iCurSel uncorrected. An unknown control gives index -1, which
// RemoveAt refuses.
bool CComboUI::Remove(CControlUI* pControl) { return RemoveAt(GetItemIndex(pControl)); }

bool CComboUI::RemoveAt(int iIndex) {
  CloseDropDown();
  if (!CContainerUI::RemoveAt(iIndex)) return false;
  // Removing the selected row leaves nothing selected; removing an earlier one moves the index up,
  // so with 3 selected, removing 1 gives 2. Neither sends a notification.
  if (iIndex == m_iCurSel)
    m_iCurSel = -1;
  else if (iIndex < m_iCurSel)
    --m_iCurSel;
  Reindex();
  return true;
}

void CComboUI::RemoveAll() {
  CloseDropDown();
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

CDuiString CComboUI::GetText() const {
  CControlUI* item = GetItemAt(m_iCurSel);
  return item ? item->GetText() : CDuiString();
}

bool CComboUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
  int old = m_iCurSel;
  // When nothing moved, the result tells whether iIndex is the current selection, so choosing the
  // selected row again succeeds without a notification.
  if (!MoveRowSelection(m_items, &m_iCurSel, iIndex)) return iIndex == m_iCurSel;
  if (bTakeFocus) SetFocus();
  Invalidate();
  // The new index travels in wParam and the previous one in lParam, which is -1 if nothing was
  // selected before.
  if (bTriggerEvent) SendNotify(DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(iIndex), old);
  return true;
}

void CComboUI::ItemClicked(int iIndex) { PickItem(iIndex); }

bool CComboUI::PickItem(int iIndex) {
  if (!IsEnabled() || iIndex < 0 || iIndex >= GetCount()) return false;
  // Set before SelectItem, so the flag is already true when the notification is handled. It is set
  // even if the picked row was already selected.
  m_bSelectCloseFlag = true;
  SelectItem(iIndex, false, true);
  return true;
}

void CComboUI::GetImages(std::vector<CDuiString>* images) const {
  CContainerUI::GetImages(images);
  if (!m_sNormalImage.empty()) images->push_back(m_sNormalImage);
}

bool CComboUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (EqualsNoCase(pstrName, L"dropboxsize"))
    SetDropBoxSize(render::ParseSize(pstrValue));
  else if (EqualsNoCase(pstrName, L"normalimage"))
    m_sNormalImage = pstrValue;
  else if (EqualsNoCase(pstrName, L"itemshowhtml") || EqualsNoCase(pstrName, L"itemfont") ||
           EqualsNoCase(pstrName, L"hotimage") || EqualsNoCase(pstrName, L"pushedimage") ||
           EqualsNoCase(pstrName, L"disabledimage") || EqualsNoCase(pstrName, L"itemtextpadding"))
    AddCustomAttribute(pstrName, pstrValue);
  else
    return CContainerUI::SetAttribute(pstrName, pstrValue);
  return true;
}

void CComboUI::DoEvent(TEventUI& event) {
  // Over the closed combo: the wheel and the arrow keys step through the rows as a pick.
  if (event.Type == UIEVENT_SCROLLWHEEL && IsEnabled()) {
    // With no selection (-1), a forward step gives row 0 and a backward step gives -2, which the
    // range test drops.
    int next = m_iCurSel + (event.wParam ? 1 : -1);
    if (next >= 0 && next < GetCount()) PickItem(next);
    // The wheel is consumed even at the first or last row, so a scrolling parent does not start to
    // move instead.
    return;
  }
  if (event.Type == UIEVENT_KEYDOWN && IsEnabled()) {
    if (event.chKey == 0x28 && m_iCurSel + 1 < GetCount()) PickItem(m_iCurSel + 1);  // VK_DOWN
    if (event.chKey == 0x26 && m_iCurSel > 0) PickItem(m_iCurSel - 1);               // VK_UP
    if (event.chKey == 0x0D || event.chKey == L' ') Activate();                      // opens it
    return;
  }
  if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled()) {
    SetFocus();
    Activate();
    return;
  }
  CContainerUI::DoEvent(event);
}

void CComboUI::LayoutChildren(RECT rc) {
  // Rows live in the (closed) drop-down: they take no room in the window.
  (void)rc;
  // The empty rectangles also keep stale positions out of the window's coordinates; the real row
  // positions are worked out by CComboWnd.
  for (CControlUI* c : m_items) c->SetPos(RECT{0, 0, 0, 0}, false);
}

// Skips the container's search through its children, so a hit gives the combo itself and not one
// of its rows.
CControlUI* CComboUI::FindControlAt(POINT pt) { return CControlUI::FindControlAt(pt); }

void CComboUI::DoPaint(cairo_t* cr, const RECT& rcPaint) {
  (void)rcPaint;
  if (!IsVisible()) return;
  PaintBkColor(cr);
  // The thin grey frame is the fallback when no normal picture could be drawn.
  if (!render::DrawImage(cr, m_rcItem, m_sNormalImage)) render::StrokeRect(cr, m_rcItem, 0xFF999999, 1);
  // The 16 pixels on the right make room for the arrow: with the right edge at 200 and no padding,
  // the text ends at 184 and the arrow spans 187 to 195.
  RECT rc{m_rcItem.left + m_rcTextPadding.left + 2, m_rcItem.top + m_rcTextPadding.top,
          m_rcItem.right - m_rcTextPadding.right - 16, m_rcItem.bottom - m_rcTextPadding.bottom};
  CControlUI* item = GetItemAt(m_iCurSel);
  if (item) {
    // The text comes from the row, but font, colour and alignment are the combo's own, so a row
    // may look different in the open list.
    render::DrawText(cr, m_pManager, rc, item->GetText(), TextColorForState(), m_iFont, m_uTextStyle,
                     item->IsShowHtml() || m_bShowHtml);
  }
  // The drop-down arrow.
  int cx = m_rcItem.right - 9, cy = (m_rcItem.top + m_rcItem.bottom) / 2;
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_move_to(cr, cx - 4, cy - 2);
  cairo_line_to(cr, cx + 4, cy - 2);
  cairo_line_to(cr, cx, cy + 3);
  cairo_close_path(cr);
  cairo_fill(cr);
}

}  // namespace DuiLib
