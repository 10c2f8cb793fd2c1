// The beauty presets' question with a confirm button: save the changes (mode 0), replace a preset on
// import (mode 1), or discard the changes (mode 2). It changes nothing itself: each answer goes to the
// owner window as a message. UI thread only.
#pragma once

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CBeautyTipWnd : public CSkinnedWindow {
 public:
  static constexpr int kModify = 0, kImportReplace = 1, kDiscard = 2;

  void SetOwnerWindow(HWND owner) { m_owner = owner; }
  void SetMode(int mode) { m_mode = mode; }
  int GetMode() const { return m_mode; }
  void SetText(const wchar_t* text);
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CBeautyTipWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"BeautifyTipWnd.xml"; }

 private:
  HWND m_owner = nullptr;
  int m_mode = -1;
  DuiLib::CControlUI* m_close = nullptr;
  DuiLib::CControlUI* m_confirm = nullptr;
  DuiLib::CControlUI* m_cancel = nullptr;
  DuiLib::CControlUI* m_label = nullptr;
};
