// The main window's game live, partner game, rebroadcast, guidance mode and guidance-PK modes, with
// the PK's recording and its disk watch.
#include <cstring>
#include <cwchar>
#include <string>

#include "beauty/CBeautify.h"
#include "core/CSettings.h"
#include "devices/CBrameGameWnd.h"
#include "devices/CCancelGameWnd.h"
#include "devices/CDevManagerTab.h"
#include "devices/CQRCodeWnd.h"
#include "duilib/COptionUI.h"
#include "edition.h"
#include "kit/MasterWndMessages.h"
#include "log.h"
#include "models/CPeripheralsManager.h"
#include "models/PhoneServer.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/QueueMessages.h"
#include "shell/CDisplayManager.h"
#include "shell/CLiveEffectErrorWnd.h"
#include "shell/CMasterVideoWnd.h"
#include "shell/CMasterWnd.h"
#include "shell/CShowRecordTimer.h"
#include "shell/CamTakePhotoWnd.h"
#include "shell/MasterWndShared.h"
#include "system/CSystemInfoManager.h"
#include "system/CSystemWnd.h"
#include "win32/base.h"
#include "win32/windows.h"

using namespace master_wnd;

namespace {

// These values go to SetLayoutMode: EnterGameLive sets 10, OnRebroadcast sets 7, and leaving
// either mode goes back to 1, except where LeaveGameLive keeps the current layout.
constexpr int kLayoutModeNormal = 1;
constexpr int kLayoutModeRebroadcast = 7;
constexpr int kLayoutModeGameLive = 10;
constexpr WPARAM kGuideStartHorGame = 0x4;
constexpr WPARAM kGuideStartGameImage = 0x800000;
// Disk watch thresholds in MB and its periods.
constexpr uint64_t kDiskPlentyMB = 500, kDiskLowMB = 100;
// One hour while there is plenty of room, ten minutes once it runs low.
constexpr UINT kDiskPlentyPeriodMs = 3600000, kDiskLowPeriodMs = 600000;
// At the 100 ms period that ShowGameQr sets, 5 ticks make about half a second.
constexpr int kGameQrTicks = 5;
constexpr int kRecordOverlayWidth = 60;

}  // namespace

void CMasterWnd::AddGameLiveRoutes() {
  constexpr auto kHandled = CMessageRoutes::Then::Handled;
  m_routes.AddMessage(
      UWM_LEAVE_GAME_LIVE, this, [this](WPARAM, LPARAM) { LeaveGameLive(false); }, kHandled);
  m_routes.AddMessage(UWM_ENTER_GAME_LIVE, this, [this](WPARAM, LPARAM) {
    // The Wi-Fi or USB choice: game live anew, with the server in the new mode.
    m_gameLive = false;
    // With the flag cleared, EnterGameLive takes its starting branch; left set, it would only ask
    // whether to leave.
    EnterGameLive();
  });
  m_routes.AddMessage(
      UWM_GAME_QR_SHOW, this, [this](WPARAM, LPARAM) { ShowGameQr(); }, kHandled);
  m_routes.AddMessage(UWM_GUIDANCE_PK_ON, this, [this](WPARAM, LPARAM) { EnterGuidancePk(); });
  m_routes.AddMessage(UWM_GUIDANCE_PK_OFF, this, [this](WPARAM, LPARAM) { LeaveGuidancePk(); });
  m_routes.AddMessage(UWM_STREAMS_RECORDING_FAILED, this,
                      [this](WPARAM recording, LPARAM) { OnRecordingFailed(recording); });
  m_routes.AddMessage(UWM_GUIDANCE_MODE, this, [this](WPARAM on, LPARAM l) { SetGuidanceMode(on, l); });
  m_routes.AddMessage(UWM_STREAMS_REBROADCAST_START, this, [this](WPARAM, LPARAM) { OnRebroadcast(true); });
  m_routes.AddMessage(UWM_STREAMS_REBROADCAST_STOP, this, [this](WPARAM, LPARAM) { OnRebroadcast(false); });
  m_routes.AddMessage(UWM_STREAMS_GAME_START, this, [this](WPARAM, LPARAM) { OnGameStart(); });
  m_routes.AddMessage(UWM_STREAMS_GAME_END, this, [this](WPARAM, LPARAM) { OnGameEnd(); });
  m_routes.AddTimer(kTimerGameQr, this, [this] { OnGameQrTick(); });
  m_routes.AddTimer(kTimerGameFaceInfo, this, [this] { SendFaceInfo(); });
  m_routes.AddTimer(kTimerRecordTick, this, [this] { OnRecordTimerTick(); });
  m_routes.AddTimer(kTimerDiskWatch, this, [this] { CheckDiskSpace(); });
}

