/*
 * Draws a vertical scroll bar and turns mouse input into scroll positions for the container in
 * m_pOwner. Position and range live in the owner's cy values, not here; without an owner both read
 * as 0 and setting them does nothing. RailRect and GetThumbRect work out the geometry anew on each
 * call and serve both painting and hit testing, so what is drawn matches what can be clicked. A
 * drag starts with a press on the thumb, which records the pointer and position, and lasts until
 * the button is released.
 */
#include "duilib/CScrollBarUI.h"

#include <algorithm>
#include <cmath>

#include "Render.h"
#include "duilib/CContainerUI.h"

namespace DuiLib {

namespace {
constexpr int kDefaultWidth = 16;
constexpr int kMinThumb = 8;
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
}  // namespace

CScrollBarUI::CScrollBarUI() { m_cxyFixed.cx = kDefaultWidth; }

LPCTSTR CScrollBarUI::GetClass() const { return L"ScrollBarUI"; }

LPVOID CScrollBarUI::GetInterface(LPCTSTR pstrName) {
  if (EqualsNoCase(pstrName, L"ScrollBar")) return this;
  return CControlUI::GetInterface(pstrName);
}

int CScrollBarUI::GetScrollRange() const { return m_pOwner ? m_pOwner->GetScrollRange().cy : 0; }

void CScrollBarUI::SetScrollRange(int nRange) {
  if (!m_pOwner) return;
  // The horizontal range is handed back unchanged, as this bar controls only the vertical half. A
  // negative range becomes 0.
  m_pOwner->SetScrollRange(SIZE{m_pOwner->GetScrollRange().cx, std::max(0, nRange)});
  m_pOwner->SetScrollPos(m_pOwner->GetScrollPos());  // clamped into the new range
}

int CScrollBarUI::GetScrollPos() const { return m_pOwner ? m_pOwner->GetScrollPos().cy : 0; }

void CScrollBarUI::SetScrollPos(int nPos) {
  if (m_pOwner) m_pOwner->SetScrollPos(SIZE{m_pOwner->GetScrollPos().cx, nPos});
}

RECT CScrollBarUI::RailRect() const {
  RECT r = m_rcItem;
  // The end buttons are squares as wide as the bar.
  const int button = r.right - r.left;
  if (m_bShowButton1) r.top += button;
  if (m_bShowButton2) r.bottom -= button;
  // A bar too short for its buttons gets an empty rail instead of an inverted one: at width 16 and
  // height 20 with both buttons, top is 16 and bottom would be 4.
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

RECT CScrollBarUI::GetThumbRect() const {
  RECT rail = RailRect();
  const int railLen = rail.bottom - rail.top;
  const int range = GetScrollRange();
  const int view = m_pOwner ? std::max(1, m_pOwner->GetHeight()) : railLen;
  // With nothing to scroll the thumb fills the rail; this also keeps the division by range below
  // from hitting zero.
  if (range <= 0 || railLen <= 0) return rail;
  // The thumb takes the visible share of the content. For a rail of 200, a view of 100 and a range
  // of 300 it is 200 * 100 / 400 = 50 long, and at position 150 it starts 150 * 150 / 300 = 75
  // below the rail's top.
  int thumb = std::max(kMinThumb, static_cast<int>(static_cast<double>(railLen) * view / (view + range)));
  // The minimum length may exceed a very short rail; without this cap the travel railLen - thumb
  // would be negative.
  thumb = std::min(thumb, railLen);
  const int top =
      rail.top + static_cast<int>(std::lround(static_cast<double>(railLen - thumb) * GetScrollPos() / range));
  return RECT{rail.left, top, rail.right, top + thumb};
}

void CScrollBarUI::GetImages(std::vector<CDuiString>* images) const {
  CControlUI::GetImages(images);
  for (const CDuiString* image :
       {&m_sBkImage2, &m_sRailImage, &m_sThumbNormal, &m_sThumbHot, &m_sThumbPushed, &m_sButton1, &m_sButton2})
    if (!image->empty()) images->push_back(*image);
}

bool CScrollBarUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  std::wstring v = pstrValue;
  if (EqualsNoCase(pstrName, L"showbutton1"))
    m_bShowButton1 = render::ParseBool(v);
  else if (EqualsNoCase(pstrName, L"showbutton2"))
    m_bShowButton2 = render::ParseBool(v);
  else if (EqualsNoCase(pstrName, L"linesize"))
    SetLineSize(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  else if (EqualsNoCase(pstrName, L"bknormalimage"))
    m_sBkImage2 = v;
  else if (EqualsNoCase(pstrName, L"railnormalimage"))
    m_sRailImage = v;
  else if (EqualsNoCase(pstrName, L"thumbnormalimage"))
    m_sThumbNormal = v;
  else if (EqualsNoCase(pstrName, L"thumbhotimage"))
    m_sThumbHot = v;
  else if (EqualsNoCase(pstrName, L"thumbpushedimage"))
    m_sThumbPushed = v;
  else if (EqualsNoCase(pstrName, L"button1normalimage"))
    m_sButton1 = v;
  else if (EqualsNoCase(pstrName, L"button2normalimage"))
    m_sButton2 = v;
  else if (EqualsNoCase(pstrName, L"bkhotimage") || EqualsNoCase(pstrName, L"bkpushedimage") ||
           EqualsNoCase(pstrName, L"railhotimage") || EqualsNoCase(pstrName, L"railpushedimage") ||
           EqualsNoCase(pstrName, L"button1hotimage") || EqualsNoCase(pstrName, L"button1pushedimage") ||
           EqualsNoCase(pstrName, L"button2hotimage") || EqualsNoCase(pstrName, L"button2pushedimage") ||
           EqualsNoCase(pstrName, L"thumbdisabledimage") || EqualsNoCase(pstrName, L"bkdisabledimage") ||
           EqualsNoCase(pstrName, L"hor")) {
    AddCustomAttribute(pstrName, pstrValue);  // states this bar draws with its normal pictures
  } else {
    return CControlUI::SetAttribute(pstrName, pstrValue);
  }
  Invalidate();
  return true;
}

void CScrollBarUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    // The second of two quick presses arrives as a double click, so it has to act as a press or
    // fast clicking would lose steps.
    case UIEVENT_DBLCLICK: {
      RECT thumb = GetThumbRect();
      RECT rail = RailRect();
      if (Inside(thumb, event.ptMouse)) {
        m_bDragging = true;
        m_nDragStartY = event.ptMouse.y;
        m_nDragStartPos = GetScrollPos();
      } else if (Inside(rail, event.ptMouse)) {
        // A page is the owner's height less one line, so some content stays in view across the
        // jump: height 100 and line size 20 give 80. The line size is the lower limit for short
        // owners.
        const int page = m_pOwner ? std::max(m_nLineSize, m_pOwner->GetHeight() - m_nLineSize) : m_nLineSize;
        SetScrollPos(GetScrollPos() + (event.ptMouse.y < thumb.top ? -page : page));
      } else if (event.ptMouse.y < rail.top) {
        SetScrollPos(GetScrollPos() - m_nLineSize);
      } else {
        SetScrollPos(GetScrollPos() + m_nLineSize);
      }
      Invalidate();
      return;
    }
    case UIEVENT_MOUSEMOVE:
      if (m_bDragging) {
        RECT rail = RailRect();
        RECT thumb = GetThumbRect();
        // Pixels the thumb can travel. When it fills the rail there are none, and the drag is
        // ignored rather than dividing by zero.
        const int free = (rail.bottom - rail.top) - (thumb.bottom - thumb.top);
        if (free > 0) {
          const double perPixel = static_cast<double>(GetScrollRange()) / free;
          // Computed from the start of the drag, not from the last move, so rounding errors do not
          // add up. With range 300 over 150 free pixels, one pixel is 2 units: moving 10 down from
          // position 40 gives 60.
          SetScrollPos(m_nDragStartPos + static_cast<int>(std::lround((event.ptMouse.y - m_nDragStartY) * perPixel)));
        }
      } else {
        bool hot = Inside(GetThumbRect(), event.ptMouse);
        // Repaints only when the hot state flips, not on each mouse move.
        if (hot != m_bThumbHot) {
          m_bThumbHot = hot;
          Invalidate();
        }
      }
      return;
    case UIEVENT_BUTTONUP:
      m_bDragging = false;
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      // m_bDragging is left alone, so leaving the bar does not end a drag; only the button release
      // does.
      m_bThumbHot = false;
      Invalidate();
      return;
    case UIEVENT_SCROLLWHEEL:
      // The owner handles the wheel itself, so its own scrolling rules apply over the bar too.
      if (m_pOwner) m_pOwner->DoEvent(event);
      return;
    default:
      CControlUI::DoEvent(event);
  }
}

