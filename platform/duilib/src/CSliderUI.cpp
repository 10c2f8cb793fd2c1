/*
 * Extends the progress bar with a thumb that the mouse can drag and the wheel can step.
 * ValueAtPoint reverses the thumb placement in PaintStatusImage: both let the thumb travel over
 * the control's length less its own size, so they have to change together. During a drag each new
 * value sends DUI_MSGTYPE_MOVEVALUECHANGED, and the release sends DUI_MSGTYPE_VALUECHANGED.
 */
#include "duilib/CSliderUI.h"

#include <algorithm>
#include <cmath>

#include "Render.h"

namespace DuiLib {

CSliderUI::CSliderUI() { m_dwBkColor = 0; }

LPCTSTR CSliderUI::GetClass() const { return L"SliderUI"; }

LPVOID CSliderUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"Slider")) return this;
  return CProgressUI::GetInterface(pstrName);
}

int CSliderUI::ValueAtPoint(POINT pt) const {
  double span, offset;
  if (m_bHorizontal) {
    span = (m_rcItem.right - m_rcItem.left) - m_szThumb.cx;
    // Half the thumb is taken off so that its centre follows the pointer. With width 110, thumb 10
    // and limits 0 and 100, a point 55 from the left gives (55 - 5) / 100 = 0.5, so value 50.
    offset = pt.x - m_rcItem.left - m_szThumb.cx / 2.0;
  } else {
    span = (m_rcItem.bottom - m_rcItem.top) - m_szThumb.cy;
    // Measured from the bottom, so values grow upwards like the vertical fill.
    offset = m_rcItem.bottom - pt.y - m_szThumb.cy / 2.0;
  }
  // A control no longer than its thumb leaves no travel to divide by.
  if (span <= 0) return m_nMin;
  double f = std::clamp(offset / span, 0.0, 1.0);
  return m_nMin + static_cast<int>(std::lround(f * (m_nMax - m_nMin)));
}

void CSliderUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) {
        m_bDragging = true;
        int v = ValueAtPoint(event.ptMouse);
        if (v != m_nValue) {
          SetValue(v);
          SendNotify(DUI_MSGTYPE_MOVEVALUECHANGED);
        }
      }
      return;
    case UIEVENT_MOUSEMOVE:
      m_nMouseEnterValue = ValueAtPoint(event.ptMouse);
      if (m_bDragging) {
        int v = ValueAtPoint(event.ptMouse);
        if (v != m_nValue) {
          SetValue(v);
          SendNotify(DUI_MSGTYPE_MOVEVALUECHANGED);
        }
      }
      return;
    case UIEVENT_BUTTONUP:
      if (m_bDragging) {
        m_bDragging = false;
        // The release point sets the final value, and the notification goes out even if the last
        // move already set the same one.
        SetValue(ValueAtPoint(event.ptMouse));
        SendNotify(DUI_MSGTYPE_VALUECHANGED);
      }
      return;
    case UIEVENT_MOUSEENTER:
      m_nMouseEnterValue = ValueAtPoint(event.ptMouse);
      // Leaves the switch instead of returning, so the base class sees the enter event as well.
      break;
    case UIEVENT_SCROLLWHEEL:
      if (IsEnabled()) {
        // A non-zero wParam steps down, zero steps up. SetValue keeps the result within the
        // limits, and the notification is sent even when the value stays at one.
        SetValue(m_nValue + (event.wParam ? -m_nStep : m_nStep));
        SendNotify(DUI_MSGTYPE_VALUECHANGED);
      }
      return;
    default:
      break;
  }
  CProgressUI::DoEvent(event);
}

void CSliderUI::GetImages(std::vector<CDuiString>* images) const {
  CProgressUI::GetImages(images);
  if (!m_sThumbImage.empty()) images->push_back(m_sThumbImage);
}

bool CSliderUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (EqualsNoCase(pstrName, L"thumbsize"))
    SetThumbSize(render::ParseSize(pstrValue));
  else if (EqualsNoCase(pstrName, L"thumbimage"))
    SetThumbImage(pstrValue);
  else if (EqualsNoCase(pstrName, L"thumbhotimage") || EqualsNoCase(pstrName, L"thumbpushedimage"))
    AddCustomAttribute(pstrName, pstrValue);
  else if (EqualsNoCase(pstrName, L"step"))
    SetChangeStep(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  else
    return CProgressUI::SetAttribute(pstrName, pstrValue);
  return true;
}

void CSliderUI::PaintStatusImage(cairo_t* cr) {
  if (m_sBkImage.empty()) {
    // A plain track when the skin gives no picture.
    int mid = (m_rcItem.top + m_rcItem.bottom) / 2;
    render::FillRect(cr, RECT{m_rcItem.left, mid - 1, m_rcItem.right, mid + 1}, 0xFFC0C0C0);
  }
  // The fill comes before the thumb so that the thumb lies on top of it.
  CProgressUI::PaintStatusImage(cr);
  if (m_nMax <= m_nMin) return;
  double f = static_cast<double>(m_nValue - m_nMin) / (m_nMax - m_nMin);
  RECT thumb;
  if (m_bHorizontal) {
    int x = m_rcItem.left + static_cast<int>(((m_rcItem.right - m_rcItem.left) - m_szThumb.cx) * f);
    int y = (m_rcItem.top + m_rcItem.bottom - m_szThumb.cy) / 2;
    thumb = RECT{x, y, x + m_szThumb.cx, y + m_szThumb.cy};
  } else {
    // The thumb rests at the bottom for the minimum and rises with the value: with height 110,
    // thumb 10 and f 0.25 its top is 10 + 25 = 35 above the bottom edge.
    int y = m_rcItem.bottom - m_szThumb.cy - static_cast<int>(((m_rcItem.bottom - m_rcItem.top) - m_szThumb.cy) * f);
    int x = (m_rcItem.left + m_rcItem.right - m_szThumb.cx) / 2;
    thumb = RECT{x, y, x + m_szThumb.cx, y + m_szThumb.cy};
  }
  if (!render::DrawImage(cr, thumb, m_sThumbImage)) render::FillRect(cr, thumb, 0xFF505050);
}

}  // namespace DuiLib
