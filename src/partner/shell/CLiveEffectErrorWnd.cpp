/*
 * Shows a message and a code in two HTML labels bound from the skin in InitWindow, and reports the
 * button's click to the owner window by a posted message.
 */
#include "shell/CLiveEffectErrorWnd.h"

#include <string>

#include "kit/SmallWindowHooks.h"
#include "protocol/WindowMessages.h"
#include "win32/windows.h"

CLiveEffectErrorWnd::~CLiveEffectErrorWnd() { OutputDebugStringW(L"==Destruct CLiveEffectErrorWnd==\r\n"); }

void CLiveEffectErrorWnd::InitWindow() {
  m_button = Control(L"liveEffectErrorBtn");
  m_message = Control<DuiLib::CLabelUI>(L"liveEffectErrorLabel");
  m_code = Control<DuiLib::CLabelUI>(L"liveEffectErrorCodeLabel");
  // Without HTML mode the font tags added by SetTexts would appear as plain text.
  if (m_message) m_message->SetShowHtml(true);
  if (m_code) m_code->SetShowHtml(true);
}

void CLiveEffectErrorWnd::Notify(DuiLib::TNotifyUI& msg) {
  // The null test on the sender matters when the skin has no such button: m_button is then null
  // and would equal a null sender.
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender || msg.pSender != m_button) return;
  ShowWindow(false);
  PostMessageW(m_hOwner, UWM_LIVE_EFFECT_ERROR_CLOSED, 0, 0);
}

LRESULT CLiveEffectErrorWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  return SwallowDialogKeys(uMsg, wParam, bHandled);
}

void CLiveEffectErrorWnd::SetTexts(const wchar_t* message, const wchar_t* code) {
  // Font 1 of the skin, as HTML text.
  if (m_message && message) m_message->SetText((std::wstring(L"<f 1>") + message + L"</f>").c_str());
  if (m_code && code) m_code->SetText((std::wstring(L"<f 1>") + code + L"</f>").c_str());
}
