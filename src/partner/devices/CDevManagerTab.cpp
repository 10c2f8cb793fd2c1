/*
 * Runs the device page: the camera and format combos, the flip and turn options, the OBS input and
 * the choice of a desktop region. DoInit builds the controls; InitControls must follow, because it
 * looks up the pointers the other methods use and creates the region windows. After that, Notify
 * hands toolkit events to handlers that update CPeripheralsManager or CSettings, then call
 * m_streams or post a message to the master window. The combos' select-close flag tells a user's
 * pick from a refill by the program. Window messages and the report timer come in through
 * AddRoutes.
 */
#include "devices/CDevManagerTab.h"

#include <cwchar>

#include "capture/capture.h"
#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "devices/CCaptureArea.h"
#include "devices/CCaptureFrame.h"
#include "devices/CCaptureTip.h"
#include "devices/CGuidanceEditInfoWnd.h"
#include "duilib/CComboUI.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CListLabelElementUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/CTabLayoutUI.h"
#include "duilib/CTileLayoutUI.h"
#include "edition.h"
#include "kit/CMessageRoutes.h"
#include "kit/ControlLookup.h"
#include "kit/MasterWndMessages.h"
#include "kit/PageOptions.h"
#include "models/CPeripheralsManager.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "win32/windows.h"

using namespace DuiLib;

namespace {

constexpr RECT kComboTextPadding{5, 0, 0, 0};

bool Is(const TNotifyUI& msg, const wchar_t* type) { return msg.sType.CompareNoCase(type) == 0; }

}  // namespace

CDevManagerTab::CDevManagerTab(CPaintManagerUI* manager, HWND mainWnd) : m_manager(manager), m_mainWnd(mainWnd) {
  std::wstring folder;
  GetModuleFolderText(folder);
  m_errorImage = folder + L"Skin/img/" EDITION_WIDE(EDITION_WORD_LOWER) L"_error_file.png";
  m_hoverImage = folder + L"Skin/img/btn_display_selected_new_bk.png";
}

CDevManagerTab::~CDevManagerTab() {
  // A notifier left registered would have the manager call into a deleted object.
  if (m_notifierAdded && m_manager) m_manager->RemoveNotifier(this);
  // Each window destroys itself with its object; the veil and the area use the tip, so it goes last.
  delete m_frame;
  delete m_area;
  delete m_tip;
  delete m_guidanceEdit;
}

void CDevManagerTab::SetStreams(ISorvelStreams* streams) {
  m_streams = streams;
  if (m_guidanceEdit) m_guidanceEdit->SetStreams(streams);
}

CControlUI* CDevManagerTab::BuildPage(const wchar_t* skin, int width, int height) {
  CDialogBuilder builder;
  // Passing this as the callback makes the builder ask CreateControl about class names it does not
  // know itself. That is how one page's layout can hold the sub-pages, each built by another call
  // of this method.
  CControlUI* root = builder.Create(skin, nullptr, this, m_manager);
  if (!root) return nullptr;
  root->SetFixedHeight(height);
  root->SetFixedWidth(width);
  return root;
}

void CDevManagerTab::DoInit() {
  CControlUI* root = BuildPage(L"DevManager.xml", 440, 490);
  if (!root) {
    RemoveAll();
    return;
  }
  Add(root);
  // The flag keeps a repeated DoInit from registering twice and tells the destructor whether there
  // is anything to remove.
  if (m_manager && !m_notifierAdded) m_notifierAdded = m_manager->AddNotifier(this);
}

CControlUI* CDevManagerTab::CreateControl(LPCTSTR pstrClass) {
  if (!pstrClass) return nullptr;
  const CDuiString name(pstrClass);
  if (name.CompareNoCase(L"tabDevSet") == 0) return BuildPage(L"DevSet.xml", 325, 500);
  if (name.CompareNoCase(L"tabDevVideo") == 0) return BuildPage(L"PlayVideoMgr.xml", 325, 500);
  if (name.CompareNoCase(L"tabDevPic") == 0) return BuildPage(L"PlayPicMgr.xml", 325, 500);
  return nullptr;
}

