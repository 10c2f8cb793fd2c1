// The pop-up volume slider of the live-effect board: colour-keyed (white) and drawn with alpha 200.
// Every value the slider takes while dragged reaches the handler. Escape, or the pointer leaving
// other than downwards (back to the button below it), hides it. UI thread only.
#pragma once

#include "duilib/CSliderUI.h"
#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"
#include "kit/CVolumeEventHandler.h"

class CVolumeSliderWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"VolumeSliderWnd.xml", L"CVolumeSliderWnd", skinned_style::kToolPopup,
                                           skinned_style::kToolEx};
  CVolumeSliderWnd() : CSkinnedWindow(kKind) {}
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  void SetEventHandler(CVolumeEventHandler* handler) { m_handler = handler; }
  // Sets the slider without telling the handler.
  void SetValue(int value);
  // True: the slider goes to 0, its value kept; false: back to the kept value. The handler hears.
  void SetMuted(bool muted);

 protected:
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  void OnValueChanged();
  void UpdateToolTip();

  CVolumeEventHandler* m_handler = nullptr;
  DuiLib::CSliderUI* m_slider = nullptr;
  int m_value = 0;
};
