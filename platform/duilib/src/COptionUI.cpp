/*
 * A button with an on/off state: alone it toggles, and in a named group it works as a radio
 * button. The manager keeps the group lists, so SetManager, SetGroup and the destructor keep this
 * option's entry in step with m_pManager and m_sGroupName. Selected then uses that list to switch
 * the others off.
 */
#include "duilib/COptionUI.h"

#include "Render.h"
#include "duilib/CPaintManagerUI.h"

namespace DuiLib {

COptionUI::~COptionUI() {
  if (m_pManager && !m_sGroupName.empty()) m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
}

LPCTSTR COptionUI::GetClass() const { return L"OptionUI"; }

LPVOID COptionUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"Option")) return this;
  return CButtonUI::GetInterface(pstrName);
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  if (m_pManager != pManager && m_pManager && !m_sGroupName.empty())
    m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
  // Worked out before the base call, which can change m_pManager and so hide the difference.
  bool joined = m_pManager != pManager;
  CButtonUI::SetManager(pManager, pParent, bInit);
  if (joined && pManager && !m_sGroupName.empty()) pManager->AddOptionGroup(m_sGroupName.c_str(), this);
}

void COptionUI::SetGroup(LPCTSTR pStrGroupName) {
  std::wstring name = pStrGroupName ? pStrGroupName : L"";
  if (name == m_sGroupName) return;
  if (m_pManager && !m_sGroupName.empty()) m_pManager->RemoveOptionGroup(m_sGroupName.c_str(), this);
  m_sGroupName = name;
  if (m_pManager && !m_sGroupName.empty()) m_pManager->AddOptionGroup(m_sGroupName.c_str(), this);
  // An option that is already selected switches off the others in its new group, without notices.
  Selected(m_bSelected, false);
}

void COptionUI::Selected(bool bSelected, bool bTriggerEvent) {
  // Runs before the early return below, so selecting an option that is already on still clears the
  // rest of its group. The inner call passes false and skips this block, so the recursion ends
  // there. With notices on, the others report 0 before this one reports 1.
  if (bSelected && m_pManager && !m_sGroupName.empty()) {
    for (COptionUI* other : m_pManager->GetOptionGroup(m_sGroupName.c_str())) {
      if (other != this && other->IsSelected()) other->Selected(false, bTriggerEvent);
    }
  }
  if (m_bSelected == bSelected) return;
  m_bSelected = bSelected;
  Invalidate();
  if (bTriggerEvent) SendNotify(DUI_MSGTYPE_SELECTCHANGED, bSelected ? 1 : 0);
}

bool COptionUI::Activate() {
  // The click is reported first; receivers see the state from before it.
  if (!CButtonUI::Activate()) return false;
  // A click cannot switch a grouped option off; only selecting another member does that.
  if (!m_sGroupName.empty())
    Selected(true);
  else
    Selected(!m_bSelected);
  return true;
}

void COptionUI::GetImages(std::vector<CDuiString>* images) const {
  CButtonUI::GetImages(images);
  if (!m_sSelectedImage.empty()) images->push_back(m_sSelectedImage);
}

bool COptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (EqualsNoCase(pstrName, L"group"))
    SetGroup(pstrValue);
  else if (EqualsNoCase(pstrName, L"selected"))
    Selected(render::ParseBool(pstrValue), false);
  else if (EqualsNoCase(pstrName, L"selectedimage"))
    SetSelectedImage(pstrValue);
  else if (EqualsNoCase(pstrName, L"selectedtextcolor"))
    SetSelectedTextColor(render::ParseColor(pstrValue));
  else
    return CButtonUI::SetAttribute(pstrName, pstrValue);
  return true;
}

void COptionUI::PaintStatusImage(cairo_t* cr) {
  // If the selected image is not drawn, the usual button states are painted instead.
  if (m_bSelected && IsEnabled() && DrawImage(cr, m_sSelectedImage)) {
    DrawImage(cr, m_sForeImage);
    return;
  }
  CButtonUI::PaintStatusImage(cr);
}

void COptionUI::PaintText(cairo_t* cr) {
  // A colour of 0 means none was set, and the text is painted as on a plain button.
  if (m_bSelected && IsEnabled() && m_dwSelectedTextColor) {
    RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
            m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
    render::DrawText(cr, m_pManager, rc, m_sText, m_dwSelectedTextColor, m_iFont, m_uTextStyle, m_bShowHtml);
    return;
  }
  CButtonUI::PaintText(cr);
}

}  // namespace DuiLib
