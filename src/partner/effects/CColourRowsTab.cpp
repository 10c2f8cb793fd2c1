/*
 * Builds a page of numbered rows from a json file and works their strength lines by control name.
 * DoInit loads the skin and then the rows; a row's controls are found by a prefix plus the row
 * index, with Row and RowOf translating between the two. No pointers to row controls are kept, so
 * each use looks them up again.
 */
#include "effects/CColourRowsTab.h"

#include <cwchar>
#include <string>

#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CSliderUI.h"
#include "effects/EffectPageTools.h"
#include "kit/ControlLookup.h"
#include "kit/PageOptions.h"
#include "win32/windows.h"

using namespace DuiLib;

namespace {

// Every page of the special-effects window is this size.
constexpr int kPageWidth = 440, kPageHeight = 380;

}  // namespace

// page is kept by reference, so it must outlive the tab.
CColourRowsTab::CColourRowsTab(CPaintManagerUI* manager, const ColourRowsPage& page)
    : m_page(page), m_manager(manager) {}

CColourRowsTab::~CColourRowsTab() {
  if (m_manager && m_notifierAdded) m_manager->RemoveNotifier(this);
}

template <typename T>
T* CColourRowsTab::Row(const wchar_t* prefix, int index) const {
  // No row is chosen (-1): there is nothing to look for.
  if (index < 0) return nullptr;
  return FindControlAs<T>(m_manager, this, prefix + DecimalText(index));
}

// The template's body is visible only here, so the pages built on this class can link with just
// these four types; another type needs its own line.
template CControlUI* CColourRowsTab::Row<CControlUI>(const wchar_t*, int) const;
template COptionUI* CColourRowsTab::Row<COptionUI>(const wchar_t*, int) const;
template CSliderUI* CColourRowsTab::Row<CSliderUI>(const wchar_t*, int) const;
template CLabelUI* CColourRowsTab::Row<CLabelUI>(const wchar_t*, int) const;

// Only the prefix's length is passed on, so the caller must already know that the name starts with
// it. control must not be null.
int CColourRowsTab::RowOf(const CControlUI* control, const wchar_t* prefix) const {
  return IndexAfterPrefix(control->GetName(), static_cast<int>(std::wcslen(prefix)));
}

void CColourRowsTab::DoInit() {
  if (!BuildPageSkin(this, m_manager, m_page.skin, kPageWidth, kPageHeight, &m_notifierAdded)) return;
  m_loader.LoadColorList(m_page.rowsFile);
  auto* list = FindControlAs<CContainerUI>(m_manager, this, m_page.rowsList);
  if (!list) return;
  list->RemoveAll();
  for (int k = 0; k < m_loader.GetCount(); ++k) {
    std::wstring thumbnail, showName;
    m_loader.GetThumbnail(k, thumbnail);
    m_loader.GetShowName(k, showName);
    AddColourRow(list, m_page.look, k, showName, thumbnail);
  }
}

void CColourRowsTab::StepAndShowValue(TNotifyUI& msg, int k, CSliderUI* slider) {
  const ColourRowLook& look = m_page.look;
  // The sender is tested for null because Row answers null for a missing control, and two nulls
  // would compare equal.
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_CLICK) == 0 && msg.pSender) {
    if (msg.pSender == Row<CControlUI>(look.minus, k) && slider->GetValue() > slider->GetMinValue()) {
      slider->SetValue(slider->GetValue() - 1);
    } else if (msg.pSender == Row<CControlUI>(look.plus, k) && slider->GetValue() < slider->GetMaxValue()) {
      slider->SetValue(slider->GetValue() + 1);
    }
  }
  // Read after the step, so the label shows the new value.
  if (auto* label = Row<CLabelUI>(look.value, k)) label->SetText(DecimalText(slider->GetValue()).c_str());
}

void CColourRowsTab::OnSliderMouseEnter(TNotifyUI& msg) {
  if (!msg.pSender || !StartsWith(msg.pSender->GetName(), m_page.look.slider)) return;
  if (auto* slider = dynamic_cast<CSliderUI*>(msg.pSender)) {
    slider->SetToolTip(DecimalText(slider->GetMouseEnterValue()).c_str());
  }
}

// An index of -1 matches no row and so turns every strength line off.
void CColourRowsTab::EnableSliderRow(int index, bool wasSelected) {
  const ColourRowLook& look = m_page.look;
  for (int k = 0; k < m_loader.GetCount(); ++k) {
    const bool on = k == index && !wasSelected;
    if (auto* minus = Row<CControlUI>(look.minus, k)) minus->SetEnabled(on);
    if (auto* plus = Row<CControlUI>(look.plus, k)) plus->SetEnabled(on);
    if (auto* slider = Row<CSliderUI>(look.slider, k)) {
      slider->SetEnabled(on);
      slider->SetMouseEnabled(on);
      if (m_page.sliderOn) slider->SetForeImage(on ? m_page.sliderOn : L"");
    }
    // UpdateWindow paints what is pending at once instead of waiting for the message loop.
    if (on && m_owner && m_page.repaintOwnerOnTurnOn) UpdateWindow(m_owner);
  }
}
