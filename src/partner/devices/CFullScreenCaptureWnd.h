// The monitor picker: the user picks a monitor for full-screen capture and the owner window gets
// UWM_SCREEN_CAPTURE_CHOSEN with its index. The owner refills it before each show. UI thread only.
#pragma once

#include "devices/CCapturePickerWnd.h"

class CFullScreenCaptureWnd : public CCapturePickerWnd {
 public:
  static constexpr SkinnedWindowKind kKind{L"FullScreenCaptureWnd.xml", L"CFullScreenCaptureWnd", skinned_style::kPopup,
                                           skinned_style::kToolEx};
  explicit CFullScreenCaptureWnd(HWND owner) : CCapturePickerWnd(kKind, owner) {}
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  // The monitors anew, the first one selected.
  void Fill();
  int GetSelectedIndex() const { return m_selected; }

 protected:
  void OnChosen() override;

 private:
  DuiLib::CComboUI* m_combo = nullptr;
  int m_selected = 0;
};
