/*
 * Drives a settings window whose pages are built from skin files. InitWindow finds the named
 * controls, fills the lists and shows what is stored; Notify then routes clicks and selections to
 * handlers that change the general settings, the font setting, camera.json or the engine. Size and
 * rate live in m_width, m_height and m_fps: ReadCameraJson loads them, and ApplyOutput writes them
 * to the file and then tells the engine and the assistant's queue. General settings are changed by
 * reading the whole record, editing a field and writing it all back, so another write must not
 * fall between those steps. Timers and notices go to the owner window.
 */
#include "system/CSystemWnd.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>

#include "core/CSettings.h"
#include "core/GlRenderer.h"
#include "core/ShellUtilities.h"
#include "duilib/CComboUI.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CLabelUI.h"
#include "duilib/CListLabelElementUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CTabLayoutUI.h"
#include "gdiplus/TextCanvas.h"
#include "kit/MasterWndMessages.h"
#include "models/CameraJsonFile.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/QueueMessages.h"
#include "system/CVirtualSceneWnd.h"
#include "win32/file_version.h"
#include "win32/messages.h"
#include "win32/shell.h"
#include "win32/windows.h"

using namespace DuiLib;

// Four faces stand here twice, under a Chinese and a Latin name. Names are compared exactly, so
// the two spellings count as separate entries.
const wchar_t CSystemWnd::kFonts[kFontCount][MAX_PATH] = {
    L"宋体", L"黑体", L"幼圆", L"微软雅黑", L"Microsoft YaHei", L"SimSun", L"SimHei", L"YouYuan"};

namespace {

constexpr WPARAM kVkReturn = 0x0D, kVkMenu = 0x12, kVkEscape = 0x1B, kVkSpace = 0x20, kVkF4 = 0x73;
// A key pressed together with Alt arrives as the system message, so Alt+F4 has to be caught there
// and not among the ordinary keys.
constexpr UINT kWmKeyDown = 0x0100, kWmSysKeyDown = 0x0104;
constexpr wchar_t kAssistantQueue[] = L"CastHelper";
// "This computer draws OpenGL in software, so acceleration uses more CPU than it saves." Both paths
// give the same picture, so nothing else needs saying.
constexpr wchar_t kSoftwareGlTip[] = L"本机的 OpenGL 由软件绘制,开启硬件加速反而占用更多 CPU。";

// Ties together the skin element that stands for a page, the layout file it is built from and the
// option that brings it to the front.
struct Page {
  const wchar_t* tag;
  const wchar_t* file;
  const wchar_t* option;
};
// The order is the tab index: OnSelectChanged passes the position to SelectItem and tests for 1
// (live settings) and 3 (fonts) by number. Moving a row means changing those tests and the tab
// order in the skin.
constexpr Page kPages[] = {{L"tabRunningSetting", L"RunningSettingWnd.xml", L"optRunningSetting"},
                           {L"tabLivingSettings", L"LivingSettingWnd.xml", L"optLivingInfoSetting"},
                           {L"tabFilesPath", L"FilesPathWnd.xml", L"optFilesPath"},
                           {L"tabSetFont", L"FontSettingWnd.xml", L"optSetFont"},
                           {L"tabVersionInfos", L"VersionInfoWnd.xml", L"optVersionInfos"}};

bool SameNoCase(const std::wstring& a, const wchar_t* b) {
  const std::wstring other = b;
  // The lengths are compared first, because std::equal is given no end for the second text and
  // would read past it if it were shorter.
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](wchar_t x, wchar_t y) { return towlower(x) == towlower(y); });
}

// The text carries <f 1> markup, so it reads properly only in an item with HTML display switched
// on. The entry {0, 720, 1280} gives the portrait word followed by "720 x 1280".
std::wstring SizeText(const CSystemWnd::SizeEntry& entry) {
  wchar_t text[128];
  // One blank fewer for four-digit widths, so the columns line up.
  std::swprintf(text, 128, entry.width >= 1000 ? L"<f 1>%ls     %d x %d</f>" : L"<f 1>%ls      %d x %d</f>",
                entry.landscape ? L"横屏" : L"竖屏", entry.width, entry.height);
  return text;
}

}  // namespace

