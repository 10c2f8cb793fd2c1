/*
 * Places a container's children through the shared LayoutLinear helper, and passes interface names
 * other than its own on to CContainerUI.
 */
#include "duilib/CHorizontalLayoutUI.h"

#include "LinearLayout.h"

namespace DuiLib {

LPCTSTR CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"HorizontalLayout")) return this;
  return CContainerUI::GetInterface(pstrName);
}

void CHorizontalLayoutUI::LayoutChildren(RECT rc) { LayoutLinear(m_items, rc, m_rcItem, m_iChildPadding, false); }

}  // namespace DuiLib
