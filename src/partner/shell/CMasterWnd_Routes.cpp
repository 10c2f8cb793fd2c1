// How a message reaches its handler: the main window's custom-message hook and timer dispatch look
// the id up in its table. The main window adds its own rows here and in the file of each concern;
// its page panels, the preview and the live-effect board add theirs where they are made.
#include <initializer_list>

#include "devices/CDevManagerTab.h"
#include "effects/CSubtitleTab.h"
#include "kit/MasterWndMessages.h"
#include "partner_streams/ISorvelStreams.h"
#include "shell/CDisplayManager.h"
#include "shell/CMasterVideoWnd.h"
#include "shell/CMasterWnd.h"
#include "system/CSystemInfoManager.h"
#include "win32/desktop.h"
#include "win32/windows.h"

void CMasterWnd::AddRoutes() {
  AddStartRoutes();
  AddCameraRoutes();
  AddShutdownRoutes();
  AddControlRoutes();
  AddCaptureRoutes();
  AddLayoutRoutes();
  AddReportRoutes();
  AddEffectRoutes();
  AddSharedRoutes();
}

// Rows that hand a message on to several companions, in this order.
void CMasterWnd::AddSharedRoutes() {
  m_routes.AddMessage(UWM_STREAMS_RECT_CHANGED, this, [this](WPARAM id, LPARAM) {
    if (m_preview) m_preview->FollowElement(static_cast<unsigned>(id));
    if (m_preview && m_devTab) m_devTab->SendGuidanceRect(static_cast<unsigned>(id));
  });
  m_routes.AddMessage(UWM_PREVIEW_CLICKED, this, [this](WPARAM, LPARAM) {
    if (m_displayManager) ::ShowWindow(m_displayManager->GetHWND(), SW_HIDE);
    if (m_subtitleTab) m_subtitleTab->HideDrawingBoard();
  });
  m_routes.AddMessage(UWM_DISPLAY_MODE_CHANGED, this, [this](WPARAM phoneAllowed, LPARAM) {
    if (m_devTab) m_devTab->MatchCameraFormat(SlimValue());
    if (m_qrcodeBtn) m_qrcodeBtn->SetMouseEnabled(phoneAllowed != 0);
  });
  // The desktop lock check is a status timer of the system information; the preview stays shown.
  m_routes.AddTimer(kTimerDesktopLock, this, [this] {
    if (m_systemInfo && m_preview && m_systemInfo->IsDesktopLocked()) ::ShowWindow(m_preview->GetHWND(), SW_SHOW);
  });
}

LRESULT CMasterWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  // Every tick also goes on to the toolkit.
  if (uMsg == WM_TIMER)
    OnTimer(wParam, lParam);
  else
    m_routes.Dispatch(uMsg, wParam, lParam, bHandled);
  if (uMsg == WM_SYSKEYDOWN_MSG && wParam == VK_F4_KEY) {
    bHandled = TRUE;
    QuitRequest();
  }
  return 0;
}

// Ids without a row are ignored.
void CMasterWnd::OnTimer(UINT_PTR id, LPARAM) { m_routes.Tick(id); }

LRESULT CMasterWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  // The toolkit never acts on these keys in the main window: Escape does not close it, Space does
  // not press the focused button.
  if (uMsg == WM_KEYDOWN_MSG && (wParam == VK_SHIFT_KEY || wParam == VK_CONTROL_KEY || wParam == VK_MENU_KEY ||
                                 wParam == VK_ESCAPE_KEY || wParam == VK_SPACE_KEY)) {
    bHandled = true;
  }
  return 0;
}

LRESULT CMasterWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_POWERBROADCAST_MSG) {
    if (wParam == PBT_APMSUSPEND) {
      if (m_streams) m_streams->SuspendWorker(true);
      return 1;
    }
    if (wParam == PBT_APMRESUMEAUTOMATIC) {
      if (m_streams) m_streams->SuspendWorker(false);
      return 1;
    }
  }
  if (uMsg == WM_DEVICECHANGE_MSG) OnDeviceChange(wParam, lParam);
  if (uMsg == WM_MOVE) OnMoved();
  if (uMsg == WM_SETFOCUS) OnFocused();
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// The partner game window follows the main window while game live shows it; the selection boxes,
// windows of their own, would stay behind, so they go.
void CMasterWnd::OnMoved() {
  m_gameLive.FollowMainWindow();
  if (m_preview) m_preview->HideSelectionBoxes();
  Sleep(1);
}

// Focus coming back from elsewhere: a selection box stays only while the pointer is over the preview
// or the device tab's panel (a click there is still working with it).
void CMasterWnd::OnFocused() {
  ++m_focusesTaken;
  if (!m_preview) return;
  const bool inPanel = m_devTab && m_devTab->IsCursorInPanel();
  if (!m_preview->IsCursorInside() && !inPanel) m_preview->HideSelectionBoxes();
  m_preview->RaiseSelectionBox();
}
