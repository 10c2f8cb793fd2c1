/*
 * Holds an ordered list of child controls and passes layout, painting, hit testing and visibility
 * on to them. Changes to the list, the insets or the scroll position ask for an update through
 * NeedUpdate, and SetPos then places the children through LayoutChildren, shifted by the scroll
 * position. The vertical scroll bar is a separate control outside m_items, so each of these walks
 * handles it on its own. List order is paint order, and hit testing goes backwards through it.
 * Children are deleted here only while m_bAutoDestroy is set.
 */
#include "duilib/CContainerUI.h"

#include <algorithm>
#include <cwctype>

#include "Render.h"
#include "duilib/CPaintManagerUI.h"

namespace DuiLib {

CContainerUI::~CContainerUI() {
  // Children go first, each still able to reach the window to be forgotten.
  for (CControlUI* c : m_items) {
    if (m_bAutoDestroy) delete c;
  }
  m_items.clear();
  delete m_pVerticalScrollBar;
}

LPCTSTR CContainerUI::GetClass() const { return L"ContainerUI"; }

LPVOID CContainerUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"Container")) return this;
  return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const {
  // Index -1 is answered with null, so a caller can pass a "nothing selected" index without
  // checking it first.
  if (iIndex < 0 || iIndex >= GetCount()) return nullptr;
  return m_items[static_cast<size_t>(iIndex)];
}

int CContainerUI::GetItemIndex(CControlUI* pControl) const {
  auto it = std::find(m_items.begin(), m_items.end(), pControl);
  return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  int old = GetItemIndex(pControl);
  if (old < 0 || iIndex < 0 || iIndex >= GetCount()) return false;
  m_items.erase(m_items.begin() + old);
  // iIndex is the final position, counted after the removal: moving A to 2 in A, B, C first leaves
  // B, C and then gives B, C, A.
  m_items.insert(m_items.begin() + iIndex, pControl);
  NeedUpdate();
  return true;
}

bool CContainerUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
  // An index equal to the count appends. After a false result the caller still owns the control.
  if (!pControl || iIndex < 0 || iIndex > GetCount()) return false;
  m_items.insert(m_items.begin() + iIndex, pControl);
  // Without a manager only the parent link is set; SetManager hands the manager down once the
  // container itself gets one.
  if (m_pManager)
    m_pManager->InitControls(pControl, this);
  else
    pControl->SetManager(nullptr, this, false);
  if (!IsVisible()) pControl->SetInternVisible(false);
  NeedUpdate();
  return true;
}

bool CContainerUI::Remove(CControlUI* pControl) {
  int i = GetItemIndex(pControl);
  if (i < 0) return false;
  // Calls this class's RemoveAt by name, so an override of RemoveAt is not reached from here; a
  // derived class with bookkeeping of its own has to override Remove as well.
  return CContainerUI::RemoveAt(i);
}

bool CContainerUI::RemoveAt(int iIndex) {
  CControlUI* c = GetItemAt(iIndex);
  if (!c) return false;
  m_items.erase(m_items.begin() + iIndex);
  // The control's destructor does this too, but with m_bAutoDestroy off it does not run here, and
  // the window would keep hold of a removed control.
  if (m_pManager) m_pManager->ReapControl(c);
  if (m_bAutoDestroy) delete c;
  NeedUpdate();
  return true;
}

void CContainerUI::RemoveAll() {
  std::vector<CControlUI*> items;
  // The list is emptied before the first child is destroyed, so code that runs during the
  // deletions finds no half-removed children in it.
  items.swap(m_items);
  for (CControlUI* c : items) {
    if (m_pManager) m_pManager->ReapControl(c);
    if (m_bAutoDestroy) delete c;
  }
  NeedUpdate();
}

void CContainerUI::SetInset(RECT rcInset) {
  m_rcInset = rcInset;
  NeedUpdate();
}

void CContainerUI::SetChildPadding(int iPadding) {
  m_iChildPadding = iPadding;
  NeedUpdate();
}

void CContainerUI::SetScrollPos(SIZE szPos) {
  // The range comes from the last layout in SetPos. With a range of 100, a request for 130 becomes
  // 100 and one for -30 becomes 0.
  szPos.cy = std::clamp<LONG>(szPos.cy, 0, std::max<LONG>(0, m_szScrollRange.cy));
  szPos.cx = std::clamp<LONG>(szPos.cx, 0, std::max<LONG>(0, m_szScrollRange.cx));
  m_szScrollPos = szPos;
  NeedUpdate();
}

