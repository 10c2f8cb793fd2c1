/*
 * Connects the slider of a layered pop-up to a volume handler. InitWindow finds the slider, Notify
 * lets through only that slider's value changes, and OnValueChanged refreshes the tooltip before
 * it passes the value on. The kept value changes in SetValue and on muting, not while the user
 * drags. HandleCustomMessage decides when the pointer has left for good and the window hides.
 */
#include "kit/CVolumeSliderWnd.h"

#include <string>

#include "kit/SmallWindowHooks.h"
#include "win32/desktop.h"
#include "win32/windows.h"

void CVolumeSliderWnd::InitWindow() {
  m_slider = Control<DuiLib::CSliderUI>(L"Volume_Slider");
  // The layered bit has to be in place first, as SetLayeredWindowAttributes fails on a window
  // without it.
  SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_LAYERED);
  SetLayeredWindowAttributes(m_hWnd, RGB(255, 255, 255), 200, LWA_COLORKEY | LWA_ALPHA);
}

void CVolumeSliderWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.pSender && msg.pSender == m_slider &&
      (msg.sType == DUI_MSGTYPE_VALUECHANGED || msg.sType == DUI_MSGTYPE_MOVEVALUECHANGED)) {
    OnValueChanged();
  }
}

void CVolumeSliderWnd::OnValueChanged() {
  if (!m_handler || !m_slider) return;
  UpdateToolTip();
  m_handler->OnVolumeChanged(m_slider->GetValue());
}

void CVolumeSliderWnd::UpdateToolTip() {
  if (m_slider) m_slider->SetToolTip(std::to_wstring(m_slider->GetValue()).c_str());
}

void CVolumeSliderWnd::SetValue(int value) {
  m_value = value;
  if (!m_slider) return;
  m_slider->SetValue(value);
  UpdateToolTip();
}

void CVolumeSliderWnd::SetMuted(bool muted) {
  if (!m_slider) return;
  if (muted) {
    // With the slider at 60, muting keeps 60 and reports 0; unmuting puts 60 back and reports 60.
    m_value = m_slider->GetValue();
    m_slider->SetValue(0);
  } else {
    m_slider->SetValue(m_value);
  }
  if (m_handler) m_handler->OnVolumeChanged(m_slider->GetValue());
}

LRESULT CVolumeSliderWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  return SwallowDialogKeysEscHides(this, uMsg, wParam, bHandled);
}

LRESULT CVolumeSliderWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
  constexpr UINT kSysKeyDown = 0x0104;
  constexpr WPARAM kF4 = 0x73;
  // Leaves each message to further handling unless the Alt+F4 branch claims it.
  bHandled = FALSE;
  if (uMsg == kSysKeyDown && wParam == kF4) {
    bHandled = TRUE;  // Alt+F4 cannot close the pop-up
  } else if (uMsg == WM_MOUSEMOVE) {
    // The leave below is reported once per request; every move asks again (the toolkit goes on
    // with the move).
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
    TrackMouseEvent(&track);
  } else if (uMsg == WM_MOUSELEAVE) {
    POINT pt{};
    // The leave message carries no position, so the pointer is asked for directly.
    GetCursorPos(&pt);
    RECT rc{};
    GetWindowRect(m_hWnd, &rc);
    const bool inside = pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
    // Below the bottom edge, between the side edges, is the way back to the button under the slider.
    const bool below = pt.y >= rc.bottom && pt.x >= rc.left && pt.x < rc.right;
    // For a window from 100 to 140 across and 50 to 200 down, a pointer at (120, 205) keeps it
    // open and one at (145, 120) hides it.
    if (!inside && !below) ShowWindow(false);
  }
  return 0;
}
