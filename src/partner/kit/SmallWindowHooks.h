// Hooks the small pop-ups share: key filters that keep a skin's default key handling from closing
// them, and the close button that only hides. UI thread only.
#pragma once

#include "duilib/CWindowWnd.h"
#include "duilib/UIDefine.h"

// WM_KEYDOWN of Return, Alt, Escape, Space or the key value 260: marked handled, nothing else happens.
LRESULT SwallowDialogKeys(UINT msg, WPARAM key, bool& handled);
// The same, except that Escape also hides the window.
LRESULT SwallowDialogKeysEscHides(DuiLib::CWindowWnd* window, UINT msg, WPARAM key, bool& handled);
// For a window that a close request or Escape cancels: the window manager's close (its Alt+F4 on X)
// and Escape are marked handled and give true; Return, Alt and Space are swallowed as above.
bool TakeCancelKeys(UINT msg, WPARAM key, bool& handled);
// WM_SYSKEYDOWN of F4 (Alt+F4): marked handled, so the window is not closed.
LRESULT BlockAltF4(UINT msg, WPARAM key, bool& handled);
// A click on the control named closeName hides the window (it is never destroyed, so the next show
// finds the text it had).
void HideOnCloseClick(DuiLib::CWindowWnd* window, const DuiLib::TNotifyUI& msg, const wchar_t* closeName);
