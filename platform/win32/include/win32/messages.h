// Per-thread message queues: posts from any thread, FIFO per receiving thread, handlers run on the
// thread that owns the target. Windows themselves (and their X11 side) live in windows.h.
#pragma once

#include "win32/base.h"

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_PAINT = 0x000F;  // made by the queue for windows with an update area (windows.h)
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD STILL_ACTIVE = 259;  // GetExitCodeThread while the thread runs

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// A message target owned by the calling thread (which gets a queue if it had none). Windows with a
// picture on screen come from the windows layer; both kinds are the same HWND to the queue.
WIN32_API HWND Win32CreateMessageTarget(WNDPROC proc, void* userData);
// Owner thread only (else FALSE, ERROR_ACCESS_DENIED). Sends WM_DESTROY, kills the window's timers;
// when it returns, posts to hwnd fail and messages already queued for it are dropped unseen.
// The windows of a thread that ends are removed with its queue, without WM_DESTROY (what stands
// behind them on screen goes too).
WIN32_API BOOL DestroyWindow(HWND hwnd);
// Any thread.
WIN32_API BOOL IsWindow(HWND hwnd);
WIN32_API DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid);
WIN32_API void* Win32GetWindowUserData(HWND hwnd);

// Posted to HWND_BROADCAST, a message goes to every top-level window of the windows layer in this
// process (plain message targets are not windows and get nothing).
#define HWND_BROADCAST (reinterpret_cast<HWND>(static_cast<intptr_t>(0xFFFF)))

// Any thread; never waits for the receiver. Null hwnd: the calling thread's own queue. A destroyed
// or unknown window: FALSE (ERROR_INVALID_WINDOW_HANDLE), dropped. FIFO per receiving thread.
WIN32_API BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(hwnd, msg, wParam, lParam);
}
// Synchronous: runs the target's procedure on the caller's thread when it owns the target, else
// waits until the owner's loop has run it (0 when the window or its thread goes away first). While
// it waits, messages sent to the caller's own thread are run, so two threads may send to each other.
WIN32_API LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(hwnd, msg, wParam, lParam);
}
// Fails with ERROR_INVALID_THREAD_ID for a thread that has no queue yet (as Windows does).
WIN32_API BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
inline BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostThreadMessageW(threadId, msg, wParam, lParam);
}
WIN32_API void PostQuitMessage(int exitCode);

// The calling thread's queue only. Messages sent from other threads are run first, whatever the
// filters. Then posted messages in order, then WM_QUIT (PostQuitMessage), then WM_PAINT for a
// window that has an update area, then due timers.
// > 0 for a message, 0 for WM_QUIT, -1 on error (null msg, hwnd filter not a window).
// Filters: hwnd null = any, (HWND)-1 = thread messages only; min = max = 0 = any. WM_QUIT from
// PostQuitMessage passes every filter.
WIN32_API BOOL GetMessageW(MSG* msg, HWND hwnd, UINT minFilter, UINT maxFilter);
WIN32_API BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT minFilter, UINT maxFilter, UINT removeFlags);
inline BOOL GetMessage(MSG* msg, HWND hwnd, UINT a, UINT b) { return GetMessageW(msg, hwnd, a, b); }
inline BOOL PeekMessage(MSG* msg, HWND hwnd, UINT a, UINT b, UINT r) { return PeekMessageW(msg, hwnd, a, b, r); }
// No keyboard translation yet: FALSE.
WIN32_API BOOL TranslateMessage(const MSG* msg);
// Runs the target's procedure on the calling thread, which must own it; 0 for a null, dead or
// foreign hwnd.
WIN32_API LRESULT DispatchMessageW(const MSG* msg);
inline LRESULT DispatchMessage(const MSG* msg) { return DispatchMessageW(msg); }

// Makes the calling thread's queue now (Windows makes it on the first message call). A thread
// started through Win32CreateThread has one before its procedure runs, so early posts are kept.
WIN32_API void Win32EnsureThreadQueue();

// Timers of the calling thread, on one of its windows (or null hwnd: a thread timer whose id is
// returned). WM_TIMER (wParam = id) is made only when no posted message waits, at most one per timer
// however long the thread was busy; the period restarts when it is taken. Setting an existing id
// replaces its period. Periods under USER_TIMER_MINIMUM are raised to it. Timer procedures are not
// offered: a non-null one fails with ERROR_INVALID_PARAMETER.
using UINT_PTR = uintptr_t;
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
constexpr UINT USER_TIMER_MINIMUM = 10;
WIN32_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT periodMs, TIMERPROC proc);
// Killing a timer that is not armed is harmless (FALSE).
WIN32_API BOOL KillTimer(HWND hwnd, UINT_PTR id);
// The period a timer of the calling thread is armed with (after the raise to the minimum); 0 when it
// is not armed. Lets a test see the period a window chose without waiting it out.
WIN32_API UINT Win32GetTimerPeriod(HWND hwnd, UINT_PTR id);

// Thread handle whose procedure runs on a new thread with its queue already made: when it returns,
// *threadId accepts PostThreadMessage. When the procedure returns, the thread's queue is removed and
// then the handle is signalled.
// Joining: the std::thread is joined exactly once, by whichever comes first of a wait that sees the
// end (WaitForSingleObject returns WAIT_OBJECT_0 only after the join) or CloseHandle after the end.
// CloseHandle of a running thread never waits and never stops it: the library joins it after it
// ends (at the next Win32CreateThread or thread-handle close, or at process exit if it has ended by
// then; one still running at exit ends with the process, as on Windows).
using LPTHREAD_START_ROUTINE = DWORD (*)(void*);
WIN32_API HANDLE Win32CreateThread(LPTHREAD_START_ROUTINE proc, void* arg, DWORD* threadId);
// STILL_ACTIVE while it runs, then the procedure's result.
WIN32_API BOOL GetExitCodeThread(HANDLE thread, DWORD* code);
