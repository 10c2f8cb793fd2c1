/*
 * An edit control set to word wrapping that turns a typed carriage return into a line feed before
 * CEditUI handles the character.
 */
#include "duilib/CRichEditUI.h"

namespace DuiLib {

CRichEditUI::CRichEditUI() {
  m_uTextStyle = DUI_DT_WORDBREAK;
  m_uMaxChar = 0;
}

LPCTSTR CRichEditUI::GetClass() const { return L"RichEditUI"; }

LPVOID CRichEditUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"RichEdit")) return this;
  return CEditUI::GetInterface(pstrName);
}

void CRichEditUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_CHAR && event.chKey == L'\r') event.chKey = L'\n';
  CEditUI::DoEvent(event);
}

}  // namespace DuiLib