// ---- window base --------------------------------------------------------------------------------

CControlUI* CSystemWnd::CreateControl(LPCTSTR pstrClass) {
  // Called by the dialog builder for element names it does not know. A tag from kPages becomes
  // that page's control tree, attached to this window's paint manager; another tag, or a layout
  // that fails to load, gives null. The tag must not be null, since a string is built from it.
  for (const Page& page : kPages) {
    if (std::wstring(pstrClass) != page.tag) continue;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(page.file, nullptr, this, &m_PaintManager);
    if (root) {
      root->SetFixedWidth(430);
      root->SetFixedHeight(250);
    }
    return root;
  }
  return nullptr;
}

void CSystemWnd::InitWindow() {
  for (const Page& page : kPages) {
    if (CControlUI* option = Control(page.option)) {
      option->SetAttribute(L"textcolor", L"#FF888888");
      for (const wchar_t* state : {L"focustextcolor", L"pushedtextcolor", L"selectedtextcolor", L"hottextcolor"})
        option->SetAttribute(state, L"#FF0096FF");
    }
  }
  // A name the skin lacks gives null here, so code that uses these pointers tests them first.
  m_tab = Control<CTabLayoutUI>(L"systemMgrTab");
  m_optHideExe = Control<COptionUI>(L"optHideExe");
  m_optExitExe = Control<COptionUI>(L"optExitExe");
  m_optAutoStart = Control<COptionUI>(L"optAutoStart");
  m_optFps15 = Control<COptionUI>(L"optFPS15");
  m_optFps30 = Control<COptionUI>(L"optFPS30");
  m_optAccelerator = Control<COptionUI>(L"optAceleratorSet");
  // Where GL is drawn in software, acceleration costs more CPU than it saves; the tip says so.
  if (m_optAccelerator && IsSoftwareGlRenderer(GlRendererName())) m_optAccelerator->SetToolTip(kSoftwareGlTip);
  m_optGuidance = Control<COptionUI>(L"optGuidanceSet");
  m_optCameraMove = Control<COptionUI>(L"optCameraMove");
  m_optNamaVersion = Control<COptionUI>(L"optNamaVersion");
  m_videoPathLabel = Control<CLabelUI>(L"myVideoSavePathLabe");
  m_photoPathLabel = Control<CLabelUI>(L"myPhotoSavePathLabe");
  m_dateLabel = Control<CLabelUI>(L"labelData");
  m_versionLabel = Control<CLabelUI>(L"labelVersion");
  m_cmboResolution = Control<CComboUI>(L"cmboResolution");
  m_cmboFonts = Control<CComboUI>(L"cmboFonts");
  for (CComboUI* combo : {m_cmboResolution, m_cmboFonts}) {
    if (combo) combo->SetAttribute(L"itemshowhtml", L"true");
  }
  // Has to come before FillResolutionCombo, which picks the list entry by the m_width and m_height
  // loaded here.
  GetCameraJsonPath();
  ShowVersionPage();
  ShowRecordFolders();
  FillFontCombo();
  FillResolutionCombo();
}

LRESULT CSystemWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  // Dialog keys would close the window or press the focused button.
  if (uMsg == kWmKeyDown && (wParam == kVkReturn || wParam == kVkMenu || wParam == kVkEscape || wParam == kVkSpace)) {
    bHandled = true;
  }
  return 0;
}

LRESULT CSystemWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
  if (uMsg == kWmSysKeyDown && wParam == kVkF4) bHandled = TRUE;  // Alt+F4 never closes it
  return 0;
}

void CSystemWnd::Notify(TNotifyUI& msg) {
  if (!msg.pSender) return;
  if (SameNoCase(msg.sType, L"click")) {
    OnClick(msg.pSender);
  } else if (SameNoCase(msg.sType, L"selectchanged")) {
    OnSelectChanged(msg.pSender);
  } else if (SameNoCase(msg.sType, L"itemselect")) {
    // The fill functions select entries themselves; without this test such a selection would be
    // stored and applied as if the user had made it.
    if (m_filling) return;
    if (msg.pSender == m_cmboResolution) OnResolutionChosen();
    if (msg.pSender == m_cmboFonts) OnFontChosen();
  }
}

