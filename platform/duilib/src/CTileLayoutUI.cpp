/*
 * Lays visible children out in rows of a fixed number of columns, left to right and then down.
 * SetAttribute feeds the column count and tile size, both of which ask for a new layout;
 * LayoutChildren then walks the children once. Floating children take no cell.
 */
#include "duilib/CTileLayoutUI.h"

#include <algorithm>

#include "Render.h"

namespace DuiLib {

LPCTSTR CTileLayoutUI::GetClass() const { return L"TileLayoutUI"; }

LPVOID CTileLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"TileLayout")) return this;
  return CContainerUI::GetInterface(pstrName);
}

void CTileLayoutUI::SetColumns(int nCols) {
  // A count below one is ignored, because LayoutChildren divides by the column count.
  if (nCols <= 0) return;
  m_nColumns = nCols;
  NeedUpdate();
}

void CTileLayoutUI::SetItemSize(SIZE szItem) {
  m_szItem = szItem;
  NeedUpdate();
}

bool CTileLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (EqualsNoCase(pstrName, L"columns"))
    SetColumns(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  else if (EqualsNoCase(pstrName, L"itemsize"))
    SetItemSize(render::ParseSize(pstrValue));
  else
    return CContainerUI::SetAttribute(pstrName, pstrValue);
  return true;
}

void CTileLayoutUI::LayoutChildren(RECT rc) {
  int col = 0, x = rc.left, y = rc.top, rowHeight = 0;
  for (CControlUI* c : m_items) {
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      PlaceFloat(c, m_rcItem);
      continue;
    }
    RECT p = c->GetPadding();
    SIZE sz = c->EstimateSize(SIZE{rc.right - rc.left, rc.bottom - rc.top});
    int w = m_szItem.cx > 0 ? m_szItem.cx : sz.cx;
    int h = m_szItem.cy > 0 ? m_szItem.cy : sz.cy;
    // A child without a width gets an even share less its own padding: 300 wide, 3 columns and
    // padding 5 on both sides give 90.
    if (w <= 0) w = (rc.right - rc.left) / m_nColumns - p.left - p.right;
    RECT r{x + p.left, y + p.top, x + p.left + w, y + p.top + h};
    c->SetPos(r, false);
    x = r.right + p.right + m_iChildPadding;
    rowHeight = std::max<int>(rowHeight, h + p.top + p.bottom);
    // The row is full: the next starts below its tallest tile.
    if (++col == m_nColumns) {
      col = 0;
      x = rc.left;
      y += rowHeight + m_iChildPadding;
      rowHeight = 0;
    }
  }
}

}  // namespace DuiLib
