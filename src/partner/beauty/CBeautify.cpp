/*
 * Builds the beauty panel from its XML skin and passes requests from the rest of the program on to
 * its sub-pages. DoInit loads the skin and then looks up the buttons and tabs; CreateControl makes
 * the four pages when the skin names them and keeps a pointer to each. A page may be missing, so
 * the forwarding methods test its pointer and otherwise do nothing or return a neutral value.
 * SetOwnerWindow and SetStreams reach only pages that already exist, so they belong after DoInit.
 * AddRoutes ties window messages and a timer to the same methods.
 */
#include "beauty/CBeautify.h"

#include "beauty/CBeautyMakeupTab.h"
#include "beauty/CMakeupTab.h"
#include "beauty/CWhiteSlimTab.h"
#include "beauty/ColorAdjustmentWnd.h"
#include "core/CSettings.h"
#include "duilib/CButtonUI.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/COptionUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/CSliderUI.h"
#include "duilib/CTabLayoutUI.h"
#include "kit/CMessageRoutes.h"
#include "kit/ControlLookup.h"
#include "kit/MasterWndMessages.h"
#include "kit/PageOptions.h"
#include "partner_streams/ISorvelStreams.h"

using namespace DuiLib;

CBeautify::CBeautify(CPaintManagerUI* manager) : m_manager(manager) {}

CBeautify::~CBeautify() {
  // Removed only if building the skin added it. The manager would otherwise go on notifying a
  // destroyed panel, and it must still exist at this point.
  if (m_manager && m_notifierAdded) m_manager->RemoveNotifier(this);
}

void CBeautify::SetOwnerWindow(HWND owner) {
  m_owner = owner;
  if (m_whiteSlim) m_whiteSlim->SetOwnerWindow(owner);
  if (m_pictureQuality) m_pictureQuality->SetOwnerWindow(owner);
  if (m_makeup) m_makeup->SetOwnerWindow(owner);
}

void CBeautify::SetStreams(ISorvelStreams* streams) {
  m_streams = streams;
  if (m_whiteSlim) m_whiteSlim->SetStreams(streams);
  if (m_pictureQuality) m_pictureQuality->SetStreams(streams);
  if (m_beautyMakeup) m_beautyMakeup->SetStreams(streams);
  if (m_makeup) m_makeup->SetStreams(streams);
}

void CBeautify::DoInit() {
  // On failure the lookups below are skipped and their pointers stay as they were, which is one
  // reason the other methods test them.
  if (!BuildPageSkin(this, m_manager, L"Beautify.xml", 440, 490, &m_notifierAdded)) return;
  for (const wchar_t* name : {L"optWhiteSlim", L"optMakeup", L"optPictureQuality"})
    StyleSubPageOption(FindControlAs<CControlUI>(m_manager, this, name));
  GeneralSettings general{};
  CSettings::GetInstance()->GetGeneral(&general);
  CControlUI* makeupOption = FindControlAs<CControlUI>(m_manager, this, L"optMakeup");
  if (general.namaVersion != 6 && makeupOption) {
    // The old face kit has no makeup: its page option goes and picture quality takes its place.
    makeupOption->SetVisible(false);
    if (CControlUI* quality = FindControlAs<CControlUI>(m_manager, this, L"optPictureQuality"))
      quality->SetPos(RECT{90, 3, 120, 28});
  }
  m_clearEffect = FindControlAs<CButtonUI>(m_manager, this, L"clearEffectBtn");
  m_storeEffect = FindControlAs<CButtonUI>(m_manager, this, L"storeEffectBtn");
  // Hidden from the start, and ShowMyEffectHeader hides it again even when it shows the rest of
  // the header.
  if (m_storeEffect) m_storeEffect->SetVisible(false);
  m_myBeautifyTab = FindControlAs<CControlUI>(m_manager, this, L"myBeautifyTab");
  m_beautifyTab = FindControlAs<CTabLayoutUI>(m_manager, this, L"beautifyTab");
  m_compare = FindControlAs<CButtonUI>(m_manager, this, L"compareBtn");
  if (m_compare) m_compare->SetToolTip(L"长按显示原始图像,只显示在za端,不会对客户展示");
  // The gesture grid has no list to show: it stays empty.
  if (auto* gestures = FindControlAs<CContainerUI>(m_manager, this, L"GestureTab")) gestures->RemoveAll();
}

