/*
 * A popup menu window that deletes itself, either when Init cannot create it or on its final
 * message. It must therefore come from new, and the pointer is dead once Init returns false. An
 * "itemclick" hides and closes it.
 */
#include "duilib/CMenuWnd.h"

namespace DuiLib {

CMenuWnd::CMenuWnd(HWND hParent) : m_hOwner(hParent) {}

bool CMenuWnd::Init(LPCTSTR xml, POINT point, HWND hOwner) {
  if (hOwner) m_hOwner = hOwner;
  m_sXml = xml ? xml : L"";
  if (!Create(m_hOwner, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, point.x, point.y, 0, 0)) {
    delete this;
    return false;
  }
  SetWindowPos(m_hWnd, HWND_TOPMOST, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  return true;
}

void CMenuWnd::Notify(TNotifyUI& msg) {
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_ITEMCLICK) == 0) {
    ::ShowWindow(m_hWnd, SW_HIDE);
    Close();
  }
}

void CMenuWnd::OnFinalMessage(HWND hWnd) {
  (void)hWnd;
  delete this;
}

}  // namespace DuiLib
