/*
 * A CListUI that also answers to the interface name "Menu".
 */
#include "duilib/CMenuUI.h"

namespace DuiLib {

LPCTSTR CMenuUI::GetClass() const { return L"MenuUI"; }

LPVOID CMenuUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"Menu")) return this;
  return CListUI::GetInterface(pstrName);
}

}  // namespace DuiLib
