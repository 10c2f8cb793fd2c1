/*
 * Base behaviour of a window whose controls are built from a skin file. HandleMessage offers a
 * message to HandleCustomMessage, then to the handler for its type, then to the paint manager and
 * last to CWindowWnd, and stops at the first that claims it. Creation builds the control tree,
 * attaches it and registers the window as notifier and message filter; destruction takes both
 * registrations back. Notifications enter through Notify, where NotifyPump has the first say and
 * remaining clicks go to OnClick.
 */
#include "duilib/WindowImplBase.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "duilib/CDialogBuilder.h"
#include "log.h"

namespace DuiLib {

namespace {
// The folder of the running program: skin folders are found beside it.
std::wstring ProgramFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  // readlink writes no terminator, so the string is built from the count n. "/opt/app/tool" gives
  // "/opt/app/": the slash is kept so that a relative folder can be appended directly.
  if (n <= 0) return L"";
  std::string p(buf, static_cast<size_t>(n));
  return Utf8ToWide(p.substr(0, p.rfind('/') + 1));
}
}  // namespace

void WindowImplBase::Notify(TNotifyUI& msg) {
  if (NotifyPump(msg)) return;
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_CLICK) == 0) OnClick(msg);
}

void WindowImplBase::OnClick(TNotifyUI& msg) { (void)msg; }

CControlUI* WindowImplBase::CreateControl(LPCTSTR pstrClass) {
  (void)pstrClass;
  return nullptr;
}

LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  (void)uMsg;
  (void)wParam;
  (void)lParam;
  bHandled = false;
  return 0;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // Claimed before anything can fail, so that the -1 of a failed build is what HandleMessage
  // returns instead of the message going on to the paint manager.
  bHandled = TRUE;
  m_PaintManager.Init(m_hWnd);
  std::wstring folder = GetSkinFolder();
  if (!folder.empty()) {
    std::replace(folder.begin(), folder.end(), L'\\', L'/');
    // A folder starting with a slash is used as it stands; any other is taken from the program's
    // folder, so "skin\main" beside /opt/app/tool becomes /opt/app/skin/main.
    CPaintManagerUI::SetResourcePath(folder[0] == L'/' ? folder.c_str() : (ProgramFolder() + folder).c_str());
  }
  CDialogBuilder builder;
  CControlUI* root = builder.Create(GetSkinFile().c_str(), nullptr, this, &m_PaintManager);
  if (!root) {
    m_skinError = builder.GetLastError();
    LOGE("window \"%s\" not created: %s", WideToUtf8(GetWindowClassName()).c_str(), m_skinError.c_str());
    return -1;
  }
  m_skinError.clear();
  m_PaintManager.AttachDialog(root);
  m_PaintManager.AddNotifier(this);
  m_PaintManager.AddMessageFilter(this);
  SIZE init = m_PaintManager.GetInitSize();
  RECT rc{};
  GetWindowRect(m_hWnd, &rc);
  // Only a window made with no size at all takes the skin's initial size; a size given at creation
  // stays.
  if ((rc.right - rc.left) == 0 && (rc.bottom - rc.top) == 0 && init.cx > 0 && init.cy > 0)
    MoveWindow(m_hWnd, rc.left, rc.top, init.cx, init.cy, FALSE);
  // Comes last, so an override finds the controls attached and any initial size applied.
  InitWindow();
  return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // Left unclaimed, so the paint manager still gets the destroy message after the window has
  // unregistered from it.
  bHandled = FALSE;
  m_PaintManager.RemoveNotifier(this);
  m_PaintManager.RemoveMessageFilter(this);
  return 0;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  BOOL bHandled = FALSE;
  LRESULT lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  if (bHandled) return lRes;
  bHandled = FALSE;
  switch (uMsg) {
    case 0x0001:
      lRes = OnCreate(uMsg, wParam, lParam, bHandled);
      break;  // WM_CREATE
    case WM_CLOSE:
      lRes = OnClose(uMsg, wParam, lParam, bHandled);
      break;
    case WM_DESTROY:
      lRes = OnDestroy(uMsg, wParam, lParam, bHandled);
      break;
    case msg::kNcHitTest:
      lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled);
      break;
    case msg::kSize:
      lRes = OnSize(uMsg, wParam, lParam, bHandled);
      break;
    case msg::kSysCommand:
      lRes = OnSysCommand(uMsg, wParam, lParam, bHandled);
      break;
    case msg::kKeyDown:
      lRes = OnKeyDown(uMsg, wParam, lParam, bHandled);
      break;
    case msg::kLButtonDown:
      lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled);
      break;
    case msg::kLButtonUp:
      lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled);
      break;
    case msg::kMouseMove:
      lRes = OnMouseMove(uMsg, wParam, lParam, bHandled);
      break;
    default:
      break;
  }
  // A handler's result counts only when it set bHandled; otherwise the paint manager or CWindowWnd
  // supplies the answer.
  if (bHandled) return lRes;
  if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace DuiLib
