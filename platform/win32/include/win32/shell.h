// The shell's "open this" call. On Linux "explore" (a folder) and "open" (a folder, a file or a URL)
// hand the target to the desktop's opener, xdg-open, found in PATH and started directly (never
// through a shell) with the target as its one argument. Tests install a recorder instead, which
// sees each call and starts nothing.
//
// Threads: any thread. The recorder runs on the calling thread under the layer's lock, so it must
// not call ShellExecuteW itself.
#pragma once

#include <string>

#include "win32/base.h"

constexpr int SW_SHOWMAXIMIZED = 3;
// ShellExecuteW's results below 33 are errors.
constexpr intptr_t SE_ERR_FNF = 2;
constexpr intptr_t SE_ERR_NOASSOC = 31;
constexpr intptr_t SE_OK = 42;

struct Win32ShellCall {
  HWND owner = nullptr;
  std::wstring operation, file, parameters, folder;
  int show = 0;
};
// Returns what ShellExecuteW returns (greater than 32 for success).
using Win32ShellRecorder = intptr_t (*)(const Win32ShellCall& call, void* context);
// Null restores the real opener. When it returns no call of the previous recorder is running and
// none will follow.
WIN32_API void Win32SetShellRecorder(Win32ShellRecorder recorder, void* context);

// "explore" and "open" start the opener on `file` (parameters, folder and show are not used by it);
// other operations fail with SE_ERR_NOASSOC, and a missing opener with SE_ERR_FNF. The opener runs
// on its own; the call does not wait for it.
WIN32_API HINSTANCE ShellExecuteW(HWND owner, const wchar_t* operation, const wchar_t* file, const wchar_t* parameters,
                                  const wchar_t* folder, int show);
