/*
 * Holds the state and default behaviour shared by the controls: position, text, colours, pictures,
 * flags and attributes. Text attributes come in through ApplyAttributeList and SetAttribute, which
 * convert each value and call the matching setter. Setters that change the look call Invalidate,
 * and those that change size or place call NeedParentUpdate; both do nothing until SetManager has
 * supplied a manager. DoPaint runs a fixed series of steps that derived classes can replace one by
 * one.
 */
#include "duilib/CControlUI.h"

#include <algorithm>
#include <cwctype>

#include "Render.h"
#include "duilib/CPaintManagerUI.h"

namespace DuiLib {

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
  // The manager must forget the control before its memory goes. The derived parts are already
  // destroyed at this point, so virtual calls made from here reach this class's versions.
  if (m_pManager) m_pManager->ReapControl(this);
}

LPCTSTR CControlUI::GetClass() const { return L"ControlUI"; }

// Derived classes test their own name and then ask their base, so the chain ends here and an
// unknown name gives null.
LPVOID CControlUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"Control")) return this;
  return nullptr;
}

void CControlUI::SetText(LPCTSTR pstrText) {
  m_sText = pstrText;
  Invalidate();
}

void CControlUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  m_bVisible = bVisible;
  // A control that is no longer visible must not go on receiving the keyboard.
  if (!IsVisible() && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
  NeedParentUpdate();
}

void CControlUI::SetInternVisible(bool bVisible) {
  // Set by the parent and kept apart from m_bVisible, so the control's own setting survives the
  // parent being hidden and shown again. No update is asked for, because containers also call this
  // during layout.
  m_bInternVisible = bVisible;
  if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

void CControlUI::SetEnabled(bool bEnable) {
  if (m_bEnabled == bEnable) return;
  m_bEnabled = bEnable;
  Invalidate();
}

void CControlUI::SetFocus() {
  if (m_pManager) m_pManager->SetFocus(this);
}

void CControlUI::SetFixedWidth(int cx) {
  // A negative size is ignored and the old one stays; 0 is accepted.
  if (cx < 0) return;
  m_cxyFixed.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_cxyFixed.cy = cy;
  NeedParentUpdate();
}

void CControlUI::SetFixedXY(SIZE xy) {
  m_ptFixed = POINT{xy.cx, xy.cy};
  NeedParentUpdate();
}

void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // An inverted rectangle is collapsed, so m_rcItem has no negative size: left 50 and right 30
  // become 50 and 50.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  m_rcItem = rc;
  // Containers pass false when they place their children, so one layout does not ask for a repaint
  // per child.
  if (bNeedInvalidate) Invalidate();
}

void CControlUI::SetFloat(bool bFloat) {
  m_bFloat = bFloat;
  NeedParentUpdate();
}

void CControlUI::SetPadding(RECT rcPadding) {
  m_rcPadding = rcPadding;
  NeedParentUpdate();
}

void CControlUI::SetBkImage(LPCTSTR pStrImage) {
  m_sBkImage = pStrImage;
  Invalidate();
}

void CControlUI::SetBkColor(DWORD dwBackColor) {
  m_dwBkColor = dwBackColor;
  Invalidate();
}

void CControlUI::SetForeImage(LPCTSTR pStrImage) {
  m_sForeImage = pStrImage;
  Invalidate();
}

void CControlUI::SetFont(int index) {
  m_iFont = index;
  Invalidate();
}

void CControlUI::SetTextColor(DWORD dwTextColor) {
  m_dwTextColor = dwTextColor;
  Invalidate();
}

void CControlUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Invalidate();
}

void CControlUI::SetShowHtml(bool bShowHtml) {
  m_bShowHtml = bShowHtml;
  Invalidate();
}

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  m_pManager = pManager;
  m_pParent = pParent;
  if (bInit && pManager && !m_bInited) {
    // Set before the call, so DoInit runs once even if it leads back here or the control is
    // attached again later.
    m_bInited = true;
    DoInit();
  }
}

void CControlUI::Invalidate() {
  // No rectangle is passed on: the request concerns the window as a whole.
  if (m_pManager) m_pManager->Invalidate();
}

void CControlUI::NeedParentUpdate() {
  // The request goes straight to the manager and not through m_pParent.
  if (m_pManager) m_pManager->NeedUpdate();
}