void CSystemWnd::OnClick(CControlUI* sender) {
  const std::wstring name = sender->GetName();
  if (name == L"closeBtn") {
    // The window is hidden and not destroyed, so its controls and loaded values are still there
    // when it is shown again.
    ShowWindow(false);
    // The main window disabled itself while this window was up: give it back its input. No window
    // manager takes foreground requests here: raise it and give it the keyboard.
    if (m_hOwner) {
      // Comes before SetFocus, because a disabled window cannot take the keyboard.
      EnableWindow(m_hOwner, TRUE);
      SetWindowPos(m_hOwner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      ::SetFocus(m_hOwner);
    }
  } else if (name == L"openSaveVideoPathBtn") {
    OpenRecordFolder(false);
  } else if (name == L"openSavePhotoPathBtn") {
    // The photo folder depends on the engine's output size, so it needs an engine; the video
    // folder does not.
    if (m_engine) OpenRecordFolder(true);
  } else if (name == L"virtualSceneModeBtn") {
    ShowVirtualScene();
  }
}

void CSystemWnd::SetStreams(ISorvelStreams* engine) {
  m_engine = engine;
  // A scene window that already exists must follow the change; one made later gets the current
  // engine in ShowVirtualScene.
  if (m_virtualScene) m_virtualScene->SetStreams(engine);
}

CSystemWnd::~CSystemWnd() {
  if (!m_virtualScene) return;
  // The handle may belong to a window that is already gone, hence IsWindow. The native window is
  // destroyed before the object that handles its messages.
  if (m_virtualScene->GetHWND() && IsWindow(m_virtualScene->GetHWND())) DestroyWindow(m_virtualScene->GetHWND());
  delete m_virtualScene;
}

void CSystemWnd::ShowVirtualScene() {
  if (!m_hOwner || !m_engine) return;
  if (!m_virtualScene) {
    m_virtualScene = new CVirtualSceneWnd;
    m_virtualScene->SetStreams(m_engine);
    m_virtualScene->Create(nullptr, L"CVirtualSceneWnd");
  }
  HWND scene = m_virtualScene->GetHWND();
  // Tested before anything is hidden, so if there is no scene window the settings window simply
  // stays up.
  if (!scene) return;
  ShowWindow(false);
  EnableWindow(m_hOwner, TRUE);
  CentreTopmostOver(m_hOwner, scene);
  m_virtualScene->ShowWindow(true);
}

void CSystemWnd::OnSelectChanged(CControlUI* sender) {
  const std::wstring name = sender->GetName();
  for (int i = 0; i < static_cast<int>(std::size(kPages)); ++i) {
    if (name != kPages[i].option) continue;
    if (m_tab) m_tab->SelectItem(i);
    // Runs before the general record is read below. Selecting a size can lead through
    // OnResolutionChosen to WriteCameraJson, which stores displayMode; a copy read earlier would
    // put the old value back.
    if (i == 1) SelectStoredOutput();
    if (i == 3) SelectStoredFont();
  }
  // For a sender that is not an option, "on" is false. A page option matches none of the branches
  // below, and the record is written back unchanged.
  auto* option = dynamic_cast<COptionUI*>(sender);
  const bool on = option && option->IsSelected();
  GeneralSettings general{};
  CSettings::GetInstance()->GetGeneral(&general);
  if (sender == m_optHideExe && on) {
    general.hideToNoteBar = 1;
    if (m_optExitExe) {
      // This can raise a notification for the other option. Its "on" is false, so it enters
      // neither branch of the pair and the value set here is the one that ends up stored.
      m_optExitExe->Selected(false, true);
      m_optExitExe->SetEnabled(true);
    }
    // The chosen option is disabled so that a second click cannot clear it; it becomes available
    // again when the other one is chosen.
    m_optHideExe->SetEnabled(false);
  } else if (sender == m_optExitExe && on) {
    general.hideToNoteBar = 0;
    if (m_optHideExe) {
      m_optHideExe->Selected(false, true);
      m_optHideExe->SetEnabled(true);
    }
    m_optExitExe->SetEnabled(false);
  } else if (sender == m_optAutoStart) {
    general.autorun = on ? 1 : 0;
  } else if ((sender == m_optFps15 || sender == m_optFps30) && on) {
    // Only the option that became selected applies its rate: the group's deselection of the other
    // would briefly apply the old rate to the engine and the assistant. Applying it stores the
    // orientation itself; the record read above is older and must not be written over it.
    SetFrameRate(sender == m_optFps15 ? 15 : 30);
    return;
  } else if (sender == m_optAccelerator) {
    // The setting, the owner's render timer and the engine's switch change together: acceleration
    // on stops the timer, off starts it. InitRunningSettings pairs them in the same way.
    general.gpuAcceleration1 = on ? 1 : 0;
    if (on)
      StopPreviewTimer();
    else
      StartPreviewTimer();
    if (m_engine) m_engine->SetAcceleration(on);
  } else if (sender == m_optGuidance && m_engine) {
    general.isGuidanceMode = on ? 1 : 0;
    // SendMessageW returns after the owner has handled the reload, so that work is finished before
    // the mode message is even queued.
    if (!on) SendMessageW(m_hOwner, UWM_GUIDANCE_RELOAD, 0, 0);
    PostMessageW(m_hOwner, UWM_GUIDANCE_MODE, on ? 1 : 0, 0);
  } else if (sender == m_optCameraMove && m_engine) {
    general.isCameraMove = on ? 1 : 0;
    m_engine->SetComposeEnabled(on);
  } else if (sender == m_optNamaVersion) {
    // InitRunningSettings shows the option as selected for a stored value of 6 or more, so 5 reads
    // back as off.
    general.namaVersion = on ? 6 : 5;
  }
  CSettings::GetInstance()->SetGeneral(&general);
}

// ---- called by the main window ------------------------------------------------------------------

void CSystemWnd::InitRunningSettings() {
  // Reads the file again so that the controls show what it holds now, not what InitWindow loaded
  // earlier.
  ReadCameraJson();
  SelectStoredOutput();
  GeneralSettings general{};
  CSettings::GetInstance()->GetGeneral(&general);
  // The false asks for no notification: showing a stored value must not pass through
  // OnSelectChanged and be saved again.
  if (m_optAutoStart) m_optAutoStart->Selected(general.autorun == 1, false);
  if (m_optHideExe) m_optHideExe->Selected(general.hideToNoteBar == 1, false);
  // A stored value other than 1 selects this option, so one of the pair is marked whatever the
  // record holds.
  if (m_optExitExe) m_optExitExe->Selected(general.hideToNoteBar != 1, false);
  const bool accelerate = general.gpuAcceleration1 != 0;
  if (m_optAccelerator) m_optAccelerator->Selected(accelerate, false);
  if (accelerate)
    StopPreviewTimer();
  else
    StartPreviewTimer();
  if (m_engine) m_engine->SetAcceleration(accelerate);
  // Guidance and camera move do ask for a notification, but an option already in the wanted state
  // raises none. The message and the SetComposeEnabled call that follow bring the owner and the
  // engine into line in that case too.
  if (m_optGuidance) m_optGuidance->Selected(general.isGuidanceMode != 0, true);
  PostMessageW(m_hOwner, UWM_GUIDANCE_MODE, general.isGuidanceMode != 0 ? 1 : 0, 0);
  if (m_optCameraMove) m_optCameraMove->Selected(general.isCameraMove != 0, true);
  if (m_engine) m_engine->SetComposeEnabled(general.isCameraMove != 0);
  if (m_optNamaVersion) m_optNamaVersion->Selected(general.namaVersion >= 6, false);
}

void CSystemWnd::ShowRecordFolders() {
  if (!m_engine) return;
  if (m_videoPathLabel) m_videoPathLabel->SetText((L" " + Utf8ToWide(RecordFolder(false))).c_str());
  if (m_photoPathLabel) m_photoPathLabel->SetText((L" " + Utf8ToWide(RecordFolder(true))).c_str());
}

void CSystemWnd::ApplyAcceleration() {
  if (!m_engine) return;
  GeneralSettings general{};
  CSettings::GetInstance()->GetGeneral(&general);
  // Tells the engine alone; the option and the preview timer stay as they are.
  m_engine->SetAcceleration(general.gpuAcceleration1 == 1);
}

void CSystemWnd::ApplyPreviewFlag() {
  if (!m_engine) return;
  GeneralSettings general{};
  CSettings::GetInstance()->GetGeneral(&general);
  // The flag is the camera-move switch, as the option and the running settings set it.
  m_engine->SetComposeEnabled(general.isCameraMove != 0);
}

// The virtual-scene window comes with its own page; until then there is nothing to forward to.
void CSystemWnd::ForwardToVirtualScene(int width, int height) {
  if (m_virtualScene) m_virtualScene->OnOutputSizeChanged(width, height);
}

void CSystemWnd::EnableCaptureControls(bool gameRunning) {
  if (m_optCameraMove) m_optCameraMove->SetEnabled(!gameRunning);
  if (m_optGuidance) m_optGuidance->SetEnabled(!gameRunning);
  if (m_cmboResolution) m_cmboResolution->SetEnabled(!gameRunning);
}

// ---- output size, frame rate and camera.json ------------------------------------------------------

void CSystemWnd::GetCameraJsonPath() {
  // The path is worked out once, and later calls only read the file again. The leading :: picks
  // the free function; without it the member getter of the same name would return the field that
  // is still empty.
  if (m_cameraJsonPath.empty()) m_cameraJsonPath = ::CameraJsonPath();
  ReadCameraJson();
}

void CSystemWnd::ReadCameraJson() {
  // The lock spans the file access only, so a read and a write through this object cannot overlap.
  m_cameraJsonLock.Lock();
  const CameraJsonValues values = ReadCameraJsonFile(m_cameraJsonPath);
  m_cameraJsonLock.Unlock();
  m_width = values.width;
  m_height = values.height;
  m_fps = values.fps;
}

void CSystemWnd::WriteCameraJson(int width, int height, int fps) {
  m_cameraJsonLock.Lock();
  WriteCameraJsonFile(m_cameraJsonPath, width, height, fps);
  m_cameraJsonLock.Unlock();
  GeneralSettings general{};
  CSettings::GetInstance()->GetGeneral(&general);
  // Taken from the fields, not from the parameters, so a caller must set m_width and m_height
  // first, as OnResolutionChosen does. 720 x 1280 gives 1, and so does a square; a wider picture
  // gives 0.
  general.displayMode = m_width > m_height ? 0 : 1;
  CSettings::GetInstance()->SetGeneral(&general);
}

void CSystemWnd::FillResolutionCombo() {
  if (!m_cmboResolution) return;
  m_filling = true;
  m_cmboResolution->RemoveAll();
  // Items are added in kSizes order without gaps, so a list index is also an index into kSizes.
  // OnResolutionChosen and SelectStoredOutput rely on that.
  for (const SizeEntry& entry : kSizes) {
    auto* item = new CListLabelElementUI;
    item->SetText(SizeText(entry).c_str());
    item->SetShowHtml(true);
    item->SetTextPadding(RECT{5, 0, 0, 0});
    m_cmboResolution->Add(item);
  }
  // Filled without applying anything: the stored size is selected next, so a start never replaces
  // the user's choice with the first entry.
  m_cmboResolution->SelectItem(0, false, false);
  m_cmboResolution->SetTextPadding(RECT{5, 0, 0, 0});
  // Cleared before SelectStoredOutput, whose selection therefore asks for a notification.
  // FillFontCombo clears it after selecting, so that its selection stays silent.
  m_filling = false;
  SelectStoredOutput();
}

void CSystemWnd::SelectStoredOutput() {
  // A rate other than 15 is shown as 30.
  if (m_fps == 15) {
    if (m_optFps15) m_optFps15->Selected(true, false);
  } else if (m_optFps30) {
    m_optFps30->Selected(true, false);
  }
  if (!m_cmboResolution) return;
  // A stored size that is not in the list, such as 1080 x 1920, matches nothing and leaves the
  // current selection alone.
  for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i) {
    if (kSizes[i].width == m_width && kSizes[i].height == m_height) {
      m_cmboResolution->SelectItem(i, false, !m_filling);
      break;
    }
  }
}

