// Free functions the windows and panels share: the program's folders, file-name splitting, scaling
// between pixel spaces, moving rectangles between screen and client coordinates, and a module's
// file version. (The text conversions are in TextConvert.h.) They keep no state.
//
// Threads: any thread; the two rectangle moves read the window table, which any thread may.
#pragma once

#include <string>

#include "win32/base.h"

// The running executable's folder, ending with '/', cut to MAX_PATH - 1 characters.
void GetModuleFolder(wchar_t out[MAX_PATH]);
void GetModuleFolderText(std::wstring& out);
// The per-user data folder of the program (data home, edition word, program name), ending with
// '/'; not created here.
void GetAppDataFolder(std::wstring& out);
// The part after the last '\' or '/'; the whole text when it has neither.
void GetFileNameFromPath(const std::wstring& path, std::wstring& out);
// GetFileNameFromPath's name without the part from its last '.' on.
void GetFileTitleFromPath(const std::wstring& path, std::wstring& out);

// Each coordinate c becomes c * to / from + 0.5 in single precision, truncated toward zero (so
// half rounds up only for results that are not negative). A `from` of 0 leaves the point as it is.
POINT ScalePoint(const POINT* p, int from, int to);
// The four edges scaled as ScalePoint scales; returns out.
RECT* ScaleRect(RECT* out, const RECT* in, int from, int to);
// The top-left corner goes from screen to the window's client coordinates; width and height stay.
void ScreenRectToClient(HWND window, RECT* r);
// The rectangle moves by the screen position of the window's client origin.
void ClientRectToScreen(HWND window, RECT* r);

// Puts window, unsized, centred on owner (integer halves) and in the topmost band.
void CentreTopmostOver(HWND owner, HWND window);
// The top-left corner that keeps the window, unsized, wholly on the screen: (x, y) moved back onto
// it as little as needed; unchanged when the window is larger than the screen.
POINT KeptOnScreen(HWND window, int x, int y);
// Puts a pop-up, unsized, at (x, y) kept on the screen, a step behind owner in z-order, with the
// further SetWindowPos flags given. A pop-up that would then lie partly under owner comes in front
// of it instead: owner's controls would otherwise hide what the pop-up offers.
void PlaceBehindUnlessOver(HWND owner, HWND popup, int x, int y, UINT flags);

// "a.b.c.d" of the module's file version (the running executable for a null path). False, out
// untouched, when the module has no version.
bool GetFileVersionText(char out[32], const char* modulePath);
bool GetFileVersionNumbers(int out[4], const char* modulePath);
