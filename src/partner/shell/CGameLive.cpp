/*
 * Switches the main window between game live, the partner game, rebroadcast, guidance mode and the
 * recorded guidance PK. AddRoutes binds window messages and timers to handlers, which change the
 * engine's layout through m_streams and the panels and buttons through m_main. SetStreams comes
 * first, then Create, which finds the buttons and makes the two windows. m_gameLive,
 * m_guidanceMode, m_guidancePk and m_recordingRunning hold the state, and the handlers check for
 * missing panels before acting. Starting a PK recording also starts two timers, which end with the
 * recording.
 */
#include "shell/CGameLive.h"

#include <initializer_list>

#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "devices/CBrameGameWnd.h"
#include "devices/CCancelGameWnd.h"
#include "devices/CDevManagerTab.h"
#include "duilib/CButtonUI.h"
#include "duilib/COptionUI.h"
#include "edition.h"
#include "kit/CMessageRoutes.h"
#include "kit/MasterWndMessages.h"
#include "log.h"
#include "models/CPeripheralsManager.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/QueueMessages.h"
#include "shell/CDisplayManager.h"
#include "shell/CMasterVideoWnd.h"
#include "shell/CShowRecordTimer.h"
#include "shell/CamTakePhotoWnd.h"
#include "shell/MasterWndShared.h"
#include "system/CSystemInfoManager.h"
#include "system/CSystemWnd.h"
#include "win32/base.h"
#include "win32/windows.h"

using namespace master_wnd;

namespace {

constexpr WPARAM kGuideStartHorGame = 0x4;
constexpr WPARAM kGuideStartGameImage = 0x800000;
// Disk watch thresholds in MB and its periods.
constexpr uint64_t kDiskPlentyMB = 500, kDiskLowMB = 100;
// One hour between checks while space is plentiful, ten minutes once it is low.
constexpr UINT kDiskPlentyPeriodMs = 3600000, kDiskLowPeriodMs = 600000;
constexpr int kRecordOverlayWidth = 60;
// The partner game window stands this far left of the main window.
constexpr int kGameWindowOffset = 325;

}  // namespace

CGameLive::CGameLive(IGameLiveHost& main) : m_main(main) {}

CGameLive::~CGameLive() { Destroy(); }

// Resetting an empty pointer does nothing, so the destructor may run this again after an explicit
// call. Later users of the windows find null and skip them.
void CGameLive::Destroy() {
  m_gameWnd.reset();
  m_cancelGame.reset();
}

HWND CGameLive::Main() const { return m_main.MainHwnd(); }

// The game window holds the pointer too, so both are changed together; a window not made yet
// receives it in Create.
void CGameLive::SetStreams(ISorvelStreams* streams) {
  m_streams = streams;
  if (m_gameWnd) m_gameWnd->SetStreams(streams);
}

void CGameLive::Create() {
  m_gameOpt = m_main.MainControl<DuiLib::COptionUI>(L"GameOpt");
  m_qrcodeBtn = m_main.MainControl<DuiLib::CButtonUI>(L"qrcodeBtn");
  m_frameManagerBtn = m_main.MainControl<DuiLib::CButtonUI>(L"frameManagerBtn");
  m_hideGameBtn = m_main.MainControl<DuiLib::CButtonUI>(L"hideGameBtn");
  m_showGameBtn = m_main.MainControl<DuiLib::CButtonUI>(L"showGameBtn");
  // The null check means a repeated Create keeps an existing window and only tries again for one
  // that is absent.
  if (!m_gameWnd) {
    m_gameWnd = std::make_unique<CBrameGameWnd>();
    m_gameWnd->SetStreams(m_streams);
    m_gameWnd->SetOwnerWindow(Main());
    if (!m_gameWnd->Create(Main(), L"CBrameGameWnd")) {
      LOGE("the partner game window could not be made");
      // A window that failed is dropped, so the getter returns null and EnterGameLive gives up at
      // its first check.
      m_gameWnd.reset();
    }
  }
  if (!m_cancelGame) {
    m_cancelGame = std::make_unique<CCancelGameWnd>();
    m_cancelGame->SetOwnerWindow(Main());
    if (!m_cancelGame->Create(Main(), L"CCancelGameWnd")) {
      LOGE("the game-live leave confirmation could not be made");
      m_cancelGame.reset();
    }
  }
}

