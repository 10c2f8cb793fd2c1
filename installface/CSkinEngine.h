// The installer's skinned window: one toolkit window built from the skin's layout file, whose pages
// are the items of one tab layout. It moves between pages on the window messages below (sent only
// by SETUPSendMessage), runs the script functions bound to its controls' clicks and text changes
// and to its script timers, and has no frame: its caption band and size box come from the layout.
//
// Threads: the thread that created it (the script's); its messages, notifications, timer ticks and
// bound functions all run there. The object of a window that was made deletes itself after the
// window's last message: when OnFinalMessage returns, nothing of it runs again, and the plug-in no
// longer points at it. When Create fails, the caller deletes the object.
#pragma once

#include <map>
#include <set>
#include <string>

#include "duilib/CPaintManagerUI.h"
#include "duilib/CWindowWnd.h"

namespace installface {

// The skin window's own messages (wParam and lParam are texts the sender keeps alive).
constexpr UINT WM_SETUP_MINIMIZE = 0x778;
constexpr UINT WM_SETUP_CLOSE = 0x779;
constexpr UINT WM_SETUP_BACK = 0x77A;           // wParam: the tab layout's name
constexpr UINT WM_SETUP_NEXT = 0x77B;           // wParam: the tab layout's name
constexpr UINT WM_SETUP_START_INSTALL = 0x77D;  // as next, and ends the page loop
constexpr UINT WM_SETUP_FINISHED = 0x77F;
constexpr UINT WM_SETUP_START_UNINSTALL = 0x781;  // as next, and ends the page loop

}  // namespace installface

namespace DuiLib {

class CSkinEngine : public CWindowWnd, public INotifyUI {
 public:
  CSkinEngine() = default;

  void SetLayoutFile(const std::wstring& file) { m_layoutFile = file.substr(0, 259); }
  CPaintManagerUI& GetPaintManager() { return m_pm; }

  // Clicks and text changes of the named control run the script function at address (a second
  // bind of a name replaces the first).
  void Bind(const std::wstring& controlName, int address);
  // Window timers whose id is a script function's address: each tick runs it.
  void StartScriptTimer(UINT_PTR address, UINT intervalMs);
  void StopScriptTimer(UINT_PTR address);

  // The tab layout named tabName selects the item `step` away from the current one. 0 when asked of
  // an existing tab layout (which refuses an item past either end), -1 when there is no such tab
  // layout, and -1 for a step back from the first item.
  int SelectPage(const wchar_t* tabName, int step);

  void Notify(TNotifyUI& msg) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"nsSETUPSkinEngine"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  LRESULT OnCreate();
  LRESULT HitTest(LPARAM lParam);
  bool OwnMessage(UINT uMsg, WPARAM wParam, LRESULT* result);

  CPaintManagerUI m_pm;
  std::wstring m_layoutFile;
  std::map<std::wstring, int>* m_binds = nullptr;  // made with the window, deleted with it
  std::set<UINT_PTR> m_scriptTimers;
  // A window whose creation failed leaves its object to the creator, which is still using it.
  bool m_created = false;
};

}  // namespace DuiLib
