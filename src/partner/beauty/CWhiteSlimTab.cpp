#include "beauty/CWhiteSlimTab.h"

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <system_error>
#include <vector>

#include "beauty/CBeautifyFailedTipWnd.h"
#include "beauty/CBeautyTipWnd.h"
#include "beauty/CRenameTipWnd.h"
#include "beauty/CRenameWnd.h"
#include "beauty/CRightBeautifyMenu.h"
#include "beauty/CSaveBeautifyTipWnd.h"
#include "core/CSettings.h"
#include "core/SafeFileName.h"
#include "core/ShellUtilities.h"
#include "duilib/CButtonUI.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/CSliderUI.h"
#include "duilib/CVerticalLayoutUI.h"
#include "kit/ControlLookup.h"
#include "kit/MasterWndMessages.h"
#include "kit/PageOptions.h"
#include "models/CPeripheralsManager.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "win32/file_dialog.h"
#include "win32/windows.h"

using namespace DuiLib;

namespace {

enum Family {
  kWhitening,
  kBlur,
  kRedLevel,
  kSliming,
  kCheekThinning,
  kCheekV,
  kCheekNarrow,
  kCheekSmall,
  kCheekOval,
  kEyeEnlarging,
  kForehead,
  kNose,
  kMouth,
  kChin,
  kEyeBright,
  kToothWhiten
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
    {L"whiteningSlider", L"whiteningLabel", L"minuswhiteningBtn", L"addwhiteningBtn", true,
     &BeautificationSettings::colorLevel},
    {L"blurSlider", L"blurLabel", L"minusBlurBtn", L"addBlurBtn", true, &BeautificationSettings::blurLevel},
    {L"redLevelSlider", L"redLevelLabel", L"minusredLevelBtn", L"addredLevelBtn", true,
     &BeautificationSettings::redLevel},
    {L"slimingSlider", L"slimingLabel", L"minusslimingBtn", L"addslimingBtn", false,
     &BeautificationSettings::slimValue},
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
    {L"foreheadSlider", L"foreheadLabel", L"minusforeheadBtn", L"addforeheadBtn", false,
     &BeautificationSettings::forehead},
    {L"noseSlider", L"noseLabel", L"minusnoseBtn", L"addnoseBtn", false, &BeautificationSettings::nose},
    {L"mouthSlider", L"mouthLabel", L"minusmouthBtn", L"addmouthBtn", false, &BeautificationSettings::mouth},
    {L"chinSlider", L"chinLabel", L"minuschinBtn", L"addchinBtn", false, &BeautificationSettings::chin},
    {L"eyeBrightSlider", L"eyeBrightLabel", L"minuseyeBrightBtn", L"addeyeBrightBtn", false,
     &BeautificationSettings::eyeBright},
    {L"toothWhitenSlider", L"toothWhitenLabel", L"minustoothWhitenBtn", L"addtoothWhitenBtn", false,
     &BeautificationSettings::toothWhiten},
};

// The layouts shown only in the new face-warp version; the first four only with the new face kit.
const wchar_t* const kNewLayoutNames[CWhiteSlimTab::kNewLayouts] = {L"cheekThinningVVerticalLayout",
                                                                    L"cheekThinningNarrowVerticalLayout",
                                                                    L"cheekThinningSmallVerticalLayout",
                                                                    L"cheekThinningOvalVerticalLayout",
                                                                    L"foreHeadVerticalLayout",
                                                                    L"noseVerticalLayout",
                                                                    L"mouthVerticalLayout",
                                                                    L"chinVerticalLayout",
                                                                    L"toothWhitenVerticalLayout",
                                                                    L"eyeBrightVerticalLayout"};
constexpr int kFineCheekLayouts = 4;

// The order in which a shown preset reaches the sliders.
const int kShowOrder[CWhiteSlimTab::kFamilies] = {
    kWhitening,    kBlur,    kRedLevel, kCheekThinning, kCheekV,   kCheekNarrow, kCheekSmall, kCheekOval,
    kEyeEnlarging, kSliming, kNose,     kChin,          kForehead, kMouth,       kEyeBright,  kToothWhiten};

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
  if (m_failedTip) m_failedTip->ShowWindow(false);
  for (DuiLib::CWindowWnd* popup : std::initializer_list<DuiLib::CWindowWnd*>{
           m_tip.get(), m_failedTip.get(), m_menu.get(), m_rename.get(), m_renameTip.get(), m_saveTip.get()})
    if (popup && popup->GetHWND() && IsWindow(popup->GetHWND())) DestroyWindow(popup->GetHWND());
}

