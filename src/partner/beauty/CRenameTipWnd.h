// The tip that refuses a preset name (taken, empty, not a file name) or an export name; its button
// hides it and gives the main window back. UI thread only.
#pragma once

#include <string>

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CRenameTipWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"RenameTipWnd.xml", L"CRenameTipWnd", skinned_style::kToolPopup,
                                           skinned_style::kToolEx};
  CRenameTipWnd() : CSkinnedWindow(kKind) {}
  void SetText(const wchar_t* text);
  std::wstring GetText() const;
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 private:
  DuiLib::CControlUI* m_confirm = nullptr;
  DuiLib::CControlUI* m_label = nullptr;
};
