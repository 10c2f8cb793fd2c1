/*
 * Shows one line of text in a bordered pop-up. Show measures the text, sizes the window around it
 * and makes it visible without taking the focus; Paint draws the text inside the same margins.
 */
#include "CToolTipWnd.h"

#include "Render.h"

namespace DuiLib {

namespace {
constexpr int kPadX = 6, kPadY = 3;
}

CToolTipWnd* CToolTipWnd::Show(CPaintManagerUI* pManager, const std::wstring& text, POINT ptScreen) {
  // Font -1 without markup, as in Paint, so the measured box fits the drawn text.
  SIZE sz = render::MeasureText(pManager, text, -1, false);
  auto* w = new CToolTipWnd(pManager, text);
  if (!w->CreatePopup(pManager->GetPaintWindow(), ptScreen.x, ptScreen.y, sz.cx + 2 * kPadX, sz.cy + 2 * kPadY)) {
    delete w;
    return nullptr;
  }
  ::ShowWindow(w->m_hWnd, SW_SHOWNOACTIVATE);
  return w;
}

void CToolTipWnd::Paint(cairo_t* cr, int cx, int cy) {
  render::FillRect(cr, RECT{0, 0, cx, cy}, 0xFFFFFFE1);
  render::StrokeRect(cr, RECT{0, 0, cx, cy}, 0xFF767676, 1);
  render::DrawText(cr, m_pManager, RECT{kPadX, kPadY, cx - kPadX, cy - kPadY}, m_sText, 0xFF000000, -1,
                   DUI_DT_SINGLELINE, false);
}

}  // namespace DuiLib
