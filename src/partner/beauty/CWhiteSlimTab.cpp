/*
 * Runs a page of beauty sliders with a row of stored presets and sends the slider values to the
 * stream engine. DoInit looks up the controls and creates the hidden popups; Notify then routes
 * user actions to handlers that change sliders, push their values through m_streams and update
 * settings or presets. The sliders hold the working values, while m_presets reads and writes the
 * stored ones. Popup questions are answered later through separate methods, so the choice in
 * progress is kept in m_contextPreset or m_pendingImport. SetOwnerWindow belongs after DoInit,
 * because it passes the window only to popups that already exist.
 */
#include "beauty/CWhiteSlimTab.h"

#include <cstdio>
#include <cwchar>
#include <vector>

#include "beauty/CBeautifyFailedTipWnd.h"
#include "beauty/CBeautyTipWnd.h"
#include "beauty/CRenameTipWnd.h"
#include "beauty/CRenameWnd.h"
#include "beauty/CRightBeautifyMenu.h"
#include "beauty/CSaveBeautifyTipWnd.h"
#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "duilib/CButtonUI.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/CSliderUI.h"
#include "duilib/CVerticalLayoutUI.h"
#include "kit/ChosenFiles.h"
#include "kit/ControlLookup.h"
#include "kit/MasterWndMessages.h"
#include "kit/PageOptions.h"
#include "models/CBeautyValues.h"
#include "models/CPeripheralsManager.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "win32/file_dialog.h"
#include "win32/windows.h"

using namespace DuiLib;

namespace {

using Values = CBeautyValues;

// Skin names of the four controls that belong to one value. DoInit turns each row into pointers,
// and FamilyOfSlider compares a sender's name with the slider column.
struct FamilyControls {
  const wchar_t* slider;
  const wchar_t* label;
  const wchar_t* minus;
  const wchar_t* plus;
};

// The controls of the sixteen values, in the order of CBeautyValues::Family.
const FamilyControls kFamilyInfo[CWhiteSlimTab::kFamilies] = {
    {L"whiteningSlider", L"whiteningLabel", L"minuswhiteningBtn", L"addwhiteningBtn"},
    {L"blurSlider", L"blurLabel", L"minusBlurBtn", L"addBlurBtn"},
    {L"redLevelSlider", L"redLevelLabel", L"minusredLevelBtn", L"addredLevelBtn"},
    {L"slimingSlider", L"slimingLabel", L"minusslimingBtn", L"addslimingBtn"},
    {L"cheekThinningSlider", L"cheekThinningLabel", L"minuscheekThinningBtn", L"addcheekThinningBtn"},
    {L"cheekThinningVSlider", L"cheekThinningVLabel", L"minuscheekThinningVBtn", L"addcheekThinningVBtn"},
    {L"cheekThinningNarrowSlider", L"cheekThinningNarrowLabel", L"minuscheekThinningNarrowBtn",
     L"addcheekThinningNarrowBtn"},
    {L"cheekThinningSmallSlider", L"cheekThinningSmallLabel", L"minuscheekThinningSmallBtn",
     L"addcheekThinningSmallBtn"},
    {L"cheekThinningOvalSlider", L"cheekThinningOvalLabel", L"minuscheekThinningOvalBtn", L"addcheekThinningOvalBtn"},
    {L"eyeEnlargingSlider", L"eyeEnlargingLabel", L"minuseyeEnlargingBtn", L"addeyeEnlargingBtn"},
    {L"foreheadSlider", L"foreheadLabel", L"minusforeheadBtn", L"addforeheadBtn"},
    {L"noseSlider", L"noseLabel", L"minusnoseBtn", L"addnoseBtn"},
    {L"mouthSlider", L"mouthLabel", L"minusmouthBtn", L"addmouthBtn"},
    {L"chinSlider", L"chinLabel", L"minuschinBtn", L"addchinBtn"},
    {L"eyeBrightSlider", L"eyeBrightLabel", L"minuseyeBrightBtn", L"addeyeBrightBtn"},
    {L"toothWhitenSlider", L"toothWhitenLabel", L"minustoothWhitenBtn", L"addtoothWhitenBtn"},
};
// One index serves m_families, kFamilyInfo and CBeautyValues, so row i must describe value i in
// each. This check catches a differing count, but not rows in the wrong order.
static_assert(CWhiteSlimTab::kFamilies == CBeautyValues::kFamilies);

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
// Split point in kNewLayoutNames: indexes 0 to 3 also depend on m_newFaceKit, while 4 to 9 follow
// the face-warp version alone. Moving a name across it changes when that row is shown.
constexpr int kFineCheekLayouts = 4;

// The order in which a shown preset reaches the sliders.
const int kShowOrder[CWhiteSlimTab::kFamilies] = {
    Values::kWhitening,    Values::kBlur,        Values::kRedLevel,   Values::kCheekThinning,
    Values::kCheekV,       Values::kCheekNarrow, Values::kCheekSmall, Values::kCheekOval,
    Values::kEyeEnlarging, Values::kSliming,     Values::kNose,       Values::kChin,
    Values::kForehead,     Values::kMouth,       Values::kEyeBright,  Values::kToothWhiten};

constexpr const wchar_t* kSliderFill = L"file='img/slider_subtitle_value.png' dest='0,0,280,12'";

// Shared by the whole process, so RepaintOnce does its work for the first page that calls it and
// not again for a page created later.
bool g_firstRepaint = true;

std::wstring Decimal(int value) {
  // Sixteen characters are enough for the longest 32-bit number: -2147483648 takes eleven plus the
  // terminator.
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", value);
  return text;
}

// Limits what UpdateValueLabels displays and leaves the slider's own value as it is: -3 reads 0,
// 57 stays 57 and 130 reads 100.
int ClampPercent(int value) { return value < 0 ? 0 : value > 100 ? 100 : value; }

}  // namespace

