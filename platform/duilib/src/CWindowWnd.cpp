/*
 * Ties a C++ object to a window handle. Create registers the window class when needed and passes
 * the object to CreateWindowExW; WndProcThunk stores it on the window at WM_NCCREATE and hands
 * later messages to HandleMessage. At WM_DESTROY the tie is cut and OnFinalMessage runs. Close
 * only posts WM_CLOSE, so its result reaches ShowModal through the message queue.
 */
#include "duilib/CWindowWnd.h"

#include <mutex>
#include <set>

namespace DuiLib {

bool CWindowWnd::RegisterWindowClass() {
  static std::mutex mutex;
  // Shared by all windows of the process, hence the lock; a class name is registered once and then
  // found here.
  static std::set<std::wstring> registered;
  std::lock_guard<std::mutex> lock(mutex);
  std::wstring name = GetWindowClassName();
  if (registered.count(name)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = GetClassStyle();
  wc.lpfnWndProc = &CWindowWnd::WndProcThunk;
  wc.lpszClassName = name.c_str();
  // A class that already exists counts as success, and its name is remembered as well.
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  registered.insert(name);
  return true;
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc, HMENU hMenu) {
  return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx, int cy,
                        HMENU hMenu) {
  if (!RegisterWindowClass()) return nullptr;
  HWND h = CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy, hwndParent, hMenu, nullptr,
                           this);
  if (!h) m_hWnd = nullptr;
  return h;
}

LRESULT CWindowWnd::WndProcThunk(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  if (uMsg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    self = static_cast<CWindowWnd*>(cs->lpCreateParams);
    // Set before CreateWindowExW returns, because HandleMessage needs m_hWnd for the messages sent
    // during creation.
    self->m_hWnd = hWnd;
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  }
  // Messages that come before WM_NCCREATE, or after WM_DESTROY has cleared the pointer, have no
  // object and get the default handling.
  if (!self) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  if (uMsg == WM_DESTROY) {
    LRESULT r = self->HandleMessage(uMsg, wParam, lParam);
    // The last message: the object forgets its window, then may delete itself.
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
    self->m_hWnd = nullptr;
    self->OnFinalMessage(hWnd);
    return r;
  }
  return self->HandleMessage(uMsg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  if (!m_hWnd) return;
  ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::ShowModal() {
  if (!m_hWnd) return 0;
  // A local copy, since WndProcThunk clears m_hWnd at WM_DESTROY while the loop still has to test
  // the handle.
  HWND self = m_hWnd;
  ::ShowWindow(self, SW_SHOWNORMAL);
  MSG msg{};
  int r = 0;
  while (IsWindow(self) && (r = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    // Close carries its result in wParam; it is picked up here, before the dispatch that may
    // destroy the window.
    if (msg.message == WM_CLOSE && msg.hwnd == self) m_nModalResult = static_cast<UINT>(msg.wParam);
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (r == 0) PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop sees it too
  return m_nModalResult;
}

void CWindowWnd::Close(UINT nRet) {
  if (m_hWnd) ::PostMessageW(m_hWnd, WM_CLOSE, nRet, 0);
}

void CWindowWnd::CenterWindow() {
  if (!m_hWnd) return;
  // Without a parent the window is centred in this fixed area. With a parent spanning 100 to 900
  // and a window 300 wide, x is 100 + 400 - 150 = 350.
  RECT rc{}, area{0, 0, 1920, 1080};
  GetWindowRect(m_hWnd, &rc);
  HWND owner = GetParent(m_hWnd);
  if (owner) GetWindowRect(owner, &area);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  int x = area.left + (area.right - area.left) / 2 - w / 2;
  int y = area.top + (area.bottom - area.top) / 2 - h / 2;
  MoveWindow(m_hWnd, x, y, w, h, FALSE);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  if (!m_hWnd) return;
  RECT rc{};
  GetWindowRect(m_hWnd, &rc);
  // A negative size keeps that side's present length; the top-left corner stays where it is.
  if (cx < 0) cx = rc.right - rc.left;
  if (cy < 0) cy = rc.bottom - rc.top;
  MoveWindow(m_hWnd, rc.left, rc.top, cx, cy, TRUE);
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}

}  // namespace DuiLib
