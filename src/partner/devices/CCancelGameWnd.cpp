/*
 * Looks up the dialog's controls by name once the window is set up, then tells clicks apart by
 * comparing the sender with the stored pointers.
 */
#include "devices/CCancelGameWnd.h"

#include "kit/SmallWindowHooks.h"
#include "protocol/WindowMessages.h"
#include "win32/windows.h"

CCancelGameWnd::~CCancelGameWnd() {
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

void CCancelGameWnd::InitWindow() {
  m_closeButton = Control(L"closeGameBtnCue");
  m_keepButton = Control(L"noCloseGameBtn");
  m_label = Control(L"CloseGameLabel");
}

void CCancelGameWnd::OnClick(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender) return;
  if (msg.pSender == m_closeButton) {
    ShowWindow(false);
    // Posted, not sent, so this click handler returns before the owner acts on the message.
    PostMessageW(m_hOwner, UWM_LEAVE_GAME_LIVE, 0, 0);
  } else if (msg.pSender == m_keepButton) {
    ShowWindow(false);
  }
}

LRESULT CCancelGameWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  return SwallowDialogKeysEscHides(this, uMsg, wParam, bHandled);
}
