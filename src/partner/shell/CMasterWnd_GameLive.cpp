// The main window's game live, partner game, rebroadcast and guidance-PK modes, the reactions to the
// engine's source states and the camera error tips.
#include <cstring>
#include <cwchar>
#include <string>

#include "beauty/CBeautify.h"
#include "devices/CBrameGameWnd.h"
#include "devices/CCancelGameWnd.h"
#include "devices/CDevManagerTab.h"
#include "edition.h"
#include "kit/MasterWndMessages.h"
#include "log.h"
#include "models/CPeripheralsManager.h"
#include "models/PhoneServer.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/ISorvelStreams.h"
#include "shell/CDisplayManager.h"
#include "shell/CLiveEffectErrorWnd.h"
#include "shell/CMasterVideoWnd.h"
#include "shell/CMasterWnd.h"
#include "shell/CShowRecordTimer.h"
#include "shell/CamTakePhotoWnd.h"
#include "system/CSystemInfoManager.h"
#include "system/CSystemWnd.h"
#include "win32/base.h"
#include "win32/windows.h"

namespace {

constexpr int kLayoutModeNormal = 1;
constexpr int kLayoutModeRebroadcast = 7;
constexpr int kLayoutModeGameLive = 10;
constexpr int kLayoutModeCustom = 12;
constexpr WPARAM kGuideStartHorGame = 0x4;
constexpr WPARAM kGuideStartGameImage = 0x800000;
// Disk watch thresholds in MB and its periods.
constexpr uint64_t kDiskPlentyMB = 500, kDiskLowMB = 100;
constexpr UINT kDiskPlentyPeriodMs = 3600000, kDiskLowPeriodMs = 600000;
constexpr int kGameQrTicks = 5;

void SetVisible(DuiLib::CControlUI* control, bool visible) {
  if (control) control->SetVisible(visible);
}

}  // namespace

void CMasterWnd::CreateGameWindows() {
  if (!m_gameWnd) {
    m_gameWnd = std::make_unique<CBrameGameWnd>();
    m_gameWnd->SetStreams(m_streams);
    m_gameWnd->SetMainWnd(m_hWnd);
    if (!m_gameWnd->Create(m_hWnd, L"CBrameGameWnd", WS_POPUP, WS_EX_TOOLWINDOW)) {
      LOGE("the partner game window could not be made");
      m_gameWnd.reset();
    }
  }
  if (!m_cancelGame) {
    m_cancelGame = std::make_unique<CCancelGameWnd>();
    m_cancelGame->SetOwnerWnd(m_hWnd);
    if (!m_cancelGame->Create(m_hWnd, L"CCancelGameWnd", WS_POPUP, WS_EX_TOOLWINDOW)) {
      LOGE("the game-live leave confirmation could not be made");
      m_cancelGame.reset();
    }
  }
}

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
  SetWindowPos(game, m_hWnd, main.left - 325, main.top, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  ::ShowWindow(game, SW_SHOW);
  UpdateWindow(game);
}