bool CControlUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  // Both arguments must be non-null, as strings are built from them. The name is lowered below, so
  // attribute names match in either case.
  std::wstring n = pstrName, v = pstrValue;
  for (auto& c : n) c = static_cast<wchar_t>(towlower(c));
  using namespace render;
  if (n == L"name")
    SetName(pstrValue);
  else if (n == L"text")
    SetText(pstrValue);
  else if (n == L"tooltip")
    SetToolTip(pstrValue);
  else if (n == L"userdata")
    SetUserData(pstrValue);
  else if (n == L"visible")
    SetVisible(ParseBool(v));
  else if (n == L"enabled")
    SetEnabled(ParseBool(v));
  else if (n == L"mouse")
    SetMouseEnabled(ParseBool(v));
  else if (n == L"width")
    SetFixedWidth(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  else if (n == L"height")
    SetFixedHeight(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  else if (n == L"pos") {
    // The four numbers are edges and not sizes: 10,20,110,50 gives position 10,20, width 100 and
    // height 30.
    RECT r = ParseRect(v);
    SetFixedXY(SIZE{r.left, r.top});
    SetFixedWidth(r.right - r.left);
    SetFixedHeight(r.bottom - r.top);
  } else if (n == L"float")
    SetFloat(ParseBool(v));
  else if (n == L"padding")
    SetPadding(ParseRect(v));
  else if (n == L"textpadding")
    SetTextPadding(ParseRect(v));
  else if (n == L"bkimage")
    SetBkImage(pstrValue);
  else if (n == L"foreimage")
    SetForeImage(pstrValue);
  else if (n == L"bkcolor")
    SetBkColor(ParseColor(v));
  else if (n == L"bordersize") {
    // Text that is not a number gives 0, which like a negative value means no border.
    m_nBorderSize = std::max(0, static_cast<int>(wcstol(pstrValue, nullptr, 10)));
    Invalidate();
  } else if (n == L"bordercolor") {
    m_dwBorderColor = ParseColor(v);
    Invalidate();
  } else if (n == L"textcolor")
    SetTextColor(ParseColor(v));
  else if (n == L"disabledtextcolor")
    SetDisabledTextColor(ParseColor(v));
  else if (n == L"font")
    SetFont(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  else if (n == L"showhtml")
    SetShowHtml(ParseBool(v));
  else if (n == L"align") {
    // Both bits are cleared first, so a new value replaces the old one; a value other than center
    // or right leaves the text at the left.
    m_uTextStyle &= ~(DUI_DT_CENTER | DUI_DT_RIGHT);
    if (v == L"center")
      m_uTextStyle |= DUI_DT_CENTER;
    else if (v == L"right")
      m_uTextStyle |= DUI_DT_RIGHT;
  } else if (n == L"valign") {
    m_uTextStyle &= ~(DUI_DT_VCENTER | DUI_DT_BOTTOM);
    if (v == L"center" || v == L"vcenter")
      m_uTextStyle |= DUI_DT_VCENTER;
    else if (v == L"bottom")
      m_uTextStyle |= DUI_DT_BOTTOM;
  } else if (n == L"multiline" || n == L"endellipsis") {
    if (n == L"multiline") {
      if (ParseBool(v))
        m_uTextStyle |= DUI_DT_WORDBREAK;
      else
        m_uTextStyle &= ~DUI_DT_WORDBREAK;
    }
  } else {
    // The end of the chain for unknown names: derived classes try theirs first. The pair stays
    // readable through GetCustomAttribute, and false tells the caller that nothing acted on it.
    AddCustomAttribute(pstrName, pstrValue);
    return false;
  }
  return true;
}

// Reads pairs such as width="80" text='Hi' and hands them one by one, from left to right, to the
// virtual SetAttribute, so derived attributes work too and a repeated name ends with its last
// value. Null is taken as an empty list.
void CControlUI::ApplyAttributeList(LPCTSTR pstrList) {
  std::wstring s = pstrList ? pstrList : L"";
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && iswspace(s[i])) ++i;
    size_t eq = s.find(L'=', i);
    if (eq == std::wstring::npos) break;
    std::wstring name = s.substr(i, eq - i);
    while (!name.empty() && iswspace(name.back())) name.pop_back();
    size_t q = eq + 1;
    while (q < s.size() && iswspace(s[q])) ++q;
    // A value must be quoted. At the first malformed pair the reading stops, and the pairs before
    // it stay applied.
    if (q >= s.size() || (s[q] != L'"' && s[q] != L'\'')) break;
    wchar_t quote = s[q];
    // Looks for the same kind of quote that opened the value, so the other kind may appear inside
    // it: 'a "b"' gives a "b". There is no escape for the opening kind.
    size_t end = s.find(quote, q + 1);
    if (end == std::wstring::npos) break;
    SetAttribute(name.c_str(), s.substr(q + 1, end - q - 1).c_str());
    i = end + 1;
  }
}

