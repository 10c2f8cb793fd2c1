// Internal: the changes PostToUiThread has queued and not yet run, by window.
#pragma once

#include "win32/ui_thread.h"

// Runs the change `msg` carries, on the window's thread; nothing when it was dropped.
void RunUiThreadChange(const MSG& msg);
// Frees every change still waiting for hwnd, uncalled; for windows that have just died.
void DropUiThreadChanges(HWND hwnd);
