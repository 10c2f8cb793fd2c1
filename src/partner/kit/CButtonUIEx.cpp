/*
 * A button that shortens its caption to a pixel limit and keeps the full text in its tooltip and
 * m_fullText.
 */
#include "kit/CButtonUIEx.h"

#include "gdiplus/GdiText.h"
#include "win32/windows.h"

namespace {

// Widths count in steps of 4 pixels, so a text that ends just past a step counts as the next.
int MeasuredWidth(HDC dc, const std::wstring& text) {
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // Rounds up to a multiple of 4: 41 becomes 44, 40 stays 40.
  return (size.cx + 3) / 4 * 4;
}

}  // namespace

CButtonUIEx::CButtonUIEx(HWND measuringWindow, int widthLimit)
    : m_measuringWindow(measuringWindow), m_widthLimit(widthLimit) {}

void CButtonUIEx::SetText(LPCTSTR pstrText) {
  const std::wstring text = pstrText ? pstrText : L"";
  SetToolTip(text.c_str());
  m_fullText = text;
  HDC windowDc = GetDC(m_measuringWindow);
  HDC dc = CreateCompatibleDC(windowDc);
  std::wstring shown = text;
  if (MeasuredWidth(dc, text) > m_widthLimit) {
    // Tries ever longer prefixes with the dots included; the first too wide ends the search and
    // the one before it is shown, at worst the dots alone.
    size_t n = 1;
    for (; n <= text.size(); ++n) {
      if (MeasuredWidth(dc, text.substr(0, n) + L"..") > m_widthLimit) break;
      Sleep(0);
    }
    shown = text.substr(0, n - 1) + L"..";
  }
  DeleteDC(dc);
  if (windowDc) ReleaseDC(m_measuringWindow, windowDc);
  CButtonUI::SetText(shown.c_str());
}