void CSystemWnd::OnResolutionChosen() {
  if (!m_cmboResolution || !m_engine) return;
  const int index = m_cmboResolution->GetCurSel();
  // The index is negative when nothing is selected.
  if (index < 0 || index >= static_cast<int>(std::size(kSizes))) return;
  const int width = kSizes[index].width, height = kSizes[index].height;
  // Compares the two shapes by cross-multiplying, in 64 bits so the products cannot overflow. From
  // 540 x 960 to 720 x 1280 both products are 691200, so the shape is the same and the owner is
  // not told. From 1280 x 720 they are 518400 and 1638400, so it is.
  if (int64_t{width} * m_height != int64_t{m_width} * height) {
    // Sent before the fields change: while the owner handles it, GetCameraWidth and
    // GetCameraHeight still give the old size, and the new one travels in the parameters.
    SendMessageW(m_hOwner, UWM_OUTPUT_SIZE_CHANGED, static_cast<WPARAM>(width), height);
    if (IsGameLiveLayoutMode(m_engine->GetLayoutMode())) SendMessageW(m_hOwner, UWM_LEAVE_GAME_LIVE, 0, 0);
  }
  m_width = width;
  m_height = height;
  ApplyOutput(true);
}

void CSystemWnd::SetFrameRate(int fps) {
  m_fps = fps;
  ApplyOutput(true);
}

