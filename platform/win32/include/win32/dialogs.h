// The system's message box and folder browser. This machine has no desktop dialog to show, so each
// is answered by an answerer that the program (or a test) installs: tests script the answers and
// record what was asked. Without an answerer a message box writes its caption and text to standard
// error and answers OK, as a user who reads it and presses the button would; the folder browser
// answers "cancelled".
//
// Threads: the calls block the calling thread until answered and may come from any thread; the
// answerers run on that thread under the layer's dialog lock, so an answerer must not show a
// dialog itself.
#pragma once

#include <string>

#include "win32/base.h"

// ---- message box -------------------------------------------------------------------------------
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;

// What a message box was asked to show.
struct Win32MessageBoxCall {
  HWND owner = nullptr;
  std::wstring text;
  std::wstring caption;
  UINT type = 0;
};
// Returns the button pressed (1 for OK).
using Win32MessageBoxAnswerer = int (*)(const Win32MessageBoxCall& call, void* context);
// Null restores the default. When it returns no call of the previous answerer is running and none
// will follow.
WIN32_API void Win32SetMessageBoxAnswerer(Win32MessageBoxAnswerer answerer, void* context);
// Null text or caption counts as empty. Returns the answerer's button (1 without one).
WIN32_API int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

// ---- folder browser ----------------------------------------------------------------------------
constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_STATUSTEXT = 0x0004;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
constexpr UINT BIF_NONEWFOLDERBUTTON = 0x0200;

// A chosen item: opaque to the caller, read with SHGetPathFromIDListW and released with ILFree.
struct ITEMIDLIST;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;

struct BROWSEINFOW {
  HWND hwndOwner;
  PIDLIST_ABSOLUTE pidlRoot;  // null: the whole file system
  wchar_t* pszDisplayName;    // optional, MAX_PATH characters: left empty (no display names here)
  const wchar_t* lpszTitle;
  UINT ulFlags;
  void* lpfn;  // callbacks are not offered; must be null
  LPARAM lParam;
  int iImage;
};

// The answer to one browse: cancelled, a folder of the file system (a path, '/' separators), or an
// item that has no file-system path.
struct Win32FolderAnswer {
  enum class Kind { kCancelled, kFolder, kNoPath };
  Kind kind = Kind::kCancelled;
  std::wstring path;
};
using Win32FolderAnswerer = Win32FolderAnswer (*)(const BROWSEINFOW& info, void* context);
// Null restores the default. When it returns no call of the previous answerer is running and none
// will follow.
WIN32_API void Win32SetFolderAnswerer(Win32FolderAnswerer answerer, void* context);

// Null when cancelled (or for a null info or one with a callback).
WIN32_API PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info);
// Copies the item's path (cut to MAX_PATH - 1 characters) into path, which holds MAX_PATH
// characters; FALSE, with an empty path, for an item without a file-system path.
WIN32_API BOOL SHGetPathFromIDListW(PIDLIST_ABSOLUTE item, wchar_t* path);
// Null is harmless.
WIN32_API void ILFree(PIDLIST_ABSOLUTE item);
