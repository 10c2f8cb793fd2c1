// The beauty presets' plain refusal tip (list full, a file that is no preset): it only shows a
// text; the page hides it when the main window's tip timer says so. UI thread only.
#pragma once

#include <string>

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CBeautifyFailedTipWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"BeautifyFailedTipWnd.xml", L"CBeautifyFailedTipWnd",
                                           skinned_style::kToolPopup, skinned_style::kToolEx};
  CBeautifyFailedTipWnd() : CSkinnedWindow(kKind) {}
  void SetText(const wchar_t* text);
  std::wstring GetText() const;
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI&) override {}
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 private:
  DuiLib::CControlUI* m_label = nullptr;
};