// Covers the timers of the partner game and of the recording, whichever of them are running.
// Without a main window there is no handle to kill them on.
void CGameLive::Stop() {
  if (!Main()) return;
  for (UINT_PTR id : {kTimerGameFaceInfo, kTimerRecordTick, kTimerDiskWatch}) KillTimer(Main(), id);
}

void CGameLive::AddRoutes(CMessageRoutes& routes) {
  constexpr auto kHandled = CMessageRoutes::Then::Handled;
  routes.AddMessage(
      UWM_LEAVE_GAME_LIVE, this, [this](WPARAM, LPARAM) { LeaveGameLive(false); }, kHandled);
  routes.AddMessage(UWM_ENTER_GAME_LIVE, this, [this](WPARAM, LPARAM) {
    // The Wi-Fi or USB choice: game live anew, with the server in the new mode.
    m_gameLive = false;
    EnterGameLive();
  });
  // Closing the partner game window makes the game option and the main window usable again.
  routes.AddMessage(UWM_GAME_WINDOW_CLOSED, this, [this](WPARAM, LPARAM) {
    if (!m_gameWnd) return;
    m_gameWnd->SetOpen(false);
    if (m_gameOpt) m_gameOpt->SetEnabled(true);
    EnableWindow(Main(), TRUE);
  });
  routes.AddMessage(UWM_STREAMS_REBROADCAST_START, this, [this](WPARAM, LPARAM) { OnRebroadcast(true); });
  routes.AddMessage(UWM_STREAMS_REBROADCAST_STOP, this, [this](WPARAM, LPARAM) { OnRebroadcast(false); });
  routes.AddMessage(UWM_STREAMS_GAME_START, this, [this](WPARAM, LPARAM) { OnGameStart(); });
  routes.AddMessage(UWM_STREAMS_GAME_END, this, [this](WPARAM, LPARAM) { OnGameEnd(); });
  routes.AddTimer(kTimerGameFaceInfo, this, [this] { SendFaceInfo(); });
  AddGuidanceRoutes(routes);
}

void CGameLive::AddGuidanceRoutes(CMessageRoutes& routes) {
  routes.AddMessage(UWM_GUIDANCE_PK_ON, this, [this](WPARAM, LPARAM) { EnterGuidancePk(); });
  routes.AddMessage(UWM_GUIDANCE_PK_OFF, this, [this](WPARAM, LPARAM) { LeaveGuidancePk(); });
  routes.AddMessage(UWM_STREAMS_RECORDING_FAILED, this,
                    [this](WPARAM recording, LPARAM) { OnRecordingFailed(recording); });
  routes.AddMessage(UWM_GUIDANCE_MODE, this, [this](WPARAM on, LPARAM l) { SetGuidanceMode(on, l); });
  // The recording-time overlay counts on.
  routes.AddTimer(kTimerRecordTick, this, [this] {
    if (CShowRecordTimer* overlay = m_main.GetRecordTimer()) overlay->Tick();
  });
  routes.AddTimer(kTimerDiskWatch, this, [this] { CheckDiskSpace(); });
}

bool CGameLive::IsGameLayout() const { return m_streams && IsGameLayoutMode(m_streams->GetLayoutMode()); }

void CGameLive::EnablePhoneAndLayoutButtons(bool enable) {
  if (m_qrcodeBtn) m_qrcodeBtn->SetMouseEnabled(enable);
  if (m_frameManagerBtn) m_frameManagerBtn->SetMouseEnabled(enable);
}