void CSystemWnd::ApplyOutput(bool writeFile) {
  // Comes before the engine test, so the choice is stored even when there is no engine to apply it
  // to.
  if (writeFile) WriteCameraJson(m_width, m_height, m_fps);
  if (!m_engine) return;
  m_engine->ApplyCameraConfig(L"", m_width, m_height, m_fps);
  CameraConfigRecord record;
  record.width = m_width;
  record.height = m_height;
  record.fps = m_fps;
  m_engine->SendQueueMessage(kAssistantQueue, MSG_ASSISTANT_CAMERA_CONFIG, 0, &record, sizeof(record));
}

void CSystemWnd::InitDisplayModeLayout() {
  // Announces the values already loaded, without touching camera.json. The assistant's message
  // goes out before the engine is configured, the reverse of ApplyOutput.
  if (!m_engine) return;
  CameraConfigRecord record;
  record.width = m_width;
  record.height = m_height;
  record.fps = m_fps;
  m_engine->SendQueueMessage(kAssistantQueue, MSG_ASSISTANT_CAMERA_CONFIG, 0, &record, sizeof(record));
  m_engine->ApplyCameraConfig(L"", m_width, m_height, m_fps);
  char text[200];
  std::snprintf(text, sizeof text, "*** ***InitDisplayModeLayout  w = %d, h =- %d ", m_width, m_height);
  OutputDebugStringA(text);
}