void CControlUI::AddCustomAttribute(LPCTSTR pstrName, LPCTSTR pstrAttr) {
  if (!pstrName || !*pstrName) return;
  // A repeated name replaces the earlier value, and a null value is stored as empty text.
  m_custom[pstrName] = pstrAttr ? pstrAttr : L"";
}

LPCTSTR CControlUI::GetCustomAttribute(LPCTSTR pstrName) const {
  auto it = m_custom.find(pstrName ? pstrName : L"");
  // The pointer refers to the stored text and is good only until that attribute is changed or
  // removed. A missing attribute looks the same as an empty one.
  return it == m_custom.end() ? L"" : it->second.c_str();
}

bool CControlUI::RemoveCustomAttribute(LPCTSTR pstrName) { return m_custom.erase(pstrName ? pstrName : L"") > 0; }

void CControlUI::DoEvent(TEventUI& event) {
  // Each event is matched once, and one not listed here is dropped. The wheel climbs from parent
  // to parent until a control handles it, or ends where there is no parent.
  if (event.Type == UIEVENT_SETFOCUS)
    m_bFocused = true;
  else if (event.Type == UIEVENT_KILLFOCUS)
    m_bFocused = false;
  else if (event.Type == UIEVENT_MOUSEENTER)
    SendNotify(DUI_MSGTYPE_MOUSEENTER);
  else if (event.Type == UIEVENT_MOUSELEAVE)
    SendNotify(DUI_MSGTYPE_MOUSELEAVE);
  else if (event.Type == UIEVENT_RBUTTONDOWN)
    SendNotify(DUI_MSGTYPE_RHCLICK);
  else if (m_pParent && (event.Type == UIEVENT_SCROLLWHEEL))
    m_pParent->DoEvent(event);
}

// Performs no action itself: derived classes call it first and go on only if it returns true.
bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

void CControlUI::SendNotify(LPCTSTR type, WPARAM w, LPARAM l) {
  if (m_pManager) m_pManager->SendNotify(this, type, w, l);
}

void CControlUI::DoPaint(cairo_t* cr, const RECT& rcPaint) {
  (void)rcPaint;
  // Later steps cover earlier ones, so the order matters: the text lies over the pictures, and the
  // border is drawn last.
  PaintBkColor(cr);
  PaintBkImage(cr);
  PaintStatusImage(cr);
  PaintText(cr);
  PaintBorder(cr);
}

void CControlUI::PaintBorder(cairo_t* cr) {
  // The top byte is the opacity: 0x00FF0000 draws no border whatever its size.
  if (m_nBorderSize > 0 && (m_dwBorderColor >> 24) != 0)
    render::StrokeRect(cr, m_rcItem, m_dwBorderColor, m_nBorderSize);
}

void CControlUI::PaintBkColor(cairo_t* cr) {
  if (m_dwBkColor) render::FillRect(cr, m_rcItem, m_dwBkColor);
}

void CControlUI::GetImages(std::vector<CDuiString>* images) const {
  // Appends to the caller's list without clearing it, so derived classes can call this and then
  // add their own pictures.
  for (const CDuiString* image : {&m_sBkImage, &m_sForeImage})
    if (!image->empty()) images->push_back(*image);
}

void CControlUI::PaintBkImage(cairo_t* cr) { DrawImage(cr, m_sBkImage); }

// The result lets a caller fall back to another picture or a plain frame.
bool CControlUI::DrawImage(cairo_t* cr, const CDuiString& image) { return render::DrawImage(cr, m_rcItem, image); }

DWORD CControlUI::TextColorForState() const { return IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor; }

void CControlUI::PaintText(cairo_t* cr) {
  if (m_sText.empty()) return;
  // Padding shrinks the text area on all four sides: a 100 by 30 control at 0,0 with a padding of
  // 5,2,5,2 leaves 5,2 to 95,28.
  RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
          m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
  render::DrawText(cr, m_pManager, rc, m_sText, TextColorForState(), m_iFont, m_uTextStyle, m_bShowHtml);
}

CControlUI* CControlUI::FindControlAt(POINT pt) {
  if (!IsVisible() || !m_bMouseEnabled) return nullptr;
  // The right and bottom edges are outside, so where two controls touch, a point on the shared
  // edge belongs to one of them: with right at 100, x = 99 hits and x = 100 does not.
  if (pt.x < m_rcItem.left || pt.x >= m_rcItem.right || pt.y < m_rcItem.top || pt.y >= m_rcItem.bottom) return nullptr;
  return this;
}

CControlUI* CControlUI::FindSubControl(LPCTSTR pstrName) { return (pstrName && m_sName == pstrName) ? this : nullptr; }

}  // namespace DuiLib
