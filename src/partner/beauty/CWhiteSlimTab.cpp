#include "CWhiteSlimTab.h"

#include <cstdio>
#include <cwchar>

#include "CBeautyTipWnd.h"
#include "CPeripheralsManager.h"
#include "CSaveBeautifyTipWnd.h"
#include "CSettings.h"
#include "ShellUtilities.h"
#include "duilib/CButtonUI.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/CSliderUI.h"
#include "duilib/CVerticalLayoutUI.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "win32/windows.h"

using namespace DuiLib;

namespace {

enum Family {
  kWhitening, kBlur, kRedLevel, kSliming, kCheekThinning, kCheekV, kCheekNarrow, kCheekSmall, kCheekOval,
  kEyeEnlarging, kForehead, kNose, kMouth, kChin, kEyeBright, kToothWhiten
};

struct FamilyInfo {
  const wchar_t* slider;
  const wchar_t* label;
  const wchar_t* minus;
  const wchar_t* plus;
  bool skin;
  int32_t BeautificationSettings::*field;
};

// The page's sixteen slider families, in the order the page lists them.
const FamilyInfo kFamilyInfo[CWhiteSlimTab::kFamilies] = {
    {L"whiteningSlider", L"whiteningLabel", L"minuswhiteningBtn", L"addwhiteningBtn", true, &BeautificationSettings::colorLevel},
    {L"blurSlider", L"blurLabel", L"minusBlurBtn", L"addBlurBtn", true, &BeautificationSettings::blurLevel},
    {L"redLevelSlider", L"redLevelLabel", L"minusredLevelBtn", L"addredLevelBtn", true, &BeautificationSettings::redLevel},
    {L"slimingSlider", L"slimingLabel", L"minusslimingBtn", L"addslimingBtn", false, &BeautificationSettings::slimValue},
    {L"cheekThinningSlider", L"cheekThinningLabel", L"minuscheekThinningBtn", L"addcheekThinningBtn", false,
     &BeautificationSettings::cheekThinning},
    {L"cheekThinningVSlider", L"cheekThinningVLabel", L"minuscheekThinningVBtn", L"addcheekThinningVBtn", false,
     &BeautificationSettings::cheekV},
    {L"cheekThinningNarrowSlider", L"cheekThinningNarrowLabel", L"minuscheekThinningNarrowBtn",
     L"addcheekThinningNarrowBtn", false, &BeautificationSettings::cheekNarrow},
    {L"cheekThinningSmallSlider", L"cheekThinningSmallLabel", L"minuscheekThinningSmallBtn",
     L"addcheekThinningSmallBtn", false, &BeautificationSettings::cheekSmall},
    {L"cheekThinningOvalSlider", L"cheekThinningOvalLabel", L"minuscheekThinningOvalBtn", L"addcheekThinningOvalBtn",
     false, &BeautificationSettings::cheekOval},
    {L"eyeEnlargingSlider", L"eyeEnlargingLabel", L"minuseyeEnlargingBtn", L"addeyeEnlargingBtn", false,
     &BeautificationSettings::eyeEnlarging},
    {L"foreheadSlider", L"foreheadLabel", L"minusforeheadBtn", L"addforeheadBtn", false, &BeautificationSettings::forehead},
    {L"noseSlider", L"noseLabel", L"minusnoseBtn", L"addnoseBtn", false, &BeautificationSettings::nose},
    {L"mouthSlider", L"mouthLabel", L"minusmouthBtn", L"addmouthBtn", false, &BeautificationSettings::mouth},
    {L"chinSlider", L"chinLabel", L"minuschinBtn", L"addchinBtn", false, &BeautificationSettings::chin},
    {L"eyeBrightSlider", L"eyeBrightLabel", L"minuseyeBrightBtn", L"addeyeBrightBtn", false, &BeautificationSettings::eyeBright},
    {L"toothWhitenSlider", L"toothWhitenLabel", L"minustoothWhitenBtn", L"addtoothWhitenBtn", false,
     &BeautificationSettings::toothWhiten},
};

// The layouts shown only in the new face-warp version; the first four only with the new face kit.
const wchar_t* const kNewLayoutNames[CWhiteSlimTab::kNewLayouts] = {
    L"cheekThinningVVerticalLayout", L"cheekThinningNarrowVerticalLayout", L"cheekThinningSmallVerticalLayout",
    L"cheekThinningOvalVerticalLayout", L"foreHeadVerticalLayout", L"noseVerticalLayout", L"mouthVerticalLayout",
    L"chinVerticalLayout", L"toothWhitenVerticalLayout", L"eyeBrightVerticalLayout"};
constexpr int kFineCheekLayouts = 4;

// The order in which a shown preset reaches the sliders.
const int kShowOrder[CWhiteSlimTab::kFamilies] = {kWhitening, kBlur,   kRedLevel, kCheekThinning, kCheekV, kCheekNarrow,
                                                  kCheekSmall, kCheekOval, kEyeEnlarging, kSliming, kNose, kChin,
                                                  kForehead,  kMouth,  kEyeBright, kToothWhiten};

constexpr const wchar_t* kSliderFill = L"file='img/slider_subtitle_value.png' dest='0,0,280,12'";
constexpr const wchar_t* kCommonPreset = L"通用效果";

bool g_firstRepaint = true;

std::wstring Decimal(int value) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", value);
  return text;
}