CWhiteSlimTab::CWhiteSlimTab(CPaintManagerUI* manager) : m_manager(manager), m_presets(CSettings::GetInstance()) {}

// The manager holds a plain pointer to this page, so it is taken back first, and only if DoInit
// registered it. The popup windows are destroyed by handle while their objects still exist;
// IsWindow skips a handle whose window has already gone.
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

// A popup that cannot be created comes back as null, which is why the other methods test each
// popup before using it. A created one stays hidden until PlaceBesideOwner or OnRightClick shows
// it.
template <class W>
std::unique_ptr<W> MakePopup(const wchar_t* name) {
  auto window = std::make_unique<W>();
  if (!window->Create(nullptr, name)) return nullptr;
  window->CenterWindow();
  window->ShowWindow(false);
  return window;
}

}  // namespace

// Places the popup dx to the left of the owner's right edge and dy below its top: with the right
// edge at 1000 and the top at 100, offsets 313 and 255 give (687, 355). Unless keepOwner is set,
// the owner is disabled first, so the popup behaves like a modal question.
void CWhiteSlimTab::PlaceBesideOwner(HWND popup, int dx, int dy, bool keepOwner) {
  if (!popup || !m_owner) return;
  if (!keepOwner) EnableWindow(m_owner, FALSE);
  RECT owner{};
  GetWindowRect(m_owner, &owner);
  // SWP_NOSIZE makes the two zeros ignored, so the popup keeps the size it was created with.
  SetWindowPos(popup, HWND_TOPMOST, owner.right - dx, owner.top + dy, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
}

// The page has no control classes of its own to offer the dialog builder.
CControlUI* CWhiteSlimTab::CreateControl(LPCTSTR) { return nullptr; }

void CWhiteSlimTab::DoInit() {
  // If the skin cannot be built, no control is looked up and no popup is created.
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
  if (m_families[Values::kSliming].slider) m_families[Values::kSliming].slider->SetMouseEnabled(false);
  // The page starts locked; selecting the edit option is what opens the values to the user.
  EnableEditing(false);
  m_tip = MakePopup<CBeautyTipWnd>(L"CBeautyTipWnd");
  m_failedTip = MakePopup<CBeautifyFailedTipWnd>(L"CBeautifyFailedTipWnd");
  m_menu = MakePopup<CRightBeautifyMenu>(L"CRightBeautifyMenu");
  m_rename = MakePopup<CRenameWnd>(L"CRenameWnd");
  m_renameTip = MakePopup<CRenameTipWnd>(L"CRenameTipWnd");
  m_saveTip = MakePopup<CSaveBeautifyTipWnd>(L"CSaveBeautifyTipWnd");
}

void CWhiteSlimTab::Notify(TNotifyUI& msg) {
  // The manager passes notifications to its registered notifiers whichever page they come from, so
  // a hidden page has to drop them here.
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
  // Without streams the change is neither sent nor stored, including the effects switch.
  if (!m_streams || !msg.pSender) return;
  const CDuiString name = msg.pSender->GetName();
  if (m_useWhitening && name == L"optUseWhitening") {
    const bool on = m_useWhitening->IsSelected();
    ApplyControlsToEngine(on);
    BeautificationSettings settings{};
    // The whole record is read before one field is changed, so writing it back keeps the other
    // settings.
    CSettings::GetInstance()->GetBeautification(&settings);
    settings.enableWhitenessEffects = on ? 1 : 0;
    CSettings::GetInstance()->SetBeautification(&settings);
  } else if (m_editBeautify && name == L"optEditBeautify") {
    if (m_editBeautify->IsSelected()) {
      EnableEditing(true);
      // Preset options are locked during editing, because choosing another preset would run
      // ShowSettings and overwrite unsaved slider values.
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
    // The prefix "optFace" is seven characters long, so the number starts at offset 7: "optFace2"
    // sends shape 2.
    if (option && option->IsSelected()) Send(BEAUTY_FACE_SHAPE, std::wcstol(name.c_str() + 7, nullptr, 10));
  } else if (name.find(L"optBeautifyScene") != CDuiString::npos) {
    OnPresetSelected(msg);
  }
}

void CWhiteSlimTab::OnClick(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  // A null sender has to stop here, or it would match the first button pointer below that is null.
  if (!sender) return;
  if (sender == m_saveBtn)
    AskSavePreset();
  else if (sender == m_saveAnotherBtn)
    SavePresetAsNew();
  else if (sender == m_createNewBtn)
    CreateNewPreset();
  else if (sender == m_importBtn)
    ImportPreset();
  else if (sender == m_reductionWhiten)
    ApplySkin(30, 35, 15);
  else if (sender == m_severeWhiten)
    ApplySkin(45, 45, 25);
  else if (sender == m_logitechWhiten)
    ApplyLogitechWhitening();
  else if (sender == m_bdbaWhiten)
    ApplyBdbaWhitening();
  else if (sender == m_reductionFace) {
    // Thirteen face values are reset; whitening, blur and red level are not in the list and keep
    // what the user set. That is why only the face values are sent afterwards.
    const std::pair<int, int> values[] = {
        {Values::kSliming, 30},    {Values::kCheekThinning, 25}, {Values::kCheekV, 0},        {Values::kCheekSmall, 0},
        {Values::kCheekNarrow, 0}, {Values::kCheekOval, 0},      {Values::kEyeEnlarging, 20}, {Values::kNose, 50},
        {Values::kMouth, 50},      {Values::kForehead, 50},      {Values::kChin, 50},         {Values::kEyeBright, 0},
        {Values::kToothWhiten, 0}};
    for (const auto& [family, value] : values) SetFamily(family, value);
    // Selected without a notification, so OnSelectChanged does not send the shape on its own; the
    // call below sends it with the other face values.
    if (m_faces[3]) m_faces[3]->Selected(true, false);
    ApplySettingsToEngine(true);
  } else if (sender == m_switchNew)
    SetFacewarpVersion(true);
  else if (sender == m_switchOld)
    SetFacewarpVersion(false);
  else {
    // Whatever is not one of the named buttons is tried as a minus or plus button; an unrelated
    // control gives -1 and is ignored.
    int delta = 0;
    const int family = FamilyOfStep(sender, &delta);
    if (family < 0 || !m_families[family].slider) return;
    int value = m_families[family].slider->GetValue() + delta;
    // A step past either end is taken back: plus at 100 gives 101 and returns to 100, minus at 0
    // gives -1 and returns to 0.
    if (value < 0 || value > 100) value -= delta;
    SetFamily(family, value);
    // A skin value goes out with the full set, the others through the face-only path, as in
    // OnValueChanged.
    if (Values::IsSkin(family))
      ApplyControlsToEngine(true);
    else
      ApplySettingsToEngine(true);
  }
}

void CWhiteSlimTab::OnValueChanged(TNotifyUI& msg) {
  const int family = FamilyOfSlider(msg.pSender);
  if (family < 0) return;
  if (Values::IsSkin(family))
    ApplyControlsToEngine(true);
  else
    ApplySettingsToEngine(true);
  // A slider moved by the mouse does not pass through SetSliderValue, so its label has to be
  // brought up to date here.
  UpdateValueLabels();
}

void CWhiteSlimTab::OnMouseEnter(TNotifyUI& msg) {
  if (!msg.pSender) return;
  CSliderUI* slider = nullptr;
  // This name has no row in kFamilyInfo, so it is mapped by hand to the blur slider.
  if (msg.pSender->GetName() == L"rejuvenationSlider")
    slider = m_families[Values::kBlur].slider;
  else if (const int family = FamilyOfSlider(msg.pSender); family >= 0)
    slider = m_families[family].slider;
  // Shows the value the slider reports for the mouse entry, not the one it is set to;
  // SetSliderValue writes the set value into the tooltip again.
  if (slider) slider->SetToolTip(Decimal(slider->GetMouseEnterValue()).c_str());
}

void CWhiteSlimTab::OnKillFocus(TNotifyUI& msg) {
  if (m_menu && msg.pSender && msg.pSender->GetName().find(L"optBeautifyScene") != CDuiString::npos)
    m_menu->ShowWindow(false);
}

void CWhiteSlimTab::OnRightClick(TNotifyUI& msg) {
  if (!msg.pSender || msg.pSender->GetName().find(L"optBeautifyScene") == CDuiString::npos) return;
  const LPCTSTR key = msg.pSender->GetCustomAttribute(L"beautifyKeyName");
  // Export, rename and delete act on this name, not on the selected preset: a right click may hit
  // an option that is not selected. A missing attribute gives an empty name.
  m_contextPreset = key ? key : L"";
  if (!m_menu || !m_owner) return;
  RECT owner{};
  GetWindowRect(m_owner, &owner);
  const RECT& pos = msg.pSender->GetPos();
  // The option's position is relative to the window, so the owner's corner is added: an owner at
  // (100, 50) and an option with right edge 184 and top 30 put the menu at (284, 80).
  SetWindowPos(m_menu->GetHWND(), HWND_TOPMOST, owner.left + pos.right, owner.top + pos.top, 0, 0,
               SWP_NOSIZE | SWP_SHOWWINDOW);
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  // The last remaining preset cannot be deleted from the menu, so the list keeps an entry to
  // select.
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

// Returns the value's index and writes the step into delta only on a match; on -1 delta stays as
// the caller set it.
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

// A slider that is not in the skin reads as 0, so SliderValues still fills every entry.
int CWhiteSlimTab::SliderValue(int family) const {
  return m_families[family].slider ? m_families[family].slider->GetValue() : 0;
}

void CWhiteSlimTab::SetFamily(int family, int value) {
  SetSliderValue(value, true, m_families[family].slider, m_families[family].label);
}

// Keeps the slider, its tooltip and its label on the same number; whichever control is missing is
// skipped. The value is passed on as given, without clamping.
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

// Switches the page between showing a preset and editing it. Sliders and shapes get both their
// enabled and their mouse state here, because ShowSettings changes the mouse state alone; calling
// this afterwards brings the two back into agreement.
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
      // The filled part of the track is drawn only while the slider can be edited.
      family.slider->SetForeImage(on ? kSliderFill : L"");
    }
    enable(family.minus, on);
    enable(family.plus, on);
  }
  for (CControlUI* control :
       {m_reductionWhiten, m_reductionFace, m_severeWhiten, m_logitechWhiten, m_bdbaWhiten, m_switchNew, m_switchOld})
    enable(control, on);
  // Import and create work the other way round: they are available only outside editing, where no
  // unsaved slider values are at stake.
  enable(m_importBtn, !on);
  enable(m_createNewBtn, !on);
  if (on && m_owner) {
    // Paints the owner at once instead of waiting for its next paint message.
    InvalidateRect(m_owner, nullptr, FALSE);
    UpdateWindow(m_owner);
  }
}