// Makes each window once. A window that fails to create is dropped again, so its pointer stays
// null: EnterGameLive then does nothing, and a later call here tries again.
void CMasterWnd::CreateGameWindows() {
  if (!m_gameWnd) {
    m_gameWnd = std::make_unique<CBrameGameWnd>();
    m_gameWnd->SetStreams(m_streams);
    m_gameWnd->SetOwnerWindow(m_hWnd);
    if (!m_gameWnd->Create(m_hWnd, L"CBrameGameWnd")) {
      LOGE("the partner game window could not be made");
      m_gameWnd.reset();
    }
  }
  if (!m_cancelGame) {
    m_cancelGame = std::make_unique<CCancelGameWnd>();
    m_cancelGame->SetOwnerWindow(m_hWnd);
    if (!m_cancelGame->Create(m_hWnd, L"CCancelGameWnd")) {
      LOGE("the game-live leave confirmation could not be made");
      m_cancelGame.reset();
    }
  }
}

// Asks the streams for the mode in force, while m_gameLive is this window's own record. The two
// can differ, so LeaveGameLive tests both.
bool CMasterWnd::IsGameLayout() { return m_streams && IsGameLayoutMode(m_streams->GetLayoutMode()); }

void CMasterWnd::EnablePhoneAndLayoutButtons(bool enable) {
  if (m_qrcodeBtn) m_qrcodeBtn->SetMouseEnabled(enable);
  if (m_frameManagerBtn) m_frameManagerBtn->SetMouseEnabled(enable);
}

