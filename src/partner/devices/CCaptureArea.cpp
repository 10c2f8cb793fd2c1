/*
 * Lets the user draw a purple frame on the screen, then move or resize it, and tells the owner
 * window which region lies inside. BeginDrawing starts with the mouse captured; moves stretch the
 * window and the release fixes its size. After that m_state goes from idle to hover to drag and
 * back, its low four bits naming the handle. Paint rebuilds the handle rectangles that the mouse
 * code tests against, and size and move messages send the region on through Report.
 */
#include "devices/CCaptureArea.h"

#include <algorithm>
#include <cstdio>

#include "devices/CCaptureTip.h"
#include "gdiplus/GdiText.h"
#include "kit/DragHandles.h"
#include "kit/PopupKeys.h"
#include "kit/SystemDpi.h"
#include "log.h"
#include "protocol/WindowMessages.h"
#include "win32/screen.h"
#include "win32/windows.h"

namespace {

// COLORREF keeps blue in the high byte, so 0xB83CC6 is red 0xC6, green 0x3C, blue 0xB8.
constexpr COLORREF kPurple = 0xB83CC6, kWhite = 0xFFFFFF, kBlack = 0x000000, kLabelText = 0xFFFFFE;

// Takes two opposite corners in either order: (400, 200) and (100, 500) give left 100, top 200,
// right 400, bottom 500.
RECT Normalised(POINT a, POINT b) {
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

const DragHandles kHandles({CCaptureArea::kTop, CCaptureArea::kBottom, CCaptureArea::kLeft, CCaptureArea::kRight,
                            CCaptureArea::kTopLeft, CCaptureArea::kTopRight, CCaptureArea::kBottomLeft,
                            CCaptureArea::kBottomRight});

// The label moves the whole area.
const wchar_t* CursorFor(int handle) { return handle == CCaptureArea::kLabel ? IDC_SIZEALL : kHandles.Cursor(handle); }

// The window rectangle in the pixels the region source grabs.
RECT WindowRectDpi(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  // At 120 DPI the scale is 1.25, so a left edge of 101 becomes 126.25 and the cast cuts it to
  // 126.
  const float scale = static_cast<float>(GetSystemDpi()) / 96.0f;
  const RECT scaled{static_cast<LONG>(r.left * scale), static_cast<LONG>(r.top * scale),
                    static_cast<LONG>(r.right * scale), static_cast<LONG>(r.bottom * scale)};
  LOGI("Original Rect (%d, %d, %d, %d)", r.left, r.top, r.right, r.bottom);
  LOGI("Transformed Rect (%d, %d, %d, %d) DPI = %d", scaled.left, scaled.top, scaled.right, scaled.bottom,
       GetSystemDpi());
  return scaled;
}

// The message's pointer, in screen pixels and relative to the window as it stands now. The window
// moves under the pointer while it is drawn or dragged, so a message's client point, taken against
// an older position, would drift.
void PointerNow(HWND hwnd, POINT* screen, POINT* client) {
  *screen = MessageScreenPoint();
  RECT r{};
  GetWindowRect(hwnd, &r);
  *client = POINT{screen->x - r.left, screen->y - r.top};
}

}  // namespace

CCaptureArea::CCaptureArea()
    : CSkinnedWindow(kKind), m_white(CreateSolidBrush(kWhite)), m_purple(CreateSolidBrush(kPurple)) {}

CCaptureArea::~CCaptureArea() {
  // The DC belongs to the window, so it is released while the window still exists. The brushes go
  // last because painting uses them.
  if (m_dc) ReleaseDC(m_hWnd, m_dc);
  if (m_tip && m_tip->GetHWND()) ::ShowWindow(m_tip->GetHWND(), SW_HIDE);
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  DeleteObject(m_white);
  DeleteObject(m_purple);
}

void CCaptureArea::InitWindow() {
  // The virtual screen: the display device one past the last one that a monitor count would name
  // does not exist.
  MoveWindow(m_hWnd, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
             GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN), FALSE);
  SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_LAYERED | WS_EX_TOOLWINDOW);
  // White pixels become invisible and let the mouse through to whatever lies below, so only the
  // frame, its handles and the label can be seen or grabbed.
  SetLayeredWindowAttributes(m_hWnd, kWhite, 255, LWA_COLORKEY);
  if (!m_dc) m_dc = GetDC(m_hWnd);
}

