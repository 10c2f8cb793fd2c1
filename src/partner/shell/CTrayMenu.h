// The small menu the main window shows beside its tray icon: one button brings the main window back,
// one asks it to quit. Created once, hidden; it hides itself when the pointer leaves it (only once
// the pointer has been over it) and after a click. It answers its owner only by showing it or by
// posting UWM_EXIT_APP.
// Threads: the UI thread.
#pragma once

#include "duilib/CButtonUI.h"
#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CTrayMenu : public CSkinnedWindow {
 public:
  explicit CTrayMenu(HWND owner) : m_owner(owner) {}

  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnClick(DuiLib::TNotifyUI& msg) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"TrayMenu"; }
  DuiLib::CDuiString GetSkinFile() override { return L"trayMenu.xml"; }
  LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  HWND m_owner;
  DuiLib::CButtonUI* m_openButton = nullptr;
  DuiLib::CButtonUI* m_exitButton = nullptr;
};
