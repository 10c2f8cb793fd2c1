// Text measuring with GDI device contexts: a memory device context compatible with a window's and
// the extent of a text in the context's font. A new context has the default font, the system's
// bold 16-pixel face, and there is no other font to select yet.
//
// Threads: any thread; a context belongs to one thread at a time.
#pragma once

#include "win32/windows.h"

#define GDIPLUS_GDI_API __attribute__((visibility("default")))

// Memory device contexts are the windows layer's (CreateCompatibleDC, DeleteDC in win32/windows.h).
// The width and height of the first count characters, laid out on one line; FALSE for an unknown
// device context or a null size. An empty text is 0 wide and the font's height high.
GDIPLUS_GDI_API BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int count, SIZE* size);