// Switches the page and the engine together. The switch buttons also serve as the page's record of
// the version: the visible one offers the other version, so a shown m_switchOld means the new
// version is active. FaceShapeCode, IsPresetModified and SaveControlsToPreset read that state, so
// changing the buttons' visibility elsewhere changes what is sent and stored.
void CWhiteSlimTab::SetFacewarpVersion(bool newVersion) {
  auto show = [](CControlUI* control, bool visible) {
    if (control) control->SetVisible(visible);
  };
  if (newVersion) {
    show(m_faceLayout, false);
    for (int i = 0; i < 4; ++i) show(m_faces[i], true);
    Send(BEAUTY_FACEWARP_VERSION, 1);
    // The new version works with shape 4 whichever shape option is selected; the option itself is
    // left alone so the old version can return to it.
    Send(BEAUTY_FACE_SHAPE, 4);
    show(m_switchNew, false);
    show(m_switchOld, true);
    show(m_newLayouts[kFineCheekLayouts], true);  // forehead
    for (int i = 0; i < kFineCheekLayouts; ++i) show(m_newLayouts[i], m_newFaceKit);
    for (int i = kFineCheekLayouts + 1; i < kNewLayouts; ++i) show(m_newLayouts[i], true);
    // Locks the controls first, then unlocks them if an edit is under way, so that rows that have
    // just appeared match the edit option.
    EnableEditing(false);
    if (m_editBeautify && m_editBeautify->IsSelected()) EnableEditing(true);
  } else {
    show(m_faceLayout, !m_newFaceKit);
    for (int i = 0; i < 4; ++i) show(m_faces[i], true);
    Send(BEAUTY_FACEWARP_VERSION, 0);
    // The engine may still hold shape 4 from the new version, so the shape selected on the page is
    // sent again.
    Send(BEAUTY_FACE_SHAPE, SelectedFaceIndex());
    show(m_switchNew, true);
    show(m_switchOld, false);
    for (CControlUI* layout : m_newLayouts) show(layout, false);
  }
}