int ClampPercent(int value) { return value < 0 ? 0 : value > 100 ? 100 : value; }

void CopyText(wchar_t* out, const std::wstring& text) {
  std::wcsncpy(out, text.c_str(), kSettingsTextChars - 1);
  out[kSettingsTextChars - 1] = L'\0';
}

}  // namespace

CWhiteSlimTab::CWhiteSlimTab(CPaintManagerUI* manager) : m_manager(manager) {}

CWhiteSlimTab::~CWhiteSlimTab() {
  if (m_manager && m_notifierAdded) m_manager->RemoveNotifier(this);
  if (m_tip) m_tip->ShowWindow(false);
  for (HWND popup : {m_tip ? m_tip->GetHWND() : nullptr, m_saveTip ? m_saveTip->GetHWND() : nullptr})
    if (popup && IsWindow(popup)) DestroyWindow(popup);
}

void CWhiteSlimTab::SetOwnerWindow(HWND owner) {
  m_owner = owner;
  if (m_tip) m_tip->SetOwnerWindow(owner);
  if (m_saveTip) m_saveTip->SetOwnerWindow(owner);
}

namespace {

template <class W>
std::unique_ptr<W> MakePopup(const wchar_t* name) {
  auto window = std::make_unique<W>();
  if (!window->Create(nullptr, name, 0x80000080, WS_EX_TOOLWINDOW)) return nullptr;
  window->CenterWindow();
  window->ShowWindow(false);
  return window;
}

}  // namespace

