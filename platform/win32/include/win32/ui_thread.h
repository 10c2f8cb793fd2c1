// Controls are touched only on the thread that owns their window. A worker thread that must change
// one hands the change to that thread with PostToUiThread: it travels as a posted message and runs
// when the owner's loop dispatches it, after the handler running there returns.
//
// Threads: PostToUiThread may be called from any thread; the change runs on the window's owner
// thread, inside DispatchMessageW. Once the window is destroyed (or its thread has ended) no change
// posted to it runs: the ones still waiting are freed at that moment, and a later post frees its
// change at once and returns FALSE.
#pragma once

#include <functional>

#include "win32/messages.h"

// The message that carries a change: the first id of the range the system's window-message table
// (protocol/WindowMessages.h) reserves for this helper, which checks it lies there. No window
// procedure sees it, DispatchMessageW runs the change instead.
constexpr UINT WM_UI_THREAD_CHANGE = 0x7E00;

// TRUE when the change is queued for hwnd's thread; FALSE (change freed, never called) when hwnd is
// not a live window or change is empty.
WIN32_API BOOL PostToUiThread(HWND hwnd, std::function<void()> change);
