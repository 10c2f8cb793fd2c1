// Internal links between the files of the windows layer.
#pragma once

#include <vector>

#include "win32/windows.h"

// gdi.cpp: tells the GL layer, when the process loaded it, how to find a window's X11 window.
void EnsureGlResolver();
// input.cpp: a window that goes away loses the mouse capture. Never called with the tree's lock.
void DropCaptureOf(HWND hwnd);
// messages.cpp: posts a message of the X server's pointer (screen the event's point on the screen).
BOOL Win32PostPointerMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, POINT screen);
// input.cpp: the receiving thread takes a pointer message out of its queue: its point becomes the
// thread's message position, and a mouse capture the thread holds now takes the message over, as
// the capture decides where queued input goes at the moment it is read. Owner thread only.
void TakePointerMessage(MSG* msg);
// windows.cpp: the top-level windows in z-order, for broadcasts.
std::vector<HWND> Win32TopLevelWindows();

struct WindowState;
// layered.cpp: shows a layered top-level window's picture (client area; null: all of it) as the
// screen shall show it: the X server or a compositing manager blends it, or the layer blends it
// itself over what lies beneath. Nothing for other windows. Never called with the tree's lock.
void PresentLayered(HWND hwnd, const RECT* area);
// Blends again the visible layered windows above hwnd's top-level window that overlap area (screen
// pixels): what lies beneath them changed. Never called with the tree's lock.
void PresentLayeredAbove(HWND hwnd, const RECT& area);
// A window came, went, moved or changed its place in the z-order, and lies at area (screen pixels)
// now: a layered one is shown anew, and so are the layered windows above it there.
void LayeredWindowChanged(HWND hwnd, const RECT& area);
// With the tree's lock held, before a layered window is shown (wasShown false) or moved while shown
// (from its rectangle `was`, screen pixels) to `now`: keeps what the screen shows there for the
// blending, when no compositing manager runs; forgets it when the window is hidden (now empty).
void KeepBackdropLocked(WindowState* s, const RECT& now, bool wasShown, const RECT& was);
// The X event thread: a compositing manager came or went; a top-level window was drawn on (area in
// its own pixels).
void LayeredCompositorChanged();
void LayeredWindowDrawn(HWND hwnd, const RECT& area);
