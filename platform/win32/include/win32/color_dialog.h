// The system's colour dialog. As with the message box (win32/dialogs.h), this machine has no
// desktop dialog of its own: the dialog is answered by an answerer that the program (or a test)
// installs. Without one the dialog answers "cancelled".
//
// Threads: the call blocks the calling thread until answered and may come from any thread; the
// answerer runs on that thread under the dialog's lock, so it must not show the colour dialog itself.
#pragma once

#include "win32/base.h"

constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;

struct CHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;      // in: the initial colour with CC_RGBINIT; out: the chosen colour
  COLORREF* lpCustColors;  // 16 custom colours, shown and kept by the dialog
  DWORD Flags;
  LPARAM lCustData;
  void* lpfnHook;  // hooks are not offered; must be null
  const wchar_t* lpTemplateName;
};

// Red in the low byte, as the dialog answers.
inline BYTE GetRValue(COLORREF color) { return static_cast<BYTE>(color & 0xFF); }
inline BYTE GetGValue(COLORREF color) { return static_cast<BYTE>((color >> 8) & 0xFF); }
inline BYTE GetBValue(COLORREF color) { return static_cast<BYTE>((color >> 16) & 0xFF); }

// The answer to one dialog: a colour (red in the low byte), or cancelled.
struct Win32ColorAnswer {
  bool chosen = false;
  COLORREF color = 0;
};
using Win32ColorAnswerer = Win32ColorAnswer (*)(const CHOOSECOLORW& request, void* context);
// Null restores the default. When it returns no call of the previous answerer is running and none
// will follow.
WIN32_API void Win32SetColorAnswerer(Win32ColorAnswerer answerer, void* context);

// TRUE with rgbResult set when a colour was chosen; FALSE when cancelled (or for a null request or
// one with a hook), rgbResult unchanged.
WIN32_API BOOL ChooseColorW(CHOOSECOLORW* request);