// Call it once the page's controls exist, as everything here is found by name. The order inside
// matters too: combos and options are looked up first, then filled, and the stored flips are
// applied last, when the option pointers are set.
void CDevManagerTab::InitControls(HWND master, HWND preview) {
  m_master = master;
  m_preview = preview;
  m_cameraCombo = FindControlAs<CComboUI>(m_manager, this, L"selCamComb");
  m_formatCombo = FindControlAs<CComboUI>(m_manager, this, L"outputSizeComb");
  if (m_formatCombo) m_formatCombo->SetDropBoxSize(SIZE{0, 500});
  if (m_cameraCombo) m_cameraCombo->SetShowHtml(true);
  if (m_formatCombo) m_formatCombo->SetShowHtml(true);
  for (const wchar_t* name : {L"optDevSet", L"optDevVideo", L"optDevPic"})
    StyleSubPageOption(FindControlAs<CControlUI>(m_manager, this, name));
  auto* guidanceTitle = FindControlAs<CContainerUI>(m_manager, this, L"titleLayoutGuidance");
  // Without the guidance title nothing below happens: no option lookups, no combo fills and no
  // region windows. Methods that run later must therefore cope with missing controls.
  if (!guidanceTitle) return;
  guidanceTitle->RemoveAll();

  m_panel = FindControlAs<CControlUI>(m_manager, this, L"devVerLayout");
  m_partnerTab = FindControlAs<CControlUI>(m_manager, this, L"PartnerTab");
  m_guidanceTab = FindControlAs<CControlUI>(m_manager, this, L"GuidanceTab");
  m_guidancePkTab = FindControlAs<CControlUI>(m_manager, this, L"GuidancePKTab");
  if (m_partnerTab) m_partnerTab->SetVisible(true);
  if (m_guidanceTab) m_guidanceTab->SetVisible(false);
  if (m_guidancePkTab) m_guidancePkTab->SetVisible(false);
  m_adjustBtn = FindControlAs<CControlUI>(m_manager, this, L"adjustBtn");
  m_mirrorOpt = FindControlAs<COptionUI>(m_manager, this, L"ratationOpt");
  m_mirrorFlipBtn = FindControlAs<COptionUI>(m_manager, this, L"mirrorFlipBtn");
  m_verticalFlipOpt = FindControlAs<COptionUI>(m_manager, this, L"verticalFlipBtn");
  m_startObsBtn = FindControlAs<CControlUI>(m_manager, this, L"startObsBtn");
  m_stopObsBtn = FindControlAs<CControlUI>(m_manager, this, L"stopObsBtn");
  m_doubleMirrorOpt = FindControlAs<COptionUI>(m_manager, this, L"optDoubleMirror");
  m_rotationOpt = FindControlAs<COptionUI>(m_manager, this, L"optFlip90Degrees");
  m_guidanceCommandBtn = FindControlAs<CControlUI>(m_manager, this, L"beautifyTwoBtn");
  m_pkOnBtn = FindControlAs<CControlUI>(m_manager, this, L"recorderVideoBtn");
  m_pkOffBtn = FindControlAs<CControlUI>(m_manager, this, L"StopRecVideoBtn");
  // These two buttons act as one switch: only one is visible at a time, and a click swaps them.
  if (m_pkOnBtn) m_pkOnBtn->SetVisible(true);
  if (m_pkOffBtn) m_pkOffBtn->SetVisible(false);

  // The first fill is the program's own choice, not a user's pick: with the combos' pick flags off
  // its selection events ask the worker for nothing (no camera is open yet).
  SetPickFlags(false);
  FillCameraCombo();
  FillFormatCombo();
  // Replaces the selection FillCameraCombo made from the manager's current index, so the page
  // starts with the first camera.
  if (m_cameraCombo && m_cameraCombo->GetCount() > 0) m_cameraCombo->SelectItem(0, false, true);
  SetPickFlags(true);

  CreateAreaWindows();
  CreateGuidanceEditWindow();
  LoadVideoList();
  LoadPictureList();
  ApplyFlipSettings();
}

// Builds the tip, the area and the veil in that order, since each later window is given pointers
// to the earlier ones. When one cannot be created, its object is deleted, its pointer cleared and
// the rest skipped; ShowAreaSelection then does nothing, because it needs both the area and the
// veil.
void CDevManagerTab::CreateAreaWindows() {
  m_tip = new CCaptureTip;
  if (!m_tip->Create(nullptr)) {
    delete m_tip;
    m_tip = nullptr;
    return;
  }
  ::ShowWindow(m_tip->GetHWND(), SW_HIDE);
  m_area = new CCaptureArea;
  if (!m_area->Create(nullptr)) {
    delete m_area;
    m_area = nullptr;
    return;
  }
  // The area sends its region reports to this window.
  m_area->SetOwnerWindow(m_master);
  m_area->SetTipWnd(m_tip);
  ::ShowWindow(m_area->GetHWND(), SW_HIDE);
  m_frame = new CCaptureFrame(m_manager, m_mainWnd);
  if (!m_frame->Create(nullptr)) {
    delete m_frame;
    m_frame = nullptr;
    return;
  }
  m_frame->SetAreaWnd(m_area);
  m_frame->SetTipWnd(m_tip);
  ::ShowWindow(m_frame->GetHWND(), SW_HIDE);
}