void CWhiteSlimTab::ApplySkin(int whitening, int blur, int red) {
  SetFamily(Values::kWhitening, whitening);
  SetFamily(Values::kBlur, blur);
  SetFamily(Values::kRedLevel, red);
  ApplyControlsToEngine(true);
}

void CWhiteSlimTab::ApplyLogitechWhitening() { ApplySkin(30, 35, 15); }

void CWhiteSlimTab::ApplyBdbaWhitening() { ApplySkin(10, 20, 10); }

void CWhiteSlimTab::ApplyCameraModelPreset() {
  BeautificationSettings settings{};
  CSettings::GetInstance()->GetBeautification(&settings);
  // Goes on only while the stored skin values are exactly 30, 35, 0 and 15, so that values someone
  // has changed are not replaced by the camera's.
  if (settings.colorLevel != 30 || settings.blurLevel != 35 || settings.sharpnessValue != 0 || settings.redLevel != 15)
    return;
  wchar_t camera[MAX_PATH] = {};
  // Without a camera name there is nothing to choose by, and the settings stay as they are.
  if (!CPeripheralsManager::GetInstance()->GetCurrentCameraName(camera) || !camera[0]) return;
  const std::wstring name = camera;
  auto has = [&](const wchar_t* word) { return name.find(word) != std::wstring::npos; };
  // The tests run in order, so a name holding both "Pro" and "Note" gets 30, 35, 15 rather than
  // 10, 20, 10.
  if (has(L"Logitech") || has(L"Pro"))
    ApplyLogitechWhitening();
  else if (has(L"BudeBuai") || has(L"Note"))
    ApplyBdbaWhitening();
  else
    return;
  // Kept in the settings section, so that the common preset a fresh installation creates right
  // after carries the model's values instead of losing them to the first load.
  settings.colorLevel = SliderValue(Values::kWhitening);
  settings.blurLevel = SliderValue(Values::kBlur);
  settings.redLevel = SliderValue(Values::kRedLevel);
  CSettings::GetInstance()->SetBeautification(&settings);
}

// Switches editing on, forces an immediate paint and switches it off again, so the window is drawn
// once with its controls in the enabled state.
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

int CWhiteSlimTab::GetSlimValue() const { return SliderValue(Values::kSliming); }

// ---- values to the engine ----

void CWhiteSlimTab::Send(BeautyParamId code, int value) {
  // With no streams the value is dropped, while the slider keeps it; it reaches the engine only
  // when a later call sends it again.
  if (m_streams) m_streams->SetBeautyParam(code, static_cast<unsigned>(value));
}

CBeautyValues CWhiteSlimTab::SliderValues() const {
  CBeautyValues values;
  for (int i = 0; i < kFamilies; ++i) values[i] = SliderValue(i);
  return values;
}

// Gives 0 both when the first shape is selected and when none is, so callers cannot tell the two
// apart.
int CWhiteSlimTab::SelectedFaceIndex() const {
  for (int i = 0; i < kFaceShapes; ++i)
    if (m_faces[i] && m_faces[i]->IsSelected()) return i;
  return 0;
}

int CWhiteSlimTab::FaceShapeCode() const {
  // A shown m_switchOld means the new face-warp version is active. With the new kit both switch
  // buttons are hidden, so the flag has to be tested as well.
  if (IsShown(m_switchOld) || m_newFaceKit) return 4;
  return SelectedFaceIndex();
}

void CWhiteSlimTab::ApplyControlsToEngine(bool enable) {
  // The caller's wish alone is not enough: the effects count as on only if the page's switch is
  // selected too.
  const bool on = enable && m_useWhitening && m_useWhitening->IsSelected();
  SliderValues().SendAll(m_streams, on, FaceShapeCode(), m_newFaceKit);
}

