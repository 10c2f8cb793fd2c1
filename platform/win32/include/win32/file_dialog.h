// The system's open and save dialogs. As with the message box (win32/dialogs.h) the answer comes
// from an answerer that the program (or a test) installs: it gets the request and gives a folder
// and the chosen names, or "cancelled". The layer writes the answer into the caller's buffer the
// way the system's dialogs do. Without an answerer the dialogs answer "cancelled".
//
// Threads: the calls block the calling thread until answered and may come from any thread; the
// answerer runs on that thread under the dialog's lock, so it must not show a file dialog itself.
#pragma once

#include <string>
#include <vector>

#include "win32/base.h"

constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

// CommDlgExtendedError's answer when the chosen names do not fit the caller's buffer.
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  const wchar_t* lpstrFilter;  // pairs of NUL-terminated texts (shown, pattern), ended by an empty one
  wchar_t* lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // out: the filter the user picked, from 1
  wchar_t* lpstrFile;  // in: the initial name; out: the answer
  DWORD nMaxFile;      // characters in lpstrFile
  wchar_t* lpstrFileTitle;
  DWORD nMaxFileTitle;
  const wchar_t* lpstrInitialDir;
  const wchar_t* lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;     // out: where the (first) name starts in lpstrFile
  WORD nFileExtension;  // out: where its extension starts (0 without one)
  const wchar_t* lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;  // hooks are not offered; must be null
  const wchar_t* lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};

// What a dialog was asked.
struct Win32FileDialogCall {
  bool save = false;  // GetSaveFileNameW
  HWND owner = nullptr;
  std::wstring title;
  std::wstring initialName;  // lpstrFile as given
  std::wstring initialFolder;
  std::vector<std::pair<std::wstring, std::wstring>> filters;  // (shown text, pattern)
  DWORD flags = 0;
};

// The answer: cancelled, or a folder and the chosen names in the dialog's order (one name for a
// save dialog or without OFN_ALLOWMULTISELECT), and the filter picked (from 1).
struct Win32FileDialogAnswer {
  bool chosen = false;
  std::wstring folder;
  std::vector<std::wstring> names;
  DWORD filterIndex = 1;
};
using Win32FileDialogAnswerer = Win32FileDialogAnswer (*)(const Win32FileDialogCall& call, void* context);
// Null restores the default. When it returns no call of the previous answerer is running and none
// will follow.
WIN32_API void Win32SetFileDialogAnswerer(Win32FileDialogAnswerer answerer, void* context);

// TRUE when chosen. One name: lpstrFile holds the full path (folder, a '/' when the folder has
// none at its end, the name) and nFileOffset points at the name. Several names (OFN_ALLOWMULTISELECT
// with OFN_EXPLORER): the folder, NUL, each name followed by NUL, a final NUL, and nFileOffset
// points at the first name. FALSE when cancelled, for a bad request (null, a hook, no buffer; last
// error ERROR_INVALID_PARAMETER) or when the answer does not fit nMaxFile (CommDlgExtendedError
// gives FNERR_BUFFERTOOSMALL and the first two characters of lpstrFile hold the size needed).
WIN32_API BOOL GetOpenFileNameW(OPENFILENAMEW* request);
WIN32_API BOOL GetSaveFileNameW(OPENFILENAMEW* request);
// The last file dialog's error on this thread: 0 after success or cancel.
WIN32_API DWORD CommDlgExtendedError();
