// What the three capture pickers share: the owner window their choice is posted to, Escape hiding
// them (Return, Alt and Space doing nothing), Alt+F4 blocked, no custom controls, and "btnClose" and
// "btnCancel" hiding them. A picker is created once and shown and hidden repeatedly. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "duilib/CComboUI.h"
#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CCapturePickerWnd : public CSkinnedWindow {
 public:
  CCapturePickerWnd(const SkinnedWindowKind& kind, HWND owner) : CSkinnedWindow(kind, owner) {}
  // A window left behind would call into the deleted object.
  ~CCapturePickerWnd() override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR) override { return nullptr; }
  void OnClick(DuiLib::TNotifyUI& msg) override;

 protected:
  // "btnOK" was clicked.
  virtual void OnChosen() = 0;
  // Posts the choice to the owner and hides the picker.
  void PostChoice(UINT message, WPARAM wParam);
  // The combo's items anew from texts, the first one selected (with its event).
  static void FillCombo(DuiLib::CComboUI* combo, const std::vector<std::wstring>& texts);
};
