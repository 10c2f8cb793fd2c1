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
  static constexpr SkinnedWindowKind kKind{L"trayMenu.xml", L"TrayMenu", skinned_style::kPopup, skinned_style::kToolEx};
  explicit CTrayMenu(HWND owner) : CSkinnedWindow(kKind, owner) {}

  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnClick(DuiLib::TNotifyUI& msg) override;

 protected:
  LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  DuiLib::CButtonUI* m_openButton = nullptr;
  DuiLib::CButtonUI* m_exitButton = nullptr;
};
