// The game-capture library: a whole display chosen by monitor index (mode 2) or one game window
// chosen by its identifier (mode 1), delivered on request as 24-bit bottom-up BGR frames (rows
// padded to 4 bytes) at the output size the caller last asked for.
//
// A game identifier is "title:class:program" as the desktop application builds it (each part with
// "#" written "#22" and ":" written "#3A", each cut to 127 bytes); a text without ":" names a
// window by its title alone. Monitor indexes follow the order of EnumDisplayMonitors.
//
// Threads: one capture per process. StartHookgrab may run on any thread; StopHookgrab,
// SaveVideoSetting and AdjustDisplayOrder on another at the same time as GetOneVideoFrame: the
// library locks its own state. When StopHookgrab returns no frame is being written and none will
// be until the next start.
#pragma once

#include "win32/base.h"

#define HOOKGRAB_API __attribute__((visibility("default")))

// Largest frame the caller's own buffer holds when it passes no size (1920 x 1080 x 3).
constexpr unsigned kHookgrabDefaultBufferBytes = 6220800;

// Mode 2: the display monitorIndex; mode 1: the window named by gameName. Both arguments are always
// passed; the other one is ignored. False (nothing started) for an unknown mode, a monitor index
// beyond the last monitor, a game no window matches, or no display. The window handle is kept for
// the caller's reference only: the library posts nothing to it.
HOOKGRAB_API bool StartHookgrab(HWND notifyWindow, int mode, unsigned monitorIndex, const char* gameName);
HOOKGRAB_API void StopHookgrab();
// Grabs one frame now into buffer. In-values: the buffer's picture size (its bytes are the padded
// stride times the height), or 0 x 0 for a buffer of kHookgrabDefaultBufferBytes. The frame has the
// size asked for with SaveVideoSetting (the source size before any), except that it never exceeds
// the buffer: a buffer of a given size receives a frame of exactly that size, and a default buffer
// a frame scaled down (keeping its shape) to fit. Out-values: the frame's size. False when nothing
// was delivered (not started, the window is gone or hidden, an X failure); the buffer is untouched.
HOOKGRAB_API bool GetOneVideoFrame(unsigned char* buffer, unsigned* width, unsigned* height);
// Rate and sizes for the frames that follow; outputs of 0 mean the source size. Always true.
HOOKGRAB_API bool SaveVideoSetting(unsigned fps, unsigned sourceWidth, unsigned sourceHeight, unsigned outputWidth,
                                   unsigned outputHeight);
// A running display capture moves to another monitor. False when no display capture runs or the
// index names no monitor (the old one is kept).
HOOKGRAB_API bool AdjustDisplayOrder(unsigned monitorIndex);