void CMasterWnd::EnterGameLive() {
  if (!m_streams || !m_beautify || !m_systemInfo || !m_gameWnd || !m_displayManager || !m_cancelGame) return;
  if (m_streams->IsSourceActive(StreamTypeRtmp) && !IsGameLayout()) {
    if (m_gameOpt) m_gameOpt->Selected(false, false);
    return;
  }
  if (!m_gameLive) {
    m_systemInfo->EnableAeroMode(true);
    m_streams->SetLayoutMode(kLayoutModeGameLive);
    m_gameLive = true;
    EnablePhoneAndLayoutButtons(false);
    if (m_gameOpt) m_gameOpt->SetText(L"关闭游戏直播");
    m_streams->ReleaseStream(StreamTypeRtmp);
    SetVisible(m_showGameBtn, false);
    SetVisible(m_hideGameBtn, true);
    if (m_preview) m_preview->HideSelectionBoxes();
    m_gameWnd->ApplyGameLayout();
    ShowGameWindow();
    StartMobileGameServer();
    if (m_devTab) m_devTab->MatchCameraFormat(SlimValue());
  } else {
    if (m_gameOpt) m_gameOpt->Selected(true, false);
    const POINT c = Centre();
    HWND confirm = m_cancelGame->GetHWND();
    SetWindowPos(confirm, HWND_TOPMOST, c.x - 150, c.y - 75, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    ::ShowWindow(confirm, SW_SHOW);
    if (auto* label = m_cancelGame->GetPaintManager().FindControl(L"CloseGameLabel"))
      label->SetText(L"是否退出游戏直播？");
  }
  m_displayManager->UpdateForOutput();
  PostMessageW(m_hWnd, UWM_START_GUIDE, kGuideStartHorGame, 0);
  PostMessageW(m_hWnd, UWM_START_GUIDE, kGuideStartGameImage, 0);
}

void CMasterWnd::LeaveGameLive(bool keepLayout) {
  if (!m_systemWnd || !m_gameWnd || !m_streams || !m_beautify || !m_systemInfo) return;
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
  if (m_streams->GetLayoutMode() != kLayoutModeCustom && !keepLayout) m_streams->SetLayoutMode(kLayoutModeNormal);
  EnablePhoneAndLayoutButtons(true);
  m_gameLive = false;
  if (m_gameOpt) {
    m_gameOpt->Selected(false, false);
    m_gameOpt->SetMouseEnabled(true);
  }
  if (m_devTab) m_devTab->MatchCameraFormat(SlimValue());
}

void CMasterWnd::StartMobileGameServer() {
  if (!m_streams || !m_systemWnd || !m_gameWnd) return;
  KillTimer(m_hWnd, kTimerPhoneRestart);
  KillTimer(m_hWnd, kTimerGameQr);
  m_streams->StopRtmpServer();
  m_phoneServerStarted = false;
  const bool usb = m_gameWnd->IsUsbMode();
  const int number = m_gameQrNumber++;
  PhoneServerAddress server;
  // A server that never listens counts as a failed start: no QR picture names it.
  if (!StartPhoneServer(m_streams, StreamTypeRtmpAlt, usb, &server)) return;
  m_phoneServerStarted = true;
  m_gameWnd->SetServerPort(server.port);
  if (usb) m_gameWnd->StartAdbThread();
  m_gameWnd->SetQRFileIndex(number);
  const SIZE camera = GetCameraSize();
  if (!WritePhoneQrPicture(server, camera.cx <= camera.cy ? 1 : 2, number))
    LOGW("the phone-game QR picture could not be written");
  m_gameWnd->ShowQRImage(false);
}

void CMasterWnd::ShowGameQr() {
  if (!m_gameWnd) return;
  m_gameWnd->ShowQRImage(true);
  m_qrTicks = 0;
  KillTimer(m_hWnd, kTimerGameQr);
  SetTimer(m_hWnd, kTimerGameQr, 100, nullptr);
}

void CMasterWnd::OnGameQrTick() {
  if (++m_qrTicks < kGameQrTicks) return;
  m_qrTicks = 0;
  KillTimer(m_hWnd, kTimerGameQr);
  if (m_gameWnd) m_gameWnd->ShowQRImage(false);
}

void CMasterWnd::OnRebroadcast(bool start) {
  if (!m_streams || !m_devTab) return;
  if (start) {
    if (IsGameLayout()) LeaveGameLive(false);
    if (m_streams->IsSourceActive(StreamTypeDesktopRegion)) m_devTab->EndAreaCapture();
    m_streams->SetLayoutMode(kLayoutModeRebroadcast);
    return;
  }
  if (m_streams->IsSourceActive(StreamTypeDesktopRegion)) {
    m_streams->ReleaseStream(StreamTypeDesktopRegion);
    m_devTab->EndAreaCapture();
  }
  m_streams->SetLayoutMode(kLayoutModeNormal);
}

// ---- guidance PK and its recording -------------------------------------------------------------

void CMasterWnd::EnterGuidancePk() {
  if (m_guidancePk || !m_devTab) return;
  m_guidancePk = true;
  m_devTab->SetRecording(true);
  SelectPage(0, 12);
  if (auto* devPage = static_cast<DuiLib::COptionUI*>(m_PaintManager.FindControl(L"optDevMgr")))
    devPage->Selected(true, true);
  if (auto* beautyPage = static_cast<DuiLib::COptionUI*>(m_PaintManager.FindControl(L"optBeautify")))
    beautyPage->Selected(false, true);
  m_recordingRunning = StartRecording();
}

void CMasterWnd::LeaveGuidancePk() {
  if (!m_guidancePk || !m_devTab) return;
  m_guidancePk = false;
  m_devTab->SetRecording(false);
  if (m_recordingRunning) StopRecording();
  m_recordingRunning = false;
}

std::wstring CMasterWnd::GetAudioDeviceName() {
  CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
  return devices->GetAudioDeviceName(devices->GetCurrentAudioIndex());
}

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
    ++m_recordingsStarted;
    if (m_devTab) {
      m_devTab->SetRecordingFile(cover);
      m_devTab->CreateVideoTile(video, cover, true);
    }
    if (m_recordTimer) {
      HWND overlay = m_recordTimer->GetHWND();
      const SIZE camera = GetCameraSize();
      SetWindowPos(overlay, HWND_TOP, camera.cx > camera.cy ? 570 : 326, 80, 60, 20, SWP_SHOWWINDOW);
      ::ShowWindow(overlay, SW_SHOW);
      UpdateWindow(overlay);
      m_recordTimer->Reset();
    }
    SetTimer(m_hWnd, kTimerRecordTick, 1000, nullptr);
    // The disk watch runs with the recording only: after a failed start nothing would stop it.
    SetTimer(m_hWnd, kTimerDiskWatch, 10, nullptr);
    return true;
  }
  EndPkRecording(L"录制失败，请联系客服人员。");
  return false;
}

