// The main window's own controls and pages: clicks, page switching, and the placement of the pop-ups
// and cue windows it shows over itself.
#include <algorithm>
#include <cwchar>

#include "beauty/CBeautify.h"
#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "devices/CDevManagerTab.h"
#include "duilib/COptionUI.h"
#include "duilib/CProgressUI.h"
#include "duilib/CTabLayoutUI.h"
#include "effects/CLiveEffectHotKeyWnd.h"
#include "effects/CSpecialEffectsWnd.h"
#include "effects/CSubtitleTab.h"
#include "kit/GuideEvents.h"
#include "kit/MasterWndMessages.h"
#include "log.h"
#include "models/CPeripheralsManager.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/ISorvelStreams.h"
#include "shell/CDisplayManager.h"
#include "shell/CFileInformationWnd.h"
#include "shell/CGuideManager.h"
#include "shell/CLiveEffectErrorWnd.h"
#include "shell/CMasterVideoWnd.h"
#include "shell/CMasterWnd.h"
#include "shell/CMessageBoxWnd.h"
#include "shell/CRecordMenuWnd.h"
#include "shell/CamTakePhotoWnd.h"
#include "shell/FileExitCueWnd.h"
#include "shell/MasterWndShared.h"
#include "system/CSystemInfoManager.h"
#include "system/CSystemWnd.h"
#include "win32/base.h"
#include "win32/desktop.h"
#include "win32/screen.h"
#include "win32/windows.h"

using namespace master_wnd;

namespace {

constexpr WPARAM kGuideStartSubtitle = 0x10;
constexpr WPARAM kGuideStartSubtitleVer = 0x80;
constexpr int kLandscapeLeftWidth = 640;

// The left side's width in the orientation the window is laid out for (640 landscape, 428
// portrait): the whole client width while the side panel is hidden.
int LeftSideWidth(DuiLib::CControlUI* leftSide) {
  return leftSide && leftSide->GetFixedWidth() > 0 ? leftSide->GetFixedWidth() : kLandscapeLeftWidth;
}

}  // namespace

void CMasterWnd::AddControlRoutes() {
  m_routes.AddMessage(UWM_SET_MEDIA_VOLUME, this, [this](WPARAM, LPARAM volume) {
    m_mediaVolume = static_cast<int>(volume);
    m_mediaVolumeEnabled = true;
    ApplyMediaVolume();
  });
  m_routes.AddMessage(UWM_SHOW_SETTINGS_WINDOW, this, [this](WPARAM, LPARAM) {
    if (m_systemWnd) ShowSettingsWindow();
  });
  m_routes.AddMessage(UWM_SET_UI_FONT, this, [this](WPARAM, LPARAM face) {
    if (face) ApplyFont(reinterpret_cast<const wchar_t*>(face));
  });
  m_routes.AddMessage(UWM_AUDIO_DEVICE_CHANGED, this, [](WPARAM change, LPARAM) {
    // 1 changes no device; 0 and 2 may add or remove a microphone.
    if (change != 1) CPeripheralsManager::GetInstance()->RefreshAudioDevices();
  });
  m_routes.AddMessage(UWM_LIVE_EFFECT_ERROR_CLOSED, this, [this](WPARAM, LPARAM) {
    if (m_liveEffectBoard) EnableWindow(m_liveEffectBoard->GetHWND(), TRUE);
    if (m_specialEffBtn) m_specialEffBtn->SetEnabled(true);
  });
  m_routes.AddMessage(UWM_START_GUIDE, this,
                      [this](WPARAM bit, LPARAM lParam) { StartGuide(static_cast<unsigned>(bit), lParam); });
  m_routes.AddMessage(UWM_SHOW_RECORD_MENU, this, [this](WPARAM, LPARAM) {
    if (!m_devTab) return;
    const RecordFileItem record = m_devTab->GetSelectedRecord();
    ShowRecordMenu(&record);
  });
  AddCueRoutes();
}

