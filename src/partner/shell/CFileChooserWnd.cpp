/*
 * Runs one open, save or folder choice in a skinned window. Start stores the request, clears the
 * last answer and lists the starting folder; Notify then turns clicks into navigation or an
 * answer. Navigation goes through OpenLater and a posted message back to ShowFolder, which
 * rebuilds m_subfolders and both lists together. OnOk gathers the names, and Finish records the
 * outcome and hides the window, after which the caller reads the getters. InitWindow must have run
 * before Start, because a control not yet looked up is silently skipped.
 */
#include "shell/CFileChooserWnd.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "duilib/CButtonUI.h"
#include "duilib/CContainerUI.h"
#include "duilib/COptionUI.h"
#include "kit/SmallWindowHooks.h"
#include "protocol/WindowMessages.h"
#include "win32/windows.h"

namespace fs = std::filesystem;

namespace {

// Cuts spaces and tabs only, at both ends. For " *.txt " first is 1 and the last kept index is 5,
// so five characters are taken; blank text gives an empty string.
std::wstring Trimmed(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return L"";
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool IsFolder(const std::wstring& path) {
  std::error_code error;
  return !path.empty() && fs::is_directory(fs::path(WideToUtf8(path)), error);
}

// An unset or empty HOME falls back to the root, so Start has a path to list in every case.
std::wstring HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? Utf8ToWide(home) : L"/";
}

}  // namespace

void CFileChooserWnd::InitWindow() {
  m_folderList = Control<DuiLib::CContainerUI>(L"folderList");
  m_fileList = Control<DuiLib::CContainerUI>(L"fileList");
  m_folderLabel = Control(L"folderLabel");
  m_titleLabel = Control(L"titleLabel");
  m_nameLayout = Control(L"nameLayout");
  m_nameEdit = Control(L"nameEdit");
}

void CFileChooserWnd::Start(const Request& request) {
  m_request = request;
  // A window used for a second request must not report the first one's answer.
  m_done = m_chosen = false;
  m_names.clear();
  if (m_titleLabel) m_titleLabel->SetText(request.title.c_str());
  if (m_nameLayout) m_nameLayout->SetVisible(request.mode == Mode::kSave);
  if (m_fileList) m_fileList->SetVisible(request.mode != Mode::kFolder);
  if (m_nameEdit) m_nameEdit->SetText(request.name.c_str());
  // Comes after m_request is stored, since ShowFolder filters by its patterns and groups the files
  // by its mode.
  ShowFolder(IsFolder(request.folder) ? request.folder : HomeFolder());
  ShowWindow(true);
}

// One matching pattern is enough, and a request without patterns admits every name. "*.json;*.txt"
// is cut at index 6 into [0,6) and [7,12); start then becomes 13, past the size of 12, and the
// loop ends.
bool CFileChooserWnd::Matches(const std::wstring& name) const {
  if (m_request.patterns.empty()) return true;
  const std::string utf8 = WideToUtf8(name);
  for (const std::wstring& patterns : m_request.patterns) {
    size_t start = 0;
    while (start <= patterns.size()) {
      // The last piece has no ';' after it, so min turns npos into the end of the text.
      const size_t end = std::min(patterns.find(L';', start), patterns.size());
      const std::string pattern = WideToUtf8(Trimmed(patterns.substr(start, end - start)));
      // Case is ignored, so "*.json" accepts "A.JSON". The empty piece left by a trailing ';' is
      // skipped.
      if (!pattern.empty() && fnmatch(pattern.c_str(), utf8.c_str(), FNM_CASEFOLD) == 0) return true;
      start = end + 1;
    }
  }
  return false;
}

void CFileChooserWnd::ShowFolder(const std::wstring& folder) {
  // "/home/" becomes "/home", while the root keeps its only slash. The click handler relies on
  // this form when it joins a subfolder's name.
  m_folder = folder.size() > 1 && folder.back() == L'/' ? folder.substr(0, folder.size() - 1) : folder;
  if (m_folderLabel) m_folderLabel->SetText(m_folder.c_str());
  m_subfolders.clear();
  std::vector<std::wstring> files;
  std::error_code error;
  // Errors land in the code, not in an exception: a folder that can't be opened gives empty lists,
  // and a failure midway keeps the entries read so far.
  for (fs::directory_iterator it(fs::path(WideToUtf8(m_folder)), error), end; !error && it != end;
       it.increment(error)) {
    const std::wstring name = Utf8ToWide(it->path().filename().string());
    if (name.empty() || name[0] == L'.') continue;  // hidden, as file managers keep them
    // Kept apart from the loop's error, so one entry that can't be examined doesn't end the
    // listing; it is treated as a file.
    std::error_code kindError;
    if (it->is_directory(kindError))
      m_subfolders.push_back(name);
    else if (Matches(name))
      files.push_back(name);
  }
  // Sorting must precede the item loop, because each item's number is its position in the sorted
  // vector.
  std::sort(m_subfolders.begin(), m_subfolders.end());
  std::sort(files.begin(), files.end());
  if (m_folderList) {
    m_folderList->RemoveAll();
    for (size_t i = 0; i < m_subfolders.size(); ++i) {
      auto* item = new DuiLib::CButtonUI;
      // The number in the name is how Notify finds the folder again: "folderItem3" stands for
      // m_subfolders[3].
      item->SetName((L"folderItem" + std::to_wstring(i)).c_str());
      item->SetText(m_subfolders[i].c_str());
      item->SetFixedHeight(24);
      item->SetTextColor(0xFF333333);
      m_folderList->Add(item);
    }
  }
  if (m_fileList) {
    m_fileList->RemoveAll();
    for (size_t i = 0; i < files.size(); ++i) {
      auto* item = new DuiLib::COptionUI;
      item->SetName((L"fileItem" + std::to_wstring(i)).c_str());
      item->SetText(files[i].c_str());
      item->SetFixedHeight(24);
      item->SetTextColor(0xFF333333);
      item->SetSelectedTextColor(0xFF0096FF);
      // Several at once only for an open that allows it.
      if (!(m_request.mode == Mode::kOpen && m_request.multiSelect)) item->SetGroup(L"chooserFiles");
      m_fileList->Add(item);
    }
  }
}