void CScrollBarUI::DoPaint(cairo_t* cr, const RECT& rcPaint) {
  (void)rcPaint;
  if (!IsVisible()) return;
  PaintBkColor(cr);
  // The default grey is drawn only if there is neither a picture nor a background colour;
  // otherwise it would cover the colour painted just above.
  if (!render::DrawImage(cr, m_rcItem, m_sBkImage2) && !m_dwBkColor) render::FillRect(cr, m_rcItem, 0xFFF0F0F0);
  const int button = m_rcItem.right - m_rcItem.left;
  if (m_bShowButton1) {
    RECT b{m_rcItem.left, m_rcItem.top, m_rcItem.right, m_rcItem.top + button};
    if (!render::DrawImage(cr, b, m_sButton1)) render::FillRect(cr, b, 0xFFD0D0D0);
  }
  if (m_bShowButton2) {
    RECT b{m_rcItem.left, m_rcItem.bottom - button, m_rcItem.right, m_rcItem.bottom};
    if (!render::DrawImage(cr, b, m_sButton2)) render::FillRect(cr, b, 0xFFD0D0D0);
  }
  RECT rail = RailRect();
  render::DrawImage(cr, rail, m_sRailImage);
  // GetThumbRect would return the whole rail here, so the thumb is left out when there is nothing
  // to scroll.
  if (GetScrollRange() <= 0) return;
  RECT thumb = GetThumbRect();
  // Pushed goes before hot, and a state without a picture of its own falls through to the next,
  // ending at the normal one.
  const CDuiString& image = m_bDragging && !m_sThumbPushed.empty() ? m_sThumbPushed
                            : m_bThumbHot && !m_sThumbHot.empty()  ? m_sThumbHot
                                                                   : m_sThumbNormal;
  if (!render::DrawImage(cr, thumb, image)) render::FillRect(cr, thumb, 0xFF9A9A9A);
}

}  // namespace DuiLib