void CDevManagerTab::Post(UINT message, WPARAM wParam) {
  // Posted, so a master window on this same thread handles it only after the current handler has
  // returned. It then sees what the handler stored after posting, as in ToggleFlip, which posts
  // before it saves.
  if (m_master) PostMessageW(m_master, message, wParam, 0);
}

// ---- notifications ---------------------------------------------------------------------------------

void CDevManagerTab::Notify(TNotifyUI& msg) {
  // While the page is hidden its notifications are dropped, including the selection events of
  // refills made by the program.
  if (!IsVisible()) return;
  if (Is(msg, DUI_MSGTYPE_SELECTCHANGED)) {
    OnSelectChanged(msg);
  } else if (Is(msg, DUI_MSGTYPE_ITEMSELECT)) {
    OnItemSelect(msg);
  } else if (Is(msg, DUI_MSGTYPE_SETFOCUS)) {
    // Runs when any control gains the focus, not just the format combo. OnOutputSizeKillFocus
    // later compares the text with this copy.
    if (m_formatCombo) m_lastOutputSizeText = m_formatCombo->GetText().GetData();
  } else if (Is(msg, DUI_MSGTYPE_KILLFOCUS)) {
    OnOutputSizeKillFocus();
  } else if (Is(msg, DUI_MSGTYPE_CLICK)) {
    OnClick(msg);
  } else if (Is(msg, DUI_MSGTYPE_DBCLICK)) {
    OnDbClick(msg);
  } else if (Is(msg, DUI_MSGTYPE_MOUSEENTER)) {
    OnTileMouseEnter(msg);
  } else if (Is(msg, DUI_MSGTYPE_MOUSELEAVE)) {
    OnTileMouseLeave(msg);
  }
}

void CDevManagerTab::OnSelectChanged(TNotifyUI& msg) {
  auto* tab = FindControlAs<CTabLayoutUI>(m_manager, this, L"devMgrTab");
  if (!tab || !msg.pSender) return;
  const CDuiString& name = msg.pSender->GetName();
  if (name == L"optDevSet") {
    tab->SelectItem(0);
    // With the pick flags off, the selections OnCameraChosen makes do not count as a user's pick,
    // so returning to this sub-page does not reopen the camera.
    EnableDeviceCombos(false);
    OnCameraChosen();
    EnableDeviceCombos(true);
  } else if (name == L"optDevVideo") {
    tab->SelectItem(1);
  } else if (name == L"optDevPic") {
    tab->SelectItem(2);
  } else if (name == L"ratationOpt") {
    ToggleFlip(&FlipSettings::horizontalFlip);
  } else if (name == L"optDoubleMirror") {
    ToggleFlip(&FlipSettings::doubleMirrorFlip);
  } else if (name == L"verticalFlipBtn") {
    ToggleFlip(&FlipSettings::verticallyFlip);
  } else if (name == L"optFlip90Degrees") {
    ToggleRotation();
  }
}

