// Folder listings as the Windows directory search gives them. Declarations only; failures are
// reported through the result and GetLastError.
#pragma once

#include "win32/base.h"

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;   // FILE_ATTRIBUTE_DIRECTORY for a folder, else NORMAL (or READONLY)
  FILETIME ftCreationTime;  // birth time where the file system keeps one, else the last change
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  wchar_t cFileName[MAX_PATH];  // the name only, no folder; cut to MAX_PATH - 1 characters
};

// `pattern` is a folder, '/', then a name or a wildcard (only the last part may hold '*' or '?').
// "*" and "*.*" deliver ".", "..", then every name of the folder in byte order of its UTF-8 (which
// lists timestamp names oldest first); other wildcards deliver the matching names in that order.
// A name without wildcards delivers that one entry. The listing is taken when the search opens;
// an entry removed before its turn is skipped. Returns the search handle with the first entry in
// `data`, or INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (nothing matches) or
// ERROR_PATH_NOT_FOUND (no such folder). Any thread; one search is walked by one thread.
WIN32_API HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data);
// The next entry into `data`; FALSE with ERROR_NO_MORE_FILES after the last one, or with
// ERROR_INVALID_HANDLE for a handle that is not an open search.
WIN32_API BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);
// Closes the search; FALSE with ERROR_INVALID_HANDLE for a handle that is not an open search.
WIN32_API BOOL FindClose(HANDLE search);