// Called by the dialog builder for class names it meets in the skin; null means the name is not
// one of this panel's. The pages become part of the control tree and the destructor here does not
// delete them. A class used twice would leave the pointer on the later page only.
CControlUI* CBeautify::CreateControl(LPCTSTR pstrClass) {
  if (!pstrClass) return nullptr;
  const CDuiString name(pstrClass);
  if (name.CompareNoCase(L"tabWhiteSlim") == 0) return m_whiteSlim = new CWhiteSlimTab(m_manager);
  if (name.CompareNoCase(L"tabPictureQuality") == 0) return m_pictureQuality = new ColorAdjustmentWnd(m_manager);
  if (name.CompareNoCase(L"tabBeautyMakeup") == 0) return m_beautyMakeup = new CBeautyMakeupTab(m_manager);
  if (name.CompareNoCase(L"tabMakeup") == 0) return m_makeup = new CMakeupTab(m_manager);
  return nullptr;
}

void CBeautify::Notify(TNotifyUI& msg) {
  // The notifier hears of events from the whole window, so a hidden panel must not react to them.
  if (!IsVisible()) return;
  const CDuiString& type = msg.sType;
  if (type.CompareNoCase(L"selectchanged") == 0) {
    OnPageSelected(msg);
  } else if (msg.pSender && msg.pSender == m_compare) {
    // Comparison lasts as long as the button is held: on at press, off at release. The sender was
    // tested for null first, so a missing button cannot match a message without a sender.
    if (type.CompareNoCase(DUI_MSGTYPE_BUTTONDOWN) == 0)
      SetCompareMode(true);
    else if (type.CompareNoCase(DUI_MSGTYPE_BUTTONUP) == 0)
      SetCompareMode(false);
  }
}

// Turns the name of the selected option into a page index. The numbers must follow the order of
// the pages in beautifyTab; the steps below and ApplyMakeupIfShown rely on them too.
void CBeautify::OnPageSelected(TNotifyUI& msg) {
  if (!msg.pSender || !m_beautifyTab) return;
  const CDuiString name = msg.pSender->GetName();
  int page = -1;
  if (name == L"optWhiteSlim")
    page = 0;
  else if (name == L"optPictureQuality")
    page = 1;
  else if (name == L"optBeautyMakeup")
    page = 2;
  else if (name == L"optMakeup")
    page = 3;
  // Selection changes of unrelated options end here, before anything is touched.
  if (page < 0) return;
  m_beautifyTab->SelectItem(page);
  if (m_myBeautifyTab) m_myBeautifyTab->SetFixedHeight(570);
  if (page == 1 && m_pictureQuality) m_pictureQuality->RefreshSliders();
  // Opening the makeup page applies the makeup as well as refreshing its sliders, whereas picture
  // quality only refreshes.
  if (page == 3 && m_makeup) {
    m_makeup->ApplyMakeup();
    m_makeup->RefreshSliders();
  }
  ShowMyEffectHeader(false);
}

void CBeautify::ShowMyEffectHeader(bool show) {
  for (const wchar_t* name : {L"labelMyEffect", L"horiMyEffectDevideLine", L"titleLayoutMyEffect"})
    if (CControlUI* control = FindControlAs<CControlUI>(m_manager, this, name)) control->SetVisible(show);
  if (m_storeEffect) m_storeEffect->SetVisible(false);
}

void CBeautify::SetCompareMode(bool on) {
  if (m_streams) m_streams->SetCompareMode(on);
}

