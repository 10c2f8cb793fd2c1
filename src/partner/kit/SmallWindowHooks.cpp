/*
 * Filters key messages and close clicks for pop-ups that should hide rather than close. The key
 * filters answer through handled, which they set to true but never clear, so it has to come in
 * false; their LRESULT is 0 throughout.
 */
#include "kit/SmallWindowHooks.h"

#include "duilib/CControlUI.h"
#include "win32/messages.h"

namespace {
constexpr UINT kKeyDown = 0x0100, kSysKeyDown = 0x0104;
constexpr WPARAM kF4 = 0x73;
constexpr WPARAM kReturn = 0x0D, kAlt = 0x12, kEscape = 0x1B, kSpace = 0x20;
// Not a virtual key; the dialogs have always swallowed this value too.
constexpr WPARAM kKey260 = 260;
}  // namespace

LRESULT SwallowDialogKeys(UINT msg, WPARAM key, bool& handled) {
  if (msg == kKeyDown && (key == kReturn || key == kAlt || key == kEscape || key == kSpace || key == kKey260))
    handled = true;
  return 0;
}

LRESULT SwallowDialogKeysEscHides(DuiLib::CWindowWnd* window, UINT msg, WPARAM key, bool& handled) {
  SwallowDialogKeys(msg, key, handled);
  if (handled && key == kEscape && window) window->ShowWindow(false);
  return 0;
}

bool TakeCancelKeys(UINT msg, WPARAM key, bool& handled) {
  constexpr UINT kSysCommand = 0x0112;
  constexpr WPARAM kScClose = 0xF060;
  // The system uses the low four bits of a WM_SYSCOMMAND wParam itself, so 0xF063 must count as
  // 0xF060.
  if (msg == kSysCommand && (key & 0xFFF0) == kScClose) {
    handled = true;
    return true;
  }
  SwallowDialogKeys(msg, key, handled);
  // Return or Space leaves handled true as well, hence the second look at the key.
  return handled && msg == kKeyDown && key == kEscape;
}

LRESULT BlockAltF4(UINT msg, WPARAM key, bool& handled) {
  if (msg == kSysKeyDown && key == kF4) handled = true;
  return 0;
}

void HideOnCloseClick(DuiLib::CWindowWnd* window, const DuiLib::TNotifyUI& msg, const wchar_t* closeName) {
  if (window && msg.pSender && msg.pSender->GetName() == closeName) window->ShowWindow(false);
}