// The cues, tips and questions this window shows over itself.
void CMasterWnd::AddCueRoutes() {
  m_routes.AddMessage(UWM_SHOW_FILE_MISSING_CUE, this, [this](WPARAM, LPARAM) {
    if (m_fileCue) m_fileCue->SetMissingFileText();
    ShowFileCue();
  });
  m_routes.AddMessage(UWM_TIP_FILE_RECORDING, this, [this](WPARAM, LPARAM) {
    if (m_cue) m_cue->SetCueText(L"当前文件正在录制，无法删除!");
    ShowCue();
  });
  m_routes.AddMessage(UWM_SHOW_CUE, this, [this](WPARAM, LPARAM) { ShowCue(); });
  m_routes.AddMessage(UWM_SHOW_FILE_CUE, this, [this](WPARAM, LPARAM) { ShowFileCue(); });
  m_routes.AddMessage(UWM_SHOW_FILE_INFO, this, [this](WPARAM, LPARAM) {
    // The device tab's hover values are numbers, not texts: the pop-up keeps its date and hides its
    // time line.
    if (m_devTab) ShowFileInfo(nullptr, nullptr);
  });
  m_routes.AddMessage(UWM_HIDE_FILE_INFO, this, [this](WPARAM, LPARAM) {
    if (m_fileInfo) ::ShowWindow(m_fileInfo->GetHWND(), SW_HIDE);
  });
  // The live-effect panel's and sound player's errors, shown over the board.
  struct BoardTip {
    UINT message;
    const wchar_t* text;
    const wchar_t* code;
  };
  for (const BoardTip& tip : {BoardTip{UWM_TIP_ALREADY_IN_COMMON, L"常用中已经存在当前文件!", L""},
                              BoardTip{UWM_TIP_WRONG_GROUP, L"当前选择的分组不正确!", L""},
                              BoardTip{UWM_TIP_NAME_EXISTS_IN_GROUP, L"当前分组中已经存在相同文件名的文件!", L""},
                              BoardTip{UWM_TIP_SPEAKER_MISSING, L"扬声器未插入!", L" "}}) {
    m_routes.AddMessage(tip.message, this, [this, tip](WPARAM, LPARAM) {
      if (!m_liveEffectBoard || !m_errorTip) return;
      m_errorTip->SetTexts(tip.text, tip.code);
      ShowLiveEffectErrorTip();
    });
  }
  m_routes.AddMessage(UWM_ASK_DELETE_EFFECT, this,
                      [this](WPARAM category, LPARAM) { AskDeleteEffect(static_cast<int>(category)); });
  m_routes.AddMessage(UWM_SHADEWORKS_BEAUTY_ERROR, this, [this](WPARAM, LPARAM) {
    if (m_errorTip) m_errorTip->SetTexts(L"操作系统错误，美颜功能不可用！", L"");
    ShowBeautyErrorTip();
  });
  m_routes.AddMessage(UWM_SHADEWORKS_GL_VERSION, this,
                      [this](WPARAM version, LPARAM) { ShowGpuTooWeakTip(static_cast<int>(version)); });
}

void CMasterWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_CLICK) == 0 || msg.sType.CompareNoCase(DUI_MSGTYPE_ITEMCLICK) == 0) {
    OnClick(msg);
  } else if (msg.sType.CompareNoCase(DUI_MSGTYPE_SELECTCHANGED) == 0) {
    OnSelectChanged(msg);
  } else if (msg.sType.CompareNoCase(DUI_MSGTYPE_KILLFOCUS) == 0) {
    HideSubtitlePalette();
    HideDisplayManager();
  }
}

void CMasterWnd::OnClick(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender) return;
  const DuiLib::CDuiString& name = msg.pSender->GetName();
  if (name == L"btnClose") {
    OnCloseButton();
  } else if (name == L"btnMin") {
    PostMessageW(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == L"btnSet") {
    ShowSettingsWindow();
  } else if (name == L"hideBtn") {
    OnHideButton();
  } else if (name == L"showBtn") {
    OnShowButton();
  } else if (name == L"openCamBtn") {
    OnOpenCameraButton();
  } else if (name == L"takePhotoBtn") {
    OnTakePhoto();
  } else if (name == L"specialEffBtn") {
    OnLiveEffectButton();
  } else if (name == L"showGameBtn" || name == L"hideGameBtn") {
    m_gameLive.ShowGameWindowButton(name == L"showGameBtn");
  }
  if (name == L"qrcodeBtn") StartPhoneCameraServer(true);
  if (name == L"frameManagerBtn") ShowDisplayManager();
  if (name == L"optDevMgr") SelectPage(0, 12);
}

