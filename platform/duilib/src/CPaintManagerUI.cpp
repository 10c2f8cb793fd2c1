/*
 * Runs the control tree of one window. MessageHandler offers each message to the filters, then
 * paints, or turns mouse, key and timer messages into TEventUI calls on controls; news from the
 * controls goes out through SendNotify to the notifiers. Layout is lazy: changes set a flag, and
 * LayoutIfNeeded does the work before painting or hit testing. Focus, hover, pressed and tooltip
 * controls are plain pointers that ReapControl must clear before a control goes. Handlers may
 * change them during a call, so several steps check them again afterwards.
 */
#include "duilib/CPaintManagerUI.h"

#include <cairo.h>

#include <algorithm>
#include <cwctype>

#include "CToolTipWnd.h"
#include "Render.h"
#include "duilib/COptionUI.h"
#include "thread_check.h"
#include "win32/messages.h"
#include "win32/windows.h"

namespace DuiLib {

namespace {
HINSTANCE g_instance = nullptr;
// Shared by all managers in the process. The static inside the function is built on first use, so
// it does not depend on the order of static initialisation.
CDuiString& ResourcePath() {
  static CDuiString path;
  return path;
}
std::wstring Lower(const wchar_t* s) {
  std::wstring r = s ? s : L"";
  for (auto& c : r) c = static_cast<wchar_t>(towlower(c));
  return r;
}
// The tooltip's own timer on the window, apart from the controls' timers (0x1000 on).
constexpr UINT_PTR kToolTipTimer = 0x0FFF;
constexpr UINT kToolTipDelayMs = 400;
constexpr UINT kDestroy = 0x0002;
// A window's controls are touched on its thread only (other threads post to the window).
constexpr char kWindowThread[] = "window's thread";
DWORD WindowThread(HWND hwnd) { return hwnd ? ::GetWindowThreadProcessId(hwnd, nullptr) : 0; }
}  // namespace

CPaintManagerUI::CPaintManagerUI() {
  m_defaultFont.sFontName = L"sans";
  m_defaultFont.iSize = 12;
}

// The tooltip and timers go first, while the controls they refer to still exist. The root is
// deleted through a copy, so a control that calls back while being destroyed finds m_pRoot already
// null.
CPaintManagerUI::~CPaintManagerUI() {
  HideToolTip();
  for (auto& t : m_timers) ::KillTimer(m_hWnd, t.key);
  m_timers.clear();
  CControlUI* root = m_pRoot;
  m_pRoot = nullptr;
  delete root;
  if (m_hDcPaint) ::ReleaseDC(m_hWnd, m_hDcPaint);
}

void CPaintManagerUI::SetInstance(HINSTANCE hInst) { g_instance = hInst; }
HINSTANCE CPaintManagerUI::GetInstance() { return g_instance; }

// Stores the path with forward slashes and one at the end: "C:\skins" becomes "C:/skins/". An
// empty path stays empty, so relative names are then used as they are.
void CPaintManagerUI::SetResourcePath(LPCTSTR pStrPath) {
  std::wstring p = pStrPath ? pStrPath : L"";
  std::replace(p.begin(), p.end(), L'\\', L'/');
  if (!p.empty() && p.back() != L'/') p += L'/';
  ResourcePath() = p;
}

CDuiString CPaintManagerUI::GetResourcePath() { return ResourcePath(); }

void CPaintManagerUI::Init(HWND hWnd) { m_hWnd = hWnd; }

// Fetched on first use and kept; the destructor releases it.
HDC CPaintManagerUI::GetPaintDC() const {
  if (!m_hDcPaint && m_hWnd) m_hDcPaint = ::GetDC(m_hWnd);
  return m_hDcPaint;
}

// Takes ownership of the control as the new root and deletes the previous one. Attaching the
// present root again deletes nothing and only initialises it anew.
bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
  LC_CHECK_THREAD_ID(WindowThread(m_hWnd), kWindowThread);
  if (!pControl) return false;
  if (m_pRoot && m_pRoot != pControl) {
    CControlUI* old = m_pRoot;
    // Cleared before the delete, so nothing called while the old tree is destroyed can reach it
    // through these pointers.
    m_pRoot = nullptr;
    m_pFocus = m_pEventHover = m_pEventClick = nullptr;
    delete old;
  }
  m_pRoot = pControl;
  NeedUpdate();
  return InitControls(pControl, nullptr);
}

bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
  if (!pControl) return false;
  // Without a given parent the control keeps the one it has, so a subtree already in place can be
  // initialised again.
  pControl->SetManager(this, pParent ? pParent : pControl->GetParent(), true);
  NeedUpdate();
  return true;
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR pstrName) const {
  LC_CHECK_THREAD_ID(WindowThread(m_hWnd), kWindowThread);
  return m_pRoot && pstrName ? m_pRoot->FindSubControl(pstrName) : nullptr;
}

// Positions may be out of date after a change or a resize, so the layout is brought up to date
// before the hit test, even in this const method.
CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  const_cast<CPaintManagerUI*>(this)->LayoutIfNeeded();
  return m_pRoot ? m_pRoot->FindControlAt(pt) : nullptr;
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const {
  if (!pParent) pParent = m_pRoot;
  return pParent && pstrName ? pParent->FindSubControl(pstrName) : nullptr;
}

// Keeps a plain pointer, so a notifier must remove itself before it is destroyed. Duplicates are
// refused, which keeps it to one call per message.
bool CPaintManagerUI::AddNotifier(INotifyUI* pNotifier) {
  if (!pNotifier || std::find(m_notifiers.begin(), m_notifiers.end(), pNotifier) != m_notifiers.end()) return false;
  m_notifiers.push_back(pNotifier);
  return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* pNotifier) {
  auto it = std::find(m_notifiers.begin(), m_notifiers.end(), pNotifier);
  if (it == m_notifiers.end()) return false;
  m_notifiers.erase(it);
  return true;
}

void CPaintManagerUI::SendNotify(TNotifyUI& Msg) {
  LC_CHECK_THREAD_ID(WindowThread(m_hWnd), kWindowThread);
  Msg.hWnd = m_hWnd;
  if (!Msg.dwTimestamp) Msg.dwTimestamp = static_cast<DWORD>(GetTickCount64());
  // Handlers may add or remove notifiers. Walking a copy keeps the loop valid, the check below
  // skips those removed meanwhile, and new ones wait for the next message.
  std::vector<INotifyUI*> snapshot = m_notifiers;
  for (INotifyUI* n : snapshot) {
    if (std::find(m_notifiers.begin(), m_notifiers.end(), n) == m_notifiers.end()) continue;
    n->Notify(Msg);
  }
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam, LPARAM lParam) {
  TNotifyUI msg;
  msg.sType = pstrMessage;
  msg.pSender = pControl;
  msg.wParam = wParam;
  msg.lParam = lParam;
  POINT pt{0, 0};
  // Receivers get the pointer in client coordinates; without a window the screen position is left
  // as it is.
  if (::GetCursorPos(&pt) && m_hWnd) ::ScreenToClient(m_hWnd, &pt);
  msg.ptMouse = pt;
  SendNotify(msg);
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter) {
  if (!pFilter || std::find(m_filters.begin(), m_filters.end(), pFilter) != m_filters.end()) return false;
  m_filters.push_back(pFilter);
  return true;
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter) {
  auto it = std::find(m_filters.begin(), m_filters.end(), pFilter);
  if (it == m_filters.end()) return false;
  m_filters.erase(it);
  return true;
}

// The returned id is the index in the table, so the first font added to an empty table is 0.
int CPaintManagerUI::AddFont(LPCTSTR name, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  TFontInfo f;
  f.sFontName = name;
  f.iSize = nSize;
  f.bBold = bBold;
  f.bUnderline = bUnderline;
  f.bItalic = bItalic;
  m_fonts.push_back(f);
  Invalidate();
  return static_cast<int>(m_fonts.size()) - 1;
}

void CPaintManagerUI::SetFont(int id, LPCTSTR name, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  if (id < 0) return;
  // Fills the gap with the default font as it is now: id 3 in an empty table creates four entries,
  // with 0 to 2 as copies. A later SetDefaultFont does not change those.
  if (static_cast<size_t>(id) >= m_fonts.size()) m_fonts.resize(static_cast<size_t>(id) + 1, m_defaultFont);
  TFontInfo& f = m_fonts[static_cast<size_t>(id)];
  f.sFontName = name;
  f.iSize = nSize;
  f.bBold = bBold;
  f.bUnderline = bUnderline;
  f.bItalic = bItalic;
  Invalidate();
}

