/*
 * Gives a menu row text padding of 8 at the left and right, and otherwise behaves as a
 * CListLabelElementUI.
 */
#include "duilib/CMenuElementUI.h"

namespace DuiLib {

CMenuElementUI::CMenuElementUI() {
  m_rcTextPadding = RECT{8, 0, 8, 0};
  m_iFont = -1;
}

LPCTSTR CMenuElementUI::GetClass() const { return L"MenuElementUI"; }

LPVOID CMenuElementUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"MenuElement")) return this;
  return CListLabelElementUI::GetInterface(pstrName);
}

}  // namespace DuiLib