void CDevManagerTab::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const CDuiString& name = msg.pSender->GetName();
  if (name == L"adjustBtn") {
    if (m_streams) {
      CameraConfigs config{};
      CPeripheralsManager::GetInstance()->GetCameraConfig(config);
      m_streams->ShowCameraPropertyPage(config.name, config.number);
      // Reads the values back from the stream object and stores them as soon as the property page
      // call returns.
      SavePropertyPageValues();
    }
  } else if (name == L"beautifyTwoBtn") {
    Post(UWM_GUIDANCE_COMMAND);
  } else if (name == L"recorderVideoBtn") {
    if (m_pkOnBtn) m_pkOnBtn->SetVisible(false);
    if (m_pkOffBtn) m_pkOffBtn->SetVisible(true);
    Post(UWM_GUIDANCE_PK_ON);
  } else if (name == L"StopRecVideoBtn") {
    if (m_pkOnBtn) m_pkOnBtn->SetVisible(true);
    if (m_pkOffBtn) m_pkOffBtn->SetVisible(false);
    Post(UWM_GUIDANCE_PK_OFF);
  } else if (name == L"startObsBtn") {
    StartObsInput();
  } else if (name == L"stopObsBtn") {
    StopObsInput();
  }
  // The recordings tiles' buttons and the guidance rows dispatch by their custom attributes.
  const std::wstring videoButton = msg.pSender->GetCustomAttribute(L"videoListBtnKeyName");
  const std::wstring imageButton = msg.pSender->GetCustomAttribute(L"imageListBtnKeyName");
  // The first match wins. A sender that matches none of the four buttons is treated as a guidance
  // row if its third attribute is not empty; what that attribute says is not looked at here.
  if (videoButton == L"openVideoPathBtn")
    OnOpenVideoButton(msg);
  else if (videoButton == L"delVideoBtn")
    OnDeleteVideoButton(msg);
  else if (imageButton == L"openImagePathBtn")
    OnOpenPictureButton(msg);
  else if (imageButton == L"delImageBtn")
    OnDeletePictureButton(msg);
  else if (*msg.pSender->GetCustomAttribute(L"guidancecontroltypepk"))
    OnGuidanceControlClick(msg);
}

void CDevManagerTab::OnDbClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  CControlUI* control = FindControlAs<CControlUI>(m_manager, this, msg.pSender->GetName().GetData());
  // The control's tag is the page number, and it counts only if the control's user data marks it
  // as a guidance option.
  if (control && control->GetUserData() == L"guidanceopt") m_currentGuidancePage = static_cast<int>(control->GetTag());
}

// ---- orientation -------------------------------------------------------------------------------------

void CDevManagerTab::ToggleFlip(int32_t FlipSettings::*field) {
  if (!m_streams) return;
  FlipSettings flip{};
  CSettings::GetInstance()->GetFlip(&flip);
  flip.*field = flip.*field ? 0 : 1;
  Post(UWM_REFRESH_FACE_EFFECTS);
  // The double mirror has a call of its own; the horizontal and vertical flips share one, so both
  // values are passed even when only one has changed.
  if (field == &FlipSettings::doubleMirrorFlip)
    m_streams->SetColorEffectFlag(flip.doubleMirrorFlip != 0);
  else
    m_streams->SetMirror(flip.horizontalFlip != 0, flip.verticallyFlip != 0);
  CSettings::GetInstance()->SetFlip(&flip);
}

void CDevManagerTab::ToggleRotation() {
  if (!m_streams) return;
  int rotation = 0;
  CSettings::GetInstance()->GetRotateCamera(&rotation);
  // Only 90 turns back to 0; any other stored value becomes 90.
  rotation = rotation == 90 ? 0 : 90;
  m_streams->SetCameraRotation(rotation);
  CSettings::GetInstance()->SetRotateCamera(&rotation);
}

void CDevManagerTab::UpdateDoubleMirrorOption() {
  if (!m_doubleMirrorOpt) return;
  SIZE output{};
  if (m_streams) m_streams->GetOutputSize(&output);
  // Enabled only for an output wider than it is tall: 1920x1080 enables it, 1080x1920 does not.
  // Without streams the size stays 0x0 and the option is disabled.
  m_doubleMirrorOpt->SetEnabled(m_streams && output.cx > output.cy);
}

// Brings the options and the stream object into line with the stored settings; nothing is written
// back.
void CDevManagerTab::ApplyFlipSettings() {
  if (!m_streams) return;
  FlipSettings flip{};
  CSettings::GetInstance()->GetFlip(&flip);
  // The false suppresses the selection event. With it, OnSelectChanged would toggle the very value
  // that was just read.
  if (m_mirrorOpt) m_mirrorOpt->Selected(flip.horizontalFlip != 0, false);
  if (m_verticalFlipOpt) m_verticalFlipOpt->Selected(flip.verticallyFlip != 0, false);
  if (m_doubleMirrorOpt) m_doubleMirrorOpt->Selected(flip.doubleMirrorFlip != 0, false);
  m_streams->SetColorEffectFlag(flip.doubleMirrorFlip != 0);
  m_streams->SetMirror(flip.horizontalFlip != 0, flip.verticallyFlip != 0);
  int rotation = 0;
  CSettings::GetInstance()->GetRotateCamera(&rotation);
  if (m_rotationOpt) m_rotationOpt->Selected(rotation == 90, false);
  m_streams->SetCameraRotation(rotation);
}