void CWhiteSlimTab::PlaceBesideOwner(HWND popup, int dx, int dy) {
  if (!popup || !m_owner) return;
  EnableWindow(m_owner, FALSE);
  RECT owner{};
  GetWindowRect(m_owner, &owner);
  SetWindowPos(popup, HWND_TOPMOST, owner.right - dx, owner.top + dy, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
}

template <class T>
T* CWhiteSlimTab::Find(const wchar_t* name, const wchar_t* iface) const {
  if (!m_manager) return nullptr;
  CControlUI* control = m_manager->FindSubControlByName(const_cast<CWhiteSlimTab*>(this), name);
  return control ? static_cast<T*>(control->GetInterface(iface)) : nullptr;
}

CControlUI* CWhiteSlimTab::CreateControl(LPCTSTR) { return nullptr; }

void CWhiteSlimTab::DoInit() {
  CDialogBuilder builder;
  CControlUI* root = builder.Create(L"WhiteSlim.xml", nullptr, this, m_manager);
  if (!root) {
    RemoveAll();
    return;
  }
  root->SetFixedHeight(550);
  root->SetFixedWidth(440);
  Add(root);
  if (m_manager && !m_notifierAdded) m_notifierAdded = m_manager->AddNotifier(this);

  m_useWhitening = Find<COptionUI>(L"optUseWhitening", L"Option");
  m_faceLayout = Find<CControlUI>(L"faceLayout", L"Control");
  for (int i = 0; i < kFaceShapes; ++i) m_faces[i] = Find<COptionUI>((L"optFace" + Decimal(i)).c_str(), L"Option");
  m_useNama = Find<COptionUI>(L"optUseNama", L"Option");
  m_editBeautify = Find<COptionUI>(L"optEditBeautify", L"Option");
  for (int i = 0; i < kFamilies; ++i) {
    m_families[i].slider = Find<CSliderUI>(kFamilyInfo[i].slider, L"Slider");
    m_families[i].label = Find<CLabelUI>(kFamilyInfo[i].label, L"Label");
    m_families[i].minus = Find<CButtonUI>(kFamilyInfo[i].minus, L"Button");
    m_families[i].plus = Find<CButtonUI>(kFamilyInfo[i].plus, L"Button");
  }
  m_reductionWhiten = Find<CButtonUI>(L"reductionwhitenBtn", L"Button");
  m_reductionFace = Find<CButtonUI>(L"reductionfaceBtn", L"Button");
  m_severeWhiten = Find<CButtonUI>(L"severewhitenBtn", L"Button");
  m_logitechWhiten = Find<CButtonUI>(L"logitechwhitenBtn", L"Button");
  m_bdbaWhiten = Find<CButtonUI>(L"bdbawhitenBtn", L"Button");
  m_switchNew = Find<CButtonUI>(L"switchNewBtn", L"Button");
  m_switchOld = Find<CButtonUI>(L"switchOldBtn", L"Button");
  m_saveBtn = Find<CButtonUI>(L"saveBeautifyBtn", L"Button");
  m_saveAnotherBtn = Find<CButtonUI>(L"saveAnotherBeautifyBtn", L"Button");
  m_createNewBtn = Find<CButtonUI>(L"createNewBeautifyBtn", L"Button");
  m_importBtn = Find<CButtonUI>(L"importFileBtn", L"Button");
  for (int i = 0; i < kNewLayouts; ++i) m_newLayouts[i] = Find<CControlUI>(kNewLayoutNames[i], L"Control");
  // Slimming is changed through its steps and the presets only.
  if (m_families[kSliming].slider) m_families[kSliming].slider->SetMouseEnabled(false);
  EnableEditing(false);
  m_tip = MakePopup<CBeautyTipWnd>(L"CBeautyTipWnd");
  m_saveTip = MakePopup<CSaveBeautifyTipWnd>(L"CSaveBeautifyTipWnd");
}

void CWhiteSlimTab::Notify(TNotifyUI& msg) {
  if (!IsVisible()) return;
  const CDuiString& type = msg.sType;
  if (type.CompareNoCase(L"selectchanged") == 0) OnSelectChanged(msg);
  else if (type.CompareNoCase(L"click") == 0) OnClick(msg);
  else if (type.CompareNoCase(L"itemselect") == 0 || type.CompareNoCase(L"valuechanged") == 0 ||
           type.CompareNoCase(L"movevaluechanged") == 0)
    OnValueChanged(msg);
  else if (type.CompareNoCase(L"killfocus") == 0) OnKillFocus(msg);
  else if (type.CompareNoCase(L"rhclick") == 0) OnRightClick(msg);
  else if (type.CompareNoCase(L"mouseenter") == 0) OnMouseEnter(msg);
}

// ---- notifications ----

void CWhiteSlimTab::OnSelectChanged(TNotifyUI& msg) {
  if (!m_streams || !msg.pSender) return;
  const CDuiString name = msg.pSender->GetName();
  if (m_useWhitening && name == L"optUseWhitening") {
    const bool on = m_useWhitening->IsSelected();
    ApplyControlsToEngine(on);
    BeautificationSettings settings{};
    CSettings::GetInstance()->GetBeautification(&settings);
    settings.enableWhitenessEffects = on ? 1 : 0;
    CSettings::GetInstance()->SetBeautification(&settings);
  } else if (m_editBeautify && name == L"optEditBeautify") {
    if (m_editBeautify->IsSelected()) {
      EnableEditing(true);
      EnablePresetOptions(false);
    } else if (IsPresetModified()) {
      AskDiscardChanges();
    } else {
      EnableEditing(false);
      EnablePresetOptions(true);
    }
  } else if (name.find(L"optFace") != CDuiString::npos) {
    // The option a group selection leaves reports its change too; only the chosen shape goes.
    auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"));
    if (option && option->IsSelected()) Send(12, std::wcstol(name.c_str() + 7, nullptr, 10));
  } else if (name.find(L"optBeautifyScene") != CDuiString::npos) {
    OnPresetSelected(msg);
  }
}

void CWhiteSlimTab::OnClick(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (!sender) return;
  auto skin = [&](int whitening, int blur, int red) {
    SetFamily(kWhitening, whitening);
    SetFamily(kBlur, blur);
    SetFamily(kRedLevel, red);
    ApplyControlsToEngine(true);
  };
  if (sender == m_reductionWhiten) skin(30, 35, 15);
  else if (sender == m_severeWhiten) skin(45, 45, 25);
  else if (sender == m_logitechWhiten) ApplyLogitechWhitening();
  else if (sender == m_bdbaWhiten) ApplyBdbaWhitening();
  else if (sender == m_reductionFace) {
    const std::pair<int, int> values[] = {{kSliming, 30}, {kCheekThinning, 25}, {kCheekV, 0},   {kCheekSmall, 0},
                                          {kCheekNarrow, 0}, {kCheekOval, 0},  {kEyeEnlarging, 20}, {kNose, 50},
                                          {kMouth, 50},      {kForehead, 50},  {kChin, 50},     {kEyeBright, 0},
                                          {kToothWhiten, 0}};
    for (const auto& [family, value] : values) SetFamily(family, value);
    if (m_faces[3]) m_faces[3]->Selected(true, false);
    ApplySettingsToEngine(true);
  } else if (sender == m_switchNew) SetFacewarpVersion(true);
  else if (sender == m_switchOld) SetFacewarpVersion(false);
  else {
    int delta = 0;
    const int family = FamilyOfStep(sender, &delta);
    if (family < 0 || !m_families[family].slider) return;
    int value = m_families[family].slider->GetValue() + delta;
    if (value < 0 || value > 100) value -= delta;
    SetFamily(family, value);
    if (kFamilyInfo[family].skin) ApplyControlsToEngine(true);
    else ApplySettingsToEngine(true);
  }
}

void CWhiteSlimTab::OnValueChanged(TNotifyUI& msg) {
  const int family = FamilyOfSlider(msg.pSender);
  if (family < 0) return;
  if (kFamilyInfo[family].skin) ApplyControlsToEngine(true);
  else ApplySettingsToEngine(true);
  UpdateValueLabels();
}

void CWhiteSlimTab::OnMouseEnter(TNotifyUI& msg) {
  if (!msg.pSender) return;
  CSliderUI* slider = nullptr;
  if (msg.pSender->GetName() == L"rejuvenationSlider") slider = m_families[kBlur].slider;
  else if (const int family = FamilyOfSlider(msg.pSender); family >= 0) slider = m_families[family].slider;
  if (slider) slider->SetToolTip(Decimal(slider->GetMouseEnterValue()).c_str());
}

void CWhiteSlimTab::OnKillFocus(TNotifyUI&) {
  // The preset context menu joins with the preset dialogs; nothing else reacts to a lost focus.
}

void CWhiteSlimTab::OnRightClick(TNotifyUI& msg) {
  if (!msg.pSender || msg.pSender->GetName().find(L"optBeautifyScene") == CDuiString::npos) return;
  const LPCTSTR key = msg.pSender->GetCustomAttribute(L"beautifyKeyName");
  m_contextPreset = key ? key : L"";
}

// ---- the page ----

int CWhiteSlimTab::FamilyOfSlider(const CControlUI* control) const {
  if (!control) return -1;
  const CDuiString name = control->GetName();
  for (int i = 0; i < kFamilies; ++i)
    if (name == kFamilyInfo[i].slider) return i;
  return -1;
}

int CWhiteSlimTab::FamilyOfStep(const CControlUI* control, int* delta) const {
  for (int i = 0; i < kFamilies; ++i) {
    if (control == m_families[i].minus) { *delta = -1; return i; }
    if (control == m_families[i].plus) { *delta = 1; return i; }
  }
  return -1;
}

int CWhiteSlimTab::SliderValue(int family) const {
  return m_families[family].slider ? m_families[family].slider->GetValue() : 0;
}

void CWhiteSlimTab::SetFamily(int family, int value) {
  SetSliderValue(value, true, m_families[family].slider, m_families[family].label);
}

void CWhiteSlimTab::SetSliderValue(int value, bool mouseEnabled, CSliderUI* slider, CLabelUI* label) {
  const std::wstring text = Decimal(value);
  if (slider) {
    slider->SetMouseEnabled(mouseEnabled);
    slider->SetValue(value);
    slider->SetToolTip(text.c_str());
  }
  if (label) label->SetText(text.c_str());
}

void CWhiteSlimTab::UpdateValueLabels() {
  for (const auto& family : m_families)
    if (family.label && family.slider) family.label->SetText(Decimal(ClampPercent(family.slider->GetValue())).c_str());
}

void CWhiteSlimTab::EnableEditing(bool on) {
  auto enable = [](CControlUI* control, bool state) {
    if (control) control->SetEnabled(state);
  };
  for (CControlUI* control : {static_cast<CControlUI*>(m_saveBtn), static_cast<CControlUI*>(m_saveAnotherBtn),
                              static_cast<CControlUI*>(m_useNama)})
    enable(control, on);
  for (COptionUI* face : m_faces) {
    enable(face, on);
    if (face) face->SetMouseEnabled(on);
  }
  for (const auto& family : m_families) {
    if (family.slider) {
      family.slider->SetMouseEnabled(on);
      family.slider->SetEnabled(on);
      family.slider->SetForeImage(on ? kSliderFill : L"");
    }
    enable(family.minus, on);
    enable(family.plus, on);
  }
  for (CControlUI* control : {m_reductionWhiten, m_reductionFace, m_severeWhiten, m_logitechWhiten, m_bdbaWhiten,
                              m_switchNew, m_switchOld})
    enable(control, on);
  enable(m_importBtn, !on);
  enable(m_createNewBtn, !on);
  if (on && m_owner) {
    InvalidateRect(m_owner, nullptr, FALSE);
    UpdateWindow(m_owner);
  }
}

void CWhiteSlimTab::SetFacewarpVersion(bool newVersion) {
  auto show = [](CControlUI* control, bool visible) {
    if (control) control->SetVisible(visible);
  };
  if (newVersion) {
    show(m_faceLayout, false);
    for (int i = 0; i < 4; ++i) show(m_faces[i], true);
    Send(23, 1);
    Send(12, 4);
    show(m_switchNew, false);
    show(m_switchOld, true);
    show(m_newLayouts[kFineCheekLayouts], true);  // forehead
    for (int i = 0; i < kFineCheekLayouts; ++i) show(m_newLayouts[i], m_newFaceKit);
    for (int i = kFineCheekLayouts + 1; i < kNewLayouts; ++i) show(m_newLayouts[i], true);
    EnableEditing(false);
    if (m_editBeautify && m_editBeautify->IsSelected()) EnableEditing(true);
  } else {
    show(m_faceLayout, !m_newFaceKit);
    for (int i = 0; i < 4; ++i) show(m_faces[i], true);
    Send(23, 0);
    Send(12, SelectedFaceIndex());
    show(m_switchNew, true);
    show(m_switchOld, false);
    for (CControlUI* layout : m_newLayouts) show(layout, false);
  }
}

void CWhiteSlimTab::ApplyLogitechWhitening() {
  SetFamily(kWhitening, 30);
  SetFamily(kBlur, 35);
  SetFamily(kRedLevel, 15);
  ApplyControlsToEngine(true);
}

void CWhiteSlimTab::ApplyBdbaWhitening() {
  SetFamily(kWhitening, 10);
  SetFamily(kBlur, 20);
  SetFamily(kRedLevel, 10);
  ApplyControlsToEngine(true);
}

void CWhiteSlimTab::ApplyCameraModelPreset() {
  BeautificationSettings settings{};
  CSettings::GetInstance()->GetBeautification(&settings);
  if (settings.colorLevel != 30 || settings.blurLevel != 35 || settings.sharpnessValue != 0 || settings.redLevel != 15)
    return;
  wchar_t camera[MAX_PATH] = {};
  if (!CPeripheralsManager::GetInstance()->GetCurrentCameraName(camera) || !camera[0]) return;
  const std::wstring name = camera;
  auto has = [&](const wchar_t* word) { return name.find(word) != std::wstring::npos; };
  if (has(L"Logitech") || has(L"Pro")) ApplyLogitechWhitening();
  else if (has(L"BudeBuai") || has(L"Note")) ApplyBdbaWhitening();
  else return;
  // Kept in the settings section, so that the common preset a fresh installation creates right
  // after carries the model's values instead of losing them to the first load.
  settings.colorLevel = SliderValue(kWhitening);
  settings.blurLevel = SliderValue(kBlur);
  settings.redLevel = SliderValue(kRedLevel);
  CSettings::GetInstance()->SetBeautification(&settings);
}

void CWhiteSlimTab::RepaintOnce() {
  if (!g_firstRepaint) return;
  g_firstRepaint = false;
  EnableEditing(true);
  if (m_owner) {
    InvalidateRect(m_owner, nullptr, FALSE);
    UpdateWindow(m_owner);
  }
  EnableEditing(false);
}

int CWhiteSlimTab::GetSlimValue() const { return SliderValue(kSliming); }

// ---- values to the engine ----

void CWhiteSlimTab::Send(int code, int value) {
  if (m_streams) m_streams->SetBeautyParam(static_cast<unsigned>(code), static_cast<unsigned>(value));
}

void CWhiteSlimTab::SendSlim(int level) {
  if (m_streams) m_streams->SetSlimLevel(level);
}

int CWhiteSlimTab::SelectedFaceIndex() const {
  for (int i = 0; i < kFaceShapes; ++i)
    if (m_faces[i] && m_faces[i]->IsSelected()) return i;
  return 0;
}

int CWhiteSlimTab::FaceShapeCode() const {
  if (IsShown(m_switchOld) || m_newFaceKit) return 4;
  return SelectedFaceIndex();
}

// Codes 4 to 14 of the face group, from the controls or at rest.
void CWhiteSlimTab::SendFaceGroup(bool on) {
  auto value = [&](int family, int rest) { return on ? SliderValue(family) : rest; };
  Send(4, value(kCheekThinning, 0));
  if (m_newFaceKit) {
    Send(5, value(kCheekV, 0));
    Send(6, value(kCheekNarrow, 0));
    Send(7, value(kCheekSmall, 0));
    Send(8, value(kCheekOval, 0));
  }
  Send(9, value(kEyeEnlarging, 0));
  Send(17, value(kEyeBright, 0));
  Send(18, value(kToothWhiten, 0));
  SendSlim(value(kSliming, 0));
  Send(13, value(kForehead, 50));
  Send(15, value(kNose, 0));
  Send(16, value(kMouth, 50));
  Send(14, value(kChin, 50));
}

void CWhiteSlimTab::ApplyControlsToEngine(bool enable) {
  if (!m_streams) return;
  const bool on = enable && m_useWhitening && m_useWhitening->IsSelected();
  Send(22, 0);
  Send(2, on ? SliderValue(kWhitening) : 0);
  Send(3, on ? SliderValue(kBlur) : 0);
  Send(11, on ? SliderValue(kRedLevel) : 0);
  Send(20, 0);
  Send(21, on ? 1 : 0);
  Send(19, 0);
  Send(10, on ? 1 : 0);
  Send(12, on ? FaceShapeCode() : 0);
  SendFaceGroup(on);
}

void CWhiteSlimTab::ApplySettingsToEngine(bool enable) {
  if (!m_streams) return;
  const bool on = enable && m_useWhitening && m_useWhitening->IsSelected();
  Send(10, on ? 1 : 0);
  if (on) Send(12, FaceShapeCode());
  else Send(12, m_newFaceKit || !IsShown(m_switchNew) ? 4 : 0);
  SendFaceGroup(on);
}

bool CWhiteSlimTab::IsNewFacewarpVersion() {
  BeautificationSettings settings{};
  CSettings::GetInstance()->GetBeautification(&settings);
  return settings.facewarpVersion != 0;
}

// ---- the selected preset ----

void CWhiteSlimTab::ShowSettings() {
  BeautificationSettings settings{};
  CSettings::GetInstance()->GetBeautification(&settings);
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  BeautificationSettings preset{};
  CSettings::GetInstance()->GetBeautification(&preset);
  const int index = GetSelectedPresetIndex();
  CSettings::GetInstance()->GetBeautificationSettings(&preset, scenes.sceneInfo[index].scenePath);

  const bool on = settings.enableWhitenessEffects == 1;
  if (m_useWhitening) m_useWhitening->Selected(on, false);
  for (int i = 0; i < kFaceShapes; ++i) {
    if (!m_faces[i]) continue;
    m_faces[i]->SetMouseEnabled(on);
    m_faces[i]->Selected(i == preset.faceShape, false);
  }
  for (int family : kShowOrder)
    SetSliderValue(preset.*kFamilyInfo[family].field, on, m_families[family].slider, m_families[family].label);
}

void CWhiteSlimTab::LoadSelectedPreset() {
  CSettings* store = CSettings::GetInstance();
  BeautificationSceneSettings scenes{};
  store->GetBeautificationScene(&scenes);
  if (scenes.count < 1) {
    std::wstring folder;
    GetAppDataFolder(folder);
    scenes.count = 1;
    CopyText(scenes.sceneInfo[0].sceneName, kCommonPreset);
    CopyText(scenes.sceneInfo[0].sceneText, kCommonPreset);
    CopyText(scenes.sceneInfo[0].scenePath, folder + kCommonPreset + L".json");
    CopyText(scenes.selectedName, kCommonPreset);
    store->SetBeautificationScene(&scenes);
    BeautificationSettings current{};
    store->GetBeautification(&current);
    store->SetBeautificationSettings(&current, scenes.sceneInfo[0].scenePath);
  }
  BuildPresetOptions();
  SelectPresetOption();
  int index = FindSelectedPreset();
  if (index < 0) index = 0;
  BeautificationSettings preset{};
  store->GetBeautification(&preset);
  store->GetBeautificationSettings(&preset, scenes.sceneInfo[index].scenePath);
  ShowSettings();
  ApplyControlsToEngine(true);
  if (preset.slimValue < 0) {
    // Older files stored half the slimming level, negated.
    preset.slimValue *= -2;
    store->SetBeautificationSettings(&preset, scenes.sceneInfo[index].scenePath);
  }
  ApplySettingsToEngine(true);
  SetFacewarpVersion(preset.facewarpVersion != 0);
}

void CWhiteSlimTab::OnPresetSelected(TNotifyUI& msg) {
  const LPCTSTR key = msg.pSender ? msg.pSender->GetCustomAttribute(L"beautifyKeyName") : nullptr;
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  CopyText(scenes.selectedName, key ? key : L"");
  CSettings::GetInstance()->SetBeautificationScene(&scenes);
  ShowSettings();
  ApplyControlsToEngine(true);
  EnableEditing(false);
}

// ---- the preset row ----

void CWhiteSlimTab::WritePresetOption(const SceneInfo& scene, int index) {
  auto* row = Find<CContainerUI>(L"titleLayoutBeautifyEffect", L"Container");
  if (!row) return;
  auto* holder = new CVerticalLayoutUI;
  holder->ApplyAttributeList(L"enabled=\"true\" width=\"100\" height=\"25\" ");
  auto* option = new COptionUI;
  option->SetName((L"optBeautifyScene" + Decimal(index)).c_str());
  option->ApplyAttributeList(
      L"height=\"25\" width=\"84\" normalimage=\"img/beautify_round_corner_cover_normal.png\" "
      L"selectedimage=\"img/beautify_round_corner_cover_hot.png\"");
  option->SetGroup(L"beautifySceneGroup");
  option->SetTextColor(0xFF777777);
  const std::wstring text = scene.sceneText;
  option->SetText(text.substr(0, 5).c_str());
  option->SetToolTip(text.c_str());
  option->SetUserData(scene.scenePath);
  option->AddCustomAttribute(L"beautifyKeyName", scene.sceneName);
  option->AddCustomAttribute(L"beautifyPath", scene.scenePath);
  holder->Add(option);
  row->Add(holder);
}

void CWhiteSlimTab::BuildPresetOptions() {
  auto* row = Find<CContainerUI>(L"titleLayoutBeautifyEffect", L"Container");
  if (!row) return;
  row->RemoveAll();
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  for (int i = 0; i < scenes.count && i < BeautificationSceneSettings::kMaxScenes; ++i)
    WritePresetOption(scenes.sceneInfo[i], i);
}

void CWhiteSlimTab::SelectPresetOption() {
  if (!Find<CContainerUI>(L"titleLayoutBeautifyEffect", L"Container")) return;
  int index = FindSelectedPreset();
  if (index < 0) index = 0;
  if (auto* option = Find<COptionUI>((L"optBeautifyScene" + Decimal(index)).c_str(), L"Option"))
    option->Selected(true, false);
}

int CWhiteSlimTab::FindSelectedPreset() {
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  for (int i = 0; i < scenes.count && i < BeautificationSceneSettings::kMaxScenes; ++i)
    if (std::wcscmp(scenes.sceneInfo[i].sceneName, scenes.selectedName) == 0) return i;
  return -1;
}

int CWhiteSlimTab::GetSelectedPresetIndex() {
  const int index = FindSelectedPreset();
  return index < 0 ? 0 : index;
}

void CWhiteSlimTab::EnablePresetOptions(bool enable) {
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  for (int i = 0; i < scenes.count && i < BeautificationSceneSettings::kMaxScenes; ++i)
    if (auto* option = Find<CControlUI>((L"optBeautifyScene" + Decimal(i)).c_str(), L"Control"))
      option->SetEnabled(enable);
}

bool CWhiteSlimTab::IsPresetModified() {
  const int shape = SelectedFaceIndex();
  const int facewarp = IsShown(m_switchNew) ? 0 : 1;
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  BeautificationSettings preset{};
  CSettings::GetInstance()->GetBeautification(&preset);
  CSettings::GetInstance()->GetBeautificationSettings(&preset, scenes.sceneInfo[GetSelectedPresetIndex()].scenePath);
  if (!m_newFaceKit && facewarp != preset.facewarpVersion) return true;
  // The new face-warp version always sends shape 4, whatever the preset holds: a preset stored with
  // another shape is not changed by being shown there.
  const bool shapeUsed = !IsShown(m_switchOld) && !m_newFaceKit;
  if (shapeUsed && shape != preset.faceShape) return true;
  for (int i = 0; i < kFamilies; ++i)
    if (SliderValue(i) != preset.*kFamilyInfo[i].field) return true;
  return false;
}

void CWhiteSlimTab::AskDiscardChanges() {
  if (m_editBeautify) m_editBeautify->Selected(true, false);
  if (!m_tip || !m_owner) return;
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  wchar_t text[kSettingsTextChars + 16];
  std::swprintf(text, sizeof(text) / sizeof(text[0]), L"是否放弃对%ls进行修改",
                scenes.sceneInfo[GetSelectedPresetIndex()].sceneText);
  m_tip->SetMode(CBeautyTipWnd::kDiscard);
  m_tip->SetText(text);
  PlaceBesideOwner(m_tip->GetHWND(), 313, 255);
}

void CWhiteSlimTab::OnTipAnswer2(int answer) {
  if (answer == 0) return;
  EnableEditing(false);
  EnablePresetOptions(true);
  ShowSettings();
  EnableEditing(false);
  if (m_editBeautify) m_editBeautify->Selected(false, false);
  ApplyControlsToEngine(true);
}

void CWhiteSlimTab::SaveControlsToPreset(const wchar_t* path) {
  CSettings* store = CSettings::GetInstance();
  BeautificationSettings record{};
  store->GetBeautification(&record);
  if (path) store->GetBeautificationSettings(&record, path);
  if (!m_newFaceKit) {
    record.facewarpVersion = IsShown(m_switchNew) ? 0 : 1;
    if (!IsShown(m_switchOld)) record.faceShape = SelectedFaceIndex();
  }
  for (int i = 0; i < kFamilies; ++i) record.*kFamilyInfo[i].field = SliderValue(i);
  if (path) store->SetBeautificationSettings(&record, path);
  store->SetBeautification(&record);
}

bool CWhiteSlimTab::CanClose() {
  if (!m_editBeautify || !m_editBeautify->IsSelected()) return true;
  if (m_saveTip && m_owner) {
    std::wstring name;
    if (auto* option = Find<CControlUI>((L"optBeautifyScene" + Decimal(GetSelectedPresetIndex())).c_str(), L"Control"))
      name = std::wstring(option->GetText().c_str()).substr(0, 5);
    wchar_t first[64];
    std::swprintf(first, 64, L"是否将更改保存到%ls中", name.c_str());
    m_saveTip->SetTexts(first, L"如果不保存，本次修改内容将不被记录");
    PlaceBesideOwner(m_saveTip->GetHWND(), 300, 256);
  }
  return false;
}

void CWhiteSlimTab::OnSaveAnswer(int answer) {
  if (answer != 0) {
    BeautificationSceneSettings scenes{};
    CSettings::GetInstance()->GetBeautificationScene(&scenes);
    SaveControlsToPreset(scenes.sceneInfo[GetSelectedPresetIndex()].scenePath);
  }
  if (m_editBeautify) m_editBeautify->Selected(false, false);
  if (m_owner) PostMessageW(m_owner, UWM_EXIT_APP, 0, 0);
}

void CWhiteSlimTab::HideTipWindows() {
  if (m_tip) m_tip->ShowWindow(false);
  if (m_saveTip) m_saveTip->ShowWindow(false);
}

void CWhiteSlimTab::CheckFaceKitVersion() {
  if (!m_streams) return;
  const char* version = m_streams->GetFaceKitVersion();
  if (!version || version[0] < '6') {
    m_newFaceKit = false;
    for (int i = 0; i < kFineCheekLayouts; ++i)
      if (m_newLayouts[i]) m_newLayouts[i]->SetVisible(false);
  } else {
    m_newFaceKit = true;
    LoadSelectedPreset();
    SetFacewarpVersion(true);
    if (m_switchNew) m_switchNew->SetVisible(false);
    if (m_switchOld) m_switchOld->SetVisible(false);
  }
  m_faceKitChecked = true;
}