void CBeautify::ShowUpdatePrompt(bool hide) { ShowStoreUpdateMark(m_storeEffect, hide); }

// Brings the panel to the front within the main window. These lookups go through the manager
// without this panel as the starting point, because the controls belong to the window around it.
void CBeautify::ShowBeautyPage() {
  if (!m_manager) return;
  auto* tab = FindControlAs<CTabLayoutUI>(m_manager, L"camMgrTab");
  auto* slider = FindControlAs<CSliderUI>(m_manager, L"camMgrTabSlider");
  // Both controls are required before either changes, so the tab and its slider cannot end up out
  // of step.
  if (!tab || !slider) return;
  tab->SelectItem(1);
  slider->SetValue(37);
  if (auto* dev = FindControlAs<COptionUI>(m_manager, L"optDevMgr")) dev->Selected(false);
  if (auto* beauty = FindControlAs<COptionUI>(m_manager, L"optBeautify")) beauty->Selected(true);
}

// Returns 0 when the entry was added, and also for null; 1 when the list already holds it; 2 when
// the list would not take it. Adding the same entry twice thus gives 0, then 1.
int CBeautify::OnAddMyEffect(const MyEffectEntry* entry) {
  if (!entry) return 0;
  if (m_myEffects.Contains(*entry)) return 1;
  return m_myEffects.Add(*entry) ? 0 : 2;
}

int CBeautify::OnRemoveMyEffect(const MyEffectEntry*) {
  // The panel shows no strip of its own: finding the entry changes nothing.
  return 0;
}

// ---- forwarding ----

void CBeautify::LoadBeautyPreset() {
  if (m_whiteSlim) m_whiteSlim->LoadSelectedPreset();
}

void CBeautify::ApplyCameraModelPreset() {
  if (m_whiteSlim) m_whiteSlim->ApplyCameraModelPreset();
}

// Brings the pages back in line with what is stored. Makeup is applied even when its page is not
// the one shown, unlike in ApplyMakeupIfShown.
void CBeautify::ReloadAll() {
  if (m_whiteSlim) m_whiteSlim->LoadSelectedPreset();
  if (m_pictureQuality) m_pictureQuality->ReloadFromSettings();
  if (m_makeup) m_makeup->ApplyMakeup();
}

void CBeautify::ApplyMakeup() {
  if (m_makeup) m_makeup->ApplyMakeup();
}

void CBeautify::ApplyMakeupIfShown() {
  // 3 is the makeup page's index as set in OnPageSelected.
  if (m_makeup && m_beautifyTab && m_beautifyTab->GetCurSel() == 3) m_makeup->ApplyMakeup();
}

void CBeautify::CheckFaceKitVersion() {
  if (m_whiteSlim) m_whiteSlim->CheckFaceKitVersion();
}

bool CBeautify::IsFaceKitChecked() const { return m_whiteSlim && m_whiteSlim->IsFaceKitChecked(); }

bool CBeautify::IsNewFacewarpVersion() { return m_whiteSlim && m_whiteSlim->IsNewFacewarpVersion(); }

int CBeautify::GetSlimValue() { return m_whiteSlim ? m_whiteSlim->GetSlimValue() : 0; }

void CBeautify::RefreshWhiteSlim() {
  if (m_whiteSlim) m_whiteSlim->RepaintOnce();
}

// Without a whitening page nothing can object to closing, so the neutral answer here is true, not
// false.
bool CBeautify::CanClose() { return !m_whiteSlim || m_whiteSlim->CanClose(); }

void CBeautify::OnTipAnswer2(int answer) {
  if (m_whiteSlim) m_whiteSlim->OnTipAnswer2(answer);
}

void CBeautify::OnSaveAnswer(int answer) {
  if (m_whiteSlim) m_whiteSlim->OnSaveAnswer(answer);
}