void CDevManagerTab::ClearDoubleMirror() {
  if (!m_streams) return;
  FlipSettings flip{};
  CSettings::GetInstance()->GetFlip(&flip);
  if (flip.doubleMirrorFlip == 1) {
    flip.doubleMirrorFlip = 0;
    m_streams->SetColorEffectFlag(false);
    if (m_doubleMirrorOpt) m_doubleMirrorOpt->Selected(false, false);
  }
  // Written back even if nothing was cleared; the other flips keep the values just read.
  CSettings::GetInstance()->SetFlip(&flip);
}

// While a game runs, the picture is held at a horizontal mirror with no turn and no double mirror,
// and the options are locked. The stored settings are only read, never changed, so a later call
// with false can bring them back.
void CDevManagerTab::RestoreFlipState(bool gameRunning) {
  if (!m_streams) return;
  FlipSettings flip{};
  CSettings::GetInstance()->GetFlip(&flip);
  int rotation = 0;
  CSettings::GetInstance()->GetRotateCamera(&rotation);
  for (COptionUI* option : {m_doubleMirrorOpt, m_verticalFlipOpt, m_mirrorOpt})
    if (option) option->SetEnabled(!gameRunning);
  if (gameRunning) {
    if (m_rotationOpt) m_rotationOpt->SetEnabled(false);
    m_streams->SetColorEffectFlag(false);
    m_streams->SetMirror(true, false);
    m_streams->SetCameraRotation(0);
    return;
  }
  // The turn option stays disabled after a game: the game's end brings the stored turn back, not
  // the user's means of changing it.
  m_streams->SetColorEffectFlag(flip.doubleMirrorFlip != 0);
  m_streams->SetMirror(flip.horizontalFlip != 0, flip.verticallyFlip != 0);
  m_streams->SetCameraRotation(rotation);
}

// Works out the camera size the current layout needs; SIZE{0, 0} means that no particular format
// is wanted, and MatchCameraFormat then leaves the camera alone.
SIZE CDevManagerTab::WantedFormatSize(int slimValue) {
  if (!m_streams) return SIZE{0, 0};
  SIZE output{};
  m_streams->GetOutputSize(&output);
  const int mode = m_streams->GetLayoutMode();
  // A landscape output in a split or picture-in-picture layout asks for no size.
  if (output.cx > output.cy && IsSplitOrPipLayoutMode(mode)) return SIZE{0, 0};
  // These defaults stand in game live layouts; in the others the main rectangle replaces them.
  int w = 400, h = 400;
  if (!IsGameLiveLayoutMode(mode)) {
    RECT main{};
    m_streams->GetMainRect(&main, 0);
    w = main.right - main.left;
    h = main.bottom - main.top;
  }
  // Slimming narrows the camera picture, so a wider source is asked for.
  w = static_cast<int>(static_cast<float>(w) * (static_cast<float>(slimValue) / 2 / 2 + 100) / 100);
  // Clearing the lowest bit makes both sides even. With a main rectangle of 541x960 and a slim
  // value of 40, the factor is 40 / 4 + 100 = 110 percent: 541 becomes 595.1, is cut to 595 and
  // then to 594, and 960 stays.
  return SIZE{w & ~1, h & ~1};
}

void CDevManagerTab::MatchCameraFormat(int slimValue) {
  if (!m_streams) return;
  CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
  const SIZE wanted = WantedFormatSize(slimValue);
  if (wanted.cx == 0 && wanted.cy == 0) return;
  if (devices->GetCameraCount() < 1 && devices->GetFormatCount() < 1) return;
  CameraConfigs config{};
  devices->GetCameraConfig(config);
  const int index = devices->ChooseFormat(wanted.cx, wanted.cy);
  RefillFormatItems();
  // A negative index means no match, so the first format is taken. The event leads to
  // OnItemSelect, which stores the index and asks for a reopened camera if the pick flag is on.
  if (m_formatCombo) m_formatCombo->SelectItem(index >= 0 ? index : 0, false, true);
}

