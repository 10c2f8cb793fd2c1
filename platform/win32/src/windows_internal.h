// Internal links between the files of the windows layer.
#pragma once

#include <vector>

#include "win32/windows.h"

// gdi.cpp: tells the GL layer, when the process loaded it, how to find a window's X11 window.
void EnsureGlResolver();
// input.cpp: a window that goes away loses the mouse capture. Never called with the tree's lock.
void DropCaptureOf(HWND hwnd);
// windows.cpp: the top-level windows in z-order, for broadcasts.
std::vector<HWND> Win32TopLevelWindows();