// The pointer leads into the vector, so it must not be kept across AddFont or a SetFont that grows
// the table.
const TFontInfo* CPaintManagerUI::GetFontInfo(int id) const {
  if (id < 0 || static_cast<size_t>(id) >= m_fonts.size()) return nullptr;
  return &m_fonts[static_cast<size_t>(id)];
}

void CPaintManagerUI::SetDefaultFont(LPCTSTR name, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  m_defaultFont.sFontName = name;
  m_defaultFont.iSize = nSize;
  m_defaultFont.bBold = bBold;
  m_defaultFont.bUnderline = bUnderline;
  m_defaultFont.bItalic = bItalic;
}

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR cls, LPCTSTR list) {
  // Keys are stored in lower case, which makes lookups ignore case. A second list for the same
  // class replaces the first.
  m_defaultAttrs[Lower(cls)] = list ? list : L"";
}

LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR cls) const {
  auto it = m_defaultAttrs.find(Lower(cls));
  return it == m_defaultAttrs.end() ? nullptr : it->second.c_str();
}

void CPaintManagerUI::SetFocus(CControlUI* pControl) {
  if (pControl == m_pFocus) return;
  CControlUI* old = m_pFocus;
  // Set before the old control is told, so its handlers already see the new focus.
  m_pFocus = pControl;
  if (old) {
    TEventUI e;
    e.Type = UIEVENT_KILLFOCUS;
    e.pSender = old;
    old->DoEvent(e);
    SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
  }
  // A "killfocus" handler may have moved the focus or removed the control; in that case it must
  // not be told that it has the focus.
  if (pControl && m_pFocus == pControl) {
    TEventUI e;
    e.Type = UIEVENT_SETFOCUS;
    e.pSender = pControl;
    pControl->DoEvent(e);
    SendNotify(pControl, DUI_MSGTYPE_SETFOCUS);
  }
}

// Each pair of control and id gets a window timer key of its own, so two controls can both use id
// 1. Setting an existing pair again restarts it under the same key with the new interval.
bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
  if (!m_hWnd || !pControl) return false;
  for (auto& t : m_timers) {
    if (t.control == pControl && t.id == nTimerID) return ::SetTimer(m_hWnd, t.key, uElapse, nullptr) != 0;
  }
  UINT_PTR key = m_nextTimerKey++;
  if (!::SetTimer(m_hWnd, key, uElapse, nullptr)) return false;
  m_timers.push_back(TimerInfo{pControl, nTimerID, key});
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
  for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
    if (it->control == pControl && it->id == nTimerID) {
      ::KillTimer(m_hWnd, it->key);
      m_timers.erase(it);
      return true;
    }
  }
  return false;
}

