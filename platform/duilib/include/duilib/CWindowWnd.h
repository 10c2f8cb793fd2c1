// A window of the windows layer driven by a C++ object. The window belongs to the thread that
// creates it; HandleMessage runs only there. OnFinalMessage runs last, after WM_DESTROY: when it
// is called no message of this window is running and none will follow.
#pragma once

#include "duilib/UIDefine.h"
#include "win32/windows.h"

namespace DuiLib {

constexpr UINT IDOK = 1, IDCANCEL = 2;

class DUILIB_API CWindowWnd {
 public:
  CWindowWnd() = default;
  virtual ~CWindowWnd() = default;

  HWND GetHWND() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // Creates the window (null on failure, e.g. a window whose WM_CREATE failed).
  HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x = 0, int y = 0, int cx = 0,
              int cy = 0, HMENU hMenu = nullptr);
  HWND Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc, HMENU hMenu = nullptr);
  void ShowWindow(bool bShow = true, bool bTakeFocus = true);
  // Runs the calling thread's message loop until this window is gone or WM_QUIT arrives (which is
  // posted again for the outer loop). Returns the code given to Close.
  UINT ShowModal();
  // Posts WM_CLOSE (wParam = nRet): the window is destroyed later on its own thread.
  void Close(UINT nRet = IDOK);
  // Centres over the owner, or over the screen when there is none.
  void CenterWindow();
  void ResizeClient(int cx = -1, int cy = -1);
  LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);

 protected:
  virtual LPCTSTR GetWindowClassName() const = 0;
  virtual LPCTSTR GetSuperClassName() const { return nullptr; }
  virtual UINT GetClassStyle() const { return 0; }
  virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual void OnFinalMessage(HWND hWnd) { (void)hWnd; }

  bool RegisterWindowClass();
  static LRESULT WndProcThunk(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  HWND m_hWnd = nullptr;
  UINT m_nModalResult = 0;
};

}  // namespace DuiLib
