/*
 * Turns clicks and slider moves on the filter rows into calls on the streams object and into the
 * beauty record of the settings. Notify passes a click first to the option handler, which stores
 * the choice, tells the effect handler and sends the filter, then to the slider handler, which
 * works on the selected row. Both read the record, change it and write it back, so they share
 * state only through the settings and the row controls. ShowFilterValues replays the stored choice
 * and ClearFilter undoes it.
 */
#include "effects/CCamFilterTab.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "core/CSettings.h"
#include "core/TextConvert.h"
#include "duilib/CButtonUI.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CHorizontalLayoutUI.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CSliderUI.h"
#include "duilib/CVerticalLayoutUI.h"
#include "effects/ColourRows.h"
#include "effects/EffectPageTools.h"
#include "kit/PageOptions.h"
#include "models/CEffectEventHandler.h"
#include "partner_streams/ISorvelStreams.h"
#include "shadeworks/BeautyParams.h"
#include "shadeworks/FaceKitCodes.h"
#include "win32/windows.h"

using namespace DuiLib;

namespace {

constexpr wchar_t kOption[] = L"optColorFilter";  // 14 characters, then the row index
constexpr wchar_t kMinus[] = L"minColorFilter";
constexpr wchar_t kSlider[] = L"sliderColorFilter";
constexpr wchar_t kPlus[] = L"addColorFilter";
constexpr wchar_t kValue[] = L"valueColorFilter";
constexpr ColourRowsPage kPage{
    L"CamFilter.xml",
    L"titleLayoutColorFilter",
    L"ColorFilters.json",
    {kOption, kMinus, kSlider, kPlus, kValue, 100, L"padding=\"10,0,0,0\" height=\"58\" width=\"78\"", 40, 160, 50},
    L"file='img/slider_subtitle_value.png' dest='0,0,280,12'",
    true};

// Points into the caller's record, so a strength written through it is kept only once that record
// goes back with SetBeautification. Rows without a slot, negative ones included, give null.
int32_t* StrengthSlot(BeautificationSettings& record, int row) {
  return row >= 0 && row < CCamFilterTab::kStoredRows ? &record.filterValue[row] : nullptr;
}

BeautificationSettings ReadBeauty() {
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  return record;
}

}  // namespace

CCamFilterTab::CCamFilterTab(CPaintManagerUI* manager) : CColourRowsTab(manager, kPage) {}

void CCamFilterTab::Notify(TNotifyUI& msg) {
  if (!IsVisible()) return;
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_VALUECHANGED) == 0 || msg.sType.CompareNoCase(L"movevaluechanged") == 0) {
    OnSliderValueChanged(msg);
  } else if (msg.sType.CompareNoCase(DUI_MSGTYPE_CLICK) == 0) {
    // A click on minus or plus is no option click, so the first handler returns early and the
    // second steps the selected row. A click on an option arrives before it flips, so a newly
    // chosen row is not yet selected when the slider handler looks.
    OnOptionClick(msg);
    OnSliderValueChanged(msg);
  } else if (msg.sType.CompareNoCase(DUI_MSGTYPE_MOUSEENTER) == 0) {
    OnSliderMouseEnter(msg);
  }
}

void CCamFilterTab::OnOptionClick(TNotifyUI& msg) {
  BeautificationSettings record = ReadBeauty();
  if (!msg.pSender || !StartsWith(msg.pSender->GetName(), kOption)) return;
  auto* clicked = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"));
  if (!clicked) return;
  // The option flips after its click is reported: this is its state before the click.
  const bool wasSelected = clicked->IsSelected();
  const int index = RowOf(msg.pSender, kOption);
  EffectItem item{};
  m_loader.GetItemByIndex(index, item);
  // With row 2 stored and row 5 clicked while unselected, 5 differs from 2 and 2 is not -1, so row
  // 2's option is unselected here. Two selected options would make the slider handler serve both
  // rows.
  if (index != record.filterNum && record.filterNum != -1 && !wasSelected) {
    if (auto* previous = Row<COptionUI>(kOption, record.filterNum)) previous->Selected(false, true);
  }
  EnableSliderRow(index, wasSelected);
  std::wcsncpy(record.filterName, item.name, kSettingsTextChars - 1);
  record.filterNum = index;
  // Saved before the handler is told: on a removal ClearFilter writes -1 and an empty name, and a
  // save after that would bring the filter back.
  CSettings::GetInstance()->SetBeautification(&record);

  const ColorItem color = m_loader.GetColorItem(item.name);
  const MyEffectEntry entry{kCategoryColorFilters, index, item.showName, item.name};
  if (m_handler) {
    const int result = wasSelected ? m_handler->OnRemoveMyEffect(&entry) : m_handler->OnAddMyEffect(&entry);
    // A removal went through the host, which took the filter off with ClearFilter.
    if (wasSelected && result == 0) return;
    if (result == 1) return;
    if (result == 2) clicked->Selected(false, true);
  }
  ApplyFilter(color, index, !wasSelected);
}

void CCamFilterTab::OnSliderValueChanged(TNotifyUI& msg) {
  for (int k = 0; k < m_loader.GetCount(); ++k) {
    auto* option = Row<COptionUI>(kOption, k);
    auto* slider = Row<CSliderUI>(kSlider, k);
    if (!option || !option->IsSelected() || !slider) continue;
    BeautificationSettings record = ReadBeauty();
    // Done before the slider is read, so the stored and the sent strength are the value after a
    // minus or plus step.
    StepAndShowValue(msg, k, slider);
    if (int32_t* slot = StrengthSlot(record, k)) *slot = slider->GetValue();
    if (m_streams) m_streams->SetBeautyParam(BEAUTY_FILTER_LEVEL, static_cast<unsigned>(slider->GetValue()));
    CSettings::GetInstance()->SetBeautification(&record);
  }
}

