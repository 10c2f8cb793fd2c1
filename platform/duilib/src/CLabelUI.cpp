/*
 * Starts labels as one vertically centred line and passes interface names other than "Label" to
 * CControlUI.
 */
#include "duilib/CLabelUI.h"

namespace DuiLib {

CLabelUI::CLabelUI() { m_uTextStyle = DUI_DT_VCENTER | DUI_DT_SINGLELINE; }

LPCTSTR CLabelUI::GetClass() const { return L"LabelUI"; }

LPVOID CLabelUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"Label")) return this;
  return CControlUI::GetInterface(pstrName);
}

}  // namespace DuiLib
