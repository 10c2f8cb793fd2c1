/*
 * Turns a click on one of two buttons into hiding the box and, in mode 1, enabling the owner and
 * posting the answer. SetMode has to come before the click, since Notify reads the mode and
 * parameter only then.
 */
#include "shell/CMessageBoxWnd.h"

#include "kit/SmallWindowHooks.h"
#include "protocol/WindowMessages.h"
#include "win32/windows.h"

void CMessageBoxWnd::InitWindow() {
  m_confirm = Control(L"closeLianmaiBtnCue");
  m_cancel = Control(L"noCloseLianmaiBtn");
  m_label = Control<DuiLib::CLabelUI>(L"lianmaiLabel");
}

void CMessageBoxWnd::SetMode(int mode, int parameter) {
  m_mode = mode;
  m_parameter = parameter;
}

void CMessageBoxWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  if (msg.pSender == m_confirm) {
    if (m_mode == 0) {
      ShowWindow(false);
    } else if (m_mode == 1) {
      // Enabled before the box hides, so that Windows can give the activation back to the owner.
      EnableWindow(m_hOwner, TRUE);
      ShowWindow(false);
      PostMessageW(m_hOwner, UWM_DELETE_EFFECT_CONFIRMED, static_cast<WPARAM>(m_parameter), 0);
    }
  } else if (msg.pSender == m_cancel) {
    if (m_mode == 0) {
      ShowWindow(false);
    } else if (m_mode == 1) {
      ShowWindow(false);
      EnableWindow(m_hOwner, TRUE);
    }
  }
}

LRESULT CMessageBoxWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  return SwallowDialogKeys(uMsg, wParam, bHandled);
}
