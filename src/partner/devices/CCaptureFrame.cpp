/*
 * Covers all the monitors with a half-transparent veil and marks the window or monitor under the
 * pointer. StartSelection rebuilds the bounds, the monitor list and the window tree, then shows
 * the veil and takes the mouse capture. Each mouse move looks the pointer up in that tree and
 * keeps the result in m_highlight, which the next background erase paints. A left press gives the
 * capture up, hands the press point and the clamped highlight to the area window and hides the
 * veil. Rectangles are held in screen pixels and made relative to the window only for painting.
 */
#include "devices/CCaptureFrame.h"

#include <algorithm>

#include "devices/CCaptureArea.h"
#include "devices/CCaptureTip.h"
#include "devices/CMonitorCapture.h"
#include "kit/DragHandles.h"
#include "kit/PopupKeys.h"
#include "win32/screen.h"
#include "win32/windows.h"

namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// The brush colours are COLORREF values, blue byte first: 0xFF6036 is red 0x36, green 0x60, blue
// 0xFF.
CCaptureFrame::CCaptureFrame(DuiLib::CPaintManagerUI*, HWND)
    : CSkinnedWindow(kKind),
      m_white(CreateSolidBrush(0xFFFFFF)),
      m_blue(CreateSolidBrush(0xFF6036)),
      m_purple(CreateSolidBrush(0xB83CC6)) {}

CCaptureFrame::~CCaptureFrame() {
  // Needs the window handle, so it comes before DestroyWindow.
  if (m_dc) ReleaseDC(m_hWnd, m_dc);
  // The tip is borrowed, not owned, but it is used here, so it has to outlive the veil.
  if (m_tip && m_tip->GetHWND()) ::ShowWindow(m_tip->GetHWND(), SW_HIDE);
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  DeleteObject(m_white);
  DeleteObject(m_blue);
  DeleteObject(m_purple);
}

void CCaptureFrame::InitWindow() {
  // Only the primary monitor for now; StartSelection stretches the window over all of them.
  MoveWindow(m_hWnd, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), FALSE);
  SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_LAYERED | WS_EX_TOOLWINDOW);
  SetLayeredWindowAttributes(m_hWnd, 0, 128, LWA_ALPHA);
  if (!m_dc) m_dc = GetDC(m_hWnd);
}

void CCaptureFrame::StartSelection() {
  CMonitorCapture* monitors = GetMonitorCapture();
  monitors->Refresh();
  // The primary monitor's origin is (0, 0), so only monitors left of or above it lower these
  // minimums. With one at left = -1920 and a virtual width of 3840, the bounds run from -1920 to
  // 1920.
  m_bounds = RECT{0, 0, 0, 0};
  m_monitors.clear();
  for (int i = 0; i < monitors->GetCount(); ++i) {
    MonitorRecord m;
    monitors->GetAt(i, &m);
    m_bounds.left = std::min<LONG>(m_bounds.left, m.left);
    m_bounds.top = std::min<LONG>(m_bounds.top, m.top);
    m_monitors.push_back(RECT{m.left, m.top, m.left + m.width, m.top + m.height});
  }
  m_bounds.right = m_bounds.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  m_bounds.bottom = m_bounds.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (m_area) m_area->Hide();
  // The veil's own windows are no snap targets.
  std::vector<HWND> own{m_hWnd};
  if (m_area) own.push_back(m_area->GetHWND());
  if (m_tip) own.push_back(m_tip->GetHWND());
  m_tree.Refresh(m_monitors, own);
  POINT cursor{};
  GetCursorPos(&cursor);
  if (m_tip) m_tip->FollowCursor(cursor);
  MoveWindow(m_hWnd, m_bounds.left, m_bounds.top, m_bounds.right - m_bounds.left, m_bounds.bottom - m_bounds.top, TRUE);
  SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  // With the capture, moves and the press arrive here whatever window lies under the pointer.
  SetCapture(m_hWnd);
  SetFocus(m_hWnd);
}

void CCaptureFrame::Paint() {
  if (!m_dc) return;
  RECT c{};
  GetClientRect(m_hWnd, &c);
  FillRect(m_dc, &c, m_white);
  if (m_highlight.right <= m_highlight.left || m_highlight.bottom <= m_highlight.top) return;
  RECT window{};
  GetWindowRect(m_hWnd, &window);
  const RECT h{m_highlight.left - window.left, m_highlight.top - window.top, m_highlight.right - window.left,
               m_highlight.bottom - window.top};
  FillRect(m_dc, &h, m_blue);
  // FrameRect draws its line just inside the given rectangle, so growing it by one pixel puts the
  // purple line around the blue area, not over it.
  const RECT border{h.left - 1, h.top - 1, h.right + 1, h.bottom + 1};
  FrameRect(m_dc, &border, m_purple);
}

void CCaptureFrame::OnMouseMoveAt() {
  const POINT screen = MessageScreenPoint();
  const RECT node = m_tree.HitTest(screen).value_or(RECT{0, 0, 2000, 2000});
  // Repainting only when the target changes avoids a full redraw for each mouse move; the tip
  // still follows every one.
  if (!SameRect(node, m_highlight)) {
    m_highlight = node;
    RECT window{};
    GetWindowRect(m_hWnd, &window);
    if (!SameRect(window, m_bounds))
      MoveWindow(m_hWnd, m_bounds.left, m_bounds.top, m_bounds.right - m_bounds.left, m_bounds.bottom - m_bounds.top,
                 FALSE);
    if (!IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_SHOWNA);
    // The erase flag is needed: Paint runs from WM_ERASEBKGND, which BeginPaint sends only if an
    // erase was requested.
    InvalidateRect(m_hWnd, nullptr, TRUE);
  }
  if (m_tip) m_tip->FollowCursor(screen);
}

void CCaptureFrame::OnPress() {
  // Where the press was: the drawing starts there however far the pointer has moved on since.
  const POINT screen = MessageScreenPoint();
  ReleaseCapture();
  if (!m_area) {
    ::ShowWindow(m_hWnd, SW_HIDE);
    return;
  }
  // Keeps the snap target two pixels inside the veil: with bounds from 0 to 1920, a highlight of 0
  // to 1920 becomes 2 to 1918.
  const RECT inner{m_bounds.left + 2, m_bounds.top + 2, m_bounds.right - 2, m_bounds.bottom - 2};
  const RECT clamped{std::max(m_highlight.left, inner.left), std::max(m_highlight.top, inner.top),
                     std::min(m_highlight.right, inner.right), std::min(m_highlight.bottom, inner.bottom)};
  m_area->BeginDrawing(screen, RECT{clamped.left, clamped.top - 30, clamped.right, clamped.bottom});
  // Hidden once the area holds the pointer: the X server gives the pointer to the window under it
  // the moment the veil goes, and the rest of a quick drag (its release too) would reach another
  // program in between.
  ::ShowWindow(m_hWnd, SW_HIDE);
}

LRESULT CCaptureFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_ERASEBKGND:
      Paint();
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // Nothing is drawn here, but the BeginPaint and EndPaint pair marks the window as valid;
      // without it WM_PAINT would keep coming.
      BeginPaint(m_hWnd, &paint);
      EndPaint(m_hWnd, &paint);
      return 0;
    }
    case WM_MOUSEMOVE:
      OnMouseMoveAt();
      return 0;
    case WM_LBUTTONDOWN:
      OnPress();
      return 0;
    default:
      if (IsSwallowedPopupKey(uMsg, wParam)) return 0;
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
