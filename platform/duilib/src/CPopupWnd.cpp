/*
 * Sends paint messages to Paint and swallows background erasing; other messages go to OnMessage
 * first and reach the base class only if left unhandled.
 */
#include "CPopupWnd.h"

#include "Render.h"

namespace DuiLib {

bool CPopupWnd::CreatePopup(HWND hOwner, int x, int y, int cx, int cy) {
  return Create(hOwner, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, x, y, cx, cy) != nullptr;
}

LRESULT CPopupWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == msg::kPaint) {
    render::PaintWindow(m_hWnd, [this](cairo_t* cr, int cx, int cy) { Paint(cr, cx, cy); });
    return 0;
  }
  if (uMsg == msg::kEraseBkgnd) return 1;
  bool handled = false;
  LRESULT r = OnMessage(uMsg, wParam, lParam, handled);
  if (handled) return r;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CPopupWnd::OnFinalMessage(HWND hWnd) {
  (void)hWnd;
  // Must run before the delete, since it is a virtual call on this object.
  OnDestroyed();
  delete this;
}

}  // namespace DuiLib
