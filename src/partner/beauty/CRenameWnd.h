// The rename dialog of a beauty preset: an edit box with the name, confirm and cancel. Confirm posts
// UWM_BEAUTY_PRESET_RENAMED to the owner, which reads the name back with GetText; the dialog itself
// changes nothing. UI thread only.
#pragma once

#include <string>

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CRenameWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"RenameWnd.xml", L"CRenameWnd", skinned_style::kToolPopup,
                                           skinned_style::kToolEx};
  CRenameWnd() : CSkinnedWindow(kKind) {}
  void SetText(const wchar_t* text);
  std::wstring GetText() const;
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 private:
  DuiLib::CControlUI* m_confirm = nullptr;
  DuiLib::CControlUI* m_cancel = nullptr;
  DuiLib::CControlUI* m_close = nullptr;
  DuiLib::CControlUI* m_edit = nullptr;
};
