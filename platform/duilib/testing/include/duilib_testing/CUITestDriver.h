// Drives a toolkit window as a user would, for tests of the windows built on the toolkit: finds
// controls by name, clicks, hovers, drags sliders, types into edits, picks combo rows, and reads
// back control states, every notification the window's controls raised (in delivery order, with
// the sender's state at that moment) and screenshots of the window from the X server.
//
// Input goes one of two ways: kMessages sends the window messages the windows layer would post
// (works headless); kXTest moves the X server's real pointer and keyboard through the XTEST
// extension, so the events travel the whole way through the X server and the windows layer. Both
// wait (bounded) until the window has handled what they did.
//
// Threads: the UI thread of the window only (the driver pumps that thread's messages). The
// destructor unregisters the driver: when it returns, no notification reaches the driver.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "duilib/CControlUI.h"
#include "duilib/CPaintManagerUI.h"

struct _XDisplay;

namespace DuiLib {

class CUITestDriver : public INotifyUI {
 public:
  enum class Input { kMessages, kXTest };

  // One delivered notification, as the driver (registered after the window's own notifiers) saw it.
  struct Record {
    std::wstring type, sender, senderClass, senderText;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    POINT ptMouse{0, 0};
    DWORD timestamp = 0;
    HWND hwnd = nullptr;
    bool senderSelected = false;  // an option's state when the notification was delivered
    int senderValue = 0;          // a slider's or progress's value then
    int senderCurSel = -1;        // a combo's or list's selection then
  };

  explicit CUITestDriver(CPaintManagerUI* pManager, Input input = Input::kMessages);
  ~CUITestDriver() override;
  CUITestDriver(const CUITestDriver&) = delete;
  CUITestDriver& operator=(const CUITestDriver&) = delete;

  // False when kXTest was asked but no X display with XTEST could be opened. Screenshots need an X
  // display in either mode.
  bool IsReady() const { return m_ready; }
  Input GetInput() const { return m_input; }
  CPaintManagerUI* GetManager() const { return m_pManager; }

  CControlUI* Find(LPCTSTR name) const;
  template <class T>
  T* FindAs(LPCTSTR name, LPCTSTR iface) const {
    CControlUI* c = Find(name);
    return c ? static_cast<T*>(c->GetInterface(iface)) : nullptr;
  }

  // Each returns false when the control is missing, hidden, or the window did not handle the input
  // in time.
  bool Click(LPCTSTR name);
  bool ClickAt(POINT client);
  bool RightClick(LPCTSTR name);
  bool Hover(LPCTSTR name);
  bool MoveTo(POINT client);
  // Presses at from, moves in steps to to, releases there (client pixels).
  bool Drag(POINT from, POINT to);
  // Presses on the slider's current value, moves in steps to where value lies, releases there.
  bool DragSlider(LPCTSTR name, int value);
  // Clicks the edit (it takes the focus), then types the text one character at a time. In kXTest
  // mode only characters with a key on the keyboard map can be typed.
  bool Type(LPCTSTR name, const std::wstring& text);
  bool PressKey(UINT vk);
  // Opens the combo's drop-down and clicks row index there.
  bool PickComboItem(LPCTSTR name, int index);
  // Wheel notches over the control (positive: away from the user, up).
  bool Wheel(LPCTSTR name, int notches);
  // Raises a notification of the named control as the control would (no input involved).
  bool Inject(LPCTSTR name, LPCTSTR type, WPARAM wParam = 0, LPARAM lParam = 0);

  const std::vector<Record>& GetRecords() const { return m_records; }
  void ClearRecords() { m_records.clear(); }
  // "type:sender" of each record, optionally only of the given types.
  std::vector<std::wstring> Sequence(const std::vector<std::wstring>& types = {}) const;
  int CountOf(LPCTSTR type, LPCTSTR sender = nullptr) const;

  bool IsVisible(LPCTSTR name) const;
  bool IsEnabled(LPCTSTR name) const;
  bool IsSelected(LPCTSTR name) const;  // options
  int GetValue(LPCTSTR name) const;     // sliders and progress bars
  int GetCurSel(LPCTSTR name) const;    // combos, lists, tab layouts
  std::wstring GetText(LPCTSTR name) const;
  // The control's rectangle in screen pixels.
  RECT GetScreenRect(LPCTSTR name) const;

  // Runs the calling thread's pending messages.
  void Pump();
  // How many posted messages of this type Pump has dispatched (to any window of the thread): the
  // input a test made itself has been handled once this grows.
  int Seen(UINT uMsg) const;
  // Pumps until cond holds or timeoutMs passes.
  bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 60000);

  // The window's picture as the X server holds it (0x00RRGGBB, top row first); false headless,
  // for an unmapped window, or on an X error.
  bool Screenshot(HWND hwnd, std::vector<uint32_t>* pixels, int* width, int* height);
  // Waits until the window is mapped and painted and two screenshots in a row agree, then
  // returns that picture.
  bool SettledScreenshot(HWND hwnd, std::vector<uint32_t>* pixels, int* width, int* height, int timeoutMs = 60000);
  bool WaitMapped(HWND hwnd, bool mapped = true, int timeoutMs = 60000);
  // What the screen shows in rect (screen pixels), whichever windows are there.
  bool ScreenshotScreen(const RECT& rect, std::vector<uint32_t>* pixels);

  void Notify(TNotifyUI& msg) override;

 private:
  bool PointerTo(HWND hwnd, POINT client);
  void Count(UINT uMsg);
  void Redirect(HWND* hwnd, POINT* client) const;
  bool Button(HWND hwnd, POINT client, bool down, bool right = false);
  bool Char(HWND hwnd, wchar_t ch);
  bool WaitSeen(UINT uMsg, int before, int timeoutMs = 60000);
  POINT Centre(CControlUI* c) const;
  bool Capture(unsigned long window, int x, int y, int width, int height, std::vector<uint32_t>* pixels);

  CPaintManagerUI* m_pManager;
  Input m_input;
  bool m_ready = true;
  _XDisplay* m_display = nullptr;
  std::vector<Record> m_records;
  std::vector<std::pair<UINT, int>> m_seen;  // posted messages Pump dispatched, by type
};

}  // namespace DuiLib
