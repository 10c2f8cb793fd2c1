// The game picker: the user picks a game window and the owner window gets UWM_GAME_CAPTURE_CHOSEN,
// then reads the chosen game's id text with GetSelectedWindow. The owner refills it before each
// show. UI thread only.
#pragma once

#include <memory>

#include "devices/CCapturePickerWnd.h"
#include "devices/CWindowCapture.h"

class CSpecificGameScreenCaptureWnd : public CCapturePickerWnd {
 public:
  static constexpr SkinnedWindowKind kKind{L"SpecificGameScreenCaptureWnd.xml", L"CSpecificGameScreenCaptureWnd",
                                           skinned_style::kPopup, skinned_style::kToolEx};
  explicit CSpecificGameScreenCaptureWnd(HWND owner)
      : CCapturePickerWnd(kKind, owner), m_windows(std::make_unique<CWindowCapture>()) {}
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  // The windows anew, the first one selected.
  void Fill();
  // The chosen window's id text (title, class and program), empty when no window is at the
  // selected index. Valid until the next call.
  const char* GetSelectedWindow();
  int GetSelectedIndex() const { return m_selected; }

 protected:
  void OnChosen() override;

 private:
  DuiLib::CComboUI* m_combo = nullptr;
  int m_selected = 0;
  char m_windowId[CWindowCapture::kIdCapacity] = {};
  std::unique_ptr<CWindowCapture> m_windows;
};