void CMasterWnd::SelectDevicePage() {
  SelectPage(0, 12);
  if (auto* devPage = Control<DuiLib::COptionUI>(L"optDevMgr")) devPage->Selected(true, true);
  if (auto* beautyPage = Control<DuiLib::COptionUI>(L"optBeautify")) beautyPage->Selected(false, true);
}

void CMasterWnd::SelectPage(int page, int marker) {
  auto* tab = Control<DuiLib::CTabLayoutUI>(L"camMgrTab");
  if (!tab) return;
  tab->SelectItem(page);
  if (auto* markerBar = Control<DuiLib::CProgressUI>(L"camMgrTabSlider")) {
    markerBar->SetValue(marker);
  }
}

void CMasterWnd::OnSelectChanged(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender || !Control(L"camMgrTab")) return;
  const DuiLib::CDuiString& name = msg.pSender->GetName();
  // Selecting a page option unselects the one before it, which reports a change too: only the
  // option that became selected switches the page.
  auto* option = static_cast<DuiLib::COptionUI*>(msg.pSender->GetInterface(L"Option"));
  const bool pageOption =
      name == L"optDevMgr" || name == L"optBeautify" || name == L"optSpecialEffects" || name == L"optSubtitleType";
  if (pageOption && option && !option->IsSelected()) return;
  // Each page's own refresh (device combos, beauty values, effect guides, subtitle settings) joins
  // with its panel.
  if (name == L"optDevMgr") {
    SelectPage(0, 12);
    if (m_devTab) {
      m_devTab->EnableDeviceCombos(false);
      m_devTab->OnCameraChosen();
      m_devTab->EnableDeviceCombos(true);
    }
  } else if (name == L"screenCaptureBtn") {
    OnScreenCaptureOption(option && option->IsSelected());
  } else if (name == L"GameOpt") {
    EnterGameLive();
  } else if (name == L"optBeautify") {
    SelectPage(1, 37);
    if (m_beautify) {
      m_beautify->RefreshWhiteSlim();
      m_beautify->ApplyMakeupIfShown();
    }
  } else if (name == L"optSpecialEffects") {
    SelectPage(2, 65);
    if (m_specialEffects) {
      m_specialEffects->ShowVirtualDressFirst();
      m_specialEffects->StartFirstGuide();
    }
  } else if (name == L"optSubtitleType") {
    SelectPage(3, 88);
    if (m_subtitleTab) {
      m_subtitleTab->LoadSettings();
      m_subtitleTab->LoadMultiLineSettings();
    }
    SIZE output{};
    if (m_streams) m_streams->GetOutputSize(&output);
    PostMessageW(m_hWnd, UWM_START_GUIDE, output.cx >= output.cy ? kGuideStartSubtitle : kGuideStartSubtitleVer, 0);
  }
  // "GameOpt" and "screenCaptureBtn" enter game live and region capture with their windows.
}

void CMasterWnd::OnHideButton() {
  ResizeClient(LeftSideWidth(m_leftFuncUIVerticalLayout), kClientHeight);
  SetVisible(m_hideBtn, false);
  SetVisible(m_showBtn, true);
}

void CMasterWnd::OnShowButton() {
  const bool portrait = LeftSideWidth(m_leftFuncUIVerticalLayout) < kLandscapeLeftWidth;
  ResizeClient(portrait ? kPortraitClientWidth : kLandscapeClientWidth, kClientHeight);
  SetVisible(m_showBtn, false);
  SetVisible(m_hideBtn, true);
}

void CMasterWnd::ShowSettingsWindow() {
  if (!m_systemWnd) return;
  // The settings window asks for the whole input until its close button gives it back.
  EnableWindow(m_hWnd, FALSE);
  CentreTopmostOver(m_hWnd, m_systemWnd->GetHWND());
  m_systemWnd->ShowWindow(true);
}

