// The beauty presets' pop-ups: each hides itself on a button and posts its answer to the owner.
// None of them closes on Enter, Escape or Alt+F4: only its buttons answer.
#include "beauty/CBeautifyFailedTipWnd.h"
#include "beauty/CBeautyTipWnd.h"
#include "beauty/CRenameTipWnd.h"
#include "beauty/CRenameWnd.h"
#include "beauty/CRightBeautifyMenu.h"
#include "beauty/CSaveBeautifyTipWnd.h"
#include "kit/SmallWindowHooks.h"
#include "protocol/WindowMessages.h"
#include "win32/windows.h"

namespace {

// On X, Alt+F4 is the window manager's: it arrives as a close request, which these windows refuse
// as they refuse the key.
LRESULT DialogKeys(UINT uMsg, WPARAM wParam, bool& bHandled) {
  SwallowDialogKeys(uMsg, wParam, bHandled);
  // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off before
  // the comparison: 0xF063 & 0xFFF0 gives 0xF060, which is SC_CLOSE. Without the mask such a close
  // request would slip past.
  if (uMsg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) bHandled = true;
  return BlockAltF4(uMsg, wParam, bHandled);
}

// A null control is passed over and a null text becomes an empty one, so the SetText methods below
// need no checks of their own.
void SetControlText(DuiLib::CControlUI* control, const wchar_t* text) {
  if (control) control->SetText(text ? text : L"");
}

// Returns a copy. A null control gives an empty string, which a caller cannot tell from an empty
// edit box or label.
std::wstring ControlText(const DuiLib::CControlUI* control) {
  return control ? std::wstring(control->GetText().c_str()) : std::wstring();
}

}  // namespace

void CBeautyTipWnd::InitWindow() {
  m_close = Control(L"closeBtn");
  m_confirm = Control(L"makeSureBtnCue");
  // The lookup uses this spelling, so the name can change only together with the one in the skin.
  m_cancel = Control(L"concelBtn");
  m_label = Control(L"saveBeautifyLabel");
}

void CBeautyTipWnd::SetText(const wchar_t* text) { SetControlText(m_label, text); }

// The answer depends on mode and button. In kModify confirm posts UWM_BEAUTY_TIP_CONFIRM, while
// cancel and close post nothing. In kImportReplace confirm posts 1 and cancel 0, but close posts
// nothing. In kDiscard close counts as cancel: both post 0. In the initial mode -1 the window
// hides without an answer, so SetMode has to come first.
void CBeautyTipWnd::OnClick(DuiLib::TNotifyUI& msg) {
  const bool confirm = msg.pSender == m_confirm, cancel = msg.pSender == m_cancel, close = msg.pSender == m_close;
  if (!confirm && !cancel && !close) return;
  ShowWindow(false);
  if (m_hOwner) EnableWindow(m_hOwner, TRUE);
  if (!m_hOwner) return;
  if (m_mode == kModify && confirm)
    PostMessageW(m_hOwner, UWM_BEAUTY_TIP_CONFIRM, 0, 0);
  else if (m_mode == kImportReplace && !close)
    PostMessageW(m_hOwner, UWM_BEAUTY_TIP_ANSWER, confirm ? 1 : 0, 0);
  else if (m_mode == kDiscard)
    PostMessageW(m_hOwner, UWM_BEAUTY_TIP_ANSWER2, confirm ? 1 : 0, 0);
}

LRESULT CBeautyTipWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  return DialogKeys(uMsg, wParam, bHandled);
}

void CSaveBeautifyTipWnd::InitWindow() {
  m_close = Control(L"closeBtn");
  m_save = Control(L"saveBtn");
  m_noSave = Control(L"noSaveBtn");
  m_cancel = Control(L"concelBtn");
  m_first = Control(L"saveBeautify1Label");
  m_second = Control(L"saveBeautify2Label");
}

void CSaveBeautifyTipWnd::SetTexts(const wchar_t* first, const wchar_t* second) {
  SetControlText(m_first, first);
  SetControlText(m_second, second);
}

