// The tip that refuses a preset name (taken, empty, not a file name) or an export name; its button
// hides it and gives the main window back. UI thread only.
#pragma once

#include <string>

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CRenameTipWnd : public CSkinnedWindow {
 public:
  void SetOwnerWindow(HWND owner) { m_owner = owner; }
  void SetText(const wchar_t* text);
  std::wstring GetText() const;
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CRenameTipWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"RenameTipWnd.xml"; }

 private:
  HWND m_owner = nullptr;
  DuiLib::CControlUI* m_confirm = nullptr;
  DuiLib::CControlUI* m_label = nullptr;
};
