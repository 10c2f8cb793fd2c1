// The main window shown, hidden and closed: the tray icon, the system commands, the ways to quit with
// the beauty panel's veto, and the shutdown of the whole application in the destructor.
#include <cwchar>
#include <string>

#include "beauty/CBeautify.h"
#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "devices/CBrameGameWnd.h"
#include "devices/CDevManagerTab.h"
#include "devices/CQRCodeWnd.h"
#include "edition.h"
#include "effects/CLiveEffectHotKeyWnd.h"
#include "effects/CLiveEffectPlayer.h"
#include "effects/CSpecialEffectsWnd.h"
#include "effects/CSubtitleTab.h"
#include "kit/MasterWndMessages.h"
#include "log.h"
#include "models/CPeripheralsManager.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "shell/CDisplayManager.h"
#include "shell/CFileInformationWnd.h"
#include "shell/CGuideManager.h"
#include "shell/CLiveEffectErrorWnd.h"
#include "shell/CMasterVideoWnd.h"
#include "shell/CMasterWnd.h"
#include "shell/CMessageBoxWnd.h"
#include "shell/CShowRecordTimer.h"
#include "shell/CTrayMenu.h"
#include "shell/CamTakePhotoWnd.h"
#include "shell/FileExitCueWnd.h"
#include "shell/MasterWndShared.h"
#include "system/CSystemInfoManager.h"
#include "system/CSystemWnd.h"
#include "win32/base.h"
#include "win32/desktop.h"
#include "win32/windows.h"

using namespace master_wnd;

namespace {

// SC_MOVE | HTCAPTION: the window dragged by its caption.
constexpr WPARAM kScDragMove = 0xF012;
// The tray menu opens with its corner this far above the pointer.
constexpr int kTrayMenuRise = 50;
constexpr int kTrayMenuWidth = 50, kTrayMenuHeight = 60;

template <class W>
void DestroyHidden(std::unique_ptr<W>& window) {
  if (window && IsWindow(window->GetHWND())) DestroyWindow(window->GetHWND());
  window.reset();
}

}  // namespace

CMasterWnd::~CMasterWnd() {
  OutputDebugStringA("==Destruct CMasterWnd==start\r\n");
  SaveStateOnExit();
  StopEngineWork();
  DestroyEngine();
  DeleteCompanions();
  // Nothing of this window handles a message any more.
  m_routes.Clear();
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  OutputDebugStringA("==Destruct CMasterWnd==end\r\n");
}

void CMasterWnd::SaveStateOnExit() {
  LeaveGuidancePk();
  // The area capture ends first; the widgets' places are stored while the engine still plays them
  // (the quit message, Alt+F4 and the close command store nothing of them); then the guidance
  // sources.
  if (m_devTab) m_devTab->EndAreaCapture();
  if (m_specialEffects) m_specialEffects->SaveWidgetPositions();
  if (m_devTab) m_devTab->ReloadGuidanceSources();
  int exitInformation = 0;
  CSettings::GetInstance()->GetPartnerExitInformation(&exitInformation);
  exitInformation = -1;
  CSettings::GetInstance()->SetPartnerExitInformation(&exitInformation);
  CSettings::GetInstance()->SaveSettings();
  LeaveGameLive(false);
  if (m_hWnd) ::ShowWindow(m_hWnd, SW_HIDE);
}

void CMasterWnd::StopEngineWork() {
  // The engine lets go of the camera and every other source before the worker ends, so a camera
  // command still queued finds nothing left to close.
  if (m_systemInfo) {
    m_systemInfo->StopEffectListUpdate();
    m_systemInfo->ResetEngineOnExit();
    m_systemInfo->KillTimers();
  }
  if (m_hWnd) {
    for (UINT_PTR id : {kTimerStart, kTimerPreviewRender, kTimerFaceKitCheck, kTimerSystemReport, kTimerMonitorSize})
      KillTimer(m_hWnd, id);
  }
  m_gameLive.Stop();
  // The USB worker is asked to stop now; the window's end waits for it.
  m_phoneCamera.Stop();
  // The worker is awaited without a limit: the engine must outlive every command it runs.
  StopWorkerThread();
  if (m_trayIconAdded) {
    NOTIFYICONDATAW icon{};
    icon.hWnd = m_hWnd;
    icon.uID = 0;
    Shell_NotifyIconW(NIM_DELETE, &icon);
    m_trayIconAdded = false;
  }
  UnregisterDeviceNotify();
}

