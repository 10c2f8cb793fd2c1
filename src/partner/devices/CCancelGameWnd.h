// The confirmation before the game capture closes: "closeGameBtnCue" hides it and posts
// UWM_LEAVE_GAME_LIVE to the owner; "noCloseGameBtn" only hides it. UI thread only.
#pragma once

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CCancelGameWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"CancelGameWnd.xml", L"CCancelGameWnd", skinned_style::kPopup,
                                           skinned_style::kToolEx};
  CCancelGameWnd() : CSkinnedWindow(kKind) {}
  // A window left behind would call into the deleted object.
  ~CCancelGameWnd() override;
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 private:
  DuiLib::CControlUI* m_closeButton = nullptr;
  DuiLib::CControlUI* m_keepButton = nullptr;
  DuiLib::CControlUI* m_label = nullptr;
};