void CDevManagerTab::SavePropertyPageValues() {
  if (!m_streams) return;
  CameraConfigs config{};
  CPeripheralsManager::GetInstance()->GetCameraConfig(config);
  cap::VideoProcAmpPropertyInfo amp{};
  cap::CameraControlPropertyInfo control{};
  m_streams->GetCameraProperties(config.name, &amp, &control);
  // The file name is made safe by the settings class: no camera name places it outside its folder.
  const std::wstring path = CPropertyPagesSettings::MakeCameraFilePath(config.name);
  auto v = [](const cap::PropertyValue& p) { return CameraPropertyValue{p.value, p.flags}; };
  // Both groups go into one file whose path depends only on the camera's name, so cameras with the
  // same name share their saved values.
  m_propertyPages.SaveVideoProcAmp(v(amp.Brightness), v(amp.Contrast), v(amp.Hue), v(amp.Saturation), v(amp.Sharpness),
                                   v(amp.Gamma), v(amp.ColorEnable), v(amp.WhiteBalance), v(amp.BacklightCompensation),
                                   v(amp.Gain), path.c_str());
  m_propertyPages.SaveCameraControl(v(control.Pan), v(control.Tilt), v(control.Roll), v(control.Zoom),
                                    v(control.Exposure), v(control.Iris), v(control.Focus), path.c_str());
}

// ---- combos ------------------------------------------------------------------------------------------

void CDevManagerTab::SetComboItems(CComboUI* combo, bool cameras) {
  CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
  const int count = cameras ? devices->GetCameraCount() : devices->GetFormatCount();
  // Items are appended in the manager's order, so a combo index is also the manager's index, which
  // OnItemSelect relies on. Nothing is cleared here; callers empty the combo first.
  for (int i = 0; i < count; ++i) {
    auto* item = new CListLabelElementUI;
    const std::wstring text = cameras ? devices->GetCameraName(i) : devices->GetFormatText(i);
    item->SetText((L"<f 1>" + text + L"</f>").c_str());
    // Without this the font tags around the text would be shown as plain characters.
    item->SetShowHtml(true);
    item->SetPadding(kComboTextPadding);
    combo->Add(item);
  }
}

void CDevManagerTab::FillCameraCombo() {
  if (!m_cameraCombo) return;
  CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
  // Both combos are hidden while their contents change and shown again on each way out.
  if (m_formatCombo) m_formatCombo->SetVisible(false);
  m_cameraCombo->SetVisible(false);
  m_cameraCombo->RemoveAll();
  if (devices->GetCameraCount() == 0) {
    // With no camera left, the master is told, both lists end up empty and no selection is made.
    Post(UWM_CAMERA_CLOSED);
    if (m_formatCombo) {
      m_formatCombo->RemoveAll();
      m_formatCombo->SetVisible(true);
    }
    m_cameraCombo->SetVisible(true);
    return;
  }
  if (m_formatCombo) m_formatCombo->SetVisible(true);
  m_cameraCombo->SetVisible(true);
  SetComboItems(m_cameraCombo, true);
  m_cameraCombo->SelectItem(devices->GetCurrentCameraIndex(), false, true);
  m_cameraCombo->SetTextPadding(kComboTextPadding);
}

void CDevManagerTab::FillFormatCombo() {
  if (!m_formatCombo) return;
  CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
  m_formatCombo->RemoveAll();
  if (devices->GetCameraCount() == 0) return;
  SetComboItems(m_formatCombo, false);
  // The event reaches OnItemSelect, which requests a camera reopen when the pick flag is on.
  // Callers that only want to refresh the list must switch the flags off around this, as
  // InitControls does.
  m_formatCombo->SelectItem(devices->GetCurrentFormatIndex(), false, true);
  m_formatCombo->SetTextPadding(kComboTextPadding);
}

// Replaces the items without selecting one, so the caller can choose the index itself, as
// MatchCameraFormat does.
void CDevManagerTab::RefillFormatItems() {
  if (!m_formatCombo) return;
  m_formatCombo->RemoveAll();
  SetComboItems(m_formatCombo, false);
}

// OnItemSelect reads this flag from the format combo to decide whether a selection came from the
// user.
void CDevManagerTab::SetPickFlags(bool pick) {
  for (CComboUI* combo : {m_cameraCombo, m_formatCombo})
    if (combo) combo->SetSelectCloseFlag(pick);
}

void CDevManagerTab::EnableDeviceCombos(bool enable) {
  // If the format combo is missing, the camera combo is left as it is too.
  if (!m_formatCombo) return;
  SetPickFlags(enable);
  for (CComboUI* combo : {m_cameraCombo, m_formatCombo})
    if (combo) combo->SetEnabled(enable);
}

void CDevManagerTab::SetCameraComboMouseEnabled(bool enable) {
  if (m_cameraCombo) m_cameraCombo->SetMouseEnabled(enable);
  if (m_formatCombo) m_formatCombo->SetMouseEnabled(enable);
}