void CWhiteSlimTab::ApplySettingsToEngine(bool enable) {
  const bool on = enable && m_useWhitening && m_useWhitening->IsSelected();
  // At rest the new face-warp version (or kit) keeps shape 4.
  const int restShape = m_newFaceKit || !IsShown(m_switchNew) ? 4 : 0;
  SliderValues().SendFace(m_streams, on, FaceShapeCode(), restShape, m_newFaceKit);
}

bool CWhiteSlimTab::IsNewFacewarpVersion() {
  // Reads the version in the general settings; the selected preset carries a facewarpVersion of
  // its own that is not looked at here.
  BeautificationSettings settings{};
  CSettings::GetInstance()->GetBeautification(&settings);
  return settings.facewarpVersion != 0;
}

// ---- the selected preset ----

void CWhiteSlimTab::ShowSettings() {
  // Two sources meet here: the effects switch comes from the general settings, the shape and
  // slider values from the selected preset. Nothing is sent, so callers follow up with
  // ApplyControlsToEngine where the engine has to match.
  BeautificationSettings settings{};
  CSettings::GetInstance()->GetBeautification(&settings);
  BeautificationSettings preset{};
  m_presets.ReadSelected(&preset);

  const bool on = settings.enableWhitenessEffects == 1;
  if (m_useWhitening) m_useWhitening->Selected(on, false);
  for (int i = 0; i < kFaceShapes; ++i) {
    if (!m_faces[i]) continue;
    // The mouse state follows the effects switch, not the edit state, so this can open shapes and
    // sliders outside editing. Callers that want a locked page call EnableEditing(false)
    // afterwards.
    m_faces[i]->SetMouseEnabled(on);
    // A stored shape of 3 selects m_faces[3]; a number without an option selects none, and
    // SelectedFaceIndex then answers 0.
    m_faces[i]->Selected(i == preset.faceShape, false);
  }
  const CBeautyValues values = CBeautyValues::Of(preset);
  for (int family : kShowOrder) SetSliderValue(values[family], on, m_families[family].slider, m_families[family].label);
}

// Brings the row, the sliders and the engine in line with the store. The common preset is made
// first so that the row built next can include it, and the sliders are filled before anything is
// sent, because the sending methods read the sliders and not the record.
void CWhiteSlimTab::LoadSelectedPreset() {
  m_presets.MakeCommonPreset();
  BuildPresetOptions();
  SelectPresetOption();
  BeautificationSettings preset{};
  const int index = m_presets.ReadSelected(&preset);
  ShowSettings();
  ApplyControlsToEngine(true);
  // The corrected slimming level shows from the next load.
  m_presets.MendSlimming(preset, index);
  ApplySettingsToEngine(true);
  // Comes last because it picks the shape to send from the version and from the shape option that
  // ShowSettings has just selected.
  SetFacewarpVersion(preset.facewarpVersion != 0);
}

void CWhiteSlimTab::OnPresetSelected(TNotifyUI& msg) {
  // The preset is identified by the key stored on its option, not by the option's place in the
  // row.
  const LPCTSTR key = msg.pSender ? msg.pSender->GetCustomAttribute(L"beautifyKeyName") : nullptr;
  m_presets.Select(key ? key : L"");
  ShowSettings();
  ApplyControlsToEngine(true);
  // ShowSettings may have opened the sliders to the mouse, so the page is locked again.
  EnableEditing(false);
}

// ---- the preset row ----

template <class T>
T* CWhiteSlimTab::PresetOption(int index) {
  // Options are found by number, so option i stands for list entry i only while row and list are
  // in the same order.
  return FindControlAs<T>(m_manager, this, (L"optBeautifyScene" + Decimal(index)).c_str());
}

// Adds one option to the row, wrapped in a fixed-size layout. The containers take over the new
// controls: the option belongs to its holder and the holder to the row, so removing the holder
// from the row disposes of both.
void CWhiteSlimTab::WritePresetOption(const SceneInfo& scene, int index, bool shortTip, bool select) {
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
  // The button shows at most five characters: "abcdefgh" appears as "abcde". The full name goes
  // into the tooltip unless shortTip is set.
  option->SetText(text.substr(0, 5).c_str());
  option->SetToolTip(shortTip ? text.substr(0, 5).c_str() : text.c_str());
  option->SetUserData(scene.scenePath);
  // Later lookups use this key: selection, right click and rename compare it with the preset's
  // name in the list.
  option->AddCustomAttribute(L"beautifyKeyName", scene.sceneName);
  option->AddCustomAttribute(L"beautifyPath", scene.scenePath);
  holder->Add(option);
  row->Add(holder);
  // Marks the option without a notification, so adding it does not run OnPresetSelected.
  if (select) option->Selected(true, false);
}

void CWhiteSlimTab::BuildPresetOptions() {
  auto* row = FindControlAs<CContainerUI>(m_manager, this, L"titleLayoutBeautifyEffect");
  if (!row) return;
  // The old options have to go first, or the row would hold two controls with the same numbered
  // name.
  row->RemoveAll();
  const BeautificationSceneSettings scenes = m_presets.List();
  for (int i = 0; i < scenes.count && i < BeautificationSceneSettings::kMaxScenes; ++i)
    WritePresetOption(scenes.sceneInfo[i], i);
}

void CWhiteSlimTab::SelectPresetOption() {
  if (!FindControlAs<CContainerUI>(m_manager, this, L"titleLayoutBeautifyEffect")) return;
  if (auto* option = PresetOption<COptionUI>(GetSelectedPresetIndex())) option->Selected(true, false);
}

int CWhiteSlimTab::FindSelectedPreset() { return m_presets.FindSelected(); }

int CWhiteSlimTab::GetSelectedPresetIndex() { return m_presets.SelectedIndex(); }