void CPaintManagerUI::Invalidate() {
  LC_CHECK_THREAD_ID(WindowThread(m_hWnd), kWindowThread);
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Falls back to the initial size when there is no window or its client area is empty, so a layout
// can be made before the window exists.
SIZE CPaintManagerUI::GetClientSize() const {
  RECT rc{0, 0, 0, 0};
  if (m_hWnd && ::GetClientRect(m_hWnd, &rc) && rc.right > 0 && rc.bottom > 0) return SIZE{rc.right, rc.bottom};
  return m_szInitWindowSize;
}

void CPaintManagerUI::LayoutIfNeeded() {
  if (!m_pRoot) return;
  SIZE sz = GetClientSize();
  if (!m_bUpdateNeeded && sz.cx == m_szLaidOut.cx && sz.cy == m_szLaidOut.cy) return;
  // Cleared before SetPos, so a request made during the layout survives and causes another pass.
  m_bUpdateNeeded = false;
  m_szLaidOut = sz;
  m_pRoot->SetPos(RECT{0, 0, sz.cx, sz.cy}, false);
}

// Draws into the caller's buffer instead of the window. The layout still follows GetClientSize,
// not the width and height given here.
void CPaintManagerUI::Render(uint32_t* pixels, int width, int height) {
  LayoutIfNeeded();
  render::DrawOnPixels(pixels, width, height, [&](cairo_t* cr) { DrawContent(cr, width, height); });
}

bool CPaintManagerUI::IsShaped() const { return m_bLayered || m_szRoundCorner.cx > 0 || m_szRoundCorner.cy > 0; }

void CPaintManagerUI::DrawContent(cairo_t* cr, int width, int height) {
  cairo_save(cr);
  if (m_szRoundCorner.cx > 0 || m_szRoundCorner.cy > 0) {
    // Corners rounded with the given ellipse; outside them the window is cut away.
    double rx = m_szRoundCorner.cx / 2.0, ry = m_szRoundCorner.cy / 2.0;
    // The stored size is the whole ellipse, so 20 by 20 gives radii of 10, and the top right curve
    // runs from (width - 10, 0) to (width, 10).
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, 0, 0);
    cairo_move_to(cr, rx, 0);
    cairo_line_to(cr, width - rx, 0);
    cairo_curve_to(cr, width - rx / 2, 0, width, ry / 2, width, ry);
    cairo_line_to(cr, width, height - ry);
    cairo_curve_to(cr, width, height - ry / 2, width - rx / 2, height, width - rx, height);
    cairo_line_to(cr, rx, height);
    cairo_curve_to(cr, rx / 2, height, 0, height - ry / 2, 0, height - ry);
    cairo_line_to(cr, 0, ry);
    cairo_curve_to(cr, 0, ry / 2, rx / 2, 0, rx, 0);
    cairo_close_path(cr);
    // Cairo does not keep the path in the saved state, so it outlives this restore. The clip made
    // from it lasts until the outer restore at the end.
    cairo_restore(cr);
    cairo_clip(cr);
  }
  if (!m_bLayered) {
    // A plain window is opaque; a layered one shows through where its skin draws nothing.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  if (m_pRoot) m_pRoot->DoPaint(cr, RECT{0, 0, width, height});
  cairo_restore(cr);
}

void CPaintManagerUI::Paint() {
  LayoutIfNeeded();
  const bool shaped = IsShaped();
  std::vector<uint8_t> alpha;
  render::PaintWindow(
      m_hWnd, [this](cairo_t* cr, int w, int h) { DrawContent(cr, w, h); }, shaped ? &alpha : nullptr);
  // The window is reshaped only when the alpha mask differs from the last one applied, so
  // repainting with the same outline skips that work.
  if (shaped && alpha != m_shape) {
    RECT rc{0, 0, 0, 0};
    ::GetClientRect(m_hWnd, &rc);
    render::ApplyWindowShape(m_hWnd, alpha, rc.right, rc.bottom);
    m_shape.swap(alpha);
  }
}

void CPaintManagerUI::AddOptionGroup(LPCTSTR name, COptionUI* pControl) {
  // Creates the group on first use; RemoveOptionGroup erases it again when its last member leaves.
  auto& v = m_groups[name];
  if (std::find(v.begin(), v.end(), pControl) == v.end()) v.push_back(pControl);
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR name, COptionUI* pControl) {
  auto it = m_groups.find(name);
  if (it == m_groups.end()) return;
  auto& v = it->second;
  v.erase(std::remove(v.begin(), v.end(), pControl), v.end());
  if (v.empty()) m_groups.erase(it);
}

// Returns a copy, so a caller's loop does not depend on the stored vector staying unchanged.
std::vector<COptionUI*> CPaintManagerUI::GetOptionGroup(LPCTSTR name) const {
  auto it = m_groups.find(name);
  return it == m_groups.end() ? std::vector<COptionUI*>{} : it->second;
}

// Drops what the manager remembers about a control that is going away. The test climbs the parent
// chain, so removing a panel also clears the focus on an edit inside it; parent links must still
// be intact at this point. Timers are matched on the control itself only.
void CPaintManagerUI::ReapControl(CControlUI* pControl) {
  auto inside = [&](CControlUI* c) {
    for (CControlUI* p = c; p; p = p->GetParent())
      if (p == pControl) return true;
    return false;
  };
  if (m_pFocus && inside(m_pFocus)) m_pFocus = nullptr;
  if (m_pEventHover && inside(m_pEventHover)) m_pEventHover = nullptr;
  if (m_pEventClick && inside(m_pEventClick)) m_pEventClick = nullptr;
  if (m_pToolTipFor && inside(m_pToolTipFor)) HideToolTip();
  for (auto it = m_timers.begin(); it != m_timers.end();) {
    if (it->control == pControl) {
      ::KillTimer(m_hWnd, it->key);
      // erase returns the next entry, so the iterator advances only in the other branch.
      it = m_timers.erase(it);
    } else {
      ++it;
    }
  }
  if (m_pRoot == pControl) m_pRoot = nullptr;
}

HWND CPaintManagerUI::GetToolTipWindow() const { return m_hToolTip && ::IsWindow(m_hToolTip) ? m_hToolTip : nullptr; }

// Ends a press early: with m_pEventClick cleared, the coming button release reaches no control.
void CPaintManagerUI::ReleaseCapture() {
  m_pEventClick = nullptr;
  if (m_hWnd && ::GetCapture() == m_hWnd) ::ReleaseCapture();
}

void CPaintManagerUI::ShowToolTip() {
  // Window timers repeat, so this one is stopped at its first tick to act just once per hover.
  if (m_hWnd) ::KillTimer(m_hWnd, kToolTipTimer);
  CControlUI* c = m_pEventHover;
  if (!c || c->GetToolTip().empty() || !m_hWnd || GetToolTipWindow()) return;
  POINT pt{0, 0};
  ::GetCursorPos(&pt);
  // Below the pointer, so the pointer stays over the control.
  if (CToolTipWnd* tip = CToolTipWnd::Show(this, c->GetToolTip(), POINT{pt.x, pt.y + 20})) {
    m_hToolTip = tip->GetHWND();
    m_pToolTipFor = c;
  }
}

void CPaintManagerUI::HideToolTip() {
  if (m_hWnd) ::KillTimer(m_hWnd, kToolTipTimer);
  // The members are cleared first, so a call back into the manager during destruction finds no
  // tooltip. DestroyWindow fails on a thread that does not own the window, and WM_CLOSE is posted
  // instead.
  HWND tip = m_hToolTip;
  m_hToolTip = nullptr;
  m_pToolTipFor = nullptr;
  if (tip && ::IsWindow(tip) && !::DestroyWindow(tip)) ::PostMessageW(tip, WM_CLOSE, 0, 0);
}

// Moves the hover from one control to another: the old tooltip goes, the delay for a new one
// starts if the control has a text, and the old control hears of the leave before the new one
// hears of the enter.
void CPaintManagerUI::SetHot(CControlUI* pControl, POINT pt) {
  if (pControl == m_pEventHover) return;
  CControlUI* old = m_pEventHover;
  m_pEventHover = pControl;
  HideToolTip();
  if (pControl && !pControl->GetToolTip().empty() && m_hWnd)
    ::SetTimer(m_hWnd, kToolTipTimer, kToolTipDelayMs, nullptr);
  if (old) {
    TEventUI e;
    e.Type = UIEVENT_MOUSELEAVE;
    e.pSender = old;
    e.ptMouse = pt;
    old->DoEvent(e);
  }
  // The leave handler may have changed the hover or removed the control, so the enter event is
  // sent only if it is still the hovered one.
  if (pControl && m_pEventHover == pControl) {
    TEventUI e;
    e.Type = UIEVENT_MOUSEENTER;
    e.pSender = pControl;
    e.ptMouse = pt;
    pControl->DoEvent(e);
  }
}

// From press to release, moves go to the pressed control even when the pointer is elsewhere, and
// the hover stays frozen. Presses need an enabled control, while moves and hover also reach
// disabled ones.
void CPaintManagerUI::RouteMouse(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  POINT pt = MouseLParamToPoint(lParam);
  TEventUI e;
  e.ptMouse = pt;
  e.wParam = wParam;
  e.lParam = lParam;
  e.dwTimestamp = static_cast<DWORD>(GetTickCount64());
  auto enabledAt = [&]() -> CControlUI* {
    CControlUI* c = FindControl(pt);
    return c && c->IsEnabled() ? c : nullptr;
  };
  switch (uMsg) {
    case msg::kMouseMove: {
      CControlUI* hit = FindControl(pt);
      if (!m_pEventClick) SetHot(hit, pt);
      CControlUI* target = m_pEventClick ? m_pEventClick : hit;
      if (target) {
        e.Type = UIEVENT_MOUSEMOVE;
        e.pSender = target;
        target->DoEvent(e);
      }
      break;
    }
    case msg::kLButtonDown:
    case msg::kLButtonDblClk: {
      HideToolTip();
      CControlUI* c = enabledAt();
      if (!c) break;
      // Recorded before the focus moves, so that a handler removing the control or ending the
      // press shows up in the check after SetFocus.
      m_pEventClick = c;
      SetFocus(c);                    // a press moves the focus, so the previous control hears "killfocus"
      if (m_pEventClick != c) break;  // a focus handler removed it
      if (m_hWnd) ::SetCapture(m_hWnd);
      e.Type = uMsg == msg::kLButtonDown ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK;
      e.pSender = c;
      c->DoEvent(e);
      break;
    }
    case msg::kLButtonUp: {
      if (m_hWnd && ::GetCapture() == m_hWnd) ::ReleaseCapture();
      CControlUI* c = m_pEventClick;
      // Cleared before the event, so a handler that deletes the control or runs its own message
      // loop leaves no stale press behind. The release goes to the pressed control wherever the
      // pointer is; ptMouse tells it where.
      m_pEventClick = nullptr;
      if (!c) break;
      e.Type = UIEVENT_BUTTONUP;
      e.pSender = c;
      c->DoEvent(e);
      break;
    }
    case msg::kRButtonDown: {
      CControlUI* c = enabledAt();
      if (!c) break;
      e.Type = UIEVENT_RBUTTONDOWN;
      e.pSender = c;
      c->DoEvent(e);
      break;
    }
    case msg::kMouseWheel: {
      CControlUI* c = m_pEventHover;
      if (!c) break;
      // A high word of 0xFF88 is -120 as a signed value and gives 1; 0x0078 is 120 and gives 0.
      e.Type = UIEVENT_SCROLLWHEEL;
      // Down (toward the user) when the signed delta in the high word is negative.
      e.wParam = static_cast<int16_t>((wParam >> 16) & 0xFFFF) < 0 ? 1 : 0;
      e.pSender = c;
      c->DoEvent(e);
      break;
    }
    case msg::kMouseLeave:
      if (!m_pEventClick) SetHot(nullptr, pt);
      break;
    default:
      break;
  }
}

// Returning true means the message is dealt with and lRes is its result; false leaves further
// handling to the caller. Filters come first and can keep a message from the controls. As in
// SendNotify, they are walked on a copy, and those removed meanwhile are skipped.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  lRes = 0;
  std::vector<IMessageFilterUI*> filters = m_filters;
  for (IMessageFilterUI* f : filters) {
    if (std::find(m_filters.begin(), m_filters.end(), f) == m_filters.end()) continue;
    bool handled = false;
    LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      lRes = r;
      return true;
    }
  }
  switch (uMsg) {
    case msg::kPaint:
      if (!m_hWnd) return false;
      Paint();
      return true;
    case kDestroy:
      HideToolTip();
      return false;
    case msg::kSize:
      NeedUpdate();
      return false;
    case WM_TIMER:
      if (wParam == kToolTipTimer) {
        ShowToolTip();
        return true;
      }
      for (auto& t : m_timers) {
        if (t.key == wParam) {
          TEventUI e;
          e.Type = UIEVENT_TIMER;
          e.pSender = t.control;
          e.wParam = t.id;
          // The handler may set or kill timers and so move the vector's entries; t is not touched
          // after this call, and the loop ends at once.
          t.control->DoEvent(e);
          return true;
        }
      }
      return false;
    case msg::kMouseMove:
    case msg::kLButtonDown:
    case msg::kLButtonDblClk:
    case msg::kLButtonUp:
    case msg::kRButtonDown:
    case msg::kMouseWheel:
    case msg::kMouseLeave:
      RouteMouse(uMsg, wParam, lParam);
      // Mouse messages count as not handled even when a control reacted, so the caller still sees
      // them.
      return false;
    case msg::kKeyDown:
    case msg::kChar:
      if (m_pFocus && m_pFocus->IsEnabled()) {
        TEventUI e;
        e.Type = uMsg == msg::kChar ? UIEVENT_CHAR : UIEVENT_KEYDOWN;
        // Holds a character for a char message, but a virtual key code for a key press.
        e.chKey = static_cast<TCHAR>(wParam);
        e.pSender = m_pFocus;
        e.wParam = wParam;
        e.lParam = lParam;
        m_pFocus->DoEvent(e);
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace DuiLib
