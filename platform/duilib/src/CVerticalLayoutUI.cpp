/*
 * Stacks its children from top to bottom by handing them to LayoutLinear with the vertical flag;
 * floating ones are placed against m_rcItem.
 */
#include "duilib/CVerticalLayoutUI.h"

#include "LinearLayout.h"

namespace DuiLib {

LPCTSTR CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }

LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"VerticalLayout")) return this;
  return CContainerUI::GetInterface(pstrName);
}

void CVerticalLayoutUI::LayoutChildren(RECT rc) { LayoutLinear(m_items, rc, m_rcItem, m_iChildPadding, true); }

}  // namespace DuiLib
