// Xlib made safe for connections of several threads, for the whole process.
//
// Every connection the process opens, on whatever thread, is opened after this call. Besides
// Xlib's own thread safety, it holds one connection of its own open for the process's life, joined
// to the bookkeeping that Xlib's extension library keeps per process: that library frees its
// bookkeeping when the last connection using it closes and builds it anew for the next, without a
// lock, so a connection closing on one thread while another thread's connection first uses an
// extension crashes or loses memory. With a member that never leaves, it is never freed.
//
// Threads: any thread, before its first X connection. Idempotent.
#pragma once

#include "win32/base.h"

WIN32_API void Win32InitXlibThreads();
