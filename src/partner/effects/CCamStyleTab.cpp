/*
 * Applies complete looks, each a face-kit filter plus lip, blush, eyebrow and eyeshadow makeup,
 * all scaled by one slider. A click on an option stores the row and sends the matching table
 * record with its pictures; a slider change or a minus or plus step stores the value and sends the
 * style without them. Both ways end in ApplyStyle, which reads the slider itself. The list rows
 * and the table must keep the same order, because the slider path uses the row number as the
 * record number.
 */
#include "effects/CCamStyleTab.h"

#include <cstring>
#include <cwchar>
#include <optional>

#include "core/CJsonManager.h"
#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CSliderUI.h"
#include "effects/ColourRows.h"
#include "effects/EffectPageTools.h"
#include "kit/PageOptions.h"
#include "log.h"
#include "models/LipColour.h"
#include "partner_streams/ISorvelStreams.h"
#include "shadeworks/BeautyParams.h"
#include "shadeworks/FaceKitCodes.h"
#include "win32/file_limits.h"

using namespace DuiLib;

namespace {

constexpr wchar_t kOption[] = L"optColorStyle";  // 13 characters, then the row index
constexpr wchar_t kMinus[] = L"minColorStyle";
constexpr wchar_t kSlider[] = L"sliderColorStyle";
constexpr wchar_t kPlus[] = L"addColorStyle";
constexpr wchar_t kValue[] = L"valueColorStyle";
constexpr ColourRowsPage kPage{
    L"CamStyle.xml",
    L"titleLayoutColorStyle",
    L"ColorStyles.json",
    {kOption, kMinus, kSlider, kPlus, kValue, 105, L"height=\"60\" width=\"70\"", 35, 180, 0},
    nullptr,
    false};

// Maps 0..100 onto 0..maximum and drops the fraction: 33 with a maximum of 90 is 29.7 and gives
// 29. The 100.0 matters, as an integer division would give 0 for every value from 0 to 99.
int Scaled(int sliderValue, int maximum) { return static_cast<int>(sliderValue / 100.0 * maximum); }

}  // namespace

// Each number is the strength its part reaches with the slider at 100.
const ColorStyleRecord CCamStyleTab::kColorStyleTable[kStyles] = {
    {L"mu_lip_01", 90, L"mu_blush_01", 90, L"mu_eyebrow_01", 50, L"mu_eyeshadow_01", 90, L"fennen3", 100},
    {L"mu_lip_19", 75, L"mu_blush_21", 100, L"mu_eyebrow_17", 50, L"mu_eyeshadow_19", 95, L"bailiang", 75},
    {L"mu_lip_20", 80, L"mu_blush_22", 90, L"mu_eyebrow_18", 45, L"mu_eyeshadow_20", 65, L"xiaoqingxin1", 80},
    {L"mu_lip_17", 90, L"mu_blush_19", 80, L"mu_eyebrow_12", 60, L"mu_eyeshadow_17", 80, L"nuansediao1", 80},
};

CCamStyleTab::CCamStyleTab(CPaintManagerUI* manager) : CColourRowsTab(manager, kPage) {}

void CCamStyleTab::Notify(TNotifyUI& msg) {
  if (!IsVisible()) return;
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_CLICK) == 0) {
    OnOptionClick(msg);
    OnSliderValueChanged(msg);
  } else if (msg.sType.CompareNoCase(DUI_MSGTYPE_VALUECHANGED) == 0) {
    // A style follows its slider when the slider is released, not while it is dragged.
    OnSliderValueChanged(msg);
    OnSliderMouseEnter(msg);
  } else if (msg.sType.CompareNoCase(DUI_MSGTYPE_MOUSEENTER) == 0) {
    OnSliderMouseEnter(msg);
  }
}

int CCamStyleTab::RecordOfEffect(const char* effect) {
  // The list holds the table's four styles in its order, so the fourth name applies the fourth
  // record; a name the table does not know applies nothing.
  static const char* const kNames[kStyles] = {"taohuazhuang", "naiyouzhuang", "qingtouzhuang", "dongrizhuang"};
  // A null name ends the loop at once and gives -1.
  for (int i = 0; effect && i < kStyles; ++i) {
    if (std::strcmp(effect, kNames[i]) == 0) return i;
  }
  return -1;
}