void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
  (void)bEnableHorizontal;  // no horizontal scrolling in these skins
  if (bEnableVertical && !m_pVerticalScrollBar) {
    m_pVerticalScrollBar = new CScrollBarUI;
    m_pVerticalScrollBar->SetOwner(this);
    // Without a manager yet, SetManager attaches and styles the bar later.
    if (m_pManager) {
      m_pVerticalScrollBar->SetManager(m_pManager, this, true);
      StyleScrollBar();
    }
  } else if (!bEnableVertical && m_pVerticalScrollBar) {
    if (m_pManager) m_pManager->ReapControl(m_pVerticalScrollBar);
    delete m_pVerticalScrollBar;
    m_pVerticalScrollBar = nullptr;
    // SetPos shifts the children by this value even without a bar, so leaving it would keep the
    // content displaced with no bar to bring it back.
    m_szScrollPos.cy = 0;
  }
  NeedUpdate();
}

void CContainerUI::StyleScrollBar() {
  if (!m_pVerticalScrollBar) return;
  if (m_pManager) {
    // The window's defaults go first, so that the container's own style can override them.
    if (LPCTSTR defaults = m_pManager->GetDefaultAttributeList(L"VScrollBar"))
      m_pVerticalScrollBar->ApplyAttributeList(defaults);
  }
  if (!m_sVScrollStyle.empty()) m_pVerticalScrollBar->ApplyAttributeList(m_sVScrollStyle.c_str());
}

void CContainerUI::LineUp() {
  SetScrollPos(
      SIZE{m_szScrollPos.cx, m_szScrollPos.cy - (m_pVerticalScrollBar ? m_pVerticalScrollBar->GetLineSize() : 8)});
}
void CContainerUI::LineDown() {
  SetScrollPos(
      SIZE{m_szScrollPos.cx, m_szScrollPos.cy + (m_pVerticalScrollBar ? m_pVerticalScrollBar->GetLineSize() : 8)});
}

bool CContainerUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (EqualsNoCase(pstrName, L"inset"))
    SetInset(render::ParseRect(pstrValue));
  else if (EqualsNoCase(pstrName, L"childpadding"))
    SetChildPadding(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  else if (EqualsNoCase(pstrName, L"vscrollbar"))
    EnableScrollBar(render::ParseBool(pstrValue));
  else if (EqualsNoCase(pstrName, L"vscrollbarstyle")) {
    // Remembered as well as applied, so the style also takes effect when it is given before the
    // bar is created.
    m_sVScrollStyle = pstrValue;
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->ApplyAttributeList(pstrValue);
  } else if (EqualsNoCase(pstrName, L"hscrollbar") || EqualsNoCase(pstrName, L"hscrollbarstyle")) {
    AddCustomAttribute(pstrName, pstrValue);  // no horizontal scrolling: kept as given
  } else
    return CControlUI::SetAttribute(pstrName, pstrValue);
  return true;
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  // Children join first so a page's DoInit finds its subtree ready.
  m_pManager = pManager;
  m_pParent = pParent;
  for (CControlUI* c : m_items) c->SetManager(pManager, this, bInit);
  if (m_pVerticalScrollBar) {
    // Checked before the bar gets its manager: the style is applied on the first attachment and
    // not again on later calls, which would undo changes made in between.
    const bool styled = m_pVerticalScrollBar->GetManager() != nullptr;
    m_pVerticalScrollBar->SetManager(pManager, this, bInit);
    if (!styled && pManager) StyleScrollBar();
  }
  CControlUI::SetManager(pManager, pParent, bInit);
}

void CContainerUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  CControlUI::SetVisible(bVisible);
  // Children receive the container's resulting visibility and not the bare argument. Nested
  // containers forward it in turn, so the whole subtree follows.
  for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

RECT CContainerUI::ContentRect(RECT rc) const {
  rc.left += m_rcInset.left;
  rc.top += m_rcInset.top;
  rc.right -= m_rcInset.right;
  rc.bottom -= m_rcInset.bottom;
  // Insets larger than the space give an empty area and not an inverted one: a width of 10 with
  // insets of 8 and 8 becomes 0.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

// Finds the lowest bottom edge, padding included, among the visible children that do not float, so
// it is meaningful only after they have been placed. top must be the scrolled top: scrolled by 30
// from 0, top is -30, and a last edge at 170 gives the full 200.
int CContainerUI::ContentHeight(int top) const {
  int bottom = top;
  for (CControlUI* c : m_items) {
    if (!c->IsVisible() || c->IsFloat()) continue;
    bottom = std::max<int>(bottom, c->GetPos().bottom + c->GetPadding().bottom);
  }
  return bottom - top;
}

void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  RECT inner = ContentRect(m_rcItem);
  auto layout = [&](RECT area) {
    area.top -= m_szScrollPos.cy;
    area.bottom -= m_szScrollPos.cy;
    LayoutChildren(area);
    return ContentHeight(area.top);
  };
  if (!m_pVerticalScrollBar) {
    layout(inner);
    return;
  }
  const int view = inner.bottom - inner.top;
  // The first pass uses the full width to find out whether a bar is needed at all.
  int needed = layout(inner);
  RECT narrowed = inner;
  const bool bar = needed > view;
  if (bar) {
    // The bar takes its width from the content's right side.
    narrowed.right = std::max<LONG>(narrowed.left, narrowed.right - m_pVerticalScrollBar->GetFixedWidth());
    // Laid out again because less width can change the children's heights, and the scroll range
    // must match the final layout.
    needed = layout(narrowed);
  }
  m_szScrollRange.cy = std::max(0, needed - view);
  // The content may have shrunk since the last layout: a position of 100 with a range of now 60
  // becomes 60, and the children are placed once more because they still stand at the old offset.
  if (m_szScrollPos.cy > m_szScrollRange.cy) {
    m_szScrollPos.cy = m_szScrollRange.cy;
    layout(narrowed);
  }
  // Uses the internal flag, so hiding an unneeded bar does not touch its own visible setting or
  // ask for another layout from within this one.
  m_pVerticalScrollBar->SetInternVisible(bar && IsVisible());
  m_pVerticalScrollBar->SetPos(bar ? RECT{narrowed.right, inner.top, inner.right, inner.bottom} : RECT{0, 0, 0, 0},
                               false);
}

