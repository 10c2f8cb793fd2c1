// The window picker: one row per window (program, title) with a round option; the owner window
// gets UWM_WINDOW_CAPTURE_CHOSEN with the chosen window on "btnOK" or a double click. Created once
// and shown and hidden repeatedly; "btnRefresh" and the owner refill it. UI thread only.
#pragma once

#include <memory>

#include "devices/CCapturePickerWnd.h"
#include "devices/CWindowCapture.h"
#include "duilib/CListUI.h"

class CSpecificWndScreenCaptureWnd : public CCapturePickerWnd {
 public:
  static constexpr SkinnedWindowKind kKind{L"SpecificWndScreenCaptureWnd.xml", L"CSpecificWndScreenCaptureWnd",
                                           skinned_style::kPopup, skinned_style::kToolEx};
  explicit CSpecificWndScreenCaptureWnd(HWND owner)
      : CCapturePickerWnd(kKind, owner), m_windows(std::make_unique<CWindowCapture>()) {}
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  // The windows anew, the first row selected.
  void Fill();
  HWND GetSelectedWindow() const { return m_selected; }

 protected:
  void OnChosen() override;

 private:
  DuiLib::CControlUI* BuildRow(const WindowRecord& window);

  DuiLib::CListUI* m_list = nullptr;
  HWND m_selected = nullptr;
  std::unique_ptr<CWindowCapture> m_windows;
};
