// The picture-quality page of the beauty panel: nine colour sliders (red, green and blue offsets,
// brightness, saturation, hue, contrast, gamma, white balance) with their steps, resets and labels,
// the red-blue swap, and the store, zero and recommended buttons. Every change goes to the engine's
// colour stage and into the settings section "beautification" at once, drag steps included.
//
// Values go to the engine divided by a send divisor (integer division toward zero). The divisors
// start at 1 and switch for the rest of the page's life to 5 (colour channels) and 2 (the others)
// at the first start load that finds a stored 0; the stored values are never divided.
//
// Threads: the UI thread only; the engine takes its calls synchronously.
#pragma once

#include "duilib/CContainerUI.h"
#include "duilib/UIDefine.h"
#include "win32/base.h"

namespace DuiLib {
class CButtonUI;
class CLabelUI;
class COptionUI;
class CPaintManagerUI;
class CSliderUI;
}  // namespace DuiLib
class ISorvelStreams;

class ColorAdjustmentWnd : public DuiLib::CContainerUI,
                           public DuiLib::INotifyUI,
                           public DuiLib::IDialogBuilderCallback {
 public:
  static constexpr int kValues = 9;  // red, green, blue, brightness, saturation, hue, contrast, gamma, white balance

  explicit ColorAdjustmentWnd(DuiLib::CPaintManagerUI* manager);
  ~ColorAdjustmentWnd() override;

  void SetOwnerWindow(HWND owner) { m_owner = owner; }
  void SetStreams(ISorvelStreams* streams) { m_streams = streams; }

  void DoInit() override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // Shows the stored values and sends them to the engine (the start load).
  void ReloadFromSettings();
  void RefreshSliders();

  // The divisor the value at position index (table order) is sent with.
  int SendDivisor(int index) const { return m_divisors[index < 3 ? 0 : index - 2]; }

 private:
  void OnClick(DuiLib::TNotifyUI& msg);
  void OnMouseEnter(DuiLib::TNotifyUI& msg);
  void OnValueChanged(DuiLib::TNotifyUI& msg);
  int StepSlider(DuiLib::CSliderUI* slider, bool up);
  void ApplyRed(int value);
  void ApplyGreen(int value);
  void ApplyBlue(int value);
  void UpdateValueLabels();
  void EnableSliders(bool enable);

  // Sends value (undivided) as the value at index, divided by its divisor.
  void Send(int index, int value);
  // Stores value under the key of the value at index, and the remembered channel for red to blue.
  void Store(int index, int value);
  // Sets the nine values, the swap off, sends them all and stores all ten keys (recommended, zero).
  void ApplyAll(const int (&values)[kValues]);
  void SetTip(DuiLib::CSliderUI* slider);
  int IndexOf(const DuiLib::CControlUI* control, DuiLib::CButtonUI* const (&buttons)[kValues]) const;
  int SliderIndex(const DuiLib::CControlUI* control) const;

  DuiLib::CPaintManagerUI* m_manager;
  DuiLib::CSliderUI* m_sliders[kValues] = {};
  DuiLib::CButtonUI* m_minus[kValues] = {};
  DuiLib::CButtonUI* m_plus[kValues] = {};
  DuiLib::CButtonUI* m_reset[kValues] = {};
  DuiLib::CLabelUI* m_labels[kValues] = {};
  DuiLib::COptionUI* m_swap = nullptr;
  DuiLib::CButtonUI* m_determine = nullptr;
  DuiLib::CButtonUI* m_reduction = nullptr;
  DuiLib::CButtonUI* m_recommended = nullptr;
  HWND m_owner = nullptr;
  ISorvelStreams* m_streams = nullptr;
  int m_remembered[3] = {0, 0, 0};  // red, green, blue as last stored by the page
  // Colour channels, brightness, saturation, hue, contrast, gamma, white balance.
  int m_divisors[7] = {1, 1, 1, 1, 1, 1, 1};
  bool m_notifierAdded = false;
};
