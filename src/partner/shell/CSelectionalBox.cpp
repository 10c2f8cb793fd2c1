/*
 * Draws a selection frame with handles in a colour-keyed layered window and turns mouse input into
 * moves and resizes of that window. While the button is up, mouse moves are tested against the
 * handle rectangles stored by the last DrawFrame, and the code found stays in m_hitCode to steer
 * the resize once the button is down. DragTo and handle drags both end in MoveBox, and the move
 * and size messages that follow report the new rectangle to the handler.
 */
#include "shell/CSelectionalBox.h"

#include <cstdint>

#include "kit/DragHandles.h"
#include "kit/PopupKeys.h"

namespace {

constexpr UINT kWmMove = 0x0003, kWmSize = 0x0005, kWmEraseBkgnd = 0x0014;

const DragHandles kHandles({CSelectionalBox::kTop, CSelectionalBox::kBottom, CSelectionalBox::kLeft,
                            CSelectionalBox::kRight, CSelectionalBox::kTopLeft, CSelectionalBox::kTopRight,
                            CSelectionalBox::kBottomLeft, CSelectionalBox::kBottomRight});

// A corner drag: r spans from the press rectangle's opposite corner to the pointer, keeping the
// press rectangle's proportions, then is kept inside the bounds and at least kMinSize each way.
RECT ResizeCorner(int code, POINT pointer, const RECT& press, const RECT& bounds) {
  const bool dragTop = code == CSelectionalBox::kTopLeft || code == CSelectionalBox::kTopRight;
  const bool dragLeft = code == CSelectionalBox::kTopLeft || code == CSelectionalBox::kBottomLeft;
  RECT r{dragLeft ? pointer.x : press.left, dragTop ? pointer.y : press.top, dragLeft ? press.right : pointer.x,
         dragTop ? press.bottom : pointer.y};
  // 64 bits keep the products of widths and heights below from overflowing.
  const int64_t w0 = press.right - press.left, h0 = press.bottom - press.top;
  // A press rectangle without width or height has no proportions to keep.
  const bool keep = w0 > 0 && h0 > 0;
  auto width = [&] { return static_cast<int64_t>(r.right) - r.left; };
  auto height = [&] { return static_cast<int64_t>(r.bottom) - r.top; };
  auto setHeight = [&](int64_t h) {
    if (dragTop)
      r.top = static_cast<LONG>(r.bottom - h);
    else
      r.bottom = static_cast<LONG>(r.top + h);
  };
  auto setWidth = [&](int64_t w) {
    if (dragLeft)
      r.left = static_cast<LONG>(r.right - w);
    else
      r.right = static_cast<LONG>(r.left + w);
  };
  auto widthFromHeight = [&] {
    if (keep) setWidth(height() * w0 / h0);
  };
  auto heightFromWidth = [&] {
    if (keep) setHeight(width() * h0 / w0);
  };
  if (keep) {
    // Compares the two aspect ratios without dividing; the side that grew more leads and the other
    // follows. With a press rectangle of 200 x 100 and a pointer giving 300 x 120, 30000 > 24000,
    // so the height becomes 300 * 100 / 200 = 150.
    if (width() * h0 > height() * w0)
      heightFromWidth();
    else
      widthFromHeight();
  }
  // The side that crosses the bounds is cut back and the other recomputed from it: if only 130 of
  // those 150 pixels fit, the box becomes 260 x 130. The horizontal check then works on that
  // reduced width.
  if (dragTop ? r.top < bounds.top : r.bottom > bounds.bottom) {
    (dragTop ? r.top : r.bottom) = dragTop ? bounds.top : bounds.bottom;
    widthFromHeight();
  }
  if (dragLeft ? r.left < bounds.left : r.right > bounds.right) {
    (dragLeft ? r.left : r.right) = dragLeft ? bounds.left : bounds.right;
    heightFromWidth();
  }
  // Runs last, so the minimum size wins over the bounds. It also catches a pointer pulled past the
  // opposite corner, where the height is negative: at 200 x 100 proportions the box then becomes
  // 20 x 10.
  if (height() < CSelectionalBox::kMinSize) {
    setHeight(CSelectionalBox::kMinSize);
    widthFromHeight();
  }
  if (width() < CSelectionalBox::kMinSize) {
    setWidth(CSelectionalBox::kMinSize);
    heightFromWidth();
  }
  return r;
}

}  // namespace

CSelectionalBox::CSelectionalBox()
    : CSkinnedWindow(kKind),
      m_insideBrush(CreateSolidBrush(RGB(255, 255, 255))),
      m_frameBrush(CreateSolidBrush(RGB(54, 96, 255))) {}