void CCamStyleTab::OnOptionClick(TNotifyUI& msg) {
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  if (!msg.pSender || !StartsWith(msg.pSender->GetName(), kOption)) return;
  auto* clicked = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"));
  if (!clicked) return;
  // This is the state before the click, since the option flips only after the click is reported.
  const bool wasSelected = clicked->IsSelected();
  const int index = RowOf(msg.pSender, kOption);
  EffectItem item{};
  m_loader.GetItemByIndex(index, item);
  if (index != record.styleNum && record.styleNum != -1 && !wasSelected) {
    if (auto* previous = Row<COptionUI>(kOption, record.styleNum)) previous->Selected(false, true);
  }
  EnableSliderRow(index, wasSelected);
  std::wcsncpy(record.styleName, item.name, kSettingsTextChars - 1);
  record.styleNum = index;
  // Saved before the streams check, so the choice is kept even when there is nothing to send it
  // to.
  CSettings::GetInstance()->SetBeautification(&record);
  // Also a click that unselects the style sends it again, with its pictures.
  if (!m_streams) return;
  const int styleRecord = RecordOfEffect(m_loader.GetColorItem(item.name).effectFile);
  if (styleRecord >= 0) ApplyStyle(styleRecord, true);
}

void CCamStyleTab::OnSliderValueChanged(TNotifyUI& msg) {
  for (int k = 0; k < m_loader.GetCount(); ++k) {
    auto* option = Row<COptionUI>(kOption, k);
    if (!option || !option->IsSelected()) continue;
    auto* slider = Row<CSliderUI>(kSlider, k);
    if (!slider) return;
    StepAndShowValue(msg, k, slider);
    BeautificationSettings record{};
    CSettings::GetInstance()->GetBeautification(&record);
    // One value serves every style, unlike the filter page with its strength per stored row.
    record.styleValue = slider->GetValue();
    CSettings::GetInstance()->SetBeautification(&record);
    ApplyStyle(k, false);
    return;
  }
}

// Sends a record at the strength of the slider in the row of the same number. Record 1 with the
// slider at 40 gives filter 30, lip 30, blush 40, eyebrow 20 and eyeshadow 38. Without textures
// the makeup paths go as null, and only strengths and colour are sent.
void CCamStyleTab::ApplyStyle(int recordIndex, bool withTextures) {
  if (recordIndex < 0 || recordIndex >= kStyles || !m_streams) return;
  auto* slider = Row<CSliderUI>(kSlider, recordIndex);
  if (!slider) return;
  const int s = slider->GetValue();
  const ColorStyleRecord& style = kColorStyleTable[recordIndex];
  // The filter page uses the same colour style, filter item and level, so a style replaces a
  // filter chosen there.
  m_streams->SetColorStyle(nullptr, nullptr);
  m_streams->LoadEffectItem(style.filter, ITEM_KIND_FILTER, 0);
  m_streams->SetBeautyParam(BEAUTY_FILTER_LEVEL, static_cast<unsigned>(Scaled(s, style.filterMax)));

  std::wstring data;
  GetAppDataFolder(data);
  const std::wstring makeup = data + L"Effects/Makeup/";
  const std::wstring lipPath = makeup + style.lipFile + L".json";
  std::optional<LipColour> lip;
  {
    CJsonManager json(file_limits::kPackageConfigBytes);
    // Leaves with the filter already sent and the makeup not, as does a preset without a usable
    // colour below.
    if (!json.Load(lipPath.c_str())) return;
    lip = LipPresetColour(json.GetNode(nullptr));
  }
  if (!lip) {
    LOGW("lip preset '%s' refused: its \"rgba\" is no array of four numbers", WideToUtf8(lipPath).c_str());
    return;
  }
  const double* colour = lip->rgba;
  m_streams->SetMakeup(MAKEUP_LIP, Scaled(s, style.lipMax), colour, withTextures ? lipPath.c_str() : nullptr);
  const struct {
    MakeupPart part;
    const wchar_t* picture;
    int maximum;
  } parts[] = {{MAKEUP_BLUSH, style.blush, style.blushMax},
               {MAKEUP_EYEBROW, style.eyebrow, style.eyebrowMax},
               {MAKEUP_EYESHADOW, style.eyeshadow, style.eyeshadowMax}};
  for (const auto& part : parts) {
    const std::wstring path = makeup + part.picture + L".png";
    // The table gives these parts a picture but no colour of their own, so the lip preset's colour
    // goes with each.
    m_streams->SetMakeup(part.part, Scaled(s, part.maximum), colour, withTextures ? path.c_str() : nullptr);
  }
}
