// One folder listing, entry by entry, as the directory search gives it: ".", "..", then the names in
// file-system order (byte order of their UTF-8 here, so time-stamp names come oldest first).
//
// Threads: lives on the stack of one enumeration on one thread.
#pragma once

#include <string>

#include "win32/files.h"

class CFindFile {
 public:
  CFindFile() = default;
  ~CFindFile() { Close(); }
  CFindFile(const CFindFile&) = delete;
  CFindFile& operator=(const CFindFile&) = delete;

  // Opens a search on `pattern` (a folder + "/*.*"); an open search is closed first. The entry the
  // search opens on is its first one ("."), which callers skip. `flags` has no meaning (callers pass 0).
  bool FindFirst(const wchar_t* pattern, int flags);
  // False when no search is open or the listing has ended.
  bool FindNext();
  // The current entry's name, without folder.
  std::wstring GetFilePath() const { return entry_.cFileName; }
  const WIN32_FIND_DATAW& GetEntry() const { return entry_; }
  // Closing twice is harmless: the handle is forgotten once closed.
  void Close();

 private:
  HANDLE search_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW entry_{};
};