void CWhiteSlimTab::SetOwnerWindow(HWND owner) {
  m_owner = owner;
  if (m_tip) m_tip->SetOwnerWindow(owner);
  if (m_menu) m_menu->SetOwnerWindow(owner);
  if (m_rename) m_rename->SetOwnerWindow(owner);
  if (m_saveTip) m_saveTip->SetOwnerWindow(owner);
  if (m_renameTip) m_renameTip->SetOwnerWindow(owner);
}

namespace {

template <class W>
std::unique_ptr<W> MakePopup(const wchar_t* name) {
  auto window = std::make_unique<W>();
  if (!window->Create(nullptr, name)) return nullptr;
  window->CenterWindow();
  window->ShowWindow(false);
  return window;
}

}  // namespace

void CWhiteSlimTab::PlaceBesideOwner(HWND popup, int dx, int dy, bool keepOwner) {
  if (!popup || !m_owner) return;
  if (!keepOwner) EnableWindow(m_owner, FALSE);
  RECT owner{};
  GetWindowRect(m_owner, &owner);
  SetWindowPos(popup, HWND_TOPMOST, owner.right - dx, owner.top + dy, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
}

CControlUI* CWhiteSlimTab::CreateControl(LPCTSTR) { return nullptr; }

void CWhiteSlimTab::DoInit() {
  if (!BuildPageSkin(this, m_manager, L"WhiteSlim.xml", 440, 550, &m_notifierAdded)) return;

  m_useWhitening = FindControlAs<COptionUI>(m_manager, this, L"optUseWhitening");
  m_faceLayout = FindControlAs<CControlUI>(m_manager, this, L"faceLayout");
  for (int i = 0; i < kFaceShapes; ++i)
    m_faces[i] = FindControlAs<COptionUI>(m_manager, this, (L"optFace" + Decimal(i)).c_str());
  m_useNama = FindControlAs<COptionUI>(m_manager, this, L"optUseNama");
  m_editBeautify = FindControlAs<COptionUI>(m_manager, this, L"optEditBeautify");
  for (int i = 0; i < kFamilies; ++i) {
    m_families[i].slider = FindControlAs<CSliderUI>(m_manager, this, kFamilyInfo[i].slider);
    m_families[i].label = FindControlAs<CLabelUI>(m_manager, this, kFamilyInfo[i].label);
    m_families[i].minus = FindControlAs<CButtonUI>(m_manager, this, kFamilyInfo[i].minus);
    m_families[i].plus = FindControlAs<CButtonUI>(m_manager, this, kFamilyInfo[i].plus);
  }
  m_reductionWhiten = FindControlAs<CButtonUI>(m_manager, this, L"reductionwhitenBtn");
  m_reductionFace = FindControlAs<CButtonUI>(m_manager, this, L"reductionfaceBtn");
  m_severeWhiten = FindControlAs<CButtonUI>(m_manager, this, L"severewhitenBtn");
  m_logitechWhiten = FindControlAs<CButtonUI>(m_manager, this, L"logitechwhitenBtn");
  m_bdbaWhiten = FindControlAs<CButtonUI>(m_manager, this, L"bdbawhitenBtn");
  m_switchNew = FindControlAs<CButtonUI>(m_manager, this, L"switchNewBtn");
  m_switchOld = FindControlAs<CButtonUI>(m_manager, this, L"switchOldBtn");
  m_saveBtn = FindControlAs<CButtonUI>(m_manager, this, L"saveBeautifyBtn");
  m_saveAnotherBtn = FindControlAs<CButtonUI>(m_manager, this, L"saveAnotherBeautifyBtn");
  m_createNewBtn = FindControlAs<CButtonUI>(m_manager, this, L"createNewBeautifyBtn");
  m_importBtn = FindControlAs<CButtonUI>(m_manager, this, L"importFileBtn");
  for (int i = 0; i < kNewLayouts; ++i)
    m_newLayouts[i] = FindControlAs<CControlUI>(m_manager, this, kNewLayoutNames[i]);
  // Slimming is changed through its steps and the presets only.
  if (m_families[kSliming].slider) m_families[kSliming].slider->SetMouseEnabled(false);
  EnableEditing(false);
  m_tip = MakePopup<CBeautyTipWnd>(L"CBeautyTipWnd");
  m_failedTip = MakePopup<CBeautifyFailedTipWnd>(L"CBeautifyFailedTipWnd");
  m_menu = MakePopup<CRightBeautifyMenu>(L"CRightBeautifyMenu");
  m_rename = MakePopup<CRenameWnd>(L"CRenameWnd");
  m_renameTip = MakePopup<CRenameTipWnd>(L"CRenameTipWnd");
  m_saveTip = MakePopup<CSaveBeautifyTipWnd>(L"CSaveBeautifyTipWnd");
}

void CWhiteSlimTab::Notify(TNotifyUI& msg) {
  if (!IsVisible()) return;
  const CDuiString& type = msg.sType;
  if (type.CompareNoCase(L"selectchanged") == 0)
    OnSelectChanged(msg);
  else if (type.CompareNoCase(L"click") == 0)
    OnClick(msg);
  else if (type.CompareNoCase(L"itemselect") == 0 || type.CompareNoCase(L"valuechanged") == 0 ||
           type.CompareNoCase(L"movevaluechanged") == 0)
    OnValueChanged(msg);
  else if (type.CompareNoCase(L"killfocus") == 0)
    OnKillFocus(msg);
  else if (type.CompareNoCase(L"rhclick") == 0)
    OnRightClick(msg);
  else if (type.CompareNoCase(L"mouseenter") == 0)
    OnMouseEnter(msg);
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
  if (sender == m_saveBtn)
    AskSavePreset();
  else if (sender == m_saveAnotherBtn)
    SavePresetAsNew();
  else if (sender == m_createNewBtn)
    CreateNewPreset();
  else if (sender == m_importBtn)
    ImportPreset();
  else if (sender == m_reductionWhiten)
    skin(30, 35, 15);
  else if (sender == m_severeWhiten)
    skin(45, 45, 25);
  else if (sender == m_logitechWhiten)
    ApplyLogitechWhitening();
  else if (sender == m_bdbaWhiten)
    ApplyBdbaWhitening();
  else if (sender == m_reductionFace) {
    const std::pair<int, int> values[] = {
        {kSliming, 30},  {kCheekThinning, 25}, {kCheekV, 0},     {kCheekSmall, 0}, {kCheekNarrow, 0},
        {kCheekOval, 0}, {kEyeEnlarging, 20},  {kNose, 50},      {kMouth, 50},     {kForehead, 50},
        {kChin, 50},     {kEyeBright, 0},      {kToothWhiten, 0}};
    for (const auto& [family, value] : values) SetFamily(family, value);
    if (m_faces[3]) m_faces[3]->Selected(true, false);
    ApplySettingsToEngine(true);
  } else if (sender == m_switchNew)
    SetFacewarpVersion(true);
  else if (sender == m_switchOld)
    SetFacewarpVersion(false);
  else {
    int delta = 0;
    const int family = FamilyOfStep(sender, &delta);
    if (family < 0 || !m_families[family].slider) return;
    int value = m_families[family].slider->GetValue() + delta;
    if (value < 0 || value > 100) value -= delta;
    SetFamily(family, value);
    if (kFamilyInfo[family].skin)
      ApplyControlsToEngine(true);
    else
      ApplySettingsToEngine(true);
  }
}

void CWhiteSlimTab::OnValueChanged(TNotifyUI& msg) {
  const int family = FamilyOfSlider(msg.pSender);
  if (family < 0) return;
  if (kFamilyInfo[family].skin)
    ApplyControlsToEngine(true);
  else
    ApplySettingsToEngine(true);
  UpdateValueLabels();
}

void CWhiteSlimTab::OnMouseEnter(TNotifyUI& msg) {
  if (!msg.pSender) return;
  CSliderUI* slider = nullptr;
  if (msg.pSender->GetName() == L"rejuvenationSlider")
    slider = m_families[kBlur].slider;
  else if (const int family = FamilyOfSlider(msg.pSender); family >= 0)
    slider = m_families[family].slider;
  if (slider) slider->SetToolTip(Decimal(slider->GetMouseEnterValue()).c_str());
}

void CWhiteSlimTab::OnKillFocus(TNotifyUI& msg) {
  if (m_menu && msg.pSender && msg.pSender->GetName().find(L"optBeautifyScene") != CDuiString::npos)
    m_menu->ShowWindow(false);
}

void CWhiteSlimTab::OnRightClick(TNotifyUI& msg) {
  if (!msg.pSender || msg.pSender->GetName().find(L"optBeautifyScene") == CDuiString::npos) return;
  const LPCTSTR key = msg.pSender->GetCustomAttribute(L"beautifyKeyName");
  m_contextPreset = key ? key : L"";
  if (!m_menu || !m_owner) return;
  RECT owner{};
  GetWindowRect(m_owner, &owner);
  const RECT& pos = msg.pSender->GetPos();
  SetWindowPos(m_menu->GetHWND(), HWND_TOPMOST, owner.left + pos.right, owner.top + pos.top, 0, 0,
               SWP_NOSIZE | SWP_SHOWWINDOW);
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  m_menu->EnableDelete(scenes.count > 1);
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
    if (control == m_families[i].minus) {
      *delta = -1;
      return i;
    }
    if (control == m_families[i].plus) {
      *delta = 1;
      return i;
    }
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
  for (CControlUI* control :
       {m_reductionWhiten, m_reductionFace, m_severeWhiten, m_logitechWhiten, m_bdbaWhiten, m_switchNew, m_switchOld})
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
  if (has(L"Logitech") || has(L"Pro"))
    ApplyLogitechWhitening();
  else if (has(L"BudeBuai") || has(L"Note"))
    ApplyBdbaWhitening();
  else
    return;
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
  if (on)
    Send(12, FaceShapeCode());
  else
    Send(12, m_newFaceKit || !IsShown(m_switchNew) ? 4 : 0);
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

void CWhiteSlimTab::WritePresetOption(const SceneInfo& scene, int index, bool shortTip) {
  auto* row = FindControlAs<CContainerUI>(m_manager, this, L"titleLayoutBeautifyEffect");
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
  option->SetToolTip(shortTip ? text.substr(0, 5).c_str() : text.c_str());
  option->SetUserData(scene.scenePath);
  option->AddCustomAttribute(L"beautifyKeyName", scene.sceneName);
  option->AddCustomAttribute(L"beautifyPath", scene.scenePath);
  holder->Add(option);
  row->Add(holder);
}

void CWhiteSlimTab::BuildPresetOptions() {
  auto* row = FindControlAs<CContainerUI>(m_manager, this, L"titleLayoutBeautifyEffect");
  if (!row) return;
  row->RemoveAll();
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  for (int i = 0; i < scenes.count && i < BeautificationSceneSettings::kMaxScenes; ++i)
    WritePresetOption(scenes.sceneInfo[i], i);
}

void CWhiteSlimTab::SelectPresetOption() {
  if (!FindControlAs<CContainerUI>(m_manager, this, L"titleLayoutBeautifyEffect")) return;
  int index = FindSelectedPreset();
  if (index < 0) index = 0;
  if (auto* option = FindControlAs<COptionUI>(m_manager, this, (L"optBeautifyScene" + Decimal(index)).c_str()))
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
    if (auto* option = FindControlAs<CControlUI>(m_manager, this, (L"optBeautifyScene" + Decimal(i)).c_str()))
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
    if (auto* option = FindControlAs<CControlUI>(m_manager, this,
                                                 (L"optBeautifyScene" + Decimal(GetSelectedPresetIndex())).c_str()))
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
  for (DuiLib::CWindowWnd* popup : std::initializer_list<DuiLib::CWindowWnd*>{
           m_tip.get(), m_failedTip.get(), m_menu.get(), m_rename.get(), m_renameTip.get(), m_saveTip.get()})
    if (popup) popup->ShowWindow(false);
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

// ---- the preset operations ----

namespace {

constexpr const wchar_t* kListFullText = L"抱歉，我的美颜塑形中最多展示6条内容";
constexpr const wchar_t* kNotAPresetText = L"您当前导入的文件格式不对";
constexpr const wchar_t* kNameTakenText = L"此位置已经包含同名的美化效果";
constexpr const wchar_t* kNameEmptyText = L"美化效果名称不能为空";
constexpr const wchar_t* kNameInvalidText = L"美化效果名称不能包含\\/:*?\"<>|等字符";
constexpr const wchar_t* kPresetUnreadableText = L"此美化效果的文件无法读取";
constexpr const wchar_t* kExportNameText = L"文件名输入错误，文件名格式为(美化效果1.json)格式";
constexpr const wchar_t* kNewPresetWord = L"美化效果";
// The longest path a preset entry or a chosen file may have.
constexpr size_t kMaxPathChars = kSettingsTextChars - 1;

std::filesystem::path FsPath(const std::wstring& path) { return std::filesystem::path(WideToUtf8(path)); }

bool FileExists(const std::wstring& path) {
  std::error_code error;
  return std::filesystem::exists(FsPath(path), error);
}

std::wstring FileName(const std::wstring& path) {
  std::wstring name;
  GetFileNameFromPath(path, name);
  return name;
}

std::wstring FileTitle(const std::wstring& path) {
  std::wstring title;
  GetFileTitleFromPath(path, title);
  return title;
}

std::wstring Trimmed(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t\r\n\u3000");
  if (first == std::wstring::npos) return L"";
  const size_t last = text.find_last_not_of(L" \t\r\n\u3000");
  return text.substr(first, last - first + 1);
}

// A name that can be a file name of its own: no separator, no character that file systems reserve,
// no control character.
bool IsUsableFileName(const std::wstring& name) {
  if (name == L"." || name == L"..") return false;
  for (wchar_t c : name)
    if (c < 0x20 || std::wcschr(L"\\/:*?\"<>|", c)) return false;
  return true;
}

// Copies the preset file; a file copied onto itself is left as it is.
bool CopyPresetFile(const std::wstring& source, const std::wstring& target) {
  std::error_code error;
  if (std::filesystem::equivalent(FsPath(source), FsPath(target), error)) return true;
  return std::filesystem::copy_file(FsPath(source), FsPath(target), std::filesystem::copy_options::overwrite_existing,
                                    error);
}

bool DeletePresetFile(const std::wstring& path) {
  std::error_code error;
  return std::filesystem::remove(FsPath(path), error);
}

int ListLimit(const BeautificationSceneSettings& scenes) {
  return scenes.showMaxNum < BeautificationSceneSettings::kMaxScenes ? scenes.showMaxNum
                                                                     : BeautificationSceneSettings::kMaxScenes;
}

int IndexOfName(const BeautificationSceneSettings& scenes, const std::wstring& name) {
  for (int i = 0; i < scenes.count && i < BeautificationSceneSettings::kMaxScenes; ++i)
    if (name == scenes.sceneInfo[i].sceneName) return i;
  return -1;
}

void SetEntry(SceneInfo* entry, const std::wstring& name, const std::wstring& path) {
  CopyText(entry->sceneName, name);
  CopyText(entry->sceneText, name);
  CopyText(entry->scenePath, path);
}

std::wstring Formatted(const wchar_t* format, const std::wstring& text) {
  std::vector<wchar_t> out(text.size() + std::wcslen(format) + 1);
  std::swprintf(out.data(), out.size(), format, text.c_str());
  return out.data();
}

}  // namespace

std::wstring CWhiteSlimTab::DataFolder() {
  std::wstring folder;
  GetAppDataFolder(folder);
  return folder;
}

bool CWhiteSlimTab::IsPresetListFull() {
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  return scenes.count >= ListLimit(scenes);
}

bool CWhiteSlimTab::PresetTextExists(const std::wstring& text) {
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  for (int i = 0; i < scenes.count && i < BeautificationSceneSettings::kMaxScenes; ++i)
    if (text == scenes.sceneInfo[i].sceneText) return true;
  return false;
}

bool CWhiteSlimTab::PresetPathExists(const std::wstring& path) {
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  for (int i = 0; i < scenes.count && i < BeautificationSceneSettings::kMaxScenes; ++i)
    if (path == scenes.sceneInfo[i].scenePath) return true;
  return false;
}

int CWhiteSlimTab::NextPresetNumber() {
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  const int count =
      scenes.count < BeautificationSceneSettings::kMaxScenes ? scenes.count : BeautificationSceneSettings::kMaxScenes;
  auto taken = [&](int k) {
    const std::wstring name = kNewPresetWord + Decimal(k);
    for (int i = 0; i < count; ++i)
      if (name == scenes.sceneInfo[i].sceneText) return true;
    return false;
  };
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (!std::wcsstr(scenes.sceneInfo[i].sceneText, kNewPresetWord)) {
      n = 1;
      continue;
    }
    for (int k = 1; k <= 17; ++k)
      if (!taken(k)) return k;
  }
  return n;
}

void CWhiteSlimTab::AddNewPresetEntry() {
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  if (scenes.count < 0 || scenes.count >= BeautificationSceneSettings::kMaxScenes) return;
  int n = NextPresetNumber();
  // Past the seventeen numbers the walk may give a name in use, whose file would be overwritten.
  while (PresetTextExists(kNewPresetWord + Decimal(n))) ++n;
  const std::wstring name = kNewPresetWord + Decimal(n);
  SetEntry(&scenes.sceneInfo[scenes.count], name, DataFolder() + name + L".json");
  CopyText(scenes.selectedName, name);
  ++scenes.count;
  CSettings::GetInstance()->SetBeautificationScene(&scenes);
}

void CWhiteSlimTab::SetPresetFullTipText(const wchar_t* text) {
  if (m_failedTip) m_failedTip->SetText(text);
}

void CWhiteSlimTab::ShowPresetFullTip(bool show) {
  if (!m_failedTip) return;
  if (show)
    PlaceBesideOwner(m_failedTip->GetHWND(), 313, 285, true);
  else
    m_failedTip->ShowWindow(false);
}

void CWhiteSlimTab::ShowRefusal(const wchar_t* text) {
  if (m_owner) {
    KillTimer(m_owner, kTimerBeautyPresetTip);
    SetTimer(m_owner, kTimerBeautyPresetTip, 1000, nullptr);
  }
  ShowPresetFullTip(true);
  SetPresetFullTipText(text);
}

void CWhiteSlimTab::ShowRenameTip(const wchar_t* text) {
  if (!m_renameTip || !m_owner) return;
  m_renameTip->SetText(text);
  PlaceBesideOwner(m_renameTip->GetHWND(), 300, 271);
}

void CWhiteSlimTab::CreateNewPreset() {
  if (!m_owner) return;
  if (IsPresetListFull()) {
    ShowRefusal(kListFullText);
    return;
  }
  AddNewPresetEntry();
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  if (scenes.count < 1) return;
  const int i = scenes.count - 1;
  if (FindControlAs<CContainerUI>(m_manager, this, L"titleLayoutBeautifyEffect")) {
    WritePresetOption(scenes.sceneInfo[i], i, true);
    if (auto* option = FindControlAs<COptionUI>(m_manager, this, (L"optBeautifyScene" + Decimal(i)).c_str()))
      option->Selected(true, false);
  }
  SaveControlsToPreset(scenes.sceneInfo[i].scenePath);
  ApplyControlsToEngine(true);
  ApplySettingsToEngine(true);
}

void CWhiteSlimTab::SavePresetAsNew() {
  CreateNewPreset();
  EnableEditing(false);
  EnablePresetOptions(true);
  if (m_editBeautify) m_editBeautify->Selected(false, false);
}

void CWhiteSlimTab::AskSavePreset() {
  if (!m_tip || !m_owner) return;
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  m_tip->SetMode(CBeautyTipWnd::kModify);
  m_tip->SetText(Formatted(L"是否对%ls进行修改", scenes.sceneInfo[GetSelectedPresetIndex()].sceneText).c_str());
  PlaceBesideOwner(m_tip->GetHWND(), 313, 255);
}

void CWhiteSlimTab::OnTipConfirm() {
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  SaveControlsToPreset(scenes.sceneInfo[GetSelectedPresetIndex()].scenePath);
  EnableEditing(false);
  EnablePresetOptions(true);
  if (m_editBeautify) m_editBeautify->Selected(false, false);
}

void CWhiteSlimTab::ImportPreset() {
  std::vector<wchar_t> buffer(41600, L'\0');
  OPENFILENAMEW request{};
  request.lStructSize = sizeof(request);
  request.lpstrFilter = L"美颜文件(*.json)\0*.json\0";
  request.lpstrFile = buffer.data();
  request.nMaxFile = static_cast<DWORD>(buffer.size());
  request.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT;
  if (!GetOpenFileNameW(&request)) return;
  // One name: the whole path, the name at nFileOffset. Several: the folder, then each name, each
  // ended by a NUL.
  const size_t offset = request.nFileOffset;
  if (offset == 0 || offset >= buffer.size()) return;
  std::wstring folder = buffer[offset - 1] == L'\0' ? std::wstring(buffer.data()) : std::wstring(buffer.data(), offset);
  std::vector<std::wstring> names;
  for (size_t at = offset; at < buffer.size() && buffer[at]; at += names.back().size() + 1) {
    names.emplace_back(buffer.data() + at);
    if (buffer[offset - 1] != L'\0') break;
  }
  if (!folder.empty() && folder.back() != L'/') folder += L'/';

  CSettings* store = CSettings::GetInstance();
  std::wstring lastImported;
  for (const std::wstring& name : names) {
    const std::wstring source = folder + name;
    if (IsPresetListFull()) {
      ShowRefusal(kListFullText);
      break;
    }
    BeautificationSettings probe{};
    store->GetBeautification(&probe);
    if (source.size() > kMaxPathChars || !store->GetBeautificationSettings(&probe, source.c_str())) {
      ShowRefusal(kNotAPresetText);
      break;
    }
    const std::wstring target = DataFolder() + name;
    if (PresetPathExists(target)) {
      lastImported.clear();
      if (m_tip && m_owner) {
        m_pendingImport = source;
        m_tip->SetMode(CBeautyTipWnd::kImportReplace);
        m_tip->SetText(Formatted(L"%ls已存在,是否要替换它?", name).c_str());
        PlaceBesideOwner(m_tip->GetHWND(), 313, 255);
      }
      break;
    }
    // A file of the program's own folder that is no listed preset (the settings, the camera's
    // file) is never replaced by an import.
    if (FileExists(target) || target.size() > kMaxPathChars) {
      ShowRefusal(Formatted(L"%ls已存在,不能导入", name).c_str());
      break;
    }
    if (!AddImportedPreset(source)) {
      ShowRefusal(kNotAPresetText);
      break;
    }
    lastImported = source;
  }
  if (lastImported.empty()) return;
  BeautificationSceneSettings scenes{};
  store->GetBeautificationScene(&scenes);
  CopyText(scenes.selectedName, FileTitle(lastImported));
  store->SetBeautificationScene(&scenes);
  SelectPresetOption();
  ShowSettings();
  ApplyControlsToEngine(true);
  EnableEditing(false);
}

bool CWhiteSlimTab::AddImportedPreset(const std::wstring& source) {
  const std::wstring title = FileTitle(source);
  const std::wstring target = DataFolder() + FileName(source);
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  if (scenes.count < 0 || scenes.count >= BeautificationSceneSettings::kMaxScenes) return false;
  if (!CopyPresetFile(source, target)) {
    OutputDebugStringW(L"*** CopyFile error\n");
    return false;
  }
  const int index = scenes.count;
  SetEntry(&scenes.sceneInfo[index], title, target);
  ++scenes.count;
  CSettings::GetInstance()->SetBeautificationScene(&scenes);
  if (FindControlAs<CContainerUI>(m_manager, this, L"titleLayoutBeautifyEffect")) {
    WritePresetOption(scenes.sceneInfo[index], index);
    if (auto* option = FindControlAs<COptionUI>(m_manager, this, (L"optBeautifyScene" + Decimal(index)).c_str()))
      option->Selected(true, false);
  }
  return true;
}

bool CWhiteSlimTab::ReplaceImportedPreset(const std::wstring& source) {
  const std::wstring title = FileTitle(source);
  const std::wstring target = DataFolder() + FileName(source);
  if (!CopyPresetFile(source, target)) {
    OutputDebugStringW(L"*** CopyFile error\n");
    return false;
  }
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  // The entry that owns the file takes the file's name; never another preset's entry.
  for (int i = 0; i < scenes.count && i < BeautificationSceneSettings::kMaxScenes; ++i) {
    if (target != scenes.sceneInfo[i].scenePath) continue;
    SetEntry(&scenes.sceneInfo[i], title, target);
    CopyText(scenes.selectedName, title);
    CSettings::GetInstance()->SetBeautificationScene(&scenes);
    return true;
  }
  return AddImportedPreset(source);
}

void CWhiteSlimTab::OnImportReplaceAnswer(int answer) {
  const std::wstring source = m_pendingImport;
  m_pendingImport.clear();
  if (answer == 0 || source.empty()) return;
  const std::wstring title = FileTitle(source);
  const std::wstring target = DataFolder() + FileName(source);
  if (PresetPathExists(target)) {
    if (!ReplaceImportedPreset(source)) {
      ShowRefusal(kNotAPresetText);
      return;
    }
    m_contextPreset = title;
    BuildPresetOptions();
  } else {
    // The preset left the list meanwhile: an import like any other, the selection unchanged.
    if (FileExists(target)) {
      ShowRefusal(Formatted(L"%ls已存在,不能导入", FileName(source)).c_str());
      return;
    }
    if (!AddImportedPreset(source)) {
      ShowRefusal(kNotAPresetText);
      return;
    }
  }
  SelectPresetOption();
  ShowSettings();
}

void CWhiteSlimTab::ExportPreset() {
  std::vector<wchar_t> buffer(520000, L'\0');
  const std::wstring proposed = m_contextPreset + L".json";
  std::wcsncpy(buffer.data(), proposed.c_str(), buffer.size() - 1);
  OPENFILENAMEW request{};
  request.lStructSize = sizeof(request);
  request.lpstrFilter = L"美颜文件(*.json)\0*.json\0";
  request.lpstrFile = buffer.data();
  request.nMaxFile = static_cast<DWORD>(buffer.size());
  request.lpstrTitle = L"生成文件";
  request.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  if (!GetSaveFileNameW(&request)) return;
  const std::wstring path = buffer.data();
  const std::wstring name = FileName(path);
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos || name.substr(dot) != L".json") {
    ShowRenameTip(kExportNameText);
    return;
  }
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  const int index = IndexOfName(scenes, m_contextPreset);
  if (index < 0) return;
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  // A preset that cannot be read is not exported as the settings' values under its name.
  if (!CSettings::GetInstance()->GetBeautificationSettings(&record, scenes.sceneInfo[index].scenePath)) {
    ShowRenameTip(kPresetUnreadableText);
    return;
  }
  CSettings::GetInstance()->SetBeautificationSettings(&record, path.c_str());
}

void CWhiteSlimTab::RenamePreset() {
  if (!m_rename || !m_owner) return;
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  CopyText(scenes.selectedName, m_contextPreset);
  CSettings::GetInstance()->SetBeautificationScene(&scenes);
  ShowSettings();
  PlaceBesideOwner(m_rename->GetHWND(), 300, 271);
  const int index = IndexOfName(scenes, m_contextPreset);
  if (index >= 0) m_rename->SetText(scenes.sceneInfo[index].sceneText);
}

void CWhiteSlimTab::RenameBeautifyOK() {
  if (!m_rename) return;
  const std::wstring name = Trimmed(m_rename->GetText());
  if (PresetTextExists(name)) return ShowRenameTip(kNameTakenText);
  if (name.empty()) return ShowRenameTip(kNameEmptyText);
  if (!IsUsableFileName(name)) return ShowRenameTip(kNameInvalidText);
  CSettings* store = CSettings::GetInstance();
  BeautificationSceneSettings scenes{};
  store->GetBeautificationScene(&scenes);
  const int i = IndexOfName(scenes, m_contextPreset);
  if (i < 0) return;
  const std::wstring oldPath = scenes.sceneInfo[i].scenePath;
  const size_t slash = oldPath.find_last_of(L"/\\");
  const std::wstring folder = slash == std::wstring::npos ? DataFolder() : oldPath.substr(0, slash + 1);
  const std::wstring newPath = folder + name + L".json";
  if (newPath.size() > kMaxPathChars || !IsFileDirectlyInFolder(newPath, folder.substr(0, folder.size() - 1)))
    return ShowRenameTip(kNameInvalidText);
  // Another file of that name (no listed preset) is never overwritten.
  if (FileExists(newPath)) return ShowRenameTip(kNameTakenText);
  // The new file first: a preset whose values cannot be read or written keeps its old file.
  BeautificationSettings record{};
  store->GetBeautification(&record);
  if (!store->GetBeautificationSettings(&record, oldPath.c_str())) return ShowRenameTip(kPresetUnreadableText);
  if (!store->SetBeautificationSettings(&record, newPath.c_str()) || !FileExists(newPath))
    return ShowRenameTip(kNameInvalidText);

  for (int k = 0;; ++k) {
    auto* option = FindControlAs<CControlUI>(m_manager, this, (L"optBeautifyScene" + Decimal(k)).c_str());
    if (!option) break;
    const LPCTSTR key = option->GetCustomAttribute(L"beautifyKeyName");
    if (!key || m_contextPreset != key) continue;
    option->SetText(name.substr(0, 5).c_str());
    option->SetToolTip(name.c_str());
    option->AddCustomAttribute(L"beautifyKeyName", name.c_str());
    option->AddCustomAttribute(L"beautifyPath", newPath.c_str());
    option->SetUserData(newPath.c_str());
    break;
  }
  SetEntry(&scenes.sceneInfo[i], name, newPath);
  CopyText(scenes.selectedName, name);
  store->SetBeautificationScene(&scenes);
  m_contextPreset = name;
  if (!DeletePresetFile(oldPath)) OutputDebugStringW(L"*** RenameBeautifyOK  DeleteFile error\n");
}

void CWhiteSlimTab::DelBeautifyFile() {
  auto* row = FindControlAs<CContainerUI>(m_manager, this, L"titleLayoutBeautifyEffect");
  if (!row) return;
  CSettings* store = CSettings::GetInstance();
  BeautificationSceneSettings scenes{};
  store->GetBeautificationScene(&scenes);
  const int i = IndexOfName(scenes, m_contextPreset);
  if (i < 0) return;
  // The list's own path: the row's attribute may name a file that another preset took since.
  if (!DeletePresetFile(scenes.sceneInfo[i].scenePath))
    OutputDebugStringW(L"*** *** DelBeautifyFile DeleteFile error\n");
  row->RemoveAt(i);
  const bool wasSelected = m_contextPreset == scenes.selectedName;
  const int count =
      scenes.count < BeautificationSceneSettings::kMaxScenes ? scenes.count : BeautificationSceneSettings::kMaxScenes;
  for (int k = i; k + 1 < count; ++k) scenes.sceneInfo[k] = scenes.sceneInfo[k + 1];
  scenes.sceneInfo[count - 1] = SceneInfo{};
  scenes.count = count - 1;
  if (wasSelected) {
    // The first preset that remains becomes the selected one.
    CopyText(scenes.selectedName, scenes.count > 0 ? scenes.sceneInfo[0].sceneName : L"");
    m_contextPreset = scenes.selectedName;
  }
  store->SetBeautificationScene(&scenes);
  if (m_editBeautify) m_editBeautify->Selected(false, false);
  EnablePresetOptions(true);
  ShowSettings();
  row->RemoveAll();
  LoadSelectedPreset();
  EnableEditing(false);
}
