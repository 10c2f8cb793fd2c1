/*
 * Keeps an integer value between a minimum and a maximum and paints the matching share of the
 * control as a fill. Changing either limit goes back through SetValue, so the stored value is
 * fitted to the new range and the control repainted.
 */
#include "duilib/CProgressUI.h"

#include <algorithm>

#include "Render.h"

namespace DuiLib {

LPCTSTR CProgressUI::GetClass() const { return L"ProgressUI"; }

LPVOID CProgressUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"Progress")) return this;
  return CLabelUI::GetInterface(pstrName);
}

void CProgressUI::SetMinValue(int nMin) {
  m_nMin = nMin;
  SetValue(m_nValue);
}

void CProgressUI::SetMaxValue(int nMax) {
  m_nMax = nMax;
  SetValue(m_nValue);
}

void CProgressUI::SetValue(int nValue) {
  // std::clamp is undefined when its low bound exceeds the high one, so an inverted range,
  // possible while the limits are set one after the other, pins the value to m_nMin.
  m_nValue = m_nMax >= m_nMin ? std::clamp(nValue, m_nMin, m_nMax) : m_nMin;
  Invalidate();
}

bool CProgressUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  int n = static_cast<int>(wcstol(pstrValue, nullptr, 10));
  if (EqualsNoCase(pstrName, L"min"))
    SetMinValue(n);
  else if (EqualsNoCase(pstrName, L"max"))
    SetMaxValue(n);
  else if (EqualsNoCase(pstrName, L"value"))
    SetValue(n);
  else if (EqualsNoCase(pstrName, L"hor"))
    SetHorizontal(render::ParseBool(pstrValue));
  else
    return CLabelUI::SetAttribute(pstrName, pstrValue);
  return true;
}

void CProgressUI::PaintStatusImage(cairo_t* cr) {
  if (m_nMax <= m_nMin) return;
  RECT fill = m_rcItem;
  // With limits 0 and 200 and value 50, f is 0.25: a bar 100 pixels wide fills 25 from the left,
  // and a vertical one fills from the bottom up.
  double f = static_cast<double>(m_nValue - m_nMin) / (m_nMax - m_nMin);
  if (m_bHorizontal)
    fill.right = fill.left + static_cast<LONG>((m_rcItem.right - m_rcItem.left) * f);
  else
    fill.top = fill.bottom - static_cast<LONG>((m_rcItem.bottom - m_rcItem.top) * f);
  // An empty fore image means no fill.
  if (m_sForeImage.empty()) return;
  // The fill covers the value's share only, whatever size the image's own dest gives it.
  cairo_save(cr);
  cairo_rectangle(cr, fill.left, fill.top, fill.right - fill.left, fill.bottom - fill.top);
  cairo_clip(cr);
  if (!render::DrawImage(cr, fill, m_sForeImage)) render::FillRect(cr, fill, 0xFF0096FF);
  cairo_restore(cr);
}

}  // namespace DuiLib
