#include "models/CFindFile.h"

bool CFindFile::FindFirst(const wchar_t* pattern, int flags) {
  (void)flags;
  // A second search on the same object would otherwise leak the first one's handle.
  Close();
  search_ = FindFirstFileW(pattern, &entry_);
  return search_ != INVALID_HANDLE_VALUE;
}

bool CFindFile::FindNext() {
  if (search_ == INVALID_HANDLE_VALUE) return false;
  return FindNextFileW(search_, &entry_) != FALSE;
}

void CFindFile::Close() {
  if (search_ == INVALID_HANDLE_VALUE) return;
  FindClose(search_);
  search_ = INVALID_HANDLE_VALUE;
}
