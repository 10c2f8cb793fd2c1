// Per-thread message queues: posts from any thread, FIFO per receiving thread, handlers run on the
// thread that owns the target. Windows themselves (and their X11 side) live in windows.h.
#pragma once

#include "win32/base.h"

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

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

// A message target owned by the calling thread. Windows with a picture on screen come from the
// windows layer; both kinds are the same HWND to the queue.
WIN32_API HWND Win32CreateMessageTarget(WNDPROC proc, void* userData);
WIN32_API BOOL DestroyWindow(HWND hwnd);
WIN32_API BOOL IsWindow(HWND hwnd);
WIN32_API DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid);
WIN32_API void* Win32GetWindowUserData(HWND hwnd);

// Null hwnd: the calling thread's own queue. A destroyed window: FALSE, dropped.
WIN32_API BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(hwnd, msg, wParam, lParam);
}
// Synchronous: runs the target's procedure on the caller's thread when it owns the target, else
// waits until the owner's loop has run it.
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

// > 0 for a message, 0 for WM_QUIT, -1 on error. Filters: hwnd null = any; min = max = 0 = any.
WIN32_API BOOL GetMessageW(MSG* msg, HWND hwnd, UINT minFilter, UINT maxFilter);
WIN32_API BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT minFilter, UINT maxFilter, UINT removeFlags);
inline BOOL GetMessage(MSG* msg, HWND hwnd, UINT a, UINT b) { return GetMessageW(msg, hwnd, a, b); }
inline BOOL PeekMessage(MSG* msg, HWND hwnd, UINT a, UINT b, UINT r) {
  return PeekMessageW(msg, hwnd, a, b, r);
}
WIN32_API BOOL TranslateMessage(const MSG* msg);
WIN32_API LRESULT DispatchMessageW(const MSG* msg);
inline LRESULT DispatchMessage(const MSG* msg) { return DispatchMessageW(msg); }

// Makes the calling thread's queue now (Windows makes it on the first message call). A thread
// started through Win32CreateThread has one before its procedure runs, so early posts are kept.
WIN32_API void Win32EnsureThreadQueue();

// Thread handle whose procedure runs on a new thread with its queue already made. Wait on the
// handle to join; CloseHandle detaches nothing: the last close after the end joins.
using LPTHREAD_START_ROUTINE = DWORD (*)(void*);
WIN32_API HANDLE Win32CreateThread(LPTHREAD_START_ROUTINE proc, void* arg, DWORD* threadId);
WIN32_API BOOL GetExitCodeThread(HANDLE thread, DWORD* code);
