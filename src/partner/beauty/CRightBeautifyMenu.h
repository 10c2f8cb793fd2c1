// The context menu of a beauty preset: rename, export, delete. Each entry hides the menu and posts
// its request to the owner window, which hands it to the whitening page. UI thread only.
#pragma once

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CRightBeautifyMenu : public CSkinnedWindow {
 public:
  void SetOwnerWindow(HWND owner) { m_owner = owner; }
  void EnableDelete(bool enable);
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CRightBeautifyMenu"; }
  DuiLib::CDuiString GetSkinFile() override { return L"RightBeautifyMenu.xml"; }

 private:
  HWND m_owner = nullptr;
  DuiLib::CControlUI* m_rename = nullptr;
  DuiLib::CControlUI* m_export = nullptr;
  DuiLib::CControlUI* m_delete = nullptr;
};