void CBeautify::OnTipConfirm() {
  if (m_whiteSlim) m_whiteSlim->OnTipConfirm();
}

void CBeautify::OnImportReplaceAnswer(int answer) {
  if (m_whiteSlim) m_whiteSlim->OnImportReplaceAnswer(answer);
}

void CBeautify::RenamePreset() {
  if (m_whiteSlim) m_whiteSlim->RenamePreset();
}

void CBeautify::OnPresetRenamed() {
  if (m_whiteSlim) m_whiteSlim->RenameBeautifyOK();
}

void CBeautify::ExportPreset() {
  if (m_whiteSlim) m_whiteSlim->ExportPreset();
}

void CBeautify::DeletePreset() {
  if (m_whiteSlim) m_whiteSlim->DelBeautifyFile();
}

void CBeautify::ShowPresetFullTip(bool show) {
  if (m_whiteSlim) m_whiteSlim->ShowPresetFullTip(show);
}

void CBeautify::HideTipWindows() {
  if (m_whiteSlim) m_whiteSlim->HideTipWindows();
}

// The handlers capture this panel and are registered under it as owner, so they must not be called
// once it is destroyed. Where an answer is expected it travels in the WPARAM; the LPARAM is not
// used.
void CBeautify::AddRoutes(CMessageRoutes& routes) {
  // The answers of the preset windows and menus, each handed on to the whitening page.
  routes.AddMessage(UWM_BEAUTY_TIP_ANSWER2, this, [this](WPARAM w, LPARAM) { OnTipAnswer2(static_cast<int>(w)); });
  routes.AddMessage(UWM_BEAUTY_SAVE_ANSWER, this, [this](WPARAM w, LPARAM) { OnSaveAnswer(static_cast<int>(w)); });
  routes.AddMessage(UWM_BEAUTY_TIP_CONFIRM, this, [this](WPARAM, LPARAM) { OnTipConfirm(); });
  // Not to be confused with the similarly named ANSWER2 message above: this one answers the
  // question about replacing a preset on import.
  routes.AddMessage(UWM_BEAUTY_TIP_ANSWER, this,
                    [this](WPARAM w, LPARAM) { OnImportReplaceAnswer(static_cast<int>(w)); });
  routes.AddMessage(UWM_BEAUTY_PRESET_RENAME, this, [this](WPARAM, LPARAM) { RenamePreset(); });
  routes.AddMessage(UWM_BEAUTY_PRESET_RENAMED, this, [this](WPARAM, LPARAM) { OnPresetRenamed(); });
  routes.AddMessage(UWM_BEAUTY_PRESET_EXPORT, this, [this](WPARAM, LPARAM) { ExportPreset(); });
  routes.AddMessage(UWM_BEAUTY_PRESET_DELETE, this, [this](WPARAM, LPARAM) { DeletePreset(); });
  routes.AddMessage(UWM_LOAD_BEAUTY_PRESET, this, [this](WPARAM, LPARAM) { LoadBeautyPreset(); });
  routes.AddMessage(UWM_BEAUTY_FLAG1_CLEAR, this, [this](WPARAM, LPARAM) { SetStateFlagA(0); });
  routes.AddMessage(UWM_BEAUTY_FLAG2_CLEAR, this, [this](WPARAM, LPARAM) { SetStateFlagB(0); });
  routes.AddMessage(UWM_SHOW_BEAUTY_PAGE, this, [this](WPARAM, LPARAM) { ShowBeautyPage(); });
  routes.AddTimer(kTimerBeautyPresetTip, this, [this] {
    // The first tip stays for five ticks; the count is never reset, so every later one goes at the
    // first tick after it was shown.
    static int ticks = 0;
    // Calls one to four see 0 to 3 and leave the tip alone; the fifth sees 4 and hides it. Being
    // static, the count is shared by all panels.
    if (ticks >= 4) ShowPresetFullTip(false);
    ++ticks;
  });
}
