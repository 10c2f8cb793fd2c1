// A control that keeps a native window in step with its place in the layout (the preview skin's
// "SelBox" and "SelectedBox"). No window is attached in this program, so it only keeps its place.
// UI thread only.
#pragma once

#include "duilib/CControlUI.h"

class CWndUI : public DuiLib::CControlUI {
 public:
  CWndUI() = default;

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetInternVisible(bool bVisible = true) override;
  HWND GetHostedWindow() const { return m_hosted; }

 private:
  HWND m_hosted = nullptr;
};
