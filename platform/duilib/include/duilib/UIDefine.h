// Shared toolkit types: strings, notifications, the three callback interfaces, input events and the
// window messages the toolkit routes. Everything here is UI-thread only unless a comment says so.
#pragma once

#include <cstdint>
#include <string>

#include "win32/base.h"
#include "win32/messages.h"

#define DUILIB_API __attribute__((visibility("default")))

using TCHAR = wchar_t;
using LPCTSTR = const wchar_t*;
using LPTSTR = wchar_t*;
using LPVOID = void*;
#ifndef _T
#define _T(x) L##x
#endif

// Window messages the toolkit routes to controls (the Win32 values), namespaced so they never clash
// with the windows layer's own names.
namespace DuiLib::msg {
constexpr UINT kMove = 0x0003, kSize = 0x0005, kSetFocus = 0x0007, kKillFocus = 0x0008;
constexpr UINT kPaint = 0x000F, kEraseBkgnd = 0x0014, kNcHitTest = 0x0084;
constexpr UINT kKeyDown = 0x0100, kKeyUp = 0x0101, kChar = 0x0102, kSysKeyDown = 0x0104;
constexpr UINT kSysCommand = 0x0112, kMouseMove = 0x0200, kLButtonDown = 0x0201, kLButtonUp = 0x0202;
constexpr UINT kLButtonDblClk = 0x0203, kRButtonDown = 0x0204, kRButtonUp = 0x0205;
constexpr UINT kMouseWheel = 0x020A, kMouseLeave = 0x02A3, kNcDestroy = 0x0082;
}  // namespace DuiLib::msg

namespace DuiLib {

class CControlUI;

// Text with the few helpers the window code uses on the toolkit's string type.
class DUILIB_API CDuiString : public std::wstring {
 public:
  using std::wstring::wstring;
  CDuiString() = default;
  CDuiString(const std::wstring& s) : std::wstring(s) {}
  CDuiString(const wchar_t* s) : std::wstring(s ? s : L"") {}
  const wchar_t* GetData() const { return c_str(); }
  int GetLength() const { return static_cast<int>(size()); }
  bool IsEmpty() const { return empty(); }
  void Empty() { clear(); }
  int CompareNoCase(const wchar_t* other) const;
  operator const wchar_t*() const { return c_str(); }
  int Format(const wchar_t* format, ...);
};

// Case-insensitive compare of event and class names (receivers compare names without case).
DUILIB_API bool EqualsNoCase(const wchar_t* a, const wchar_t* b);

// Event names dispatched by the controls.
#define DUI_MSGTYPE_CLICK L"click"
#define DUI_MSGTYPE_DBCLICK L"dbclick"
#define DUI_MSGTYPE_ITEMCLICK L"itemclick"
#define DUI_MSGTYPE_SELECTCHANGED L"selectchanged"
#define DUI_MSGTYPE_ITEMSELECT L"itemselect"
#define DUI_MSGTYPE_VALUECHANGED L"valuechanged"
#define DUI_MSGTYPE_MOVEVALUECHANGED L"movevaluechanged"
#define DUI_MSGTYPE_KILLFOCUS L"killfocus"
#define DUI_MSGTYPE_SETFOCUS L"setfocus"
#define DUI_MSGTYPE_MOUSEENTER L"mouseenter"
#define DUI_MSGTYPE_MOUSELEAVE L"mouseleave"
#define DUI_MSGTYPE_MOUSEMOVE L"mousemove"
#define DUI_MSGTYPE_BUTTONDOWN L"buttondown"
#define DUI_MSGTYPE_BUTTONUP L"buttonup"
#define DUI_MSGTYPE_TEXTCHANGED L"textchanged"
#define DUI_MSGTYPE_RHCLICK L"rhclick"
#define DUI_MSGTYPE_TABSELECT L"tabselect"
#define DUI_MSGTYPE_WINDOWINIT L"windowinit"

// One notification: delivered synchronously on the UI thread to every notifier of the window.
typedef struct tagTNotifyUI {
  CDuiString sType;
  CDuiString sVirtualWnd;
  CControlUI* pSender = nullptr;
  HWND hWnd = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
} TNotifyUI;

class INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;
  virtual ~INotifyUI() = default;
};

// Sees window messages before the toolkit; handled = true stops the toolkit's own handling.
class IMessageFilterUI {
 public:
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
  virtual ~IMessageFilterUI() = default;
};

// The builder hands it every element class it does not know; null means no control.
class IDialogBuilderCallback {
 public:
  virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
  virtual ~IDialogBuilderCallback() = default;
};

enum UIEVENT_TYPE {
  UIEVENT_MOUSEMOVE = 1,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_DBLCLICK,
  UIEVENT_RBUTTONDOWN,
  UIEVENT_SCROLLWHEEL,
  UIEVENT_KEYDOWN,
  UIEVENT_CHAR,
  UIEVENT_SETFOCUS,
  UIEVENT_KILLFOCUS,
  UIEVENT_TIMER,
};

struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  TCHAR chKey = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Font of a window's font table.
struct TFontInfo {
  CDuiString sFontName;
  int iSize = 12;
  bool bBold = false;
  bool bUnderline = false;
  bool bItalic = false;
};

// Packs and unpacks mouse coordinates as signed 16-bit halves of lParam.
inline LPARAM MakeMouseLParam(int x, int y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}
inline POINT MouseLParamToPoint(LPARAM l) {
  return POINT{static_cast<int16_t>(l & 0xFFFF), static_cast<int16_t>((l >> 16) & 0xFFFF)};
}

}  // namespace DuiLib
