/*
 * Answers file, folder and colour dialog calls with the program's own chooser windows. Each
 * answerer creates a chooser, lets RunModal start it and pump messages until it is done, copies
 * the result out, then destroys the window. An answer is filled in only for a confirmed choice; a
 * cancel or a window that cannot be created leaves it as constructed.
 */
#include "shell/UserDialogs.h"

#include <vector>

#include "shell/CColorChooserWnd.h"
#include "shell/CFileChooserWnd.h"
#include "win32/messages.h"
#include "win32/windows.h"

namespace {

// Runs the chooser's window as a modal dialog: the thread's other windows are disabled before it
// shows (start) and until it is done, and a quit that arrives meanwhile cancels it and is passed on.
template <class W, class Start>
void RunModal(W* window, Start start) {
  std::vector<HWND> disabled;
  const DWORD thread = GetCurrentThreadId();
  // Walks the top-level windows. Only those enabled now are disabled and remembered, so a window
  // that was already disabled, say by an outer dialog, stays so afterwards.
  for (HWND w = FindWindowExW(nullptr, nullptr, nullptr, nullptr); w; w = FindWindowExW(nullptr, w, nullptr, nullptr)) {
    if (w == window->GetHWND() || GetWindowThreadProcessId(w, nullptr) != thread || !IsWindowEnabled(w)) continue;
    EnableWindow(w, FALSE);
    disabled.push_back(w);
  }
  start();
  MSG msg{};
  while (!window->IsDone() && IsWindow(window->GetHWND())) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // GetMessageW returns 0 for WM_QUIT, which it has then taken from the queue; posting it
      // again lets the outer loop end too. A result of -1 is an error and only ends this loop.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // Runs before the caller destroys the chooser, so an enabled window of this thread can take the
  // activation; a window destroyed meanwhile is skipped.
  for (HWND w : disabled)
    if (IsWindow(w)) EnableWindow(w, TRUE);
}

template <class W>
bool CreateChooser(W* window, HWND owner, const wchar_t* title) {
  if (!window->Create(owner, title)) return false;
  window->CenterWindow();
  return true;
}

template <class W>
void DestroyChooser(W* window) {
  if (window->GetHWND() && IsWindow(window->GetHWND())) DestroyWindow(window->GetHWND());
}

}  // namespace

Win32FileDialogAnswer AnswerFileDialogWithChooser(const Win32FileDialogCall& call, void*) {
  CFileChooserWnd chooser;
  Win32FileDialogAnswer answer;
  if (!CreateChooser(&chooser, call.owner, call.title.empty() ? L"选择文件" : call.title.c_str())) return answer;
  CFileChooserWnd::Request request;
  request.mode = call.save ? CFileChooserWnd::Mode::kSave : CFileChooserWnd::Mode::kOpen;
  request.title = call.title;
  // Only the second half of each filter pair, the pattern, reaches the chooser.
  for (const auto& filter : call.filters) request.patterns.push_back(filter.second);
  request.multiSelect = (call.flags & OFN_ALLOWMULTISELECT) != 0;
  request.folder = call.initialFolder;
  request.name = call.initialName;
  RunModal(&chooser, [&] { chooser.Start(request); });
  if (chooser.IsDone() && chooser.IsChosen()) {
    answer.chosen = true;
    answer.folder = chooser.GetFolder();
    answer.names = chooser.GetNames();
  }
  DestroyChooser(&chooser);
  return answer;
}

Win32FolderAnswer AnswerFolderDialogWithChooser(const BROWSEINFOW& info, void*) {
  CFileChooserWnd chooser;
  Win32FolderAnswer answer;
  if (!CreateChooser(&chooser, info.hwndOwner, info.lpszTitle ? info.lpszTitle : L"选择文件夹")) return answer;
  CFileChooserWnd::Request request;
  request.mode = CFileChooserWnd::Mode::kFolder;
  request.title = info.lpszTitle ? info.lpszTitle : L"";
  RunModal(&chooser, [&] { chooser.Start(request); });
  if (chooser.IsDone() && chooser.IsChosen()) {
    answer.kind = Win32FolderAnswer::Kind::kFolder;
    answer.path = chooser.GetFolder();
  }
  DestroyChooser(&chooser);
  return answer;
}

Win32ColorAnswer AnswerColorDialogWithChooser(const CHOOSECOLORW& request, void*) {
  CColorChooserWnd chooser;
  Win32ColorAnswer answer;
  if (!CreateChooser(&chooser, request.hwndOwner, L"颜色")) return answer;
  // Without CC_RGBINIT rgbResult holds no starting colour, so the chooser starts from 0, black.
  RunModal(&chooser, [&] { chooser.Start((request.Flags & CC_RGBINIT) ? request.rgbResult : 0); });
  if (chooser.IsDone() && chooser.IsChosen()) {
    answer.chosen = true;
    answer.color = chooser.GetColor();
  }
  DestroyChooser(&chooser);
  return answer;
}

void InstallUserDialogs() {
  Win32SetFileDialogAnswerer(&AnswerFileDialogWithChooser, nullptr);
  Win32SetFolderAnswerer(&AnswerFolderDialogWithChooser, nullptr);
  Win32SetColorAnswerer(&AnswerColorDialogWithChooser, nullptr);
}
