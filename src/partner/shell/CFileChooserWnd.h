// The program's own open, save and folder chooser, shown for the windows layer's file and folder
// dialogs when the program runs for a user: a folder list, the files of the folder that match the
// request's patterns (several selectable for an open that allows it), a name box for a save. It
// answers once (chosen or cancelled) and is then done. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "duilib/CContainerUI.h"
#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CFileChooserWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"FileChooserWnd.xml", L"CFileChooserWnd", skinned_style::kToolPopup,
                                           skinned_style::kToolEx};
  CFileChooserWnd() : CSkinnedWindow(kKind) {}
  enum class Mode { kOpen, kSave, kFolder };
  struct Request {
    Mode mode = Mode::kOpen;
    std::wstring title;
    std::vector<std::wstring> patterns;  // "*.json"; several in one text are split at ';'
    bool multiSelect = false;
    std::wstring folder;  // where it starts; the home folder when empty or missing
    std::wstring name;    // the proposed name of a save
  };

  // Fills the window for the request (after Create) and shows it.
  void Start(const Request& request);
  bool IsDone() const { return m_done; }
  bool IsChosen() const { return m_chosen; }
  // The folder shown, without a trailing '/' (except the root), and the chosen names in list order.
  const std::wstring& GetFolder() const { return m_folder; }
  const std::vector<std::wstring>& GetNames() const { return m_names; }
  void ShowFolder(const std::wstring& folder);

  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 private:
  bool Matches(const std::wstring& name) const;
  void Finish(bool chosen);
  void OnOk();
  void OpenLater(const std::wstring& folder);

  Request m_request;
  std::wstring m_folder;
  std::wstring m_pendingFolder;
  std::vector<std::wstring> m_subfolders;
  std::vector<std::wstring> m_names;
  bool m_done = false;
  bool m_chosen = false;
  DuiLib::CContainerUI* m_folderList = nullptr;
  DuiLib::CContainerUI* m_fileList = nullptr;
  DuiLib::CControlUI* m_folderLabel = nullptr;
  DuiLib::CControlUI* m_titleLabel = nullptr;
  DuiLib::CControlUI* m_nameLayout = nullptr;
  DuiLib::CControlUI* m_nameEdit = nullptr;
};
