// The context menu of a beauty preset: rename, export, delete. Each entry hides the menu and posts
// its request to the owner window, which hands it to the whitening page. UI thread only.
#pragma once

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CRightBeautifyMenu : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"RightBeautifyMenu.xml", L"CRightBeautifyMenu", skinned_style::kToolPopup,
                                           skinned_style::kToolEx};
  CRightBeautifyMenu() : CSkinnedWindow(kKind) {}
  void EnableDelete(bool enable);
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 private:
  DuiLib::CControlUI* m_rename = nullptr;
  DuiLib::CControlUI* m_export = nullptr;
  DuiLib::CControlUI* m_delete = nullptr;
};
