#include "shell/CRecordMenuWnd.h"

#include "protocol/WindowMessages.h"
#include "win32/windows.h"

CRecordMenuWnd* CRecordMenuWnd::Open(HWND owner, POINT screenPoint) {
  auto* menu = new CRecordMenuWnd;
  // Init deletes the object when the skin cannot be built.
  return menu->Init(kKind.skinFile, screenPoint, owner) ? menu : nullptr;
}

void CRecordMenuWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_ITEMCLICK || !msg.pSender) return;
  const auto& name = msg.pSender->GetName();
  UINT message = 0;
  if (name == L"menu_Delete")
    message = UWM_RECORD_DELETE;
  else if (name == L"menu_Open")
    message = UWM_RECORD_OPEN;
  else if (name == L"menu_Mark")
    message = UWM_RECORD_MARK;
  if (!message) return;
  ::ShowWindow(m_hWnd, SW_HIDE);
  PostMessageW(m_hOwner, message, 0, 0);
  // A new menu is made for every opening, so a chosen one goes away rather than staying hidden.
  Close();
}
