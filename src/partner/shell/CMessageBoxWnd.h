// The confirmation box. Mode 0 only hides on either button; mode 1 (the owner disabled itself
// before showing it) enables the owner again, and confirm posts UWM_DELETE_EFFECT_CONFIRMED with
// the parameter. Escape does nothing. Answers only by posting. UI thread only.
#pragma once

#include "duilib/CLabelUI.h"
#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CMessageBoxWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"MessageBoxWnd.xml", L"CMessageBoxWnd", skinned_style::kPopup,
                                           skinned_style::kToolEx};
  explicit CMessageBoxWnd(HWND owner) : CSkinnedWindow(kKind, owner) {}
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  void SetMode(int mode, int parameter);
  DuiLib::CLabelUI* GetLabel() const { return m_label; }

 private:
  int m_mode = 0;
  int m_parameter = 0;
  DuiLib::CControlUI* m_confirm = nullptr;
  DuiLib::CControlUI* m_cancel = nullptr;
  DuiLib::CLabelUI* m_label = nullptr;
};