void CMasterWnd::DestroyEngine() {
  // The device manager holds the engine, the preview is drawn into by it: the engine goes after the
  // worker and before both.
  if (m_systemWnd) m_systemWnd->SetStreams(nullptr);
  if (m_preview) m_preview->SetStreams(nullptr);
  if (m_displayManager) m_displayManager->SetStreams(nullptr);
  if (m_devTab) m_devTab->SetStreams(nullptr);
  if (m_subtitleTab) m_subtitleTab->SetStreams(nullptr);
  if (m_beautify) m_beautify->SetStreams(nullptr);
  if (m_specialEffects) m_specialEffects->SetStreams(nullptr);
  m_gameLive.SetStreams(nullptr);
  m_phoneCamera.SetStreams(nullptr);
  // The board, its panel and their store downloaders go while the engine is still there; the
  // process's player then forgets it.
  if (m_liveEffectBoard) {
    m_routes.Forget(m_liveEffectBoard.get());
    if (IsWindow(m_liveEffectBoard->GetHWND())) DestroyWindow(m_liveEffectBoard->GetHWND());
    m_liveEffectBoard.reset();
  }
  GetLiveEffectPlayer()->StopAll();
  GetLiveEffectPlayer()->SetStreams(nullptr);
  CPeripheralsManager::GetInstance()->SetStreams(nullptr);
  CSorvelStreamsFactory::Destroy(m_streams);
  m_streams = nullptr;
}

void CMasterWnd::DeleteCompanions() {
  if (m_displayManager) {
    if (IsWindow(m_displayManager->GetHWND())) DestroyWindow(m_displayManager->GetHWND());
    m_displayManager.reset();
  }
  if (m_preview) {
    m_routes.Forget(m_preview.get());
    if (IsWindow(m_preview->GetHWND())) DestroyWindow(m_preview->GetHWND());
    m_preview.reset();
  }
  if (m_systemWnd) {
    if (IsWindow(m_systemWnd->GetHWND())) DestroyWindow(m_systemWnd->GetHWND());
    delete m_systemWnd;
    m_systemWnd = nullptr;
  }
  m_guideManager.reset();
  m_routes.Forget(&m_gameLive);
  m_gameLive.Destroy();
  m_routes.Forget(&m_phoneCamera);
  m_phoneCamera.Destroy();
  DestroySmallWindows();
  if (m_trayMenu) {
    if (IsWindow(m_trayMenuHwnd)) DestroyWindow(m_trayMenuHwnd);
    delete m_trayMenu;
    m_trayMenu = nullptr;
    m_trayMenuHwnd = nullptr;
  }
  delete m_systemInfo;
  m_systemInfo = nullptr;
  CPeripheralsManager::DestroyInstance();
}

void CMasterWnd::AddShutdownRoutes() {
  m_routes.AddMessage(UWM_EXIT_APP, this, [this](WPARAM how, LPARAM) { ExitApp(how == kExitAppSessionEnd); });
  m_routes.AddMessage(UWM_QUIT_APP, this, [this](WPARAM, LPARAM) { QuitRequest(); });
  m_routes.AddMessage(UWM_TRAY_NOTIFY, this,
                      [this](WPARAM id, LPARAM mouse) { OnTrayNotify(UWM_TRAY_NOTIFY, id, mouse); });
}

void CMasterWnd::DestroySmallWindows() {
  DestroyHidden(m_messageBox);
  DestroyHidden(m_errorTip);
  DestroyHidden(m_fileInfo);
  DestroyHidden(m_fileCue);
  DestroyHidden(m_cue);
  DestroyHidden(m_recordTimer);
}

void CMasterWnd::AddTrayIcon() {
  NOTIFYICONDATAW icon{};
  icon.cbSize = 956;
  icon.hWnd = m_hWnd;
  icon.uID = 0;
  icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  icon.uCallbackMessage = UWM_TRAY_NOTIFY;
  const std::wstring title = Utf8ToWide(EDITION_COMPANION_CAMERA_TITLE);
  std::wcsncpy(icon.szTip, title.c_str(), 127);
  m_trayIconAdded = Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;
  if (!m_trayIconAdded) LOGI("no tray host took the icon: closing the window quits");
}