// The only place that sets m_done to true, for an answer and a cancel alike; m_chosen tells them
// apart.
void CFileChooserWnd::Finish(bool chosen) {
  m_chosen = chosen;
  m_done = true;
  ShowWindow(false);
}

// Returning without Finish leaves the window open, which is what happens on an unusable save name
// or an open with nothing selected. A folder choice leaves m_names empty, its answer being
// m_folder.
void CFileChooserWnd::OnOk() {
  m_names.clear();
  if (m_request.mode == Mode::kFolder) return Finish(true);
  if (m_request.mode == Mode::kSave) {
    const std::wstring name = m_nameEdit ? Trimmed(m_nameEdit->GetText().c_str()) : L"";
    // A name of the folder shown; the box may not lead elsewhere.
    if (name.empty() || name == L"." || name == L".." || name.find(L'/') != std::wstring::npos) return;
    m_names.push_back(name);
    return Finish(true);
  }
  // Walks the list from top to bottom, so the names come out in the sorted order shown.
  for (int i = 0; m_fileList && i < m_fileList->GetCount(); ++i) {
    auto* item = static_cast<DuiLib::COptionUI*>(m_fileList->GetItemAt(i)->GetInterface(L"Option"));
    if (item && item->IsSelected()) m_names.emplace_back(item->GetText().c_str());
  }
  if (!m_names.empty()) Finish(true);
}

// Dispatches by control name. "upBtn" at the root stays there, since the parent path of "/" is "/"
// itself.
void CFileChooserWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender) return;
  const DuiLib::CDuiString name = msg.pSender->GetName();
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_CLICK) == 0) {
    if (name == L"okBtn")
      OnOk();
    else if (name == L"cancelBtn" || name == L"closeBtn")
      Finish(false);
    else if (name == L"upBtn")
      OpenLater(Utf8ToWide(fs::path(WideToUtf8(m_folder)).parent_path().string()));
    else if (name.find(L"folderItem") == 0) {
      // The prefix "folderItem" is 10 characters long, so "folderItem12" parses as 12.
      const size_t index = std::wcstoul(name.c_str() + 10, nullptr, 10);
      // The root is replaced by an empty string before joining, giving "/usr" and not "//usr".
      if (index < m_subfolders.size()) OpenLater((m_folder == L"/" ? L"" : m_folder) + L"/" + m_subfolders[index]);
    }
  } else if (msg.sType.CompareNoCase(DUI_MSGTYPE_SELECTCHANGED) == 0 && name.find(L"fileItem") == 0) {
    auto* item = static_cast<DuiLib::COptionUI*>(msg.pSender->GetInterface(L"Option"));
    // Only a save copies the clicked file into the name box, and an option that was just switched
    // off is ignored.
    if (item && item->IsSelected() && m_request.mode == Mode::kSave && m_nameEdit)
      m_nameEdit->SetText(item->GetText().c_str());
  }
}

void CFileChooserWnd::OpenLater(const std::wstring& folder) {
  m_pendingFolder = folder;
  // Entering a folder rebuilds the lists, so it waits until the clicked item's notification is over.
  PostMessageW(m_hWnd, UWM_FILE_CHOOSER_SHOW_FOLDER, 0, 0);
}

LRESULT CFileChooserWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  if (uMsg == UWM_FILE_CHOOSER_SHOW_FOLDER) {
    bHandled = true;
    // Two requests before the first message arrives leave only the later folder; the second
    // message then finds the string empty and does nothing.
    if (!m_pendingFolder.empty()) ShowFolder(m_pendingFolder);
    m_pendingFolder.clear();
    return 0;
  }
  // Escape and the window manager's close cancel; Enter does not choose on its own.
  if (TakeCancelKeys(uMsg, wParam, bHandled)) Finish(false);
  return 0;
}
