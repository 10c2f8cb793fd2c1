// The confirmation before the game capture closes: "closeGameBtnCue" hides it and posts
// UWM_LEAVE_GAME_LIVE to the owner; "noCloseGameBtn" only hides it. UI thread only.
#pragma once

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CCancelGameWnd : public CSkinnedWindow {
 public:
  // A window left behind would call into the deleted object.
  ~CCancelGameWnd() override;
  void SetOwnerWnd(HWND owner) { m_owner = owner; }
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CCancelGameWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"CancelGameWnd.xml"; }

 private:
  HWND m_owner = nullptr;
  DuiLib::CControlUI* m_closeButton = nullptr;
  DuiLib::CControlUI* m_keepButton = nullptr;
  DuiLib::CControlUI* m_label = nullptr;
};
