// Text measuring and drawing with GDI device contexts: a memory device context compatible with a
// window's and the extent of a text in the context's font; text drawn on a window's device context.
// A new context has the default font, the system's bold 16-pixel face, and there is no other font
// to select yet.
//
// Threads: any thread; a context belongs to one thread at a time.
#pragma once

#include "win32/windows.h"

#define GDIPLUS_GDI_API __attribute__((visibility("default")))

// Memory device contexts are the windows layer's (CreateCompatibleDC, DeleteDC in win32/windows.h).
// The width and height of the first count characters, laid out on one line; FALSE for an unknown
// device context or a null size. An empty text is 0 wide and the font's height high.
GDIPLUS_GDI_API BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int count, SIZE* size);

constexpr UINT DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
               DT_SINGLELINE = 0x20, DT_NOPREFIX = 0x800;
// Draws the first count characters of text (count -1: up to its terminating zero) inside rect
// (client pixels) of a window's device context, in the context's font and text colour; in OPAQUE
// mode the rectangle is first filled with the background colour (SetTextColor, SetBkColor and
// SetBkMode in win32/windows.h). Along the line DT_LEFT, DT_CENTER or DT_RIGHT; with DT_SINGLELINE
// line breaks show as spaces and DT_VCENTER or DT_BOTTOM place the line across the rectangle. What
// does not fit is cut at the rectangle. Returns the text's height; 0 for an unknown or memory
// device context, a null text or rectangle.
GDIPLUS_GDI_API int DrawTextW(HDC dc, const wchar_t* text, int count, RECT* rect, UINT format);