void CCaptureArea::Hide() {
  m_state = kIdle;
  ::ShowWindow(m_hWnd, SW_HIDE);
  if (GetCapture() == m_hWnd) ReleaseCapture();
}

void CCaptureArea::BeginDrawing(POINT press, const RECT& snap) {
  m_released = false;
  m_state = kDrawing;
  m_press = press;
  m_snap = snap;
  MoveWindow(m_hWnd, press.x, press.y, 0, 0, FALSE);
  SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  // The window has no size yet, so without capture it would not receive the moves that make it
  // grow.
  SetCapture(m_hWnd);
  SetFocus(m_hWnd);
}

std::map<int, RECT> CCaptureArea::HandleMap(const RECT& f) { return kHandles.Map(f); }

// r is in screen coordinates and p is relative to the window's corner, so r.left + p.x is the
// pointer's screen x. A dragged top edge stays 30 above the pointer, which leaves the label band
// over the frame: top 200 with p.y 40 gives 210.
RECT CCaptureArea::DragHandle(int handle, RECT r, POINT p) {
  const auto [top, bottom, left, right] = kHandles.Edges(handle);
  if (top) r.top += p.y - 30;
  if (bottom) r.bottom = r.top + p.y;
  if (left) r.left += p.x;
  if (right) r.right = r.left + p.x;
  if (r.bottom - r.top < kMinHeight) {
    // The edge being dragged gives way and the opposite one stays put, so a frame at its minimum
    // does not slide along with the pointer.
    if (top)
      r.top = r.bottom - kMinHeight;
    else
      r.bottom = r.top + kMinHeight;
  }
  if (r.right - r.left < kMinWidth) {
    if (left)
      r.left = r.right - kMinWidth;
    else
      r.right = r.left + kMinWidth;
  }
  return r;
}

RECT CCaptureArea::Limit(RECT r, int minWidth, int minHeight) {
  if (r.right - r.left < minWidth) r.right = r.left + minWidth;
  if (r.bottom - r.top < minHeight) r.bottom = r.top + minHeight;
  r.right = std::min<LONG>(r.right, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  r.bottom = std::min<LONG>(r.bottom, GetSystemMetrics(SM_CYVIRTUALSCREEN));
  return r;
}

void CCaptureArea::Place(const RECT& r) { MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE); }

// The four arguments are insets taken off the scaled window rectangle. The region is a local
// variable, which works because SendMessageW returns only after the owner has handled the message.
void CCaptureArea::Report(int left, int top, int right, int bottom) {
  if (!m_hOwner) return;
  RECT region = WindowRectDpi(m_hWnd);
  region.left += left;
  region.top += top;
  region.right -= right;
  region.bottom -= bottom;
  SendMessageW(m_hOwner, UWM_CAPTURE_AREA_SELECTED, 1, reinterpret_cast<LPARAM>(&region));
}

