/*
 * Turns mouse and keyboard events into a button's look and its click notification. DoEvent records
 * the press in m_bPushed and the hover in m_bHot, and PaintStatusImage and PaintText read those
 * flags at the next paint to choose a picture and a text colour. A release inside the button, the
 * space key and the return key all end in Activate, which sends the click. Disabling the button
 * clears both flags, so a press cannot outlive it.
 */
#include "duilib/CButtonUI.h"

#include "Render.h"
#include "duilib/CPaintManagerUI.h"

namespace DuiLib {

CButtonUI::CButtonUI() { m_uTextStyle = DUI_DT_CENTER | DUI_DT_VCENTER | DUI_DT_SINGLELINE; }

LPCTSTR CButtonUI::GetClass() const { return L"ButtonUI"; }

LPVOID CButtonUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"Button")) return this;
  return CLabelUI::GetInterface(pstrName);
}

bool CButtonUI::Activate() {
  // The base check fails for a hidden or disabled button, so the callers in DoEvent need no check
  // of their own before a click.
  if (!CControlUI::Activate()) return false;
  SendNotify(DUI_MSGTYPE_CLICK);
  return true;
}

void CButtonUI::GetImages(std::vector<CDuiString>* images) const {
  CLabelUI::GetImages(images);
  for (const CDuiString* image : {&m_sNormalImage, &m_sHotImage, &m_sPushedImage, &m_sFocusedImage, &m_sDisabledImage})
    if (!image->empty()) images->push_back(*image);
}

void CButtonUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  // Without this, a button disabled in mid-press would still report moves and the release, because
  // those cases in DoEvent test m_bPushed and not IsEnabled.
  if (!bEnable) RecoverPushState();
}

void CButtonUI::RecoverPushState() {
  m_bPushed = false;
  m_bHot = false;
  Invalidate();
}

void CButtonUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    // The second press of a double click is handled as a full press, so its release clicks again;
    // the extra notification follows the ordinary press one.
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) {
        m_bPushed = true;
        Invalidate();
        SendNotify(DUI_MSGTYPE_BUTTONDOWN, 0, MakeMouseLParam(event.ptMouse.x, event.ptMouse.y));
        if (event.Type == UIEVENT_DBLCLICK) SendNotify(DUI_MSGTYPE_DBCLICK);
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_bPushed) SendNotify(DUI_MSGTYPE_MOUSEMOVE, 0, MakeMouseLParam(event.ptMouse.x, event.ptMouse.y));
      return;
    case UIEVENT_BUTTONUP:
      if (m_bPushed) {
        // Cleared before the notifications go out, so their handlers already see the button
        // released.
        m_bPushed = false;
        Invalidate();
        SendNotify(DUI_MSGTYPE_BUTTONUP, 0, MakeMouseLParam(event.ptMouse.x, event.ptMouse.y));
        const RECT& r = m_rcItem;
        // The right and bottom edges are outside: with left 10 and right 50, a release at x = 49
        // clicks and one at x = 50 only ends the press.
        if (event.ptMouse.x >= r.left && event.ptMouse.x < r.right && event.ptMouse.y >= r.top &&
            event.ptMouse.y < r.bottom)
          Activate();
      }
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) m_bHot = true;
      Invalidate();
      // Leaves the switch instead of returning, so that the base class also gets the event and
      // sends its enter notification.
      break;
    case UIEVENT_MOUSELEAVE:
      m_bHot = false;
      Invalidate();
      break;
    case UIEVENT_KEYDOWN:
      if (event.chKey == L' ' || event.chKey == L'\r') Activate();
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

bool CButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  std::wstring v = pstrValue;
  if (EqualsNoCase(pstrName, L"normalimage"))
    SetNormalImage(pstrValue);
  else if (EqualsNoCase(pstrName, L"hotimage"))
    SetHotImage(pstrValue);
  else if (EqualsNoCase(pstrName, L"pushedimage"))
    SetPushedImage(pstrValue);
  else if (EqualsNoCase(pstrName, L"focusedimage"))
    SetFocusedImage(pstrValue);
  else if (EqualsNoCase(pstrName, L"disabledimage"))
    SetDisabledImage(pstrValue);
  else if (EqualsNoCase(pstrName, L"hottextcolor"))
    SetHotTextColor(render::ParseColor(v));
  else if (EqualsNoCase(pstrName, L"pushedtextcolor"))
    SetPushedTextColor(render::ParseColor(v));
  else if (EqualsNoCase(pstrName, L"focusedtextcolor") || EqualsNoCase(pstrName, L"focustextcolor"))
    SetFocusedTextColor(render::ParseColor(v));
  else
    return CLabelUI::SetAttribute(pstrName, pstrValue);
  return true;
}

void CButtonUI::PaintStatusImage(cairo_t* cr) {
  // The drawing happens inside the conditions: a state whose picture cannot be drawn falls through
  // to the next. A pushed, hovered button with no pushed picture shows the hot one, and the normal
  // picture is the last resort.
  if (!IsEnabled() && DrawImage(cr, m_sDisabledImage)) {
  } else if (m_bPushed && DrawImage(cr, m_sPushedImage)) {
  } else if (m_bHot && DrawImage(cr, m_sHotImage)) {
  } else if (m_bFocused && DrawImage(cr, m_sFocusedImage)) {
  } else {
    DrawImage(cr, m_sNormalImage);
  }
  DrawImage(cr, m_sForeImage);
}

void CButtonUI::PaintText(cairo_t* cr) {
  DWORD color = TextColorForState();
  if (IsEnabled()) {
    // A colour of 0 counts as not set and lets the next state decide, in the same order as the
    // pictures.
    if (m_bPushed && m_dwPushedTextColor)
      color = m_dwPushedTextColor;
    else if (m_bHot && m_dwHotTextColor)
      color = m_dwHotTextColor;
    else if (m_bFocused && m_dwFocusedTextColor)
      color = m_dwFocusedTextColor;
  }
  RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
          m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
  render::DrawText(cr, m_pManager, rc, m_sText, color, m_iFont, m_uTextStyle, m_bShowHtml);
}

}  // namespace DuiLib
