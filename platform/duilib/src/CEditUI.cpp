/*
 * A one-line edit field built on CLabelUI. A press takes the focus, after which character events
 * add to or remove from the end of m_sText; there is no cursor position within the text. SetText,
 * SetLimitText and typing all keep to m_uMaxChar, where 0 means no limit.
 */
#include "duilib/CEditUI.h"

#include "Render.h"
#include "duilib/CPaintManagerUI.h"

namespace DuiLib {

CEditUI::CEditUI() {
  m_uTextStyle = DUI_DT_VCENTER | DUI_DT_SINGLELINE;
  m_dwBkColor = 0xFFFFFFFF;
}

LPCTSTR CEditUI::GetClass() const { return L"EditUI"; }

LPVOID CEditUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"Edit")) return this;
  return CLabelUI::GetInterface(pstrName);
}

void CEditUI::SetLimitText(UINT iChars) {
  m_uMaxChar = iChars;
  // Text already present is cut without a "textchanged" notice: a limit of 3 turns "abcde" into
  // "abc".
  if (m_uMaxChar && m_sText.size() > m_uMaxChar) m_sText.resize(m_uMaxChar);
}

void CEditUI::SetText(LPCTSTR pstrText) {
  std::wstring t = pstrText ? pstrText : L"";
  if (m_uMaxChar && t.size() > m_uMaxChar) t.resize(m_uMaxChar);
  CLabelUI::SetText(t.c_str());
}

void CEditUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
    if (IsEnabled()) SetFocus();
    return;
  }
  if (event.Type == UIEVENT_CHAR && IsEnabled() && !m_bReadOnly) {
    wchar_t ch = event.chKey;
    // The copy lets the code notify only on a real change; backspace in an empty field or typing
    // at the limit sends nothing.
    std::wstring before = m_sText;
    if (ch == L'\b') {
      if (!m_sText.empty()) m_sText.pop_back();
    } else if (ch >= 0x20 || ch == L'\n') {
      if (!m_uMaxChar || m_sText.size() < m_uMaxChar) m_sText.push_back(ch);
    }
    if (m_sText != before) {
      Invalidate();
      SendNotify(DUI_MSGTYPE_TEXTCHANGED);
    }
    return;
  }
  CLabelUI::DoEvent(event);
}

bool CEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (EqualsNoCase(pstrName, L"maxchar"))
    SetLimitText(static_cast<UINT>(wcstoul(pstrValue, nullptr, 10)));
  else if (EqualsNoCase(pstrName, L"readonly"))
    SetReadOnly(render::ParseBool(pstrValue));
  else if (EqualsNoCase(pstrName, L"password"))
    SetPasswordMode(render::ParseBool(pstrValue));
  else
    return CLabelUI::SetAttribute(pstrName, pstrValue);
  return true;
}

void CEditUI::PaintText(cairo_t* cr) {
  // The caret is measured from the string shown, so in password mode it follows the stars and not
  // the hidden text.
  std::wstring shown = m_bPasswordMode ? std::wstring(m_sText.size(), L'*') : std::wstring(m_sText);
  RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
          m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
  render::DrawText(cr, m_pManager, rc, shown, TextColorForState(), m_iFont, m_uTextStyle, false);
  if (m_bFocused) {
    // The caret after the last character.
    SIZE sz = render::MeasureText(m_pManager, shown, m_iFont, false);
    RECT caret{rc.left + sz.cx + 1, rc.top + 2, rc.left + sz.cx + 2, rc.bottom - 2};
    render::FillRect(cr, caret, 0xFF000000);
  }
}

}  // namespace DuiLib