// Each kind sets both the colour style and the filter item, so whatever a filter of another kind
// left in either one is replaced. Rows from kStoredRows on are refused here, as is a missing
// streams object.
void CCamFilterTab::ApplyFilter(const ColorItem& color, int index, bool apply) {
  if (!m_streams || index < 0 || index >= kStoredRows) return;
  auto* slider = Row<CSliderUI>(kSlider, index);
  switch (color.kind) {
    case 0: {
      // The whole path, however long the data folder: a cut one would name another file.
      const std::string path = std::string(color.folderPath) + color.effectFile;
      m_streams->SetColorStyle(path.c_str(), nullptr);
      m_streams->LoadEffectItem(L"", ITEM_KIND_FILTER, 0);
      break;
    }
    case 1:
      m_streams->SetColorStyle(color.folderPath, color.effectFile);
      m_streams->LoadEffectItem(L"", ITEM_KIND_FILTER, 0);
      break;
    default: {
      wchar_t name[MAX_PATH] = {};
      AnsiToWide(color.effectFile, name, MAX_PATH);
      m_streams->SetColorStyle(nullptr, nullptr);
      m_streams->LoadEffectItem(name, ITEM_KIND_FILTER, 0);
      if (slider)
        m_streams->SetBeautyParam(BEAUTY_FILTER_LEVEL, apply ? static_cast<unsigned>(slider->GetValue()) : 0u);
      break;
    }
  }
}

void CCamFilterTab::ShowFilterValues() {
  BeautificationSettings record = ReadBeauty();
  // A record with a row but no name gets the name from the list and is saved, since the item is
  // looked up by name below.
  if (record.filterName[0] == 0 && record.filterNum != -1) {
    std::wstring name;
    m_loader.GetName(record.filterNum, name);
    std::wcsncpy(record.filterName, name.c_str(), kSettingsTextChars - 1);
    CSettings::GetInstance()->SetBeautification(&record);
  }
  if (record.filterName[0] != 0) {
    const ColorItem color = m_loader.GetColorItem(record.filterName);
    EffectItem item{};
    m_loader.GetItemByName(record.filterName, item);
    // An item without a name or a shown name ends the restore here, before an effect is announced
    // or a row is changed.
    if (item.name[0] == 0 || item.showName[0] == 0) return;
    const MyEffectEntry entry{kCategoryColorFilters, record.filterNum, item.showName, item.name};
    if (m_handler && m_handler->OnAddMyEffect(&entry) == 1) return;
    ApplyFilter(color, record.filterNum, true);
  }
  // Only the rows the list built: a shorter list has no row for the later strengths.
  for (int k = 0; k < kStoredRows && k < m_loader.GetCount(); ++k) {
    const int value = *StrengthSlot(record, k);
    if (auto* slider = Row<CSliderUI>(kSlider, k)) slider->SetValue(value);
    if (auto* label = Row<CLabelUI>(kValue, k)) label->SetText(DecimalText(value).c_str());
  }
  if (auto* option = Row<COptionUI>(kOption, record.filterNum)) option->Selected(true, true);
  EnableSliderRow(record.filterNum, false);
}

void CCamFilterTab::ResetSliders() {
  for (int k = 0; k < m_loader.GetCount(); ++k) {
    if (auto* slider = Row<CSliderUI>(kSlider, k)) slider->SetEnabled(false);
  }
  // UpdateWindow paints at once, so the disabled look reaches the screen; without it both changes
  // would fold into one later paint.
  if (m_owner) UpdateWindow(m_owner);
  for (int k = 0; k < m_loader.GetCount(); ++k) {
    if (auto* slider = Row<CSliderUI>(kSlider, k)) slider->SetEnabled(true);
  }
}

void CCamFilterTab::ClearFilter(int index, int, bool keepOption) {
  BeautificationSettings record = ReadBeauty();
  if (m_streams) {
    m_streams->SetColorStyle(nullptr, nullptr);
    m_streams->LoadEffectItem(L"", ITEM_KIND_FILTER, 0);
  }
  auto* option = Row<COptionUI>(kOption, index);
  if (option && !keepOption) {
    option->Selected(false, true);
    if (auto* minus = Row<CControlUI>(kMinus, index)) minus->SetEnabled(false);
    if (auto* plus = Row<CControlUI>(kPlus, index)) plus->SetEnabled(false);
    if (auto* slider = Row<CSliderUI>(kSlider, index)) slider->SetForeImage(L"");
  }
  // Both fields must go: with the name empty and the number left at 4, ShowFilterValues would look
  // up row 4's name and put the filter back. The strengths in filterValue stay.
  record.filterNum = -1;
  record.filterName[0] = 0;
  CSettings::GetInstance()->SetBeautification(&record);
}

bool CCamFilterTab::GetFilterShowName(int index, wchar_t* out) const {
  EffectItem item{};
  if (!out || !m_loader.GetItemByIndex(index, item)) return false;
  // wcsncpy adds no terminator when the name fills the 259 characters it may copy, hence the
  // explicit zero in the last place. On failure out is left untouched.
  std::wcsncpy(out, item.showName, MAX_PATH - 1);
  out[MAX_PATH - 1] = 0;
  return true;
}
