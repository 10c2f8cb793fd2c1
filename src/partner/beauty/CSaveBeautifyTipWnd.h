// The save prompt shown when the program is to quit in the beauty page's edit mode: save, don't save
// (both go on quitting through the owner window) or cancel (the program keeps running). UI thread only.
#pragma once

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CSaveBeautifyTipWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"SaveBeautifyTipWnd.xml", L"CSaveBeautifyTipWnd", skinned_style::kToolPopup,
                                           skinned_style::kToolEx};
  CSaveBeautifyTipWnd() : CSkinnedWindow(kKind) {}
  void SetTexts(const wchar_t* first, const wchar_t* second);
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 private:
  DuiLib::CControlUI* m_close = nullptr;
  DuiLib::CControlUI* m_save = nullptr;
  DuiLib::CControlUI* m_noSave = nullptr;
  DuiLib::CControlUI* m_cancel = nullptr;
  DuiLib::CControlUI* m_first = nullptr;
  DuiLib::CControlUI* m_second = nullptr;
};
