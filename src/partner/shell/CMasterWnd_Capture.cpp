// The main window's capture sources: the region, monitor, window and game the user chose, the
// engine's reports of each source's state and capture size, and the camera's error tips.
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "devices/CBrameGameWnd.h"
#include "devices/CDevManagerTab.h"
#include "duilib/COptionUI.h"
#include "kit/MasterWndMessages.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/ISorvelStreams.h"
#include "shell/CLiveEffectErrorWnd.h"
#include "shell/CMasterVideoWnd.h"
#include "shell/CMasterWnd.h"
#include "system/CSystemWnd.h"
#include "win32/base.h"
#include "win32/desktop.h"
#include "win32/windows.h"

// Connects the window messages that carry a capture choice, and the engine's reports on its
// sources, to the calls that act on them. A choice opens or releases a stream through m_streams;
// the engine later reports the source on or off, and that report sets the priority source and
// updates the buttons or the game window. Handlers that need m_streams or another window do
// nothing while it is null. Monitor capture also runs a timer between its on and off reports, and
// camera error codes end as text in the shared error tip.
void CMasterWnd::AddCaptureRoutes() {
  m_routes.AddMessage(
      UWM_CAPTURE_AREA_SELECTED, this, [this](WPARAM chosen, LPARAM rect) { OnCaptureAreaSelected(chosen, rect); },
      CMessageRoutes::Then::Handled);
  m_routes.AddMessage(UWM_SCREEN_CAPTURE_CHOSEN, this,
                      [this](WPARAM monitor, LPARAM) { StartScreenCapture(static_cast<unsigned>(monitor)); });
  m_routes.AddMessage(UWM_WINDOW_CAPTURE_CHOSEN, this,
                      [this](WPARAM window, LPARAM) { StartWindowCapture(reinterpret_cast<HWND>(window)); });
  m_routes.AddMessage(UWM_GAME_CAPTURE_CHOSEN, this, [this](WPARAM game, LPARAM) { CaptureChosenGame(game); });
  m_routes.AddMessage(UWM_STREAMS_CAPTURE_SIZE, this, [this](WPARAM w, LPARAM l) { OnCaptureSize(w, l); });
  m_routes.AddMessage(UWM_STREAMS_CAMERA_ERROR, this,
                      [this](WPARAM code, LPARAM) { ShowCameraErrorText(static_cast<int>(code)); });
  m_routes.AddTimer(kTimerMonitorSize, this, [this] {
    if (m_streams) m_streams->CheckCaptureMonitorSize();
  });
  AddSourceStateRoutes();
}

void CMasterWnd::AddSourceStateRoutes() {
  m_routes.AddMessage(UWM_STREAMS_SCREEN_CAPTURE_STATE, this,
                      [this](WPARAM on, LPARAM l) { OnScreenCaptureState(on, l); });
  m_routes.AddMessage(UWM_STREAMS_CAMERA_STATE, this, [this](WPARAM on, LPARAM l) { OnCameraState(on, l); });
  m_routes.AddMessage(UWM_STREAMS_MONITOR_CAPTURE_STATE, this,
                      [this](WPARAM on, LPARAM l) { OnGameStreamState(on, l); });
  m_routes.AddMessage(UWM_STREAMS_WINDOW_CAPTURE_STATE, this,
                      [this](WPARAM on, LPARAM l) { OnWindowCaptureState(on, l); });
  m_routes.AddMessage(UWM_STREAMS_GAME_CAPTURE_STATE, this,
                      [this](WPARAM on, LPARAM l) { OnGameWindowCaptureState(on, l); });
  m_routes.AddMessage(UWM_STREAMS_IMAGE_STATE, this, [this](WPARAM on, LPARAM l) { OnImageState(on, l); });
}

// A nonzero chosen comes with a pointer to a RECT in the LPARAM; zero means no region and releases
// the region stream.
void CMasterWnd::OnCaptureAreaSelected(WPARAM chosen, LPARAM rect) {
  if (!m_streams) return;
  if (m_devTab) m_devTab->SetAreaCaptureActive(false);
  if (chosen) {
    // Without a rectangle the region stream stays as it was, though the tab's area mark is already
    // cleared.
    if (!rect) return;
    // The rectangle is read while the message is handled, so the sender must keep it alive until
    // then.
    const RECT region = *reinterpret_cast<const RECT*>(rect);
    m_streams->OpenRegionCapture(&region);
    return;
  }
  m_streams->ReleaseStream(StreamTypeDesktopRegion);
}

void CMasterWnd::StartScreenCapture(unsigned monitorIndex) {
  if (!m_streams) return;
  if (m_streams->IsSourceActive(StreamTypeRtmpAlt)) StartMobileGameServer();
  // Monitor and game capture replace each other: the game stream goes here, and CaptureChosenGame
  // releases the monitor stream in turn.
  m_streams->ReleaseStream(StreamTypeGame);
  m_streams->OpenMonitorCapture(monitorIndex);
}

void CMasterWnd::StartWindowCapture(HWND window) {
  if (!m_streams) return;
  if (m_streams->IsSourceActive(StreamTypeRtmpAlt)) StartMobileGameServer();
  m_streams->OpenWindowCapture(window);
}