LRESULT CMasterWnd::OnTrayNotify(UINT, WPARAM, LPARAM mouseMessage) {
  switch (mouseMessage) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_SHOW);
      ShowMainWindow();
      break;
    case WM_RBUTTONDOWN: {
      if (!m_trayMenu) break;
      POINT cursor{};
      GetCursorPos(&cursor);
      SetWindowPos(m_trayMenuHwnd, HWND_TOPMOST, cursor.x, cursor.y - kTrayMenuRise, kTrayMenuWidth, kTrayMenuHeight,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
      ::ShowWindow(m_trayMenuHwnd, SW_SHOWNOACTIVATE);
      PostMessageW(m_trayMenuHwnd, UWM_TRAY_MENU_SHOWN, 0, 0);
      break;
    }
    default:
      break;
  }
  return 1;
}

LRESULT CMasterWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  switch (wParam & 0xFFF0) {
    case SC_CLOSE:
      bHandled = TRUE;
      if (m_beautify && !m_beautify->CanClose()) return 0;
      if (m_beautify) m_beautify->HideTipWindows();
      HidePhoneCameraWindow();
      if (m_liveEffectBoard) m_liveEffectBoard->ShowBoard(false);
      HideCuesAndSettings();
      if (m_preview) m_preview->HideSelectionBoxes();
      ::ShowWindow(m_hWnd, SW_HIDE);
      PostQuitMessage(0);
      return 0;
    case SC_RESTORE: {
      if (!IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_SHOW);
      ShowMainWindow();
      if (m_preview) ::ShowWindow(m_preview->GetHWND(), SW_SHOW);
      SIZE output{};
      if (m_streams) m_streams->GetOutputSize(&output);
      ResizeClient(m_streams && output.cx > output.cy ? kLandscapeClientWidth : kPortraitClientWidth, kClientHeight);
      break;
    }
    default:
      if (wParam == kScDragMove) {
        HideSubtitlePalette();
        HideDisplayManager();
      }
      // A tour on screen would be left over the minimised window's place.
      if ((wParam & 0xFFF0) == SC_MINIMIZE && m_guideManager && m_guideManager->IsGuideVisible()) {
        bHandled = TRUE;
        return 0;
      }
      break;
  }
  return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

void CMasterWnd::OnCloseButton() {
  GeneralSettings general{};
  CSettings::GetInstance()->GetGeneral(&general);
  // Hiding to the tray needs a tray to come back from: without a tray host the button quits.
  if (general.hideToNoteBar != 0 && m_trayIconAdded) {
    if (m_systemWnd && m_preview) {
      m_systemWnd->ShowWindow(false);
      m_preview->HideSelectionBoxes();
    }
    ::ShowWindow(m_hWnd, SW_HIDE);
    HideGameWindow();
    return;
  }
  ExitApp();
}

void CMasterWnd::ExitApp(bool force) {
  // In the beauty page's edit mode the quit waits for the save prompt, unless the session ends.
  if (!force && m_beautify && !m_beautify->CanClose()) return;
  // Each companion is hidden on its own: one never opened (the live-effect board is made on first
  // use) keeps none of the others up.
  if (m_beautify) m_beautify->HideTipWindows();
  HidePhoneCameraWindow();
  HideGameWindow();
  if (m_specialEffects) m_specialEffects->SaveWidgetPositions();
  if (m_liveEffectBoard) m_liveEffectBoard->ShowBoard(false);
  HideCuesAndSettings();
  if (m_preview) {
    m_preview->HideSelectionBoxes();
    ::ShowWindow(m_preview->GetHWND(), SW_HIDE);
  }
  CSettings::GetInstance()->SaveSettings();
  PostQuitMessage(0);
}

void CMasterWnd::QuitRequest() {
  if (m_beautify && !m_beautify->CanClose()) return;
  if (m_beautify) m_beautify->HideTipWindows();
  HidePhoneCameraWindow();
  PostQuitMessage(0);
}

// Only a window on the screen is hidden: hiding one that is not moves the activation about, which
// the pages would see behind the quit.
static void HideIfShown(HWND window) {
  if (window && IsWindowVisible(window)) ::ShowWindow(window, SW_HIDE);
}

void CMasterWnd::HidePhoneCameraWindow() {
  if (GetQRCodeWnd()) HideIfShown(GetQRCodeWnd()->GetHWND());
}

void CMasterWnd::HideGameWindow() {
  if (GetGameWnd()) HideIfShown(GetGameWnd()->GetHWND());
}

void CMasterWnd::HideCuesAndSettings() {
  if (m_fileCue) HideIfShown(m_fileCue->GetHWND());
  if (m_cue) HideIfShown(m_cue->GetHWND());
  if (m_systemWnd) m_systemWnd->ShowWindow(false);
}
