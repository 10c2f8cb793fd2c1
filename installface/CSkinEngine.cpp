/*
 * Runs a frameless window whose look, size and drag areas come from a layout file. Window messages
 * enter through HandleMessage, which deals with creation, hit testing, script timers and the
 * installer's own messages, then offers what is left to the paint manager and finally to
 * DefWindowProcW. Control events come back from the paint manager through Notify, and both they
 * and timer ticks end in the plug-in's RunFunction with a script address. The bind table exists
 * only between a successful WM_CREATE and WM_DESTROY, so binds made outside that span are dropped.
 */
#include "CSkinEngine.h"

#include "InstallfacePlugin.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CTabLayoutUI.h"

namespace DuiLib {

namespace {

constexpr UINT kNcCalcSize = 0x0083, kNcHitTest = 0x0084, kNcPaint = 0x0085, kNcActivate = 0x0086;
constexpr WPARAM kScMaximize = 0xF030, kScSize = 0xF000;
constexpr LRESULT kHtClient = 1, kHtCaption = 2, kHtLeft = 10, kHtRight = 11, kHtTop = 12, kHtTopLeft = 13,
                  kHtTopRight = 14, kHtBottom = 15, kHtBottomLeft = 16, kHtBottomRight = 17;

}  // namespace

void CSkinEngine::Bind(const std::wstring& controlName, int address) {
  if (m_binds) (*m_binds)[controlName] = address;
}

// The address doubles as the timer id, so starting the same address again replaces the running
// timer with the new interval, and the set still holds it once. Nothing is recorded when there is
// no window or SetTimer fails.
void CSkinEngine::StartScriptTimer(UINT_PTR address, UINT intervalMs) {
  if (!m_hWnd || !::SetTimer(m_hWnd, address, intervalMs, nullptr)) return;
  m_scriptTimers.insert(address);
}

// A tick already queued when the timer is killed finds its address gone from the set and no longer
// runs the script.
void CSkinEngine::StopScriptTimer(UINT_PTR address) {
  if (m_hWnd) ::KillTimer(m_hWnd, address);
  m_scriptTimers.erase(address);
}

int CSkinEngine::SelectPage(const wchar_t* tabName, int step) {
  CControlUI* control = tabName ? m_pm.FindControl(tabName) : nullptr;
  auto* tab = control ? static_cast<CTabLayoutUI*>(control->GetInterface(L"TabLayout")) : nullptr;
  if (!tab) return -1;
  const int current = tab->GetCurSel();
  // A step back from index 0 would ask for -1, so it is refused here and the script sees -1.
  if (step < 0 && current <= 0) return -1;
  tab->SelectItem(current + step);  // refused past the last item
  return 0;
}

// The event type is compared without regard to case, but the control name must match the bound
// name exactly.
void CSkinEngine::Notify(TNotifyUI& msg) {
  if (!m_binds || m_binds->empty() || !msg.pSender) return;
  if (!EqualsNoCase(msg.sType.c_str(), DUI_MSGTYPE_CLICK) && !EqualsNoCase(msg.sType.c_str(), DUI_MSGTYPE_TEXTCHANGED))
    return;
  auto it = m_binds->find(msg.pSender->GetName());
  if (it == m_binds->end()) return;
  installface::Plugin().RunFunction(it->second);
}

LRESULT CSkinEngine::OnCreate() {
  // No frame: the layout's caption band and size box stand in for it.
  const LONG_PTR style = GetWindowLongPtrW(m_hWnd, GWL_STYLE);
  // The mask clears 0x00C00000, the WS_CAPTION bits, and the added 0x06000000 is WS_CLIPSIBLINGS
  // with WS_CLIPCHILDREN.
  SetWindowLongPtrW(m_hWnd, GWL_STYLE, (style & 0xFF3FFFFF) | 0x06000000);
  m_pm.Init(m_hWnd);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(m_layoutFile.c_str(), nullptr, nullptr, &m_pm);
  // Returning -1 makes window creation fail. m_binds and m_created are still unset, so WM_DESTROY
  // posts no quit message and OnFinalMessage leaves the object to its creator.
  if (!root) return -1;  // no skin, no window
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  // The layout gives the size.
  const SIZE size = m_pm.GetInitSize();
  RECT rc{};
  GetWindowRect(m_hWnd, &rc);
  // The window keeps its top left corner, and a layout without a positive width and height leaves
  // the size as created.
  if (size.cx > 0 && size.cy > 0) MoveWindow(m_hWnd, rc.left, rc.top, size.cx, size.cy, FALSE);
  ::ShowWindow(m_hWnd, SW_HIDE);
  m_binds = new std::map<std::wstring, int>;
  m_created = true;
  return 0;
}

// Answers in order of precedence: resize edges with corners before sides, then the caption band,
// then plain client area. The size box holds border widths, not coordinates: in a client area 600
// wide with a right border of 4, x = 597 is past 596 and counts as the right edge.
LRESULT CSkinEngine::HitTest(LPARAM lParam) {
  // Screen coordinates are signed 16-bit halves, negative on a monitor left of or above the
  // primary one: 0xFFF6 must read as -10, not 65526.
  POINT pt{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
  ScreenToClient(m_hWnd, &pt);
  RECT client{};
  GetClientRect(m_hWnd, &client);
  const RECT box = m_pm.GetSizeBox();
  const bool maximized = (GetWindowLongPtrW(m_hWnd, GWL_STYLE) & WS_MAXIMIZE) != 0;
  // A maximized window offers no resize edges, so its border pixels fall through to the caption
  // test.
  if (!maximized) {
    if (pt.y < client.top + box.top) {
      if (pt.x < client.left + box.left) return kHtTopLeft;
      if (pt.x > client.right - box.right) return kHtTopRight;
      return kHtTop;
    }
    if (pt.y > client.bottom - box.bottom) {
      if (pt.x < client.left + box.left) return kHtBottomLeft;
      if (pt.x > client.right - box.right) return kHtBottomRight;
      return kHtBottom;
    }
    if (pt.x < client.left + box.left) return kHtLeft;
    if (pt.x > client.right - box.right) return kHtRight;
  }
  const RECT caption = m_pm.GetCaptionRect();
  // The caption's left and right are insets from the client edges, while its top and bottom are
  // plain client coordinates.
  if (pt.x >= client.left + caption.left && pt.x < client.right - caption.right && pt.y >= caption.top &&
      pt.y < caption.bottom) {
    // The window is dragged by its caption band everywhere but on buttons, options and texts.
    CControlUI* control = m_pm.FindControl(pt);
    if (control) {
      const std::wstring cls = control->GetClass();
      if (cls != L"ButtonUI" && cls != L"OptionUI" && cls != L"TextUI") return kHtCaption;
    }
  }
  return kHtClient;
}

// Returns true when the message was one of the installer's own, with its answer in result; false
// passes it on to the toolkit. Only the page messages read wParam as a tab layout name.
bool CSkinEngine::OwnMessage(UINT uMsg, WPARAM wParam, LRESULT* result) {
  const auto* tabName = reinterpret_cast<const wchar_t*>(wParam);
  switch (uMsg) {
    case installface::WM_SETUP_MINIMIZE:
      ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      *result = 0;
      return true;
    case installface::WM_SETUP_CLOSE:
    case installface::WM_SETUP_FINISHED:
      Close(1);
      *result = 0;
      return true;
    case installface::WM_SETUP_BACK:
      *result = SelectPage(tabName, -1);
      return true;
    case installface::WM_SETUP_NEXT:
      *result = SelectPage(tabName, 1);
      return true;
    case installface::WM_SETUP_START_INSTALL:
    case installface::WM_SETUP_START_UNINSTALL:
      *result = SelectPage(tabName, 1);
      // The page loop goes on when the tab layout was not found, since SelectPage then gives -1.
      if (*result == 0) installface::Plugin().pageLoop = false;
      return true;
    default:
      return false;
  }
}

LRESULT CSkinEngine::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  switch (uMsg) {
    case WM_CREATE:
      return OnCreate();
    case WM_DESTROY:
      // A window whose skin could not be built never ran: it ends no loop.
      if (m_binds) PostQuitMessage(0);
      delete m_binds;
      m_binds = nullptr;
      m_scriptTimers.clear();
      break;
    case WM_SIZE: {
      // The toolkit cuts the picture to the rounded corners at every paint; a new size needs one.
      const SIZE corner = m_pm.GetRoundCorner();
      if (!IsIconic(m_hWnd) && (corner.cx != 0 || corner.cy != 0)) m_pm.Invalidate();
      break;
    }
    // Answering 0 to both leaves the whole window rectangle as client area and draws no system
    // frame.
    case kNcCalcSize:
    case kNcPaint:
      return 0;
    case kNcActivate:
      if (IsIconic(m_hWnd)) break;
      // Deactivation (wParam 0) must get a nonzero answer, or Windows would refuse the change.
      // DefWindowProcW is bypassed because it would draw a title bar.
      return wParam == 0 ? 1 : 0;
    case kNcHitTest:
      return HitTest(lParam);
    case WM_SYSCOMMAND:
      // The low four bits of a system command are used by Windows itself, for example for the
      // dragged edge: 0xF002 masked is 0xF000, the size command.
      if ((wParam & 0xFFF0) == kScMaximize || (wParam & 0xFFF0) == kScSize) return 0;
      return DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
    case WM_TIMER:
      // Only timers started by the script are taken here; the ids of others go on to the paint
      // manager.
      if (m_scriptTimers.count(wParam)) {
        installface::Plugin().RunFunction(static_cast<int>(wParam));
        return 0;
      }
      break;
    default:
      if (OwnMessage(uMsg, wParam, &result)) return result;
      break;
  }
  if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

void CSkinEngine::OnFinalMessage(HWND) {
  m_pm.RemoveNotifier(this);
  // The plug-in's pointer is cleared only if it still names this window, so another window
  // registered there is kept.
  if (installface::Plugin().skin == this) installface::Plugin().skin = nullptr;
  // This has to stay the last statement, since no member may be touched after it.
  if (m_created) delete this;
}

}  // namespace DuiLib
