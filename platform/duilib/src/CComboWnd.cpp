/*
 * Runs the open list of a combo: it measures the rows, shows a pop-up that holds the mouse
 * capture, and turns clicks and keys into a pick or a dismissal. Open stores the row edges in
 * m_rowTops, and both hit testing (RowAt) and painting (GetItemRect) work from that table, shifted
 * by m_iScroll and a one-pixel border. The table is not rebuilt, so the combo's rows must not
 * change while the list is open. Close hides the window, tells the combo and posts the
 * destruction; m_pOwner is null from then on.
 */
#include "CComboWnd.h"

#include <algorithm>

#include "Render.h"
#include "duilib/CComboUI.h"
#include "duilib/CPaintManagerUI.h"

namespace DuiLib {

namespace {
// Height of a row that sets none itself, and also the distance of one wheel step.
constexpr int kDefaultRowHeight = 22;
constexpr UINT kKeyEscape = 0x1B, kKeyReturn = 0x0D, kKeyUp = 0x26, kKeyDown = 0x28;
}  // namespace

CComboWnd* CComboWnd::Open(CComboUI* pOwner) {
  CPaintManagerUI* pm = pOwner->GetManager();
  if (!pm || !pm->GetPaintWindow()) return nullptr;
  auto* w = new CComboWnd(pOwner);
  int top = 0;
  w->m_rowTops.push_back(0);
  for (int i = 0; i < pOwner->GetCount(); ++i) {
    CControlUI* item = pOwner->GetItemAt(i);
    // A hidden row gets height 0 but keeps its entry, so that indexes still match the combo's.
    // Rows of 22, hidden and 30 pixels give the edges 0, 22, 22, 52.
    int h = item && item->IsVisible() ? (item->GetFixedHeight() > 0 ? item->GetFixedHeight() : kDefaultRowHeight) : 0;
    top += h;
    w->m_rowTops.push_back(top);
  }
  const RECT& rc = pOwner->GetPos();
  SIZE box = pOwner->GetDropBoxSize();
  int cx = box.cx > 0 ? box.cx : rc.right - rc.left;
  // The 2 is for the top and bottom border. The box height is a limit and not a fixed size: 52
  // pixels of rows give 54 with a limit of 200, and 40 with a limit of 40.
  int cy = std::max(1, std::min(top + 2, box.cy > 0 ? static_cast<int>(box.cy) : top + 2));
  w->m_cy = cy;
  POINT origin{rc.left, rc.bottom};
  ::ClientToScreen(pm->GetPaintWindow(), &origin);
  if (!w->CreatePopup(pm->GetPaintWindow(), origin.x, origin.y, std::max(1, cx), cy)) {
    delete w;
    return nullptr;
  }
  // The highlight starts on the selected row, so the arrow keys move on from there; it is -1 if
  // nothing is selected.
  w->m_iHot = pOwner->GetCurSel();
  ::ShowWindow(w->m_hWnd, SW_SHOWNOACTIVATE);
  ::SetCapture(w->m_hWnd);
  return w;
}

void CComboWnd::Close() {
  if (m_bClosing || !m_hWnd) return;
  // Set first, because releasing the capture and hiding the window can send messages back here
  // before they return.
  m_bClosing = true;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  ::ShowWindow(m_hWnd, SW_HIDE);
  CComboUI* owner = m_pOwner;
  // Cleared before the callback, so that the later OnDestroyed does not tell the combo a second
  // time.
  m_pOwner = nullptr;
  if (owner) owner->OnDropClosed(this);
  ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

void CComboWnd::OnDestroyed() {
  // Covers a window destroyed without Close, where the capture and the combo's pointer would
  // otherwise be left behind.
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  if (m_pOwner) m_pOwner->OnDropClosed(this);
  m_pOwner = nullptr;
}

bool CComboWnd::GetItemRect(int iIndex, RECT* pRect) const {
  // The table has one entry more than there are rows, so iIndex + 1 must exist too: it holds the
  // row's bottom edge.
  if (!pRect || iIndex < 0 || iIndex + 1 >= static_cast<int>(m_rowTops.size()) || m_bClosing) return false;
  RECT client{0, 0, 0, 0};
  ::GetClientRect(m_hWnd, &client);
  *pRect = RECT{1, 1 + m_rowTops[static_cast<size_t>(iIndex)] - m_iScroll, client.right - 1,
                1 + m_rowTops[static_cast<size_t>(iIndex) + 1] - m_iScroll};
  // A partly visible row counts as shown. With 22-pixel rows scrolled by 30, row 0 ends at 1 + 22
  // - 30 = -7 and is reported as not shown; a hidden row fails the last test, as its top equals
  // its bottom.
  return pRect->bottom > 1 && pRect->top < client.bottom - 1 && pRect->bottom > pRect->top;
}

int CComboWnd::RowAt(POINT pt) const {
  RECT client{0, 0, 0, 0};
  ::GetClientRect(m_hWnd, &client);
  if (pt.x < 0 || pt.y < 0 || pt.x >= client.right || pt.y >= client.bottom) return -1;
  // Undoes the border and the scrolling: with 22-pixel rows and no scrolling, y = 25 becomes 24,
  // which lies in row 1.
  int y = pt.y - 1 + m_iScroll;
  for (size_t i = 0; i + 1 < m_rowTops.size(); ++i) {
    if (y >= m_rowTops[i] && y < m_rowTops[i + 1]) return static_cast<int>(i);
  }
  return -1;
}

void CComboWnd::Scroll(int dy) {
  int content = m_rowTops.back();
  // The list stops when its last row reaches the bottom: 220 pixels of rows in a window 102 high
  // can scroll by 120 at most, and a list that fits stays at 0.
  m_iScroll = std::clamp(m_iScroll + dy, 0, std::max(0, content - (m_cy - 2)));
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CComboWnd::Pick(int iIndex) {
  // Close clears m_pOwner, so the combo is remembered first. Closing before picking means a
  // selection handler finds the drop-down already closed.
  CComboUI* owner = m_pOwner;
  Close();
  if (owner && iIndex >= 0) owner->PickItem(iIndex);
}

LRESULT CComboWnd::OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  bHandled = true;
  if (m_bClosing) {
    // Until the posted WM_CLOSE arrives the window still exists; other messages are swallowed, and
    // these two go on so that it can be destroyed.
    bHandled = uMsg != WM_CLOSE && uMsg != WM_DESTROY;
    return 0;
  }
  POINT pt = MouseLParamToPoint(lParam);
  switch (uMsg) {
    case msg::kMouseMove: {
      int row = RowAt(pt);
      // Moving off the rows keeps the last highlight, so the return key still has a row to pick.
      if (row != m_iHot && row >= 0) {
        m_iHot = row;
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
      }
      return 0;
    }
    case msg::kLButtonDown:
    case msg::kRButtonDown:
      // A press outside the drop-down (it holds the pointer) dismisses it.
      if (RowAt(pt) < 0) {
        RECT client{0, 0, 0, 0};
        ::GetClientRect(m_hWnd, &client);
        // RowAt also gives -1 on the border or below the last row; such a press is inside the
        // window and leaves it open.
        if (pt.x < 0 || pt.y < 0 || pt.x >= client.right || pt.y >= client.bottom) Close();
      }
      return 0;
    case msg::kLButtonUp: {
      int row = RowAt(pt);
      // The release of the press that opened the list also arrives here because of the capture. It
      // normally lies over the combo, gives -1 and leaves the list open.
      if (row >= 0) Pick(row);
      return 0;
    }
    case msg::kMouseWheel:
      // The high word is a signed wheel distance; a negative one moves the list towards its end.
      Scroll(static_cast<int16_t>((wParam >> 16) & 0xFFFF) < 0 ? kDefaultRowHeight : -kDefaultRowHeight);
      return 0;
    case msg::kKeyDown:
      if (wParam == kKeyEscape)
        Close();
      else if (wParam == kKeyReturn)
        Pick(m_iHot);
      else if ((wParam == kKeyDown || wParam == kKeyUp) && m_rowTops.size() > 1) {
        // Two less than the table size is the last row: four edges mean three rows, the last being
        // 2. From no highlight (-1), either arrow key lands on row 0.
        int last = static_cast<int>(m_rowTops.size()) - 2;
        m_iHot = std::clamp(m_iHot + (wParam == kKeyDown ? 1 : -1), 0, last);
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
      }
      return 0;
    default:
      bHandled = false;
      return 0;
  }
}

void CComboWnd::Paint(cairo_t* cr, int cx, int cy) {
  render::FillRect(cr, RECT{0, 0, cx, cy}, 0xFFFFFFFF);
  render::StrokeRect(cr, RECT{0, 0, cx, cy}, 0xFF999999, 1);
  if (!m_pOwner) return;
  cairo_save(cr);
  // Keeps rows that are partly scrolled out from painting over the border.
  cairo_rectangle(cr, 1, 1, cx - 2, cy - 2);
  cairo_clip(cr);
  const bool html = m_pOwner->IsShowHtml() || render::ParseBool(m_pOwner->GetCustomAttribute(L"itemshowhtml"));
  for (int i = 0; i < m_pOwner->GetCount(); ++i) {
    RECT row;
    CControlUI* item = m_pOwner->GetItemAt(i);
    if (!item || !GetItemRect(i, &row)) continue;
    if (i == m_iHot) render::FillRect(cr, row, 0xFFE5F3FF);
    // Painted after the highlight with an opaque colour, so a row that is both selected and
    // highlighted looks selected.
    if (i == m_pOwner->GetCurSel()) render::FillRect(cr, row, 0xFFC1E3FF);
    RECT pad = item->GetTextPadding();
    RECT text{row.left + 4 + pad.left, row.top + pad.top, row.right - 4 - pad.right, row.bottom - pad.bottom};
    int font = item->GetFont() >= 0 ? item->GetFont() : m_pOwner->GetFont();
    render::DrawText(cr, m_pOwner->GetManager(), text, item->GetText(), item->GetTextColor(), font,
                     DUI_DT_VCENTER | DUI_DT_SINGLELINE, html || item->IsShowHtml());
  }
  cairo_restore(cr);
}

}  // namespace DuiLib
