/*
 * A label that wraps: the constructor sets the word-break style, and interface names not matched
 * here go to CLabelUI.
 */
#include "duilib/CTextUI.h"

namespace DuiLib {

CTextUI::CTextUI() { m_uTextStyle = DUI_DT_WORDBREAK; }

LPCTSTR CTextUI::GetClass() const { return L"TextUI"; }

LPVOID CTextUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"Text")) return this;
  return CLabelUI::GetInterface(pstrName);
}

}  // namespace DuiLib
