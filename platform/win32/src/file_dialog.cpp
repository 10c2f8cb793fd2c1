// The open and save dialogs, answered by the installed answerer (win32/file_dialog.h).
#include "win32/file_dialog.h"

#include <cwchar>
#include <mutex>

namespace {

std::mutex& FileDialogMutex() {
  static auto* m = new std::mutex;
  return *m;
}

Win32FileDialogAnswerer g_answerer = nullptr;  // guarded by FileDialogMutex()
void* g_context = nullptr;                     // guarded by FileDialogMutex()
// Per thread, so CommDlgExtendedError answers for the calling thread's own last dialog.
thread_local DWORD t_lastError = 0;

// Splits the double-NUL-terminated list into (shown, pattern) pairs: "Text\0*.txt\0\0" gives one
// pair. A shown text with no pattern after it ends the walk and is dropped. The list must end with
// an empty text, since no length bounds the walk.
std::vector<std::pair<std::wstring, std::wstring>> ReadFilters(const wchar_t* filter) {
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
  if (!filter) return pairs;
  // Each pair is two NUL-terminated texts; an empty text ends the list.
  while (*filter) {
    std::wstring shown = filter;
    filter += shown.size() + 1;
    if (!*filter) break;
    std::wstring pattern = filter;
    filter += pattern.size() + 1;
    pairs.emplace_back(std::move(shown), std::move(pattern));
  }
  return pairs;
}

// Index of the first character after the last dot, or 0 for no extension. "/a/b.txt" with
// nameOffset 3 gives 5; in "/a.d/b" the dot lies before the name, so the result is 0, as it is for
// a name ending in a dot.
WORD ExtensionOffset(const std::wstring& path, size_t nameOffset) {
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || dot < nameOffset || dot + 1 >= path.size()) return 0;
  return static_cast<WORD>(dot + 1);
}

BOOL Ask(OPENFILENAMEW* request, bool save) {
  // Cleared first, so that after a FALSE result 0 means no choice was made and
  // FNERR_BUFFERTOOSMALL means the choice did not fit.
  t_lastError = 0;
  if (!request || request->lpfnHook || !request->lpstrFile || request->nMaxFile == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Win32FileDialogCall call;
  call.save = save;
  call.owner = request->hwndOwner;
  call.title = request->lpstrTitle ? request->lpstrTitle : L"";
  // The length is bounded by nMaxFile, so a buffer without a NUL is not read past its end.
  call.initialName.assign(request->lpstrFile, wcsnlen(request->lpstrFile, request->nMaxFile));
  call.initialFolder = request->lpstrInitialDir ? request->lpstrInitialDir : L"";
  call.filters = ReadFilters(request->lpstrFilter);
  call.flags = request->Flags;
  Win32FileDialogAnswer answer;
  {
    std::lock_guard<std::mutex> lock(FileDialogMutex());
    if (g_answerer) answer = g_answerer(call, g_context);
  }
  if (!answer.chosen || answer.names.empty()) return FALSE;
  // The list form is used only for an open request with both flags set and more than one name.
  // Otherwise the first name alone is kept.
  const bool several =
      answer.names.size() > 1 && !save && (request->Flags & OFN_ALLOWMULTISELECT) && (request->Flags & OFN_EXPLORER);
  if (!several) answer.names.resize(1);

  std::wstring text;
  size_t nameOffset = 0;
  // The folder and each name get their own NUL. Folder "/a" with names "x" and "y" becomes
  // "/a\0x\0y\0", nameOffset is 3, and the NUL written at the end closes the list.
  if (several) {
    text = answer.folder;
    text.push_back(L'\0');
    nameOffset = text.size();
    for (const std::wstring& name : answer.names) {
      text += name;
      text.push_back(L'\0');
    }
  } else {
    text = answer.folder;
    if (!text.empty() && text.back() != L'/') text.push_back(L'/');
    nameOffset = text.size();
    text += answer.names.front();
  }
  // The final NUL (the list's second one when several).
  if (text.size() + 1 > request->nMaxFile || text.size() > 0xFFFF) {
    t_lastError = FNERR_BUFFERTOOSMALL;
    // The needed size goes into the first two characters, low 16 bits first: 70000 is stored as
    // 4464 and 1. A buffer of one character gets only the low part.
    const size_t needed = text.size() + 1;
    request->lpstrFile[0] = static_cast<wchar_t>(needed & 0xFFFF);
    if (request->nMaxFile > 1) request->lpstrFile[1] = static_cast<wchar_t>((needed >> 16) & 0xFFFF);
    return FALSE;
  }
  text.copy(request->lpstrFile, text.size());
  request->lpstrFile[text.size()] = L'\0';
  // The cast loses nothing, because texts longer than 0xFFFF were turned away above.
  request->nFileOffset = static_cast<WORD>(nameOffset);
  request->nFileExtension = several ? 0 : ExtensionOffset(text, nameOffset);
  request->nFilterIndex = answer.filterIndex;
  if (request->lpstrFileTitle && request->nMaxFileTitle > 0) {
    const std::wstring& name = answer.names.front();
    const size_t n = name.size() < request->nMaxFileTitle - 1 ? name.size() : request->nMaxFileTitle - 1;
    name.copy(request->lpstrFileTitle, n);
    request->lpstrFileTitle[n] = L'\0';
  }
  return TRUE;
}

}  // namespace

void Win32SetFileDialogAnswerer(Win32FileDialogAnswerer answerer, void* context) {
  std::lock_guard<std::mutex> lock(FileDialogMutex());
  g_answerer = answerer;
  g_context = context;
}

BOOL GetOpenFileNameW(OPENFILENAMEW* request) { return Ask(request, false); }
BOOL GetSaveFileNameW(OPENFILENAMEW* request) { return Ask(request, true); }
DWORD CommDlgExtendedError() { return t_lastError; }
