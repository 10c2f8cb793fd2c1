// The beauty presets' plain refusal tip (list full, a file that is no preset): it only shows a
// text; the page hides it when the main window's tip timer says so. UI thread only.
#pragma once

#include <string>

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CBeautifyFailedTipWnd : public CSkinnedWindow {
 public:
  void SetText(const wchar_t* text);
  std::wstring GetText() const;
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI&) override {}
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CBeautifyFailedTipWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"BeautifyFailedTipWnd.xml"; }

 private:
  DuiLib::CControlUI* m_label = nullptr;
};
