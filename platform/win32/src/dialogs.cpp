// The message box and the folder browser, answered by the installed answerers (win32/dialogs.h).
#include "win32/dialogs.h"

#include <cstdio>
#include <mutex>

namespace {

// The mutex is allocated once and never deleted, so code that runs while the process exits can
// still lock it.
std::mutex& DialogMutex() {
  static auto* m = new std::mutex;
  return *m;
}

Win32MessageBoxAnswerer g_boxAnswerer = nullptr;  // guarded by DialogMutex()
void* g_boxContext = nullptr;                     // guarded by DialogMutex()
Win32FolderAnswerer g_folderAnswerer = nullptr;   // guarded by DialogMutex()
void* g_folderContext = nullptr;                  // guarded by DialogMutex()

}  // namespace

// What SHBrowseForFolderW hands out: the answer's path, or none.
struct ITEMIDLIST {
  // Stays false for an answer that is neither a folder nor a cancel. The caller then holds a
  // non-null item that SHGetPathFromIDListW turns down.
  bool hasPath = false;
  std::wstring path;
};

void Win32SetMessageBoxAnswerer(Win32MessageBoxAnswerer answerer, void* context) {
  std::lock_guard<std::mutex> lock(DialogMutex());
  g_boxAnswerer = answerer;
  g_boxContext = context;
}

int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
  Win32MessageBoxCall call;
  call.owner = owner;
  call.text = text ? text : L"";
  call.caption = caption ? caption : L"";
  call.type = type;
  std::lock_guard<std::mutex> lock(DialogMutex());
  // The answerer runs with DialogMutex() held. Replacing it therefore waits for a running answer,
  // and the answerer must not call the dialogs or setters of this file on the same thread, as
  // std::mutex is not recursive.
  if (g_boxAnswerer) return g_boxAnswerer(call, g_boxContext);
  std::fprintf(stderr, "%s: %s\n", WideToUtf8(call.caption).c_str(), WideToUtf8(call.text).c_str());
  std::fflush(stderr);
  return 1;
}

void Win32SetFolderAnswerer(Win32FolderAnswerer answerer, void* context) {
  std::lock_guard<std::mutex> lock(DialogMutex());
  g_folderAnswerer = answerer;
  g_folderContext = context;
}

PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info) {
  if (!info || info->lpfn) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Win32FolderAnswer answer;
  {
    std::lock_guard<std::mutex> lock(DialogMutex());
    if (g_folderAnswerer) answer = g_folderAnswerer(*info, g_folderContext);
  }
  // A cancel sets no last error. Any other kind yields an item that the caller owns and releases
  // with ILFree.
  if (answer.kind == Win32FolderAnswer::Kind::kCancelled) return nullptr;
  auto* item = new ITEMIDLIST;
  item->hasPath = answer.kind == Win32FolderAnswer::Kind::kFolder;
  item->path = answer.path;
  if (info->pszDisplayName) info->pszDisplayName[0] = L'\0';
  return item;
}

BOOL SHGetPathFromIDListW(PIDLIST_ABSOLUTE item, wchar_t* path) {
  if (!path) return FALSE;
  path[0] = L'\0';
  if (!item || !item->hasPath) return FALSE;
  // Leaves room for the NUL: with MAX_PATH at the usual 260, a path of 300 characters is cut to
  // 259. The caller's buffer must hold MAX_PATH characters.
  const size_t n = item->path.size() < MAX_PATH - 1 ? item->path.size() : MAX_PATH - 1;
  item->path.copy(path, n);
  path[n] = L'\0';
  return TRUE;
}

void ILFree(PIDLIST_ABSOLUTE item) { delete item; }
