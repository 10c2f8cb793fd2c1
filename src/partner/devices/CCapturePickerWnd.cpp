/*
 * Gives the capture pickers their common behaviour: messages pass the key filters first, clicks
 * are told apart by control name, and a choice goes to the owner window before the picker hides.
 */
#include "devices/CCapturePickerWnd.h"

#include "duilib/CListLabelElementUI.h"
#include "kit/SmallWindowHooks.h"
#include "win32/windows.h"

CCapturePickerWnd::~CCapturePickerWnd() {
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

LRESULT CCapturePickerWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  SwallowDialogKeysEscHides(this, uMsg, wParam, bHandled);
  return BlockAltF4(uMsg, wParam, bHandled);
}

void CCapturePickerWnd::OnClick(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender) return;
  const DuiLib::CDuiString& name = msg.pSender->GetName();
  if (name == L"btnOK")
    OnChosen();
  else if (name == L"btnClose" || name == L"btnCancel")
    ShowWindow(false);
}

void CCapturePickerWnd::PostChoice(UINT message, WPARAM wParam) {
  // Posted, not sent, so the picker does not wait for the owner to act on the choice before it
  // hides.
  PostMessageW(m_hOwner, message, wParam, 0);
  ShowWindow(false);
}

void CCapturePickerWnd::FillCombo(DuiLib::CComboUI* combo, const std::vector<std::wstring>& texts) {
  combo->RemoveAll();
  for (const std::wstring& text : texts) {
    auto* item = new DuiLib::CListLabelElementUI;
    item->SetText(text.c_str());
    item->SetPadding(RECT{5, 0, 0, 0});
    combo->Add(item);
  }
  combo->SelectItem(0, false, true);
  combo->SetTextPadding(RECT{5, 0, 0, 0});
}