void CMasterWnd::HideSubtitlePalette() {
  if (m_subtitleTab) m_subtitleTab->HideDrawingBoard();
}

void CMasterWnd::HideDisplayManager() {
  if (m_displayManager) ::ShowWindow(m_displayManager->GetHWND(), SW_HIDE);
}

// The pop-up sits below the preview in portrait output and beside its right edge in landscape, a
// step behind this window. Those places lie (partly or wholly) over this window, whose buttons
// would then hide the choices: a pop-up that meets this window comes in front of it, and one that
// would leave the screen is moved back onto it.
void CMasterWnd::ShowDisplayManager() {
  if (!m_displayManager || !m_systemWnd || !m_streams) return;
  // The game layouts and the custom layout pages arrange the sources themselves.
  if (IsGameOrCustomLayoutMode(m_streams->GetLayoutMode())) return;
  const POINT c = Centre();
  const SIZE camera = GetCameraSize();
  const bool portrait = camera.cx <= camera.cy;
  const HWND popup = m_displayManager->GetHWND();
  PlaceBehindUnlessOver(m_hWnd, popup, portrait ? c.x - 495 : c.x + 105, portrait ? c.y + 170 : c.y - 17,
                        SWP_SHOWWINDOW);
  ::ShowWindow(popup, SW_SHOW);
}

LRESULT CMasterWnd::OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  HideDisplayManager();
  return WindowImplBase::OnLButtonDown(uMsg, wParam, lParam, bHandled);
}

void CMasterWnd::OnTakePhoto() {
  // A guidance PK records the composed output: no snapshot meanwhile.
  if (!m_streams || !m_systemInfo || !m_devTab || IsGuidancePk()) return;
  SelectPage(0, 12);
  if (auto* option = Control<DuiLib::COptionUI>(L"optDevMgr")) option->Selected(true, true);
  m_devTab->ShowPicturesPage();
  wchar_t path[CSystemInfoManager::kPathChars] = {};
  int width = 0, height = 0;
  m_systemInfo->GetSnapshotPath(path, width, height);
  m_streams->SaveSnapshot(path, static_cast<unsigned>(width), static_cast<unsigned>(height));
  m_devTab->CreatePictureTile(path);
}

void CMasterWnd::OnLiveEffectButton() {
  if (!m_liveEffectBoard) {
    auto board = std::make_unique<CLiveEffectHotKeyWnd>();
    board->SetVideoWnd(m_preview ? m_preview->GetHWND() : nullptr);
    board->SetMasterWnd(m_hWnd);
    if (!board->Create(nullptr)) {
      LOGE("the live-effect board could not be made");
      return;
    }
    board->ShowBoard(false);
    board->SetStreams(m_streams);
    board->InitEffectLists();
    m_liveEffectBoard = std::move(board);
    m_liveEffectBoard->AddRoutes(m_routes);
    PostMessageW(m_hWnd, UWM_START_GUIDE, GetGuideEventBit(L"START_AMBIENCE"), 0);
  }
  m_liveEffectBoard->ShowBoard(!IsWindowVisible(m_liveEffectBoard->GetHWND()));
}

void CMasterWnd::ApplyMediaVolume() {
  if (m_streams) m_streams->SetMusicVolume(m_mediaVolumeEnabled ? static_cast<unsigned>(m_mediaVolume) : 0u);
  CSettings* settings = CSettings::GetInstance();
  settings->GetMediaVolumes(&m_mediaVolumes);
  m_mediaVolumes.mediaVolume = m_mediaVolume;
  m_mediaVolumes.isEnalbeMediaVolume = m_mediaVolumeEnabled;
  settings->SetMediaVolumes(&m_mediaVolumes);
}

int CMasterWnd::SlimValue() const { return m_beautify ? m_beautify->GetSlimValue() : 0; }