SIZE CSystemWnd::GetCameraSize() {
  // Refreshes m_width, m_height and m_fps as a side effect, whereas GetCameraWidth and
  // GetCameraHeight return what was loaded or chosen last.
  ReadCameraJson();
  return SIZE{m_width, m_height};
}

// ---- preview timer --------------------------------------------------------------------------------

int CSystemWnd::PreviewTimerInterval(int fps) { return std::max(15, (fps > 0 ? 1000 / fps : 1000) - 5); }

void CSystemWnd::StartPreviewTimer() {
  if (!m_engine) return;
  // At 30 frames a second this is 33 - 5 = 28 ms and at 15 it is 66 - 5 = 61 ms. At 60 the result
  // of 11 is raised to 15, and a rate of 0 gives 995 ms.
  const int interval = PreviewTimerInterval(m_engine->GetOutputFps());
  KillTimer(m_hOwner, kTimerPreviewStart);
  KillTimer(m_hOwner, kTimerPreviewRender);
  // With no callback given, the ticks reach the owner as WM_TIMER with this id.
  SetTimer(m_hOwner, kTimerPreviewRender, static_cast<UINT>(interval), nullptr);
}

void CSystemWnd::StopPreviewTimer() {
  if (!m_engine) return;
  KillTimer(m_hOwner, kTimerPreviewRender);
}