void CMasterWnd::OnScreenCaptureOption(bool on) {
  if (!m_devTab || !m_streams) return;
  if (!on) {
    m_devTab->EndAreaCapture();
    m_streams->ReleaseStream(StreamTypeDesktopRegion);
    if (m_screenCaptureBtn) m_screenCaptureBtn->SetText(L"屏幕捕捉");
    return;
  }
  // A selection still on screen is ended and the old region released first, so the new selection
  // starts with neither.
  if (m_devTab->IsAreaWindowAlive()) m_devTab->EndAreaCapture();
  m_streams->ReleaseStream(StreamTypeDesktopRegion);
  m_devTab->ShowAreaSelection();
  m_devTab->SetAreaCaptureActive(true);
  // Setting a timer id that is already running on this window restarts it, so repeated selections
  // do not add timers.
  SetTimer(m_hWnd, kTimerAreaReports, 1000, nullptr);
  if (m_screenCaptureBtn) m_screenCaptureBtn->SetText(L"关闭捕捉");
}

void CMasterWnd::OnScreenCaptureState(WPARAM on, LPARAM) {
  if (!m_streams || !m_devTab) return;
  if (on) {
    m_streams->SetPrioritySource(StreamTypeDesktopRegion);
    return;
  }
  if (m_devTab->IsAreaWindowAlive()) m_devTab->EndAreaCapture();
  if (m_screenCaptureBtn) {
    // The second false suppresses the change event, which would otherwise come back through
    // OnSelectChanged to OnScreenCaptureOption(false).
    m_screenCaptureBtn->Selected(false, false);
    m_screenCaptureBtn->SetText(L"屏幕捕捉");
  }
}

// The button text follows the engine's report, not the click, which only posts a command to the
// worker.
void CMasterWnd::OnCameraState(WPARAM on, LPARAM) {
  if (on) {
    if (m_streams) m_streams->SetPrioritySource(StreamTypeCamera);
    if (m_openCamBtn) m_openCamBtn->SetText(L"关闭摄像头");
  } else if (m_openCamBtn) {
    m_openCamBtn->SetText(L"打开摄像头");
  }
}

// Despite its name, this handles the monitor capture report; game capture reports go to
// OnGameWindowCaptureState.
void CMasterWnd::OnGameStreamState(WPARAM on, LPARAM) {
  CBrameGameWnd* game = GetGameWnd();
  if (!m_streams || !game || !m_systemWnd) return;
  if (on) {
    m_streams->SetPrioritySource(StreamTypeMonitorCapture);
    game->ShowFullScreenCaptureState(true);
    // Each tick runs CheckCaptureMonitorSize, once a second until the off report kills the timer.
    SetTimer(m_hWnd, kTimerMonitorSize, 1000, nullptr);
  } else {
    KillTimer(m_hWnd, kTimerMonitorSize);
    game->ShowFullScreenCaptureState(false);
  }
}

void CMasterWnd::OnWindowCaptureState(WPARAM on, LPARAM) {
  CBrameGameWnd* game = GetGameWnd();
  if (!m_streams || !game || !m_systemWnd) return;
  if (on) m_streams->SetPrioritySource(StreamTypeWindow);
  game->ShowWindowCaptureState(on != 0);
}

void CMasterWnd::OnGameWindowCaptureState(WPARAM on, LPARAM) {
  CBrameGameWnd* game = GetGameWnd();
  if (!m_streams || !game || !m_systemWnd) return;
  if (on) m_streams->SetPrioritySource(StreamTypeGame);
  game->ShowGameSourceState(on != 0);
}

void CMasterWnd::OnImageState(WPARAM on, LPARAM) {
  if (on && m_streams) m_streams->SetPrioritySource(StreamTypePicture);
}

// The message's value is ignored; the game is taken from the game window's current selection.
void CMasterWnd::CaptureChosenGame(WPARAM) {
  if (!m_streams || !GetGameWnd()) return;
  if (m_streams->IsSourceActive(StreamTypeRtmpAlt)) StartMobileGameServer();
  m_streams->ReleaseStream(StreamTypeMonitorCapture);
  char game[260] = {};
  // At most 259 bytes are copied into the zeroed buffer, so the text stays terminated; with no
  // selection an empty string is passed on.
  if (const char* chosen = GetGameWnd()->GetSelectedGameWindow()) std::strncpy(game, chosen, sizeof(game) - 1);
  m_streams->OpenHookgrab(game);
}

void CMasterWnd::OnCaptureSize(WPARAM wParam, LPARAM lParam) {
  if (m_streams) {
    // Each parameter packs two signed 16-bit values. The casts keep the sign: a word of 0xFFF6
    // arrives as -10, not 65526.
    m_streams->FitCaptureRects(static_cast<int16_t>(LOWORD(wParam)), static_cast<int16_t>(HIWORD(wParam)),
                               static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
  }
  if (m_preview) m_preview->HideSelectionBoxes();
}

void CMasterWnd::ShowCameraErrorText(int code) {
  char debug[64];
  std::snprintf(debug, sizeof(debug), "ShowCameraErrorText error = %d\n", code);
  OutputDebugStringA(debug);
  // Code 0 is written to the debug output but shows no tip.
  if (code == 0 || !m_errorTip) return;
  const wchar_t* message;
  // The order matters: 7 also lies within 3 to 14, but is caught earlier with 2. Codes outside 1
  // to 14, such as 15 or -1, get the last text, marked by asterisks.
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
