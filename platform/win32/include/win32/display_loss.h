// The X server going away under a running program (the session's end, the server's crash). Xlib's
// own answer ends the process at once from whichever thread noticed, running the exit handlers on
// that thread while every other thread may still be inside the library; this layer turns the loss
// into an ordinary end instead.
//
// A connection handed to Win32KeepConnectionOnLoss outlives its server: once the server is gone
// every call on it fails and returns, on every thread, so the program's own end (windows destroyed,
// contexts released, threads joined) runs through. The first loss is told once, on the thread that
// noticed it: to the handler set with Win32SetDisplayLostHandler, or, without one, as a termination
// request (SIGTERM) to the process, which is how a session's end reaches a program. A thread that
// finds the server gone on a connection that is not kept never returns into the library that made
// it (Xlib would end the process); it waits for the process to end.
//
// Threads: any thread. The handler runs on whichever thread noticed the loss, possibly inside an X
// call of that thread: it must only hand the news on (post a message, set a flag), never make X or
// GL calls or wait.
#pragma once

#include "win32/base.h"

// `display` is an Xlib Display*, opened after XInitThreads. Idempotent.
WIN32_API void Win32KeepConnectionOnLoss(void* display);
// True once any connection of the process found its server gone.
WIN32_API bool Win32DisplayLost();
// Null restores the default (SIGTERM to the process).
WIN32_API void Win32SetDisplayLostHandler(void (*handler)(void* context), void* context);