CSelectionalBox::~CSelectionalBox() {
  // The device context goes back while its window still exists.
  if (m_dc) ReleaseDC(m_hWnd, m_dc);
  // A window left behind would call into this deleted object when its owner goes.
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  DeleteObject(m_insideBrush);
  DeleteObject(m_frameBrush);
}

void CSelectionalBox::InitWindow() {
  SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_LAYERED);
  // The key must stay the same colour as m_insideBrush; otherwise the inside would become visible
  // and catch the mouse. With LWA_COLORKEY alone the alpha value has no effect.
  SetLayeredWindowAttributes(m_hWnd, RGB(255, 255, 255), 255, LWA_COLORKEY);
  if (!m_dc) m_dc = GetDC(m_hWnd);
}

std::map<int, RECT> CSelectionalBox::HandleMap(int w, int h) { return kHandles.Map(RECT{0, 0, w, h}); }

void CSelectionalBox::DrawFrame() {
  if (!m_dc) return;
  RECT client{};
  GetClientRect(m_hWnd, &client);
  // OnMouseMove tests against this map, so it has to be rebuilt whenever the client size changes.
  // It holds all eight handles in each mode; drawing and hit testing skip the unwanted ones
  // themselves.
  m_handles = HandleMap(client.right, client.bottom);
  FillRect(m_dc, &client, m_insideBrush);
  if (m_handleMode != 2) {
    for (const auto& [code, rect] : m_handles) {
      if (m_handleMode == 1 && !(code & kCornerBit)) continue;
      FillRect(m_dc, &rect, m_frameBrush);
    }
  }
  FrameRect(m_dc, &client, m_frameBrush);
}

LRESULT CSelectionalBox::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case kWmMove:
      OnBoxMoved();
      break;
    case kWmSize:
      OnBoxSized();
      break;
    // The whole box is painted here, and returning 1 tells Windows that the background is done.
    case kWmEraseBkgnd:
      DrawFrame();
      return 1;
    // BeginPaint sends WM_ERASEBKGND when an erase is due, which does the drawing. The pair also
    // validates the window; without it WM_PAINT would keep coming.
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(m_hWnd, &paint);
      EndPaint(m_hWnd, &paint);
      return 0;
    }
    default:
      if (IsSwallowedPopupKey(uMsg, wParam)) return 0;
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CSelectionalBox::OnBoxMoved() {
  // Unlike a size change, a plain move is reported only while tracking is on.
  if (!IsWindowVisible(m_hWnd) || !m_tracking || !m_handler) return;
  GetWindowRect(m_hWnd, &m_reportedRect);
  m_handler->OnRectChanged(m_hWnd, &m_reportedRect);
}

void CSelectionalBox::OnBoxSized() {
  if (!IsWindowVisible(m_hWnd)) return;
  DrawFrame();
  if (!m_handler) return;
  GetWindowRect(m_hWnd, &m_reportedRect);
  m_handler->OnRectChanged(m_hWnd, &m_reportedRect);
}

bool CSelectionalBox::ContainsScreenPoint(POINT screenPoint) const {
  RECT r{};
  return m_hWnd && IsWindowVisible(m_hWnd) && GetWindowRect(m_hWnd, &r) && InsideRect(r, screenPoint);
}

void CSelectionalBox::MoveBox(RECT r) {
  // The move comes before the showing, so a box that was hidden does not report this new place
  // through OnBoxMoved or OnBoxSized.
  MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  ShowBox(SW_SHOW);
  InvalidateRect(m_hWnd, &r, TRUE);
  UpdateWindow(m_hWnd);
}

void CSelectionalBox::ShowBox(int showCommand) {
  // SW_HIDE is 0, so any other command counts as showing. MoveBox comes through here too, so the
  // handler gets OnShow(true) at each step of a drag.
  if (m_handler) m_handler->OnShow(showCommand != 0);
  if (showCommand) SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
  ::ShowWindow(m_hWnd, showCommand);
}

void CSelectionalBox::SetHitCode(int code) {
  if (code == m_hitCode) return;
  m_hitCode = code;
  SetCursor(LoadCursor(nullptr, kHandles.Cursor(code)));
}

