// The beauty presets' pop-ups: each hides itself on a button and posts its answer to the owner.
#include "CBeautyTipWnd.h"
#include "CSaveBeautifyTipWnd.h"
#include "SmallWindowHooks.h"
#include "protocol/WindowMessages.h"
#include "win32/windows.h"

void CBeautyTipWnd::InitWindow() {
  m_close = m_PaintManager.FindControl(L"closeBtn");
  m_confirm = m_PaintManager.FindControl(L"makeSureBtnCue");
  m_cancel = m_PaintManager.FindControl(L"concelBtn");
  m_label = m_PaintManager.FindControl(L"saveBeautifyLabel");
}

void CBeautyTipWnd::SetText(const wchar_t* text) {
  if (m_label) m_label->SetText(text);
}

void CBeautyTipWnd::OnClick(DuiLib::TNotifyUI& msg) {
  const bool confirm = msg.pSender == m_confirm, cancel = msg.pSender == m_cancel, close = msg.pSender == m_close;
  if (!confirm && !cancel && !close) return;
  ShowWindow(false);
  if (m_owner) EnableWindow(m_owner, TRUE);
  if (!m_owner) return;
  if (m_mode == kModify && confirm) PostMessageW(m_owner, UWM_BEAUTY_TIP_CONFIRM, 0, 0);
  else if (m_mode == kImportReplace && !close) PostMessageW(m_owner, UWM_BEAUTY_TIP_ANSWER, confirm ? 1 : 0, 0);
  else if (m_mode == kDiscard) PostMessageW(m_owner, UWM_BEAUTY_TIP_ANSWER2, confirm ? 1 : 0, 0);
}

LRESULT CBeautyTipWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  return SwallowDialogKeys(uMsg, wParam, bHandled);
}

void CSaveBeautifyTipWnd::InitWindow() {
  m_close = m_PaintManager.FindControl(L"closeBtn");
  m_save = m_PaintManager.FindControl(L"saveBtn");
  m_noSave = m_PaintManager.FindControl(L"noSaveBtn");
  m_cancel = m_PaintManager.FindControl(L"concelBtn");
  m_first = m_PaintManager.FindControl(L"saveBeautify1Label");
  m_second = m_PaintManager.FindControl(L"saveBeautify2Label");
}

void CSaveBeautifyTipWnd::SetTexts(const wchar_t* first, const wchar_t* second) {
  if (m_first) m_first->SetText(first);
  if (m_second) m_second->SetText(second);
}

void CSaveBeautifyTipWnd::OnClick(DuiLib::TNotifyUI& msg) {
  if (!m_owner) return;
  if (msg.pSender == m_save || msg.pSender == m_noSave) {
    // The owner stays disabled: the answer ends in the program's quit.
    PostMessageW(m_owner, UWM_BEAUTY_SAVE_ANSWER, msg.pSender == m_save ? 1 : 0, 0);
    ShowWindow(false);
  } else if (msg.pSender == m_cancel || msg.pSender == m_close) {
    ShowWindow(false);
    EnableWindow(m_owner, TRUE);
  }
}

LRESULT CSaveBeautifyTipWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  return SwallowDialogKeys(uMsg, wParam, bHandled);
}
