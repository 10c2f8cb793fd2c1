/*
 * Drives a two-button popup whose clicks act on the owner window: one shows it, the other posts it
 * an exit request. Pointer tracking, armed in OnMouseMove, leads to the leave message on which
 * HandleCustomMessage hides the popup.
 */
#include "shell/CTrayMenu.h"

#include "kit/MasterWndMessages.h"
#include "win32/desktop.h"
#include "win32/windows.h"

void CTrayMenu::InitWindow() {
  m_openButton = Control<DuiLib::CButtonUI>(L"butOpenWnd");
  m_exitButton = Control<DuiLib::CButtonUI>(L"btnExitWnd");
}

void CTrayMenu::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_CLICK) == 0) OnClick(msg);
}

void CTrayMenu::OnClick(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender) return;
  if (msg.pSender == m_openButton) {
    ShowWindow(false);
    ::ShowWindow(m_hOwner, SW_SHOW);
    ::UpdateWindow(m_hOwner);
  } else if (msg.pSender == m_exitButton) {
    // The owner decides whether to quit.
    ShowWindow(false);
    PostMessageW(m_hOwner, UWM_EXIT_APP, 0, 0);
  }
}

LRESULT CTrayMenu::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Leave tracking ends once its message is sent, so each move asks again; without it no
  // WM_MOUSELEAVE would arrive to hide the menu.
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof(track);
  track.dwFlags = TME_HOVER | TME_LEAVE;
  track.hwndTrack = m_hWnd;
  track.dwHoverTime = 1;
  TrackMouseEvent(&track);
  return WindowImplBase::OnMouseMove(uMsg, wParam, lParam, bHandled);
}

LRESULT CTrayMenu::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  if (uMsg == WM_MOUSELEAVE) ShowWindow(false);
  return 0;
}