void CSelectionalBox::DragTo(POINT point) {
  // SetDragPoint must have given the starting point before the first step, since each step moves
  // the box by the distance from the last stored point.
  if (!m_tracking) return;
  RECT r{};
  GetWindowRect(m_hWnd, &r);
  const LONG dx = point.x - m_dragPoint.x, dy = point.y - m_dragPoint.y;
  const RECT m{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  RECT b{};
  GetWindowRect(m_bounds, &b);
  // Where the moved box would stick out, the point is pulled back by the overhang. With bounds
  // starting at 0, box left at 5 and the pointer going from 100 to 80, the box would land at -15,
  // so the point becomes 95 and the box stops at 0. Storing 95 keeps the grip: the box moves right
  // again only once the pointer passes 95.
  if (b.left > m.left) point.x += b.left - m.left;
  if (b.right < m.right) point.x += b.right - m.right;
  if (b.top > m.top) point.y += b.top - m.top;
  if (b.bottom < m.bottom) point.y += b.bottom - m.bottom;
  const LONG cx = point.x - m_dragPoint.x, cy = point.y - m_dragPoint.y;
  m_dragPoint = point;
  MoveBox(RECT{r.left + cx, r.top + cy, r.right + cx, r.bottom + cy});
}

// Edge handles work from the present box and the pointer relative to it, corners from the press
// rectangle and the screen position. For edges the minimum size is applied after the bounds: with
// top 100, bottom 200 and p.y 95, the top would be 195 and is set back to 190.
RECT CSelectionalBox::ResizeByHandle(int code, RECT r, POINT p, POINT screen, const RECT& press, const RECT& b) {
  switch (code) {
    case kTop:
      r.top += p.y;
      if (r.top < b.top) r.top = b.top;
      if (r.bottom - r.top < kMinSize) r.top = r.bottom - kMinSize;
      return r;
    case kBottom:
      r.bottom = r.top + p.y;
      if (r.bottom > b.bottom) r.bottom = b.bottom;
      if (r.bottom - r.top < kMinSize) r.bottom = r.top + kMinSize;
      return r;
    case kLeft:
      r.left += p.x;
      if (r.left < b.left) r.left = b.left;
      if (r.right - r.left < kMinSize) r.left = r.right - kMinSize;
      return r;
    case kRight:
      r.right = r.left + p.x;
      if (r.right > b.right) r.right = b.right;
      if (r.right - r.left < kMinSize) r.right = r.left + kMinSize;
      return r;
    case kTopLeft:
    case kTopRight:
    case kBottomLeft:
    case kBottomRight:
      return ResizeCorner(code, screen, press, b);
    default:
      return r;
  }
}

LRESULT CSelectionalBox::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (GetFocus() != m_hWnd) SetFocus(m_hWnd);
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // The top bit of the result means the button is down now, which makes the SHORT negative.
  const bool buttonDown = GetAsyncKeyState(VK_LBUTTON) < 0;
  if (!buttonDown && m_handleMode != 2) {
    // Capture is taken before the hit test so that the move which leaves a handle still arrives
    // here, even over the see-through inside. That move finds no hit, releases the capture and
    // resets the cursor.
    if (GetCapture() != m_hWnd) SetCapture(m_hWnd);
    int hit = 0;
    // The map runs in ascending code order, so where handles overlap on a small box an edge wins
    // over a corner.
    for (const auto& [code, rect] : m_handles) {
      if (m_handleMode == 1 && !(code & kCornerBit)) continue;
      if (InsideRect(rect, p)) {
        hit = code;
        break;
      }
    }
    if (!hit) ReleaseCapture();
    SetHitCode(hit);
  } else if (buttonDown && (m_hitCode & kHandleBit)) {
    // No new hit test is made during the drag; the code from the last hover holds even when the
    // pointer runs off the handle.
    RECT r{}, b{};
    GetWindowRect(m_hWnd, &r);
    GetWindowRect(m_bounds, &b);
    POINT screen = p;
    // Converted before MoveBox, because p is relative to where the window stands now.
    ClientToScreen(m_hWnd, &screen);
    MoveBox(ResizeByHandle(m_hitCode, r, p, screen, m_pressRect, b));
  }
  return WindowImplBase::OnMouseMove(uMsg, wParam, lParam, bHandled);
}

LRESULT CSelectionalBox::OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (GetFocus() != m_hWnd) SetFocus(m_hWnd);
  // Stays unchanged through the drag, so rounding in the corner proportions does not add up from
  // step to step.
  GetWindowRect(m_hWnd, &m_pressRect);
  return WindowImplBase::OnLButtonDown(uMsg, wParam, lParam, bHandled);
}

LRESULT CSelectionalBox::OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // A press and release on a handle without movement also reports the end of a track.
  if (m_hitCode & kHandleBit) {
    SetHitCode(0);
    if (m_handler) m_handler->OnEndTrack();
  }
  return WindowImplBase::OnLButtonUp(uMsg, wParam, lParam, bHandled);
}