void CWhiteSlimTab::EnablePresetOptions(bool enable) {
  const BeautificationSceneSettings scenes = m_presets.List();
  for (int i = 0; i < scenes.count && i < BeautificationSceneSettings::kMaxScenes; ++i)
    if (CControlUI* option = PresetOption<CControlUI>(i)) option->SetEnabled(enable);
}

bool CWhiteSlimTab::IsPresetModified() {
  // A shown m_switchNew means the old version is active. If the preset holds version 0 and the
  // user has switched to the new one, 1 differs from 0 and the preset counts as modified. With the
  // new kit the buttons are hidden, so the comparison is skipped.
  const int facewarp = IsShown(m_switchNew) ? 0 : 1;
  BeautificationSettings preset{};
  m_presets.ReadSelected(&preset);
  if (!m_newFaceKit && facewarp != preset.facewarpVersion) return true;
  // The new face-warp version always sends shape 4, whatever the preset holds: a preset stored with
  // another shape is not changed by being shown there.
  const bool shapeUsed = !IsShown(m_switchOld) && !m_newFaceKit;
  if (shapeUsed && SelectedFaceIndex() != preset.faceShape) return true;
  return SliderValues().Differs(preset);
}

void CWhiteSlimTab::AskDiscardChanges() {
  // The click has already cleared the option. It is set again without a notification, so the page
  // stays in edit mode until the question is answered.
  if (m_editBeautify) m_editBeautify->Selected(true, false);
  if (!m_tip || !m_owner) return;
  m_tip->SetMode(CBeautyTipWnd::kDiscard);
  m_tip->SetText((L"是否放弃对" + std::wstring(m_presets.SelectedEntry().sceneText) + L"进行修改").c_str());
  PlaceBesideOwner(m_tip->GetHWND(), 313, 255);
}

void CWhiteSlimTab::OnTipAnswer2(int answer) {
  // Answer 0 keeps the edit going, with the option already set again by AskDiscardChanges; other
  // answers drop the changes.
  if (answer == 0) return;
  EnableEditing(false);
  EnablePresetOptions(true);
  // Puts the stored values back over the edited ones. EndEditMode follows because this call may
  // open the sliders to the mouse again.
  ShowSettings();
  EndEditMode();
  ApplyControlsToEngine(true);
}

void CWhiteSlimTab::EndEditMode() {
  EnableEditing(false);
  EnablePresetOptions(true);
  // Cleared without a notification; otherwise OnSelectChanged would run and could ask about
  // discarding changes.
  if (m_editBeautify) m_editBeautify->Selected(false, false);
}

void CWhiteSlimTab::SaveControlsToPreset(const wchar_t* path) {
  BeautificationSettings record{};
  // Starts from the stored record, so that fields this page does not set are written back as they
  // were.
  m_presets.Read(path, &record);
  if (!m_newFaceKit) {
    record.facewarpVersion = IsShown(m_switchNew) ? 0 : 1;
    // The shape is stored only while the old version uses it. Under the new version shape 4 is
    // sent instead, and the preset keeps its own shape.
    if (!IsShown(m_switchOld)) record.faceShape = SelectedFaceIndex();
  }
  SliderValues().Store(&record);
  m_presets.Save(record, path);
}

bool CWhiteSlimTab::CanClose() {
  // Outside editing there is nothing to lose and closing may go ahead. During an edit the answer
  // is no, and OnSaveAnswer starts the exit again once the user has decided.
  if (!m_editBeautify || !m_editBeautify->IsSelected()) return true;
  if (m_saveTip && m_owner) {
    std::wstring name;
    if (CControlUI* option = PresetOption<CControlUI>(GetSelectedPresetIndex()))
      name = std::wstring(option->GetText().c_str()).substr(0, 5);
    m_saveTip->SetTexts((L"是否将更改保存到" + name + L"中").c_str(), L"如果不保存，本次修改内容将不被记录");
    PlaceBesideOwner(m_saveTip->GetHWND(), 300, 256);
  }
  return false;
}

void CWhiteSlimTab::OnSaveAnswer(int answer) {
  // Answer 0 leaves the stored preset untouched and lets the edits go.
  if (answer != 0) SaveControlsToPreset(m_presets.SelectedEntry().scenePath);
  // Has to come before the exit message: with the option cleared, CanClose lets the next attempt
  // through.
  if (m_editBeautify) m_editBeautify->Selected(false, false);
  if (m_owner) PostMessageW(m_owner, UWM_EXIT_APP, 0, 0);
}

void CWhiteSlimTab::HideTipWindows() {
  for (DuiLib::CWindowWnd* popup : std::initializer_list<DuiLib::CWindowWnd*>{
           m_tip.get(), m_failedTip.get(), m_menu.get(), m_rename.get(), m_renameTip.get(), m_saveTip.get()})
    if (popup) popup->ShowWindow(false);
}

void CWhiteSlimTab::CheckFaceKitVersion() {
  // Leaves m_faceKitChecked as it is, so the check can still be made once streams exist.
  if (!m_streams) return;
  const char* version = m_streams->GetFaceKitVersion();
  // A kit that names no version is treated like an older one, and the four fine cheek rows are
  // hidden.
  if (!version || version[0] < '6') {
    m_newFaceKit = false;
    for (int i = 0; i < kFineCheekLayouts; ++i)
      if (m_newLayouts[i]) m_newLayouts[i]->SetVisible(false);
  } else {
    // Set before the calls below, because FaceShapeCode and SetFacewarpVersion read it while
    // values are sent and rows are shown.
    m_newFaceKit = true;
    // The kit names its version only once the engine has loaded it, which on a busy machine can be
    // after a person began changing the sliders: their changes stay, and go to the kit with the
    // rows this kit adds, rather than the stored preset's values taking their place.
    if (m_editBeautify && m_editBeautify->IsSelected()) {
      ApplyControlsToEngine(true);
      ApplySettingsToEngine(true);
    } else {
      LoadSelectedPreset();
    }
    // LoadSelectedPreset ends with the version stored in the preset, so the new one is set after
    // it. The buttons are hidden last, since this call shows m_switchOld.
    SetFacewarpVersion(true);
    if (m_switchNew) m_switchNew->SetVisible(false);
    if (m_switchOld) m_switchOld->SetVisible(false);
  }
  m_faceKitChecked = true;
}