void CCaptureArea::Paint() {
  if (!m_dc) return;
  RECT c{}, w{};
  GetClientRect(m_hWnd, &c);
  GetWindowRect(m_hWnd, &w);
  FillRect(m_dc, &c, m_white);
  // At the top of the screen the size label is left out. Its handle is then missing from the map
  // too, so the area can be resized there but not moved by the label.
  const bool atTop = w.top < 1;
  const RECT f = atTop ? RECT{c.left + 5, c.top + 30, c.right - 5, c.bottom - 5}
                       : RECT{c.left + 2, c.top + 28, c.right - 2, c.bottom - 2};
  m_handles = HandleMap(f);
  for (const auto& [id, rect] : m_handles) FillRect(m_dc, &rect, m_purple);
  FrameRect(m_dc, &f, m_purple);
  if (atTop) return;
  wchar_t text[64];
  // The text gives the frame's size, not the window's: a 300 by 330 window has a frame from (2,
  // 28) to (298, 328) and shows 296*300.
  swprintf(text, 64, L"%d*%d", f.right - f.left, f.bottom - f.top);
  RECT label{c.left + 2, c.top + 7, c.left + 102, c.top + 29};
  // Near-white text: pure white is the see-through colour key.
  SetTextColor(m_dc, kLabelText);
  SetBkColor(m_dc, kBlack);
  SetBkMode(m_dc, OPAQUE);
  DrawTextW(m_dc, text, -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  m_handles[kLabel] = label;
  OutputDebugStringW(text);
}

void CCaptureArea::OnMouseMoveAt() {
  POINT screen, client;
  PointerNow(m_hWnd, &screen, &client);
  if (m_state == kDrawing) {
    // Starting 30 higher makes room for the label band: a press at (100, 200) with the pointer at
    // (400, 500) gives a window from (100, 170) to (400, 500), whose frame begins near the press.
    const POINT start{m_press.x, m_released ? m_press.y : m_press.y - 30};
    Place(Normalised(start, screen));
    if (m_tip) m_tip->FollowCursor(screen);
    return;
  }
  if (m_state == kIdle || (m_state & ~0xF) == kHover) {
    // Capture keeps the moves coming after the pointer leaves the handle, so the state and cursor
    // can be reset below.
    if (GetCapture() != m_hWnd) SetCapture(m_hWnd);
    for (const auto& [id, rect] : m_handles) {
      if (!InsideRect(rect, client)) continue;
      m_state = id;
      SetCursor(LoadCursorW(nullptr, CursorFor(id)));
      return;
    }
    ReleaseCapture();
    m_state = kIdle;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return;
  }
  if ((m_state & ~0xF) == kDrag) {
    const int handle = kHover + (m_state & 0xF);
    RECT r{};
    GetWindowRect(m_hWnd, &r);
    if (handle == kLabel) {
      const LONG dx = screen.x - m_press.x, dy = screen.y - m_press.y;
      r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
      // The next move is measured from here; keeping the first press would add the whole distance
      // again each time.
      m_press = screen;
    } else {
      r = DragHandle(handle, r, client);
    }
    Place(Limit(r, kMinWidth, kMinHeight));
  }
}

void CCaptureArea::OnPress() {
  // The low four bits carry over, so the drag knows which handle was hovered.
  if ((m_state & ~0xF) == kHover) m_state = kDrag + (m_state & 0xF);
  POINT screen, client;
  PointerNow(m_hWnd, &screen, &client);
  m_press = screen;
  SetFocus(m_hWnd);
}

void CCaptureArea::OnRelease() {
  m_released = true;
  POINT screen, client;
  PointerNow(m_hWnd, &screen, &client);
  if (m_state == kDrawing) {
    m_state = kIdle;
    if (m_tip) ::ShowWindow(m_tip->GetHWND(), SW_HIDE);
    // A click without movement takes the snap rectangle given to BeginDrawing, grown by 5 on each
    // side.
    if (screen.x == m_press.x && screen.y == m_press.y) {
      const RECT grown{m_snap.left - 5, m_snap.top - 5, m_snap.right + 5, m_snap.bottom + 5};
      Place(Limit(grown, kMinWidth, kMinHeight));
      SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
      SetCapture(m_hWnd);
      SetFocus(m_hWnd);
    } else {
      m_press.y -= 30;
      RECT r = Normalised(m_press, screen);
      r.right = std::max<LONG>(r.right, r.left + kMinWidth);
      r.bottom = std::max<LONG>(r.bottom, r.top + kFirstMinHeight);
      Place(r);
    }
    return;
  }
  if ((m_state & ~0xF) == kDrag) {
    m_state = kIdle;
    if (m_confirmed) Report(8, 33, 8, 8);
  }
}

LRESULT CCaptureArea::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    // All drawing happens here. WM_PAINT only validates the window, but its BeginPaint sends this
    // message when an erase is pending, as after the InvalidateRect in WM_SIZE.
    case WM_ERASEBKGND:
      Paint();
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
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
    case WM_LBUTTONUP:
      OnRelease();
      return 0;
    case WM_SIZE:
      if (IsWindowVisible(m_hWnd)) {
        InvalidateRect(m_hWnd, nullptr, TRUE);
        UpdateWindow(m_hWnd);
        const float scale = static_cast<float>(GetSystemDpi()) / 96.0f;
        // The top inset is 33 at 96 DPI and 34 at 144 DPI, where 34.5 is cut down.
        Report(8, static_cast<int>(3 * scale + 30), 8, 8);
      }
      break;
    case WM_MOVE:
      if (m_confirmed) {
        Sleep(1);
        const float scale = static_cast<float>(GetSystemDpi()) / 96.0f;
        Report(8, static_cast<int>(3 * scale) + (m_released ? 30 : 0), 8, 8);
      }
      break;
    default:
      if (IsSwallowedPopupKey(uMsg, wParam)) return 0;
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