void CMasterWnd::StopRecording() {
  if (m_streams) m_streams->StopRecording();
  if (m_recordTimer) ::ShowWindow(m_recordTimer->GetHWND(), SW_HIDE);
  KillTimer(m_hWnd, kTimerRecordTick);
  KillTimer(m_hWnd, kTimerDiskWatch);
  if (m_devTab) m_devTab->AddNewVideoTile();
}

void CMasterWnd::OnRecordingFailed(WPARAM recording) {
  if (!m_recordingRunning || recording != m_recordingsStarted) return;
  // The file keeps what was recorded: it is stopped as any recording, and its tile stays.
  EndPkRecording(L"录制失败，请联系客服人员。");
}

void CMasterWnd::EndPkRecording(const wchar_t* cue) {
  const bool running = m_recordingRunning;
  m_guidancePk = false;
  m_recordingRunning = false;
  if (m_devTab) m_devTab->SetRecording(false);
  if (running) StopRecording();
  if (m_recordTimer) ::ShowWindow(m_recordTimer->GetHWND(), SW_HIDE);
  if (m_cue) m_cue->SetCueText(cue);
  ShowCue();
}

void CMasterWnd::CheckDiskSpace() {
  if (!m_systemInfo) return;
  uint64_t total = 0, free = 0;
  m_systemInfo->GetDiskSpaceMB(total, free);
  if (free >= kDiskPlentyMB) {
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

// ---- source states -----------------------------------------------------------------------------

void CMasterWnd::OnCameraState(WPARAM on, LPARAM) {
  if (on) {
    if (m_streams) m_streams->SetPrioritySource(StreamTypeCamera);
    if (m_openCamBtn) m_openCamBtn->SetText(L"关闭摄像头");
  } else if (m_openCamBtn) {
    m_openCamBtn->SetText(L"打开摄像头");
  }
}

void CMasterWnd::OnGameStreamState(WPARAM on, LPARAM) {
  if (!m_streams || !m_gameWnd || !m_systemWnd) return;
  if (on) {
    m_streams->SetPrioritySource(StreamTypeMonitorCapture);
    m_gameWnd->ShowFullScreenCaptureState(true);
    SetTimer(m_hWnd, kTimerMonitorSize, 1000, nullptr);
  } else {
    KillTimer(m_hWnd, kTimerMonitorSize);
    m_gameWnd->ShowFullScreenCaptureState(false);
  }
}

void CMasterWnd::OnWindowCaptureState(WPARAM on, LPARAM) {
  if (!m_streams || !m_gameWnd || !m_systemWnd) return;
  if (on) m_streams->SetPrioritySource(StreamTypeWindow);
  m_gameWnd->ShowWindowCaptureState(on != 0);
}

void CMasterWnd::OnGameWindowCaptureState(WPARAM on, LPARAM) {
  if (!m_streams || !m_gameWnd || !m_systemWnd) return;
  if (on) m_streams->SetPrioritySource(StreamTypeGame);
  m_gameWnd->ShowGameSourceState(on != 0);
}

void CMasterWnd::OnImageState(WPARAM on, LPARAM) {
  if (on && m_streams) m_streams->SetPrioritySource(StreamTypePicture);
}

void CMasterWnd::CaptureChosenGame(WPARAM) {
  if (!m_streams || !m_gameWnd) return;
  if (m_streams->IsSourceActive(StreamTypeRtmpAlt)) StartMobileGameServer();
  m_streams->ReleaseStream(StreamTypeMonitorCapture);
  char game[260] = {};
  if (const char* chosen = m_gameWnd->GetSelectedGameWindow()) std::strncpy(game, chosen, sizeof(game) - 1);
  m_streams->OpenHookgrab(game);
}

void CMasterWnd::OnCaptureSize(WPARAM wParam, LPARAM lParam) {
  if (m_streams) {
    m_streams->FitCaptureRects(static_cast<int16_t>(LOWORD(wParam)), static_cast<int16_t>(HIWORD(wParam)),
                               static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
  }
  if (m_preview) m_preview->HideSelectionBoxes();
}

void CMasterWnd::ShowCameraErrorText(int code) {
  char debug[64];
  std::snprintf(debug, sizeof(debug), "ShowCameraErrorText error = %d\n", code);
  OutputDebugStringA(debug);
  if (code == 0 || !m_errorTip) return;
  const wchar_t* message;
  if (code == 1)
    message = L"摄像头被占用，请关闭使用该摄像头的软件后再打开!";
  else if (code == 2 || code == 7)
    message = L"摄像头被安全类软件拦截，请点击允许按钮后再打开!";
  else if (code >= 3 && code <= 14)
    message = L"打开摄像头操作异常，请联系运维人员解决!";
  else
    message = L"***打开摄像头操作异常，请联系运维人员解决!";
  wchar_t codeLine[64];
  std::swprintf(codeLine, 64, L" errorCode：%d", code);
  m_errorTip->SetTexts(message, codeLine);
  ShowBeautyErrorTip();
}
