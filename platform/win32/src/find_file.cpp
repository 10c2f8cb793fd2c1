// Directory searches: the listing is read once, sorted, and handed out entry by entry.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "object.h"
#include "win32/files.h"

namespace {

// One running search. It owns the folder's descriptor, against which the names are looked up, so
// the search keeps to the same folder even if that is renamed meanwhile.
struct FindSearch : Win32Object {
  int folderFd = -1;
  std::vector<std::string> names;  // still to deliver, in order
  size_t next = 0;
  ~FindSearch() override {
    if (folderFd >= 0) close(folderFd);
  }
};

// Seconds and nanoseconds since 1970 as a FILETIME.
FILETIME ToFileTime(int64_t seconds, int64_t nanoseconds) {
  constexpr int64_t kEpochDifference = 11644473600LL;  // 1601-01-01 to 1970-01-01, in seconds
  // FILETIME counts 100-nanosecond ticks from 1601, so second 0 of 1970 becomes
  // 116444736000000000; a remainder under 100 ns is dropped.
  const uint64_t ticks = static_cast<uint64_t>((seconds + kEpochDifference) * 10000000LL + nanoseconds / 100);
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// Fills `data` for `name` inside the open folder; false when the entry is gone.
bool Describe(int folderFd, const std::string& name, WIN32_FIND_DATAW* data) {
  struct statx st {};
  // Flags of 0 follow symbolic links: a link is described by its target, and one whose target is
  // missing counts as gone.
  if (statx(folderFd, name.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return false;
  std::memset(data, 0, sizeof(*data));
  // A folder is reported as a directory only, whatever its write bit; for other entries the
  // owner's write bit alone decides read-only.
  if (S_ISDIR(st.stx_mode))
    data->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  else if (!(st.stx_mode & S_IWUSR))
    data->dwFileAttributes = FILE_ATTRIBUTE_READONLY;
  else
    data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
  // Not every file system records a birth time. The status-change time stands in when the mask
  // says it is absent.
  const statx_timestamp& born = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime;
  data->ftCreationTime = ToFileTime(born.tv_sec, born.tv_nsec);
  data->ftLastAccessTime = ToFileTime(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
  data->ftLastWriteTime = ToFileTime(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
  // The 64-bit size is split in two: 5 GiB gives high 1 and low 1073741824.
  data->nFileSizeHigh = static_cast<DWORD>(st.stx_size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(st.stx_size & 0xFFFFFFFFu);
  const std::wstring wide = Utf8ToWide(name);
  const size_t n = std::min(wide.size(), static_cast<size_t>(MAX_PATH - 1));
  std::wmemcpy(data->cFileName, wide.data(), n);
  data->cFileName[n] = L'\0';
  return true;
}

// Delivers the next entry that still exists; false when none is left.
bool DeliverNext(FindSearch* search, WIN32_FIND_DATAW* data) {
  while (search->next < search->names.size()) {
    // next moves on before the entry is described, so one that vanished since the listing is
    // skipped and not tried again.
    if (Describe(search->folderFd, search->names[search->next++], data)) return true;
  }
  return false;
}

}  // namespace

HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data) {
  if (!pattern || !*pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string text = WideToUtf8(pattern);
  const size_t slash = text.rfind('/');
  // "/a/b*.txt" splits into "/a" and "b*.txt", and "x" searches ".". "/x" needs its own case,
  // since the text before its slash is empty.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
  std::string wildcard = slash == std::string::npos ? text : text.substr(slash + 1);
  // Wildcards work in the last component only, and a pattern ending in '/' names nothing to look
  // for.
  if (wildcard.empty() || folder.find_first_of("*?") != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }

  auto* search = new FindSearch;
  search->folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (search->folderFd < 0) {
    delete search;
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // A plain name needs no listing; DeliverNext finds out whether it exists.
  if (wildcard.find_first_of("*?") == std::string::npos) {
    search->names.push_back(wildcard);
  } else {
    // "*.*" also takes names without a dot, which fnmatch would leave out.
    const bool everything = wildcard == "*" || wildcard == "*.*";
    // closedir closes the descriptor it was given, so the listing gets a duplicate and folderFd
    // stays open for Describe.
    DIR* dir = fdopendir(dup(search->folderFd));
    if (!dir) {
      delete search;
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (everything || fnmatch(wildcard.c_str(), name.c_str(), 0) == 0) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    // These two come ahead of the sorted names, and only for a search that takes everything.
    if (everything) search->names = {".", ".."};
    search->names.insert(search->names.end(), names.begin(), names.end());
  }
  // The first entry is fetched before the search is registered, so a search without a match can
  // simply be deleted.
  if (!DeliverNext(search, data)) {
    delete search;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  Win32RegisterObject(search);
  return search;
}

BOOL FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* data) {
  Win32ObjectRef ref(handle);
  auto* search = ref ? ref.As<FindSearch>() : nullptr;
  if (!search || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!DeliverNext(search, data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  {
    Win32ObjectRef ref(handle);
    // Checked by type, so a handle of another kind is refused and not closed. The inner block
    // drops the reference before CloseHandle runs.
    if (!ref || !ref.As<FindSearch>()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  return CloseHandle(handle);
}