// ---- fonts ------------------------------------------------------------------------------------------

void CSystemWnd::FillFontCombo() {
  if (!m_cmboFonts) return;
  m_filling = true;
  m_cmboFonts->RemoveAll();
  // A face is offered when the interface can draw it: installed under its name, or one of the
  // Chinese faces an installed CJK family stands for (the rule the subtitle fonts follow), so that
  // the list is not empty where none of these faces is installed under its own name.
  for (const auto& font : kFonts) {
    // Skipped faces make the list shorter than kFonts, so a list index says nothing about the
    // position in kFonts. The item's name, set below, is the key for later lookups.
    if (!IsFontFaceAvailable(font)) continue;
    auto* item = new CListLabelElementUI;
    item->SetText(font);
    item->SetName(font);
    item->SetShowHtml(true);
    item->SetTextPadding(RECT{5, 0, 0, 0});
    m_cmboFonts->Add(item);
  }
  m_cmboFonts->SelectItem(0, false, false);
  m_cmboFonts->SetTextPadding(RECT{5, 0, 0, 0});
  SelectStoredFont();
  m_filling = false;
}

void CSystemWnd::SelectStoredFont() {
  if (!m_cmboFonts) return;
  wchar_t stored[kSettingsTextChars] = {};
  CSettings::GetInstance()->GetFont(stored);
  // Tried in this order, so the stored face wins wherever it stands in the list; if none is found
  // the selection stays as it was. The cast gives the three elements one type, without which the
  // braced list would not compile.
  for (const wchar_t* name : {static_cast<const wchar_t*>(stored), L"宋体", L"SimSun"}) {
    for (int i = 0; i < m_cmboFonts->GetCount(); ++i) {
      if (m_cmboFonts->GetItemAt(i)->GetName() == name) {
        m_cmboFonts->SelectItem(i, false, !m_filling);
        return;
      }
    }
  }
}

void CSystemWnd::OnFontChosen() {
  if (!m_cmboFonts) return;
  CControlUI* item = m_cmboFonts->GetItemAt(m_cmboFonts->GetCurSel());
  // There is no item when nothing is selected.
  if (!item) return;
  const std::wstring name = item->GetName();
  // Goes back to the kFonts entry because the message is only posted: the owner reads the pointer
  // after this function has returned and the local name is gone.
  for (const auto& font : kFonts) {
    if (name != font) continue;
    CSettings::GetInstance()->SetFont(font);
    PostMessageW(m_hOwner, UWM_SET_UI_FONT, 0, reinterpret_cast<LPARAM>(font));
  }
}

// ---- version and folders ----------------------------------------------------------------------------

void CSystemWnd::ShowVersionPage() {
  // The compiler fills in the day this source file was compiled, so the label changes only when
  // the file is compiled again.
  if (m_dateLabel) m_dateLabel->SetText(Utf8ToWide(__DATE__).c_str());
  if (!m_versionLabel) return;
  uint64_t version = 0;
  // Zeroed so that the label is empty when the version cannot be read.
  char text[32] = {};
  if (Win32GetFileVersion(Win32ExecutablePath().c_str(), &version)) Win32FormatFileVersion(version, text, sizeof text);
  m_versionLabel->SetText(Utf8ToWide(text).c_str());
}

std::string CSystemWnd::RecordFolder(bool snapshots) {
  const std::string records = Win32UserDataDir() + "/Records";
  if (!snapshots) return records + "/Videos";
  SIZE output{};
  // The engine must not be null here; both callers test it before asking for the photo folder. An
  // output of 720 x 1280 gives ImagesV, while a wide or square one gives ImagesH.
  m_engine->GetOutputSize(&output);
  return records + (output.cx < output.cy ? "/ImagesV" : "/ImagesH");
}

void CSystemWnd::OpenRecordFolder(bool snapshots) {
  const std::string folder = RecordFolder(snapshots);
  // The file manager is shown the folder even on a fresh install, whose chain of folders is made
  // first.
  Win32CreateDirectories(folder);
  ShellExecuteW(nullptr, L"explore", Utf8ToWide(folder).c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}
