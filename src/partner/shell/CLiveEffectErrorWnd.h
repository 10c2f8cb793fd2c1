// The error tip of the live-effect board: a message and an error code; its button hides it and
// posts UWM_LIVE_EFFECT_ERROR_CLOSED to the owner. Escape does nothing. UI thread only.
#pragma once

#include "duilib/CLabelUI.h"
#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CLiveEffectErrorWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"LiveAbnormalTipsWnd.xml", L"CLiveEffectErrorWnd", skinned_style::kPopup,
                                           skinned_style::kToolEx};
  explicit CLiveEffectErrorWnd(HWND owner) : CSkinnedWindow(kKind, owner) {}
  ~CLiveEffectErrorWnd() override;
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  void SetTexts(const wchar_t* message, const wchar_t* code);

 private:
  DuiLib::CControlUI* m_button = nullptr;
  DuiLib::CLabelUI* m_message = nullptr;
  DuiLib::CLabelUI* m_code = nullptr;
};