// SWP_NOSIZE makes the two zeros for width and height irrelevant. Passing the main window as the
// insert-after handle puts the game window directly behind it. With the main window's left edge at
// 1000 it lands at 675, with the tops level.
void CGameLive::ShowGameWindow() {
  if (!m_gameWnd) return;
  RECT main{};
  GetWindowRect(Main(), &main);
  HWND game = m_gameWnd->GetHWND();
  SetWindowPos(game, Main(), main.left - kGameWindowOffset, main.top, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  ::ShowWindow(game, SW_SHOW);
  UpdateWindow(game);
}

// ShowGameWindow also makes the window visible, so a move must not call it after the user has
// hidden the window. The visible "hideGameBtn" and the window's own visibility are both required
// for that reason.
void CGameLive::FollowMainWindow() {
  if (m_gameLive && m_main.GetSystemWnd() && m_gameWnd && m_hideGameBtn && m_hideGameBtn->IsVisible() &&
      IsWindowVisible(m_gameWnd->GetHWND()) && IsGameLayout())
    ShowGameWindow();
}

void CGameLive::ShowGameWindowButton(bool show) {
  if (show) {
    if (CMasterVideoWnd* preview = m_main.GetPreview()) preview->HideSelectionBoxes();
    ShowGameWindow();
  } else if (m_gameWnd) {
    m_gameWnd->ShowWindow(false);
  }
  // The two buttons trade places, so only the one for the opposite action is offered.
  SetVisible(m_showGameBtn, !show);
  SetVisible(m_hideGameBtn, show);
}

// The first call enters the mode; a call while m_gameLive is set only brings up the leave
// confirmation. Everything it needs is checked up front, so a missing panel changes nothing
// halfway.
void CGameLive::EnterGameLive() {
  CSystemInfoManager* systemInfo = m_main.GetSystemInfo();
  CDisplayManager* displayManager = m_main.GetDisplayManager();
  if (!m_streams || !m_main.GetBeautify() || !systemInfo || !m_gameWnd || !displayManager || !m_cancelGame) return;
  // An active RTMP source outside a game layout blocks the entry, and the option is unselected
  // again to show that the mode is still off.
  if (m_streams->IsSourceActive(StreamTypeRtmp) && !IsGameLayout()) {
    if (m_gameOpt) m_gameOpt->Selected(false, false);
    return;
  }
  if (!m_gameLive) {
    systemInfo->EnableAeroMode(true);
    m_streams->SetLayoutMode(LAYOUT_GAME_CAMERA);
    m_gameLive = true;
    EnablePhoneAndLayoutButtons(false);
    if (m_gameOpt) m_gameOpt->SetText(L"关闭游戏直播");
    m_streams->ReleaseStream(StreamTypeRtmp);
    SetVisible(m_showGameBtn, false);
    SetVisible(m_hideGameBtn, true);
    if (CMasterVideoWnd* preview = m_main.GetPreview()) preview->HideSelectionBoxes();
    m_gameWnd->ApplyGameLayout();
    ShowGameWindow();
    m_main.StartMobileGameServer();
    if (CDevManagerTab* devTab = m_main.GetDevTab()) devTab->MatchCameraFormat(m_main.SlimValue());
  } else {
    // The mode is still on while the question is open, so the option is kept selected.
    if (m_gameOpt) m_gameOpt->Selected(true, false);
    const POINT c = m_main.Centre();
    HWND confirm = m_cancelGame->GetHWND();
    // Offsets the confirmation from the main window's centre: a centre of (800, 450) places its
    // top left corner at (650, 375).
    SetWindowPos(confirm, HWND_TOPMOST, c.x - 150, c.y - 75, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    ::ShowWindow(confirm, SW_SHOW);
    if (auto* label = m_cancelGame->Control(L"CloseGameLabel")) label->SetText(L"是否退出游戏直播？");
  }
  // From here on both paths run, the first entry and the repeated one.
  displayManager->UpdateForOutput();
  // Posted and not sent, so both guide steps are handled only after this function has returned.
  PostMessageW(Main(), UWM_START_GUIDE, kGuideStartHorGame, 0);
  PostMessageW(Main(), UWM_START_GUIDE, kGuideStartGameImage, 0);
}

// Also called when game live may not be on, as by ApplyGuidanceMode: the windows, buttons and
// captures are reset either way, and only the phone server and Aero steps depend on the mode.
void CGameLive::LeaveGameLive(bool keepLayout) {
  CSystemInfoManager* systemInfo = m_main.GetSystemInfo();
  if (!m_main.GetSystemWnd() || !m_gameWnd || !m_streams || !m_main.GetBeautify() || !systemInfo) return;
  // Either sign is enough, because the two can disagree: the UWM_ENTER_GAME_LIVE handler clears
  // m_gameLive while the engine may still be in a game layout.
  if (IsGameLayout() || m_gameLive) {
    m_main.StopPhoneServer();
    systemInfo->EnableAeroMode(false);
  }
  m_main.StopGameQr();
  m_gameWnd->ReleasePhoneSource();
  m_gameWnd->ShowWindow(false);
  SetVisible(m_showGameBtn, false);
  SetVisible(m_hideGameBtn, false);
  if (m_gameOpt) m_gameOpt->SetText(L"游戏直播");
  for (unsigned type : {StreamTypeMonitorCapture, StreamTypeWindow, StreamTypeGame}) m_streams->ReleaseStream(type);
  // A custom layout survives even without keepLayout; any other mode goes back to full.
  if (m_streams->GetLayoutMode() != LAYOUT_CUSTOM && !keepLayout) m_streams->SetLayoutMode(LAYOUT_FULL);
  EnablePhoneAndLayoutButtons(true);
  m_gameLive = false;
  if (m_gameOpt) {
    m_gameOpt->Selected(false, false);
    m_gameOpt->SetMouseEnabled(true);
  }
  if (CDevManagerTab* devTab = m_main.GetDevTab()) devTab->MatchCameraFormat(m_main.SlimValue());
}

// Unlike LeaveGameLive, this does nothing when game live is off, and it sets the full layout
// whatever mode the engine is in.
void CGameLive::LeaveForOrientation() {
  if (!m_gameLive || !m_streams) return;
  m_gameLive = false;
  m_main.StopPhoneServer();
  m_main.StopPhoneQrTimers();
  SetVisible(m_showGameBtn, false);
  SetVisible(m_hideGameBtn, false);
  if (m_gameWnd) m_gameWnd->ShowWindow(false);
  for (unsigned type : {StreamTypeMonitorCapture, StreamTypeWindow, StreamTypeGame}) m_streams->ReleaseStream(type);
  if (m_gameOpt) {
    m_gameOpt->SetText(L"游戏直播");
    m_gameOpt->Selected(false, false);
    m_gameOpt->SetMouseEnabled(true);
  }
  if (CSystemInfoManager* systemInfo = m_main.GetSystemInfo()) systemInfo->EnableAeroMode(false);
  m_streams->SetLayoutMode(LAYOUT_FULL);
}

// Needs both the engine and the device tab. Starting and stopping each end an area capture that is
// still active, but only stopping releases the region source here.
void CGameLive::OnRebroadcast(bool start) {
  CDevManagerTab* devTab = m_main.GetDevTab();
  if (!m_streams || !devTab) return;
  if (start) {
    // Has to precede the switch to LAYOUT_SCREEN_PIP, because leaving game live can set
    // LAYOUT_FULL and would overwrite it.
    if (IsGameLayout()) LeaveGameLive(false);
    if (m_streams->IsSourceActive(StreamTypeDesktopRegion)) devTab->EndAreaCapture();
    m_streams->SetLayoutMode(LAYOUT_SCREEN_PIP);
    return;
  }
  if (m_streams->IsSourceActive(StreamTypeDesktopRegion)) {
    m_streams->ReleaseStream(StreamTypeDesktopRegion);
    devTab->EndAreaCapture();
  }
  m_streams->SetLayoutMode(LAYOUT_FULL);
}

// Game live is left first if its layout is active, as the partner game takes over the picture.
// OnGameEnd is the counterpart that turns the flip state, capture controls, display flag and
// option back.
void CGameLive::OnGameStart() {
  if (IsGameLayout()) LeaveGameLive(false);
  CSystemWnd* systemWnd = m_main.GetSystemWnd();
  if (m_streams && systemWnd) {
    m_streams->SetComposeEnabled(false);
    if (CDevManagerTab* devTab = m_main.GetDevTab()) devTab->RestoreFlipState(true);
    systemWnd->EnableCaptureControls(true);
  }
  if (CDisplayManager* displayManager = m_main.GetDisplayManager()) displayManager->SetGameActive(true);
  if (m_gameOpt) m_gameOpt->SetEnabled(false);
  // Every 66 ms is about 15 face records a second, until OnGameEnd kills the timer.
  SetTimer(Main(), kTimerGameFaceInfo, 66, nullptr);
}

void CGameLive::OnGameEnd() {
  // Killed before any check, so the face records stop even when the engine or a panel is gone.
  KillTimer(Main(), kTimerGameFaceInfo);
  CSystemWnd* systemWnd = m_main.GetSystemWnd();
  if (m_streams && systemWnd) {
    systemWnd->InitRunningSettings();
    if (CDevManagerTab* devTab = m_main.GetDevTab()) devTab->RestoreFlipState(false);
    systemWnd->EnableCaptureControls(false);
  }
  if (CDisplayManager* displayManager = m_main.GetDisplayManager()) displayManager->SetGameActive(false);
  if (m_gameOpt) m_gameOpt->SetEnabled(true);
}

// Runs on each tick of the face timer and puts the face data and the main rectangle's size into
// one record for the assistant's queue.
void CGameLive::SendFaceInfo() {
  if (!m_streams) return;
  PartnerFaceInfoRecord info;
  m_streams->GetFaceTrackData(info.faceData);
  RECT main{};
  m_streams->GetMainRect(&main, 0);
  // The rectangle holds edges, so the size is their difference: left 100 and right 820 give a
  // width of 720.
  info.width = main.right - main.left;
  info.height = main.bottom - main.top;
  m_streams->SendQueueMessage(ASSISTANT_QUEUE_NAME, MSG_PARTNER_FACE_INFO, 0, &info, sizeof(info));
}

// ---- guidance mode -----------------------------------------------------------------------------

void CGameLive::SetGuidanceMode(WPARAM on, LPARAM) {
  CDevManagerTab* devTab = m_main.GetDevTab();
  // A repeated value is ignored. The panels are checked before the value is stored, so a message
  // that came too early can be sent again and still take effect.
  if (!devTab || !m_main.GetSystemWnd() || on == m_guidanceMode) return;
  m_guidanceMode = on;
  devTab->SetGuidanceMode(on != 0);
  ApplyGuidanceMode(on != 0);
}

// Both directions make the phone button clickable and have the phone flows step aside. Switching
// off then only restores the controls; switching on also leaves game live and resets the camera.
void CGameLive::ApplyGuidanceMode(bool on) {
  CDevManagerTab* devTab = m_main.GetDevTab();
  CMasterVideoWnd* preview = m_main.GetPreview();
  if (!m_streams || !devTab || !preview || !m_main.GetQRCodeWnd()) return;
  if (m_qrcodeBtn) m_qrcodeBtn->SetMouseEnabled(true);
  m_main.PhoneStepAsideForGuidance();
  if (!on) {
    SetGuidanceControlsVisible(true);
    preview->HideSelectionBoxes();
    return;
  }
  if (m_gameOpt) m_gameOpt->Selected(false, false);
  // Passing true leaves the engine's layout mode untouched while the rest of game live is taken
  // down.
  LeaveGameLive(true);
  int rotation = 0;
  CSettings::GetInstance()->GetRotateCamera(&rotation);
  rotation = 0;
  // Zero goes into the settings as well as to the engine on the next line, so the stored rotation
  // agrees with the picture.
  CSettings::GetInstance()->SetRotateCamera(&rotation);
  m_streams->SetCameraRotation(0);
  m_streams->SetMirror(false, false);
  SetGuidanceControlsVisible(false);
  m_main.SelectDevicePage();
  devTab->SendMsgAssistantLayout();
}

// Hides or restores the controls that guidance mode takes away. It changes nothing unless the
// engine and all three panels are there.
void CGameLive::SetGuidanceControlsVisible(bool visible) {
  if (!m_streams || !m_main.GetDevTab() || !m_main.GetPreview() || !m_main.GetSystemWnd()) return;
  if (auto* filePage = m_main.MainControl(L"optFile")) filePage->SetEnabled(visible);
  const SIZE camera = m_main.GetCameraSize();
  // The phone button also needs a camera picture no wider than it is tall: 720x1280 shows it,
  // 1280x720 keeps it hidden even when the others return.
  SetVisible(m_qrcodeBtn, visible && camera.cx <= camera.cy);
  SetVisible(m_gameOpt, visible);
  for (const wchar_t* name : {L"screenCaptureBtn", L"openCamBtn", L"takePhotoBtn"})
    SetVisible(m_main.MainControl(name), visible);
  SetVisible(m_frameManagerBtn, visible);
}

// ---- guidance PK and its recording -------------------------------------------------------------

void CGameLive::EnterGuidancePk() {
  CDevManagerTab* devTab = m_main.GetDevTab();
  if (m_guidancePk || !devTab) return;
  // Set before StartRecording, because a start that fails goes through EndPkRecording, which
  // clears it again. Setting it afterwards would leave the PK marked as on.
  m_guidancePk = true;
  devTab->SetRecording(true);
  m_main.SelectDevicePage();
  // Stays false while StartRecording runs, so EndPkRecording, called from a failed start, doesn't
  // try to stop a recording that never began.
  m_recordingRunning = StartRecording();
}

// The normal end of a PK. After a failure EndPkRecording has already cleared m_guidancePk, so a
// later off message returns here and nothing is stopped twice.
void CGameLive::LeaveGuidancePk() {
  CDevManagerTab* devTab = m_main.GetDevTab();
  if (!m_guidancePk || !devTab) return;
  m_guidancePk = false;
  devTab->SetRecording(false);
  if (m_recordingRunning) StopRecording();
  m_recordingRunning = false;
}

std::wstring CGameLive::GetAudioDeviceName() {
  CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
  return devices->GetAudioDeviceName(devices->GetCurrentAudioIndex());
}

// Collects the paths, sizes and rates, starts the engine's recording and only then sets up the
// tile, the overlay and the timers. A false result leaves none of these behind.
bool CGameLive::StartRecording() {
  CSystemInfoManager* systemInfo = m_main.GetSystemInfo();
  if (!systemInfo) return false;
  wchar_t video[CSystemInfoManager::kPathChars] = {}, cover[CSystemInfoManager::kPathChars] = {};
  int width = 0, height = 0, coverWidth = 0, coverHeight = 0, keyInterval = 0;
  uint64_t videoRate = 0, audioRate = 0;
  systemInfo->GetRecordParams(video, cover, width, height, coverWidth, coverHeight, videoRate, audioRate, keyInterval);
  const std::wstring audio = GetAudioDeviceName();
  const std::wstring title = Utf8ToWide(EDITION_COMPANION_CAMERA_TITLE);
  // Without an engine the && yields false and takes the same failure path. An empty audio name
  // passes false for the flag before it.
  const bool ok = m_streams && m_streams->StartRecording(title.c_str(), video, cover, true, !audio.empty(),
                                                         audio.c_str(), width, height, m_streams->GetOutputFps(),
                                                         coverWidth, coverHeight, videoRate, audioRate, keyInterval);
  if (!ok) {
    EndPkRecording(L"录制失败，请联系客服人员。");
    return false;
  }
  // Counts successful starts only; OnRecordingFailed compares a report's number with it.
  ++m_recordingsStarted;
  if (CDevManagerTab* devTab = m_main.GetDevTab()) {
    devTab->SetRecordingFile(cover);
    devTab->CreateVideoTile(video, cover, true);
  }
  if (CShowRecordTimer* overlay = m_main.GetRecordTimer()) {
    const SIZE camera = m_main.GetCameraSize();
    // 60 px held the text in the original's font; here the overlay is as wide as its text needs,
    // growing leftwards from where 60 px would end, so it stays over the preview.
    const int fitting = overlay->FittingWidth(kRecordOverlayWidth);
    // The right edge is fixed at 630 for a wide camera picture and 386 otherwise. With a fitting
    // width of 80 the wide case starts at 550, and with 60 it starts at 570.
    const int right = (camera.cx > camera.cy ? 570 : 326) + kRecordOverlayWidth;
    SetWindowPos(overlay->GetHWND(), HWND_TOP, right - fitting, 80, fitting, 20, SWP_SHOWWINDOW);
    ::ShowWindow(overlay->GetHWND(), SW_SHOW);
    UpdateWindow(overlay->GetHWND());
    overlay->Reset();
  }
  // One tick a second drives the overlay's count, which Reset has just put back to its start.
  SetTimer(Main(), kTimerRecordTick, 1000, nullptr);
  // The disk watch runs with the recording only: after a failed start nothing would stop it.
  SetTimer(Main(), kTimerDiskWatch, 10, nullptr);
  return true;
}

// Leaves m_recordingRunning and m_guidancePk alone; LeaveGuidancePk and EndPkRecording clear them
// around this call.
void CGameLive::StopRecording() {
  if (m_streams) m_streams->StopRecording();
  if (CShowRecordTimer* overlay = m_main.GetRecordTimer()) ::ShowWindow(overlay->GetHWND(), SW_HIDE);
  KillTimer(Main(), kTimerRecordTick);
  KillTimer(Main(), kTimerDiskWatch);
  if (CDevManagerTab* devTab = m_main.GetDevTab()) devTab->AddNewVideoTile();
}

void CGameLive::OnRecordingFailed(WPARAM recording) {
  // A late report must not end a newer recording: with the second one running, a report numbered 1
  // is dropped.
  if (!m_recordingRunning || recording != m_recordingsStarted) return;
  // The file keeps what was recorded: it is stopped as any recording, and its tile stays.
  EndPkRecording(L"录制失败，请联系客服人员。");
}

// Shared by a failed start, a write failure and a full disk. The caller supplies the text shown to
// the user.
void CGameLive::EndPkRecording(const wchar_t* cue) {
  // Copied before the flag is cleared, since the decision to call StopRecording below still
  // depends on it.
  const bool running = m_recordingRunning;
  m_guidancePk = false;
  m_recordingRunning = false;
  if (CDevManagerTab* devTab = m_main.GetDevTab()) devTab->SetRecording(false);
  if (running) StopRecording();
  // StopRecording hides the overlay too, but it is skipped when nothing was running.
  if (CShowRecordTimer* overlay = m_main.GetRecordTimer()) ::ShowWindow(overlay->GetHWND(), SW_HIDE);
  // The text is set before ShowCue, so the cue never appears with an older message.
  if (CamTakePhotoWnd* cueWindow = m_main.GetCue()) cueWindow->SetCueText(cue);
  m_main.ShowCue();
}

// Runs first 10 ms after a recording starts, then at the period it picks itself. 500 MB or more
// counts as plentiful, 101 to 499 as low, and 100 or less ends a running PK.
void CGameLive::CheckDiskSpace() {
  CSystemInfoManager* systemInfo = m_main.GetSystemInfo();
  if (!systemInfo) return;
  uint64_t total = 0, free = 0;
  systemInfo->GetDiskSpaceMB(total, free);
  if (free >= kDiskPlentyMB) {
    // Setting a timer with an id already in use replaces it, so this changes the period and adds
    // no second timer.
    SetTimer(Main(), kTimerDiskWatch, kDiskPlentyPeriodMs, nullptr);
  } else if (free > kDiskLowMB) {
    // The warning returns every ten minutes for as long as the space stays in this range.
    SetTimer(Main(), kTimerDiskWatch, kDiskLowPeriodMs, nullptr);
    if (CamTakePhotoWnd* cueWindow = m_main.GetCue()) {
      cueWindow->SetCueText(L"磁盘剩余空间过小，导致系统运行缓慢，请酌情录制!");
    }
    m_main.ShowCue();
  } else if (m_guidancePk) {
    // Too little room to go on: the PK's recording ends here; the watch keeps its period.
    EndPkRecording(L"磁盘剩余空间不足，已经停止录制视频!");
  }
}