// ---- the preset operations ----

bool CWhiteSlimTab::IsPresetListFull() { return m_presets.IsFull(); }

bool CWhiteSlimTab::PresetTextExists(const std::wstring& text) { return m_presets.TextExists(text); }

bool CWhiteSlimTab::PresetPathExists(const std::wstring& path) { return m_presets.PathExists(path); }

int CWhiteSlimTab::NextPresetNumber() { return m_presets.NextNumber(); }

void CWhiteSlimTab::AddNewPresetEntry() { m_presets.AddNewEntry(); }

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

void CWhiteSlimTab::ShowRefusal(const std::wstring& text) {
  if (text.empty()) return;
  if (m_owner) {
    // Restarts the one-second timer, so a second refusal gets its full time instead of what was
    // left from the first.
    KillTimer(m_owner, kTimerBeautyPresetTip);
    SetTimer(m_owner, kTimerBeautyPresetTip, 1000, nullptr);
  }
  ShowPresetFullTip(true);
  SetPresetFullTipText(text.c_str());
}

void CWhiteSlimTab::ShowRenameTip(const std::wstring& text) {
  // An empty text opens nothing, so callers can pass a result's text straight on without testing
  // it first.
  if (!m_renameTip || !m_owner || text.empty()) return;
  m_renameTip->SetText(text.c_str());
  PlaceBesideOwner(m_renameTip->GetHWND(), 300, 271);
}

// Creates a list entry, adds its option and fills its file from the sliders, so the new preset
// starts with the values on the page. A full list is refused before anything is added.
void CWhiteSlimTab::CreateNewPreset() {
  if (!m_owner) return;
  if (IsPresetListFull()) return ShowRefusal(CBeautyPresets::RefusalText(CBeautyPresets::ImportCheck::kListFull, {}));
  const int i = m_presets.AddNewEntry();
  if (i < 0) return;
  // Copied from a fresh list, because the entry's key and path exist only after AddNewEntry.
  const SceneInfo entry = m_presets.List().sceneInfo[i];
  WritePresetOption(entry, i, true, true);
  SaveControlsToPreset(entry.scenePath);
  ApplyControlsToEngine(true);
  ApplySettingsToEngine(true);
}

void CWhiteSlimTab::SavePresetAsNew() {
  CreateNewPreset();
  EndEditMode();
}

void CWhiteSlimTab::AskSavePreset() {
  if (!m_tip || !m_owner) return;
  m_tip->SetMode(CBeautyTipWnd::kModify);
  m_tip->SetText((L"是否对" + std::wstring(m_presets.SelectedEntry().sceneText) + L"进行修改").c_str());
  PlaceBesideOwner(m_tip->GetHWND(), 313, 255);
}

void CWhiteSlimTab::OnTipConfirm() {
  SaveControlsToPreset(m_presets.SelectedEntry().scenePath);
  EndEditMode();
}

void CWhiteSlimTab::ImportPreset() {
  // With several files chosen, the dialog returns the folder and then each name, separated by null
  // characters, so the buffer must hold them together. nMaxFile counts characters, not bytes, and
  // nFileOffset tells ChosenFiles where the first name begins.
  std::vector<wchar_t> buffer(41600, L'\0');
  OPENFILENAMEW request{};
  request.lStructSize = sizeof(request);
  request.lpstrFilter = L"美颜文件(*.json)\0*.json\0";
  request.lpstrFile = buffer.data();
  request.nMaxFile = static_cast<DWORD>(buffer.size());
  request.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT;
  if (!GetOpenFileNameW(&request)) return;
  const CBeautyPresets::ImportOutcome outcome = m_presets.Import(ChosenFiles(buffer, request.nFileOffset));
  const BeautificationSceneSettings list = m_presets.List();
  // Files taken before the import stopped are in the list already, so they get their options
  // whatever the reason for stopping.
  for (int index : outcome.added) WritePresetOption(list.sceneInfo[index], index, false, true);
  if (outcome.stop == CBeautyPresets::ImportCheck::kListed) {
    if (!m_tip || !m_owner) return;
    // The question is answered after this method has returned, so the file is kept for
    // OnImportReplaceAnswer.
    m_pendingImport = outcome.stopFile;
    m_tip->SetMode(CBeautyTipWnd::kImportReplace);
    m_tip->SetText(CBeautyPresets::RefusalText(outcome.stop, outcome.stopFile).c_str());
    return PlaceBesideOwner(m_tip->GetHWND(), 313, 255);
  }
  ShowRefusal(CBeautyPresets::RefusalText(outcome.stop, outcome.stopFile));
  // If the import selected nothing, the sliders and the engine keep their current values.
  if (outcome.selected.empty()) return;
  SelectPresetOption();
  ShowSettings();
  ApplyControlsToEngine(true);
  EnableEditing(false);
}

bool CWhiteSlimTab::AddImportedPreset(const std::wstring& source) {
  const int index = m_presets.AddImported(source);
  // The row changes only after the list has accepted the file, so a failed import leaves no option
  // behind.
  if (index < 0) return false;
  WritePresetOption(m_presets.List().sceneInfo[index], index, false, true);
  return true;
}