void CMasterWnd::ShowGameWindow() {
  if (!m_gameWnd) return;
  RECT main{};
  GetWindowRect(m_hWnd, &main);
  HWND game = m_gameWnd->GetHWND();
  // The partner game window stands left of the main window and just behind it in the Z order: with
  // the main window at x = 400 it starts at x = 75. SWP_NOSIZE makes the two zero sizes ignored.
  SetWindowPos(game, m_hWnd, main.left - 325, main.top, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  ::ShowWindow(game, SW_SHOW);
  UpdateWindow(game);
}

// Works as a toggle on m_gameLive: the first call starts game live, and a call while it runs only
// opens the leave confirmation. The leaving itself is done by LeaveGameLive.
void CMasterWnd::EnterGameLive() {
  if (!m_streams || !m_beautify || !m_systemInfo || !m_gameWnd || !m_displayManager || !m_cancelGame) return;
  // An RTMP source in use outside the game layouts keeps game live from starting. The option is
  // deselected again and nothing else changes.
  if (m_streams->IsSourceActive(StreamTypeRtmp) && !IsGameLayout()) {
    if (m_gameOpt) m_gameOpt->Selected(false, false);
    return;
  }
  if (!m_gameLive) {
    // True turns desktop composition off, as on the UWM_SET_AERO_MODE route; LeaveGameLive passes
    // false to bring it back.
    m_systemInfo->EnableAeroMode(true);
    m_streams->SetLayoutMode(kLayoutModeGameLive);
    m_gameLive = true;
    EnablePhoneAndLayoutButtons(false);
    if (m_gameOpt) m_gameOpt->SetText(L"关闭游戏直播");
    // A source still active here can only belong to a game layout, as when the Wi-Fi or USB choice
    // starts game live anew; the check at the top turned the other case away.
    m_streams->ReleaseStream(StreamTypeRtmp);
    SetVisible(m_showGameBtn, false);
    SetVisible(m_hideGameBtn, true);
    if (m_preview) m_preview->HideSelectionBoxes();
    m_gameWnd->ApplyGameLayout();
    ShowGameWindow();
    StartMobileGameServer();
    if (m_devTab) m_devTab->MatchCameraFormat(SlimValue());
  } else {
    // Game live goes on while the question is open, so the option has to stay selected.
    if (m_gameOpt) m_gameOpt->Selected(true, false);
    const POINT c = Centre();
    HWND confirm = m_cancelGame->GetHWND();
    // The offsets of 150 and 75 are half of a 300 by 150 window: a centre of (960, 540) puts its
    // corner at (810, 465).
    SetWindowPos(confirm, HWND_TOPMOST, c.x - 150, c.y - 75, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    ::ShowWindow(confirm, SW_SHOW);
    if (auto* label = m_cancelGame->Control(L"CloseGameLabel")) label->SetText(L"是否退出游戏直播？");
  }
  m_displayManager->UpdateForOutput();
  // Both guide messages are posted, so they are handled only after this method has returned. They
  // go out after the leave question too, not just after a start.
  PostMessageW(m_hWnd, UWM_START_GUIDE, kGuideStartHorGame, 0);
  PostMessageW(m_hWnd, UWM_START_GUIDE, kGuideStartGameImage, 0);
}

// Also called when no game live runs, as ApplyGuidanceMode does, so the steps outside the first
// test must be harmless to repeat. keepLayout leaves the streams' layout mode as it is, for a
// caller that goes on to a mode of its own.
void CMasterWnd::LeaveGameLive(bool keepLayout) {
  if (!m_systemWnd || !m_gameWnd || !m_streams || !m_beautify || !m_systemInfo) return;
  // This test has to come before the layout mode and m_gameLive are reset below, or the server
  // would keep running and composition would stay off.
  if (IsGameLayout() || m_gameLive) {
    m_streams->StopRtmpServer();
    m_phoneServerStarted = false;
    m_systemInfo->EnableAeroMode(false);
  }
  KillTimer(m_hWnd, kTimerGameQr);
  m_gameWnd->ReleasePhoneSource();
  m_gameWnd->ShowWindow(false);
  SetVisible(m_showGameBtn, false);
  SetVisible(m_hideGameBtn, false);
  if (m_gameOpt) m_gameOpt->SetText(L"游戏直播");
  for (unsigned type : {StreamTypeMonitorCapture, StreamTypeWindow, StreamTypeGame}) m_streams->ReleaseStream(type);
  // A custom layout survives leaving; any other mode falls back to normal unless the caller keeps
  // it.
  if (m_streams->GetLayoutMode() != kLayoutModeCustom && !keepLayout) m_streams->SetLayoutMode(kLayoutModeNormal);
  EnablePhoneAndLayoutButtons(true);
  m_gameLive = false;
  if (m_gameOpt) {
    m_gameOpt->Selected(false, false);
    m_gameOpt->SetMouseEnabled(true);
  }
  if (m_devTab) m_devTab->MatchCameraFormat(SlimValue());
}

// Replaces whatever server runs: the timers and the old server are stopped first, and
// m_phoneServerStarted turns true only once the new one listens. After a failed start it stays
// false, and the port, the QR number and the picture are left untouched.
void CMasterWnd::StartMobileGameServer() {
  if (!m_streams || !m_systemWnd || !m_gameWnd) return;
  KillTimer(m_hWnd, kTimerPhoneRestart);
  KillTimer(m_hWnd, kTimerGameQr);
  m_streams->StopRtmpServer();
  m_phoneServerStarted = false;
  const bool usb = m_gameWnd->IsUsbMode();
  // The number is used up even if the start fails, so each try gets a new one. The window and the
  // picture writer below must get the same number to mean the same picture.
  const int number = m_gameQrNumber++;
  PhoneServerAddress server;
  // A server that never listens counts as a failed start: no QR picture names it.
  if (!StartPhoneServer(m_streams, StreamTypeRtmpAlt, usb, &server)) return;
  m_phoneServerStarted = true;
  // The port is handed over before StartAdbThread, so it is in place when the thread begins to
  // run.
  m_gameWnd->SetServerPort(server.port);
  if (usb) m_gameWnd->StartAdbThread();
  m_gameWnd->SetQRFileIndex(number);
  const SIZE camera = GetCameraSize();
  // Portrait or square output passes 1 and landscape 2: 1080 by 1920 gives 1, 1920 by 1080 gives
  // 2.
  if (!WritePhoneQrPicture(server, camera.cx <= camera.cy ? 1 : 2, number))
    LOGW("the phone-game QR picture could not be written");
  m_gameWnd->ShowQRImage(false);
}

// Sets the QR image's shown state to true for about 500 ms, after which OnGameQrTick sets it back
// to false. A repeated call starts the count from zero, so the time runs from the latest request.
void CMasterWnd::ShowGameQr() {
  if (!m_gameWnd) return;
  m_gameWnd->ShowQRImage(true);
  m_qrTicks = 0;
  KillTimer(m_hWnd, kTimerGameQr);
  SetTimer(m_hWnd, kTimerGameQr, 100, nullptr);
}

void CMasterWnd::OnGameQrTick() {
  // Ticks one to four end here; the fifth stops the timer.
  if (++m_qrTicks < kGameQrTicks) return;
  m_qrTicks = 0;
  KillTimer(m_hWnd, kTimerGameQr);
  if (m_gameWnd) m_gameWnd->ShowQRImage(false);
}

void CMasterWnd::OnRebroadcast(bool start) {
  if (!m_streams || !m_devTab) return;
  if (start) {
    // Game live has to end before the rebroadcast layout is set, because LeaveGameLive puts the
    // layout back to normal and would undo it.
    if (IsGameLayout()) LeaveGameLive(false);
    if (m_streams->IsSourceActive(StreamTypeDesktopRegion)) m_devTab->EndAreaCapture();
    m_streams->SetLayoutMode(kLayoutModeRebroadcast);
    return;
  }
  if (m_streams->IsSourceActive(StreamTypeDesktopRegion)) {
    m_streams->ReleaseStream(StreamTypeDesktopRegion);
    m_devTab->EndAreaCapture();
  }
  // Set whether or not a desktop region was being captured.
  m_streams->SetLayoutMode(kLayoutModeNormal);
}

// A partner game and game live exclude each other, so game live ends first. The game option then
// stays disabled until OnGameEnd.
void CMasterWnd::OnGameStart() {
  if (IsGameLayout()) LeaveGameLive(false);
  if (m_streams && m_systemWnd) {
    m_streams->SetComposeEnabled(false);
    if (m_devTab) m_devTab->RestoreFlipState(true);
    m_systemWnd->EnableCaptureControls(true);
  }
  if (m_displayManager) m_displayManager->SetGameActive(true);
  if (m_gameOpt) m_gameOpt->SetEnabled(false);
  // 66 ms sends the face data about 15 times a second; OnGameEnd stops it.
  SetTimer(m_hWnd, kTimerGameFaceInfo, 66, nullptr);
}

void CMasterWnd::OnGameEnd() {
  KillTimer(m_hWnd, kTimerGameFaceInfo);
  if (m_streams && m_systemWnd) {
    m_systemWnd->InitRunningSettings();
    if (m_devTab) m_devTab->RestoreFlipState(false);
    m_systemWnd->EnableCaptureControls(false);
  }
  if (m_displayManager) m_displayManager->SetGameActive(false);
  if (m_gameOpt) m_gameOpt->SetEnabled(true);
}

void CMasterWnd::SendFaceInfo() {
  if (!m_streams) return;
  PartnerFaceInfoRecord info;
  m_streams->GetFaceTrackData(info.faceData);
  // Starts as zeros, so if GetMainRect fills nothing in, the record carries a size of 0 by 0.
  RECT main{};
  m_streams->GetMainRect(&main, 0);
  info.width = main.right - main.left;
  info.height = main.bottom - main.top;
  // The record goes out as raw bytes, so a change to PartnerFaceInfoRecord's layout has to be made
  // on the receiving side as well.
  m_streams->SendQueueMessage(ASSISTANT_QUEUE_NAME, MSG_PARTNER_FACE_INFO, 0, &info, sizeof(info));
}

// ---- guidance mode -----------------------------------------------------------------------------

void CMasterWnd::SetGuidanceMode(WPARAM on, LPARAM) {
  // A repeat of the current value ends here, so the switch does not run twice. While a companion
  // is missing the value is not stored either, and the same message can still take effect later.
  if (!m_devTab || !m_systemWnd || on == m_guidanceMode) return;
  m_guidanceMode = on;
  m_devTab->SetGuidanceMode(on != 0);
  ApplyGuidanceMode(on != 0);
}

// Turning the mode on ends game live, sets the camera upright and unmirrored, hides the controls
// and opens the device page. Turning it off only brings the controls back: rotation, mirroring and
// game live are not restored here.
void CMasterWnd::ApplyGuidanceMode(bool on) {
  if (!m_streams || !m_devTab || !m_preview || !m_qrCodeWnd) return;
  if (m_qrcodeBtn) m_qrcodeBtn->SetMouseEnabled(true);
  KillTimer(m_hWnd, kTimerPhoneRestart);
  m_qrCodeWnd->ShowWindow(false);
  if (!on) {
    SetGuidanceControlsVisible(true);
    m_preview->HideSelectionBoxes();
    return;
  }
  if (m_gameOpt) m_gameOpt->Selected(false, false);
  // Must come before the controls are hidden, since it enables and resets some of the same
  // buttons. The layout mode is kept.
  LeaveGameLive(true);
  int rotation = 0;
  CSettings::GetInstance()->GetRotateCamera(&rotation);
  rotation = 0;
  // The setting and the running streams both get 0, so they agree.
  CSettings::GetInstance()->SetRotateCamera(&rotation);
  m_streams->SetCameraRotation(0);
  m_streams->SetMirror(false, false);
  SetGuidanceControlsVisible(false);
  SelectPage(0, 12);
  if (auto* devPage = Control<DuiLib::COptionUI>(L"optDevMgr")) devPage->Selected(true, true);
  if (auto* beautyPage = Control<DuiLib::COptionUI>(L"optBeautify")) beautyPage->Selected(false, true);
  m_devTab->SendMsgAssistantLayout();
}

// The file page is only disabled, while the buttons are hidden. When they come back, the phone QR
// button returns for portrait or square output only: at 1920 by 1080 it stays hidden.
void CMasterWnd::SetGuidanceControlsVisible(bool visible) {
  if (!m_streams || !m_devTab || !m_preview || !m_systemWnd) return;
  if (auto* filePage = Control(L"optFile")) filePage->SetEnabled(visible);
  const SIZE camera = GetCameraSize();
  SetVisible(m_qrcodeBtn, visible && camera.cx <= camera.cy);
  for (DuiLib::CControlUI* control : std::initializer_list<DuiLib::CControlUI*>{
           m_gameOpt, m_screenCaptureBtn, m_openCamBtn, m_takePhotoBtn, m_frameManagerBtn})
    SetVisible(control, visible);
}

// ---- guidance PK and its recording -------------------------------------------------------------

void CMasterWnd::EnterGuidancePk() {
  if (m_guidancePk || !m_devTab) return;
  // Set before StartRecording, because a failed start calls EndPkRecording, which clears it. Set
  // afterwards, it would stay true with no recording behind it.
  m_guidancePk = true;
  m_devTab->SetRecording(true);
  SelectPage(0, 12);
  if (auto* devPage = Control<DuiLib::COptionUI>(L"optDevMgr")) devPage->Selected(true, true);
  if (auto* beautyPage = Control<DuiLib::COptionUI>(L"optBeautify")) beautyPage->Selected(false, true);
  m_recordingRunning = StartRecording();
}

// Safe to call at any time, as OnOrientationChanged does: without a running PK, or after
// EndPkRecording has already ended it, it returns at once.
void CMasterWnd::LeaveGuidancePk() {
  if (!m_guidancePk || !m_devTab) return;
  m_guidancePk = false;
  m_devTab->SetRecording(false);
  if (m_recordingRunning) StopRecording();
  m_recordingRunning = false;
}

// An empty name makes StartRecording pass false for the streams' audio flag.
std::wstring CMasterWnd::GetAudioDeviceName() {
  CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
  return devices->GetAudioDeviceName(devices->GetCurrentAudioIndex());
}

// Starts the streams' recording and, only if that works, adds the video tile, shows the time
// overlay and starts both timers. The caller stores the result in m_recordingRunning.
bool CMasterWnd::StartRecording() {
  if (!m_systemInfo) return false;
  wchar_t video[CSystemInfoManager::kPathChars] = {}, cover[CSystemInfoManager::kPathChars] = {};
  int width = 0, height = 0, coverWidth = 0, coverHeight = 0, keyInterval = 0;
  uint64_t videoRate = 0, audioRate = 0;
  m_systemInfo->GetRecordParams(video, cover, width, height, coverWidth, coverHeight, videoRate, audioRate,
                                keyInterval);
  const std::wstring audio = GetAudioDeviceName();
  const std::wstring title = Utf8ToWide(EDITION_COMPANION_CAMERA_TITLE);
  const bool ok = m_streams && m_streams->StartRecording(title.c_str(), video, cover, true, !audio.empty(),
                                                         audio.c_str(), width, height, m_streams->GetOutputFps(),
                                                         coverWidth, coverHeight, videoRate, audioRate, keyInterval);
  if (ok) {
    // Counts successful starts only. The count serves as the running recording's number, which
    // OnRecordingFailed compares with the one in the message.
    ++m_recordingsStarted;
    if (m_devTab) {
      m_devTab->SetRecordingFile(cover);
      m_devTab->CreateVideoTile(video, cover, true);
    }
    if (m_recordTimer) {
      HWND overlay = m_recordTimer->GetHWND();
      const SIZE camera = GetCameraSize();
      // 60 px held the text in the original's font; here the overlay is as wide as its text needs,
      // growing leftwards from where 60 px would end, so it stays over the preview.
      const int width = m_recordTimer->FittingWidth(kRecordOverlayWidth);
      // The right edge is fixed at 630 in landscape and 386 in portrait. An overlay 80 wide
      // therefore starts at 550 or 306.
      const int right = (camera.cx > camera.cy ? 570 : 326) + kRecordOverlayWidth;
      SetWindowPos(overlay, HWND_TOP, right - width, 80, width, 20, SWP_SHOWWINDOW);
      ::ShowWindow(overlay, SW_SHOW);
      UpdateWindow(overlay);
      m_recordTimer->Reset();
    }
    SetTimer(m_hWnd, kTimerRecordTick, 1000, nullptr);
    // The disk watch runs with the recording only: after a failed start nothing would stop it.
    SetTimer(m_hWnd, kTimerDiskWatch, 10, nullptr);
    return true;
  }
  // m_recordingRunning is still false at this point, so this resets the PK and shows the cue
  // without stopping a recording.
  EndPkRecording(L"录制失败，请联系客服人员。");
  return false;
}

// Leaves m_recordingRunning alone; both callers clear it themselves. The streams stop before the
// new tile is added.
void CMasterWnd::StopRecording() {
  if (m_streams) m_streams->StopRecording();
  if (m_recordTimer) ::ShowWindow(m_recordTimer->GetHWND(), SW_HIDE);
  KillTimer(m_hWnd, kTimerRecordTick);
  KillTimer(m_hWnd, kTimerDiskWatch);
  if (m_devTab) m_devTab->AddNewVideoTile();
}

// The recording-time overlay counts on.
void CMasterWnd::OnRecordTimerTick() {
  if (m_recordTimer) m_recordTimer->Tick();
}

void CMasterWnd::OnRecordingFailed(WPARAM recording) {
  // The message may arrive late. If recording 1 reports a failure while recording 2 runs, the
  // numbers differ and recording 2 goes on.
  if (!m_recordingRunning || recording != m_recordingsStarted) return;
  // The file keeps what was recorded: it is stopped as any recording, and its tile stays.
  EndPkRecording(L"录制失败，请联系客服人员。");
}

// The shared end for a failed start, a failure while recording and a full disk. It resets the PK
// state as LeaveGuidancePk does, and also tells the user why.
void CMasterWnd::EndPkRecording(const wchar_t* cue) {
  // Read before the flag is cleared below, since it decides whether there is a recording to stop.
  const bool running = m_recordingRunning;
  m_guidancePk = false;
  m_recordingRunning = false;
  if (m_devTab) m_devTab->SetRecording(false);
  if (running) StopRecording();
  // StopRecording hides the overlay too, but it is skipped when nothing was running.
  if (m_recordTimer) ::ShowWindow(m_recordTimer->GetHWND(), SW_HIDE);
  if (m_cue) m_cue->SetCueText(cue);
  ShowCue();
}

// Runs first 10 ms after a recording starts, then picks its own next period: 500 MB or more is
// checked hourly, 101 to 499 MB every ten minutes with a warning each time, and 100 MB or less
// ends the PK's recording.
void CMasterWnd::CheckDiskSpace() {
  if (!m_systemInfo) return;
  // free starts at 0, so a query that fills nothing in counts as a full disk.
  uint64_t total = 0, free = 0;
  m_systemInfo->GetDiskSpaceMB(total, free);
  if (free >= kDiskPlentyMB) {
    // Setting a timer with the same window and id replaces the running one, so only the period
    // changes.
    SetTimer(m_hWnd, kTimerDiskWatch, kDiskPlentyPeriodMs, nullptr);
  } else if (free > kDiskLowMB) {
    SetTimer(m_hWnd, kTimerDiskWatch, kDiskLowPeriodMs, nullptr);
    if (m_cue) m_cue->SetCueText(L"磁盘剩余空间过小，导致系统运行缓慢，请酌情录制!");
    ShowCue();
  } else if (m_guidancePk) {
    // Too little room to go on: the PK's recording ends here; the watch keeps its period.
    EndPkRecording(L"磁盘剩余空间不足，已经停止录制视频!");
  }
}
