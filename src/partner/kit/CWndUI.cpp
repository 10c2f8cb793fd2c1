/*
 * Passes the control's rectangle and visibility on to a hosted native window if there is one,
 * requesting a repaint whatever the caller asked.
 */
#include "kit/CWndUI.h"

#include "win32/windows.h"

void CWndUI::SetPos(RECT rc, bool) {
  CControlUI::SetPos(rc, true);
  if (m_hosted) MoveWindow(m_hosted, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
}

void CWndUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  if (m_hosted) ShowWindow(m_hosted, bVisible ? SW_SHOWNORMAL : SW_HIDE);
}