bool CWhiteSlimTab::ReplaceImportedPreset(const std::wstring& source) {
  switch (m_presets.ReplaceImported(source)) {
    case CBeautyPresets::ReplaceResult::kReplaced:
      return true;
    case CBeautyPresets::ReplaceResult::kNotListed:
      // The entry is no longer listed, so there is nothing to replace and the file is added as a
      // new preset.
      return AddImportedPreset(source);
    case CBeautyPresets::ReplaceResult::kCopyFailed:
      break;
  }
  return false;
}

void CWhiteSlimTab::OnImportReplaceAnswer(int answer) {
  const std::wstring source = m_pendingImport;
  // Cleared before anything else, so a repeated answer finds no file and does nothing.
  m_pendingImport.clear();
  if (answer == 0 || source.empty()) return;
  // A copy fails when the file went since the question, or the folder cannot be written: the user
  // is told so, and the list stays as it was.
  const std::wstring notCopied = CBeautyPresets::RefusalText(CBeautyPresets::ImportCheck::kCopyFailed, source);
  if (PresetPathExists(m_presets.TargetOf(source))) {
    if (!ReplaceImportedPreset(source)) return ShowRefusal(notCopied);
    m_contextPreset = CBeautyPresets::FileTitle(source);
    BuildPresetOptions();
  } else {
    // The preset left the list meanwhile: an import like any other, the selection unchanged.
    const CBeautyPresets::ImportCheck check = m_presets.CheckImport(source);
    if (check != CBeautyPresets::ImportCheck::kOk) return ShowRefusal(CBeautyPresets::RefusalText(check, source));
    if (!AddImportedPreset(source)) return ShowRefusal(notCopied);
  }
  SelectPresetOption();
  ShowSettings();
}

void CWhiteSlimTab::ExportPreset() {
  std::vector<wchar_t> buffer(520000, L'\0');
  const std::wstring proposed = m_contextPreset + L".json";
  // Copies one character less than the buffer holds; the zero it was filled with stays at the end
  // and terminates the proposed name.
  std::wcsncpy(buffer.data(), proposed.c_str(), buffer.size() - 1);
  OPENFILENAMEW request{};
  request.lStructSize = sizeof(request);
  request.lpstrFilter = L"美颜文件(*.json)\0*.json\0";
  request.lpstrFile = buffer.data();
  request.nMaxFile = static_cast<DWORD>(buffer.size());
  request.lpstrTitle = L"生成文件";
  request.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  if (!GetSaveFileNameW(&request)) return;
  // Both outcomes take this path: the export result is turned into text, and ShowRenameTip stays
  // closed if that text is empty.
  ShowRenameTip(CBeautyPresets::RefusalText(m_presets.Export(m_contextPreset, buffer.data())));
}

void CWhiteSlimTab::RenamePreset() {
  if (!m_rename || !m_owner) return;
  // The preset being renamed becomes the selected one, so the sliders show its values behind the
  // rename window.
  m_presets.Select(m_contextPreset);
  ShowSettings();
  PlaceBesideOwner(m_rename->GetHWND(), 300, 271);
  const int index = m_presets.IndexOfName(m_contextPreset);
  // The window is already up; its text is filled only if the preset is still in the list.
  if (index >= 0) m_rename->SetText(m_presets.List().sceneInfo[index].sceneText);
}

void CWhiteSlimTab::RenameBeautifyOK() {
  if (!m_rename) return;
  std::wstring name, path;
  const CBeautyPresets::RenameResult result = m_presets.Rename(m_contextPreset, m_rename->GetText(), &name, &path);
  // On a refused name the options and m_contextPreset keep the old name, so the user can try again
  // for the same preset.
  if (result != CBeautyPresets::RenameResult::kRenamed) return ShowRenameTip(CBeautyPresets::RefusalText(result));
  // Options are numbered without gaps from 0, so the first number without a control ends the
  // search.
  for (int k = 0;; ++k) {
    CControlUI* option = PresetOption<CControlUI>(k);
    if (!option) break;
    const LPCTSTR key = option->GetCustomAttribute(L"beautifyKeyName");
    if (!key || m_contextPreset != key) continue;
    option->SetText(name.substr(0, 5).c_str());
    option->SetToolTip(name.c_str());
    // The key and path on the option must follow the rename, because selecting or right-clicking
    // it later looks the preset up by this key.
    option->AddCustomAttribute(L"beautifyKeyName", name.c_str());
    option->AddCustomAttribute(L"beautifyPath", path.c_str());
    option->SetUserData(path.c_str());
    break;
  }
  // Changed only after the loop, which finds the option by its old name.
  m_contextPreset = name;
}

void CWhiteSlimTab::DelBeautifyFile() {
  auto* row = FindControlAs<CContainerUI>(m_manager, this, L"titleLayoutBeautifyEffect");
  if (!row) return;
  // Read before the deletion, because afterwards the list may name another preset as selected.
  const bool wasSelected = m_contextPreset == m_presets.List().selectedName;
  const int i = m_presets.Delete(m_contextPreset);
  if (i < 0) return;
  row->RemoveAt(i);
  // The deleted name no longer refers to anything, so the context moves on to the preset the list
  // now has selected.
  if (wasSelected) m_contextPreset = m_presets.List().selectedName;
  if (m_editBeautify) m_editBeautify->Selected(false, false);
  EnablePresetOptions(true);
  ShowSettings();
  // The row is rebuilt from the list, because the options after the deleted one still carry their
  // old numbers: with number 1 removed, 2 would remain 2 although its entry is now 1.
  row->RemoveAll();
  LoadSelectedPreset();
  // Loading may have opened the sliders to the mouse, so the page is locked again at the end.
  EnableEditing(false);
}