// Save posts 1 and don't-save posts 0. Cancel and close post nothing and enable the owner again,
// since the program goes on. Without an owner no button does anything and the window stays up.
void CSaveBeautifyTipWnd::OnClick(DuiLib::TNotifyUI& msg) {
  if (!m_hOwner) return;
  if (msg.pSender == m_save || msg.pSender == m_noSave) {
    // The owner stays disabled: the answer ends in the program's quit.
    PostMessageW(m_hOwner, UWM_BEAUTY_SAVE_ANSWER, msg.pSender == m_save ? 1 : 0, 0);
    ShowWindow(false);
  } else if (msg.pSender == m_cancel || msg.pSender == m_close) {
    ShowWindow(false);
    EnableWindow(m_hOwner, TRUE);
  }
}

LRESULT CSaveBeautifyTipWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  return DialogKeys(uMsg, wParam, bHandled);
}

// ---- the refusal tip ----

void CBeautifyFailedTipWnd::InitWindow() { m_label = Control(L"failedBeautifyLabel"); }

void CBeautifyFailedTipWnd::SetText(const wchar_t* text) { SetControlText(m_label, text); }

std::wstring CBeautifyFailedTipWnd::GetText() const { return ControlText(m_label); }

LRESULT CBeautifyFailedTipWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  return DialogKeys(uMsg, wParam, bHandled);
}

// ---- the context menu ----

void CRightBeautifyMenu::InitWindow() {
  m_rename = Control(L"renameBtn");
  m_export = Control(L"generateFileBtn");
  m_delete = Control(L"deleteFileBtn");
}

void CRightBeautifyMenu::EnableDelete(bool enable) {
  if (m_delete) m_delete->SetEnabled(enable);
}

// The request stays 0 for a click on anything but the three entries, and the menu then stays open.
// Unlike the dialogs, the menu leaves the owner's enabled state alone.
void CRightBeautifyMenu::OnClick(DuiLib::TNotifyUI& msg) {
  UINT request = 0;
  if (msg.pSender == m_rename)
    request = UWM_BEAUTY_PRESET_RENAME;
  else if (msg.pSender == m_export)
    request = UWM_BEAUTY_PRESET_EXPORT;
  else if (msg.pSender == m_delete)
    request = UWM_BEAUTY_PRESET_DELETE;
  if (!request) return;
  ShowWindow(false);
  if (m_hOwner) PostMessageW(m_hOwner, request, 0, 0);
}

LRESULT CRightBeautifyMenu::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  return DialogKeys(uMsg, wParam, bHandled);
}

// ---- the rename dialog and its tip ----

void CRenameWnd::InitWindow() {
  m_confirm = Control(L"btnMakeSure");
  m_cancel = Control(L"btnCancel");
  m_close = Control(L"btnClose");
  m_edit = Control(L"renameEdit");
}

void CRenameWnd::SetText(const wchar_t* text) { SetControlText(m_edit, text); }

std::wstring CRenameWnd::GetText() const { return ControlText(m_edit); }

void CRenameWnd::OnClick(DuiLib::TNotifyUI& msg) {
  if (msg.pSender == m_confirm) {
    // Without an owner there is nobody to take the name, so confirm leaves the dialog open,
    // whereas cancel and close hide it either way.
    if (!m_hOwner) return;
    EnableWindow(m_hOwner, TRUE);
    // The message carries no name. The dialog is hidden, not destroyed, so its edit box still
    // holds the text when the owner handles the message and calls GetText.
    PostMessageW(m_hOwner, UWM_BEAUTY_PRESET_RENAMED, 0, 0);
    ShowWindow(false);
  } else if (msg.pSender == m_cancel || msg.pSender == m_close) {
    ShowWindow(false);
    if (m_hOwner) EnableWindow(m_hOwner, TRUE);
  }
}

LRESULT CRenameWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  return DialogKeys(uMsg, wParam, bHandled);
}

void CRenameTipWnd::InitWindow() {
  m_confirm = Control(L"btnMakeSure");
  m_label = Control(L"renameTipLabel");
}

void CRenameTipWnd::SetText(const wchar_t* text) { SetControlText(m_label, text); }

std::wstring CRenameTipWnd::GetText() const { return ControlText(m_label); }

void CRenameTipWnd::OnClick(DuiLib::TNotifyUI& msg) {
  // Nothing is posted here: the tip asks no question, so giving the owner its input back is all
  // that is left to do.
  if (msg.pSender != m_confirm || !m_hOwner) return;
  ShowWindow(false);
  EnableWindow(m_hOwner, TRUE);
}

LRESULT CRenameTipWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  return DialogKeys(uMsg, wParam, bHandled);
}