// Selects the manager's current camera and format again so that the combos show its state. It
// chooses nothing new; with no camera it reports the camera closed and empties the format list.
void CDevManagerTab::OnCameraChosen() {
  CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
  if (devices->GetCameraCount() == 0) {
    Post(UWM_CAMERA_CLOSED);
    if (m_formatCombo) m_formatCombo->RemoveAll();
    return;
  }
  if (m_cameraCombo) {
    m_cameraCombo->SelectItem(devices->GetCurrentCameraIndex(), false, true);
    m_cameraCombo->SetTextPadding(kComboTextPadding);
  }
  if (m_formatCombo) {
    m_formatCombo->SelectItem(devices->GetCurrentFormatIndex(), false, true);
    m_formatCombo->SetTextPadding(kComboTextPadding);
  }
}

void CDevManagerTab::OnItemSelect(TNotifyUI& msg) {
  if (!m_comboEventsEnabled || !msg.pSender) return;
  CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
  if (msg.pSender == m_cameraCombo) {
    devices->SelectCamera(m_cameraCombo->GetCurSel());
    // Choosing the camera that is already in use posts nothing unless the manager reports it gone
    // or changed.
    if (devices->IsCameraGone() || devices->IsCameraChanged()) Post(UWM_CAMERA_COMMAND, 2);
    devices->UpdateCurrentCameraId();
  } else if (msg.pSender == m_formatCombo) {
    // The index is stored for refills as well; only the camera request below depends on the pick
    // flag.
    devices->SetCurrentFormatIndex(m_formatCombo->GetCurSel());
    // Only a user's pick reopens the camera, never a refill between EnableDeviceCombos(false)
    // and (true).
    if (!m_formatCombo->GetSelectCloseFlag()) return;
    // Remembering the new text here keeps OnOutputSizeKillFocus from seeing a difference and
    // asking for the same reopen again.
    m_lastOutputSizeText = m_formatCombo->GetText().GetData();
    // A camera that was gone is reopened in any case. Just after a list refresh, a reopen is asked
    // for only if the camera changed. Both flags are used up here: after a refresh with the same
    // camera the first selection posts nothing, and the next one posts command 3.
    if (devices->IsCameraGone()) {
      Post(UWM_CAMERA_COMMAND, 3);
      devices->SetCameraGone(false);
    } else if (devices->IsListRefreshed()) {
      if (devices->IsCameraChanged()) Post(UWM_CAMERA_COMMAND, 3);
      devices->SetListRefreshed(false);
    } else {
      Post(UWM_CAMERA_COMMAND, 3);
    }
  }
}

void CDevManagerTab::OnOutputSizeKillFocus() {
  if (!m_formatCombo || !m_master) return;
  const std::wstring text = m_formatCombo->GetText().GetData();
  // Empty text on either side does not count as a change, so a combo that was cleared or never
  // filled triggers no reopen.
  if (text != m_lastOutputSizeText && !text.empty() && !m_lastOutputSizeText.empty()) Post(UWM_CAMERA_COMMAND, 3);
}

void CDevManagerTab::OnOutputSizeChanged(int width, int height, int fps) {
  // Goes first, so the manager knows the new output size before the format list is read from it.
  CPeripheralsManager::GetInstance()->SetOutputSize(width, height, fps);
  FillFormatCombo();
  UpdateDoubleMirrorOption();
  LoadPictureList();
  // Shows the switch as off again without posting UWM_GUIDANCE_PK_OFF.
  if (m_pkOnBtn) m_pkOnBtn->SetVisible(true);
  if (m_pkOffBtn) m_pkOffBtn->SetVisible(false);
  // A portrait output such as 1080x1920 drops the double mirror and stops here, so the button and
  // the video page are not enabled. Equal sides go on like landscape.
  if (width < height) {
    ClearDoubleMirror();
    return;
  }
  if (m_pkOnBtn) m_pkOnBtn->SetEnabled(true);
  if (auto* videoPage = FindControlAs<CControlUI>(m_manager, this, L"optDevVideo")) videoPage->SetEnabled(true);
}

void CDevManagerTab::RefreshFormats(int slimValue) {
  FillFormatCombo();
  MatchCameraFormat(slimValue);
}

// ---- OBS input ---------------------------------------------------------------------------------------

void CDevManagerTab::StartObsInput() {
  if (m_streams) {
    // Zero means that no element exists yet. A second start without a stop reuses the id, while
    // StopObsInput sets it back to zero so that the next start gets a fresh one.
    if (m_obsElementId == 0) m_obsElementId = m_streams->GenItemID();
    m_streams->OpenObsInput(m_obsElementId);
  }
  if (m_startObsBtn) m_startObsBtn->SetVisible(false);
  if (m_stopObsBtn) m_stopObsBtn->SetVisible(true);
}

