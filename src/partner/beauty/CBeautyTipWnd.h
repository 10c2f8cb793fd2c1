// The beauty presets' question with a confirm button: save the changes (mode 0), replace a preset on
// import (mode 1), or discard the changes (mode 2). It changes nothing itself: each answer goes to the
// owner window as a message. UI thread only.
#pragma once

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CBeautyTipWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"BeautifyTipWnd.xml", L"CBeautyTipWnd", skinned_style::kToolPopup,
                                           skinned_style::kToolEx};
  CBeautyTipWnd() : CSkinnedWindow(kKind) {}
  static constexpr int kModify = 0, kImportReplace = 1, kDiscard = 2;

  void SetMode(int mode) { m_mode = mode; }
  int GetMode() const { return m_mode; }
  void SetText(const wchar_t* text);
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 private:
  int m_mode = -1;
  DuiLib::CControlUI* m_close = nullptr;
  DuiLib::CControlUI* m_confirm = nullptr;
  DuiLib::CControlUI* m_cancel = nullptr;
  DuiLib::CControlUI* m_label = nullptr;
};
