/*
 * Shows a short instruction beside the pointer in a layered window that moves with it and swallows
 * the popup keys.
 */
#include "devices/CCaptureTip.h"

#include "duilib/CLabelUI.h"
#include "kit/PopupKeys.h"
#include "win32/windows.h"

CCaptureTip::~CCaptureTip() {
  // A window left behind would call into this deleted object.
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

void CCaptureTip::InitWindow() {
  MoveWindow(m_hWnd, 0, 0, kWidth, kHeight, FALSE);
  SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_LAYERED);
  // Pure white pixels become transparent; the 255 has no effect without LWA_ALPHA.
  SetLayeredWindowAttributes(m_hWnd, RGB(255, 255, 255), 255, LWA_COLORKEY);
  if (DuiLib::CControlUI* label = Control(L"captureTipText")) {
    label->SetFixedWidth(kWidth);
    label->SetFixedHeight(kHeight);
    // One step off white in the blue byte, so the label's background does not match the colour key
    // and stays visible.
    label->SetAttribute(L"bkcolor", L"#FFFFFFFE");
    label->SetAttribute(L"font", L"5");
    label->SetText(L"请按住鼠标左键拖选区域");
  }
}

void CCaptureTip::FollowCursor(POINT screen) {
  RECT now{};
  GetWindowRect(m_hWnd, &now);
  const bool shown = IsWindowVisible(m_hWnd) != FALSE;
  if (shown && now.left == screen.x + 20 && now.top == screen.y + 20) return;
  // SWP_NOACTIVATE leaves the keyboard with the window that has it.
  SetWindowPos(m_hWnd, HWND_TOPMOST, screen.x + 20, screen.y + 20, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

LRESULT CCaptureTip::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (IsSwallowedPopupKey(uMsg, wParam)) return 0;
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