void CDevManagerTab::StopObsInput() {
  if (m_streams) {
    m_streams->RemoveRect(m_obsElementId);
    m_obsElementId = 0;
  }
  if (m_startObsBtn) m_startObsBtn->SetVisible(true);
  if (m_stopObsBtn) m_stopObsBtn->SetVisible(false);
}

// ---- panel and region capture --------------------------------------------------------------------------

bool CDevManagerTab::IsCursorInPanel() {
  if (!m_panel) return false;
  POINT cursor{};
  GetCursorPos(&cursor);
  // Control positions are relative to the main window's client area, so the screen point has to be
  // converted before the comparison.
  ScreenToClient(m_mainWnd, &cursor);
  const RECT& r = m_panel->GetPos();
  // Right and bottom are exclusive: in a panel from 0 to 440, x = 439 is inside and 440 is not.
  return cursor.x >= r.left && cursor.x < r.right && cursor.y >= r.top && cursor.y < r.bottom;
}

void CDevManagerTab::ShowAreaSelection() {
  if (!m_area || !m_frame) return;
  // A visible area means a region is already chosen or being drawn, so it is brought forward
  // instead of starting over.
  if (!IsWindowVisible(m_area->GetHWND())) {
    POINT cursor{};
    if (GetCursorPos(&cursor)) m_frame->StartSelection();
  } else {
    // No window manager takes foreground requests here: raise it and give it the keyboard.
    SetWindowPos(m_area->GetHWND(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SetFocus(m_area->GetHWND());
  }
}

void CDevManagerTab::StopAreaReports() {
  if (m_area) m_area->ClearConfirmed();
}

void CDevManagerTab::EndAreaCapture() {
  m_areaCaptureActive = false;
  // Moves are reported while the area is confirmed, so reporting ends before the window is hidden.
  StopAreaReports();
  if (m_area) m_area->Hide();
}

// Alive means visible here; a window that was created but is hidden gives false.
bool CDevManagerTab::IsAreaWindowAlive() { return m_area && IsWindowVisible(m_area->GetHWND()); }

void CDevManagerTab::BeginAreaCapture() {
  ShowAreaSelection();
  m_areaCaptureActive = true;
  // The timer belongs to the master window and comes back through the route in AddRoutes. The
  // second runs from this call, as StartSelection does not wait for the user, and a further call
  // with the same id starts the count again.
  if (m_master) SetTimer(m_master, kTimerAreaReports, 1000, nullptr);
}

void CDevManagerTab::EnableAreaReports() {
  if (m_area) m_area->SetConfirmed();
  // Makes the master window accept input again, whatever had disabled it.
  if (m_master) EnableWindow(m_master, TRUE);
}

// The handlers capture this, so the routes must not be run after the tab is deleted.
void CDevManagerTab::AddRoutes(CMessageRoutes& routes) {
  routes.AddMessage(UWM_BEGIN_AREA_CAPTURE, this, [this](WPARAM, LPARAM) { BeginAreaCapture(); });
  routes.AddMessage(UWM_RECORD_OPEN, this, [this](WPARAM, LPARAM) { OpenSelectedRecord(); });
  routes.AddMessage(UWM_RECORD_DELETE, this, [this](WPARAM, LPARAM) { DeleteSelectedRecord(); });
  routes.AddMessage(UWM_SHOW_DEVICE_PAGE, this, [this](WPARAM, LPARAM) { ShowDevicePage(); });
  routes.AddMessage(UWM_STREAMS_GUIDANCE_ALL_LAYOUT, this, [this](WPARAM, LPARAM) { SendMsgAssistantLayout(); });
  routes.AddMessage(UWM_SELBOX_SHOWN, this,
                    [this](WPARAM w, LPARAM l) { OnElementShown(static_cast<unsigned>(w), l != 0); });
  routes.AddMessage(UWM_GUIDANCE_RELOAD, this, [this](WPARAM, LPARAM) { ReloadGuidanceSources(); });
  // A second after the region was chosen: its reports start, once.
  routes.AddTimer(kTimerAreaReports, this, [this] {
    EnableAreaReports();
    // A window timer repeats until it is killed; without this the reports would be switched on
    // again each second, even after StopAreaReports.
    if (m_master) KillTimer(m_master, kTimerAreaReports);
  });
}