POINT CMasterWnd::Centre() const {
  RECT rc{};
  GetWindowRect(m_hWnd, &rc);
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// Cues lie left of and above the centre, a step behind this window.
void CMasterWnd::ShowCueWindow(HWND cue, int left) {
  const POINT c = Centre();
  SetWindowPos(cue, m_hWnd, c.x - left, c.y - 75, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  ::ShowWindow(cue, SW_SHOW);
  UpdateWindow(cue);
}

void CMasterWnd::ShowCue() {
  if (m_cue) ShowCueWindow(m_cue->GetHWND(), 162);
}

void CMasterWnd::ShowFileCue() {
  if (m_fileCue) ShowCueWindow(m_fileCue->GetHWND(), 165);
}

void CMasterWnd::ShowFileInfo(const wchar_t* time, const wchar_t* date) {
  if (!m_fileInfo) return;
  m_fileInfo->SetFileTimes(date, time);
  POINT cursor{};
  GetCursorPos(&cursor);
  SetWindowPos(m_fileInfo->GetHWND(), HWND_TOPMOST, cursor.x, cursor.y + 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  ::ShowWindow(m_fileInfo->GetHWND(), SW_SHOW);
}

void CMasterWnd::ShowBeautyErrorTip() {
  if (!m_errorTip) return;
  RECT main{}, tip{};
  GetWindowRect(m_hWnd, &main);
  GetWindowRect(m_errorTip->GetHWND(), &tip);
  const int x = main.left + (main.right - main.left) / 2 - (tip.right - tip.left) / 2;
  const int y = main.top + (main.bottom - main.top) / 2 - (tip.bottom - tip.top) / 2;
  SetWindowPos(m_errorTip->GetHWND(), HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  ::ShowWindow(m_errorTip->GetHWND(), SW_SHOW);
}

// The tip stays over the board until it is closed; the board and its button wait for it.
void CMasterWnd::ShowLiveEffectErrorTip() {
  if (!m_liveEffectBoard || !m_errorTip) return;
  RECT board{}, tip{};
  GetWindowRect(m_liveEffectBoard->GetHWND(), &board);
  GetWindowRect(m_errorTip->GetHWND(), &tip);
  const int x = board.left + (board.right - board.left) / 2 - (tip.right - tip.left) / 2;
  const int y = board.top + (board.bottom - board.top) / 2 - (tip.bottom - tip.top) / 2;
  SetWindowPos(m_errorTip->GetHWND(), HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  ::ShowWindow(m_errorTip->GetHWND(), SW_SHOW);
  EnableWindow(m_liveEffectBoard->GetHWND(), FALSE);
  if (m_specialEffBtn) m_specialEffBtn->SetEnabled(false);
}

void CMasterWnd::ShowGpuTooWeakTip(int glVersion) {
  // OpenGL 3.1 and later draw the beautification.
  if (glVersion >= 310 || !m_errorTip) return;
  wchar_t text[128];
  std::swprintf(text, 128, L"显卡配置低(opengl:%d),美颜功能不可用!", glVersion);
  m_errorTip->SetTexts(text, L" ");
  ShowBeautyErrorTip();
}

void CMasterWnd::AskDeleteEffect(int category) {
  if (!m_messageBox) return;
  // The box gives the main window back when it is answered.
  m_messageBox->SetMode(1, category);
  const POINT c = Centre();
  SetWindowPos(m_messageBox->GetHWND(), HWND_TOPMOST, c.x - 150, c.y - 75, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  ::ShowWindow(m_messageBox->GetHWND(), SW_SHOW);
  if (m_messageBox->GetLabel()) m_messageBox->GetLabel()->SetText(L"是否删除特效文件？");
  EnableWindow(m_hWnd, FALSE);
}

bool CMasterWnd::StartGuide(unsigned eventBit, LPARAM) {
  if (!m_guideManager) {
    m_guideManager = std::make_unique<CGuideManager>(m_hWnd);
    m_guideManager->Init();
  }
  // A value of several bits names no event.
  return m_guideManager->StartGuide(GetGuideEventName(eventBit));
}

void CMasterWnd::ShowRecordMenu(const RecordFileItem* record) {
  if (!record) return;
  POINT at = record->ptMouse;
  ClientToScreen(m_hWnd, &at);
  CRecordMenuWnd::Open(m_hWnd, at);
}