void CContainerUI::PlaceFloat(CControlUI* child, const RECT& rc) {
  // A floating child sits at its fixed position relative to the container's corner.
  RECT r{rc.left + child->GetFixedXY_X(), rc.top + child->GetFixedXY_Y(), 0, 0};
  r.right = r.left + child->GetFixedWidth();
  r.bottom = r.top + child->GetFixedHeight();
  child->SetPos(r, false);
}

// Offers each child the same area, so children without a size of their own lie on top of one
// another. An estimated size above 0 replaces the offered one; 0 means fill the area.
void CContainerUI::LayoutChildren(RECT rc) {
  for (CControlUI* c : m_items) {
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      // Floating children are placed from the container's own corner, so neither insets nor
      // scrolling move them.
      PlaceFloat(c, m_rcItem);
      continue;
    }
    RECT pad = c->GetPadding();
    RECT r{rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom};
    SIZE sz = c->EstimateSize(SIZE{r.right - r.left, r.bottom - r.top});
    if (sz.cx > 0) r.right = r.left + sz.cx;
    if (sz.cy > 0) r.bottom = r.top + sz.cy;
    c->SetPos(r, false);
  }
}

void CContainerUI::DoEvent(TEventUI& event) {
  // Without a bar the event goes to the base class, which hands it to the parent, so the nearest
  // container around with a bar scrolls.
  if (event.Type == UIEVENT_SCROLLWHEEL && m_pVerticalScrollBar) {
    // wParam > 0 scrolls down by one step.
    SetScrollPos(SIZE{m_szScrollPos.cx, m_szScrollPos.cy + (event.wParam ? 30 : -30)});
    return;
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::DoPaint(cairo_t* cr, const RECT& rcPaint) {
  if (!IsVisible()) return;
  CControlUI::DoPaint(cr, rcPaint);
  cairo_save(cr);
  // Children scrolled or placed beyond the container's edges are cut off here; FindControlAt
  // refuses points outside the same rectangle.
  cairo_rectangle(cr, m_rcItem.left, m_rcItem.top, m_rcItem.right - m_rcItem.left, m_rcItem.bottom - m_rcItem.top);
  cairo_clip(cr);
  for (CControlUI* c : m_items) {
    if (c->IsVisible()) c->DoPaint(cr, rcPaint);
  }
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->DoPaint(cr, rcPaint);
  cairo_restore(cr);
}

CControlUI* CContainerUI::FindControlAt(POINT pt) {
  if (!IsVisible()) return nullptr;
  if (pt.x < m_rcItem.left || pt.x >= m_rcItem.right || pt.y < m_rcItem.top || pt.y >= m_rcItem.bottom) return nullptr;
  if (m_pVerticalScrollBar) {
    if (CControlUI* hit = m_pVerticalScrollBar->FindControlAt(pt)) return hit;
  }
  // The last child drawn is on top.
  for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
    if (CControlUI* hit = (*it)->FindControlAt(pt)) return hit;
  }
  // Tested last, so a container with the mouse turned off still lets its children be hit and is
  // itself passed through.
  return m_bMouseEnabled ? this : nullptr;
}

CControlUI* CContainerUI::FindSubControl(LPCTSTR pstrName) {
  // The container comes first, then each child's whole subtree in list order; with duplicate names
  // the first one found wins.
  if (CControlUI* self = CControlUI::FindSubControl(pstrName)) return self;
  for (CControlUI* c : m_items) {
    if (CControlUI* hit = c->FindSubControl(pstrName)) return hit;
  }
  return nullptr;
}

}  // namespace DuiLib
