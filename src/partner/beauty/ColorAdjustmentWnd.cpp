/*
 * Connects nine colour sliders to the engine and to the stored "beautification" settings. One
 * table ties each value's position to its control names, its settings field and its recommended
 * number, so the handlers work by index. A slider move or a minus, plus or reset click changes the
 * slider, sends the divided value, stores the undivided one and then refreshes the labels from the
 * settings. DoInit has to find the controls before events mean anything, and ReloadFromSettings
 * brings sliders, swap option and engine into line with the stored values.
 */
#include "beauty/ColorAdjustmentWnd.h"

#include <cwchar>
#include <string>

#include "core/CSettings.h"
#include "duilib/CButtonUI.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/CSliderUI.h"
#include "kit/ControlLookup.h"
#include "kit/PageOptions.h"
#include "partner_streams/ISorvelStreams.h"
#include "win32/windows.h"

using namespace DuiLib;

namespace {

// One row per value. The row's position is the index used by the control arrays, Send's switch and
// SendDivisor, so reordering rows means changing those too; the first three must stay red, green
// and blue.
struct ValueInfo {
  const wchar_t* slider;
  const wchar_t* minus;
  const wchar_t* plus;
  const wchar_t* reset;
  const wchar_t* label;
  // A pointer to member lets loops read and write the right settings field by index.
  int32_t BeautificationSettings::*field;
  // In slider units, before the send divisor: brightness 13 is stored as 13 and reaches the engine
  // as 6 once its divisor is 2.
  int recommended;
};

// The nine values in the page's order; the skin's names keep their historic spellings.
const ValueInfo kValueInfo[ColorAdjustmentWnd::kValues] = {
    {L"redSlider", L"minusRedBtn", L"addRedBtn", L"redBtn", L"redValueLabel", &BeautificationSettings::redColorValue,
     5},
    {L"greenSilder", L"minusGreenBtn", L"addGreenBtn", L"greenBtn", L"greenValueLabel",
     &BeautificationSettings::greenColorValue, 0},
    {L"blueSilder", L"minusBlueBtn", L"addBlueBtn", L"blueBtn", L"blueValueLabel",
     &BeautificationSettings::blueColorValue, 0},
    {L"brightnessSlider", L"minusBrightnessBtn", L"addBrightnessBtn", L"brightnessBtn", L"brightnessValueLabel",
     &BeautificationSettings::brightnessValue, 13},
    {L"saturationSlider", L"minusSaturationBtn", L"addSaturationBtn", L"saturationBtn", L"saturationValueLabel",
     &BeautificationSettings::saturationValue, 11},
    {L"hueSlider", L"minusHueBtn", L"addHueBtn", L"hueBtn", L"hueValueLabel", &BeautificationSettings::hueValue, 0},
    {L"contrastSlider", L"minusContrastBtn", L"addContrastBtn", L"contrastBtn", L"contrastValueLabel",
     &BeautificationSettings::contrastValue, 15},
    {L"gamaSlider", L"minusGamaBtn", L"addGamaBtn", L"gamaBtn", L"gameValueLabel", &BeautificationSettings::gammaValue,
     30},
    {L"whiteBalanceSlider", L"minusWhiteBalanceBtn", L"addWhiteBalanceBtn", L"whiteBalanceBtn",
     L"whiteBalanceValueLabel", &BeautificationSettings::temperatureValue, 8},
};

// StepSlider and OnValueChanged hold slider values within these limits, both ends included.
constexpr int kMin = -100;
constexpr int kMax = 100;

// Sixteen characters hold any 32-bit int: the longest, -2147483648, takes eleven plus the
// terminator.
std::wstring Decimal(int value) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", value);
  return text;
}

// Starts from a zeroed record, so a field the settings call leaves alone reads 0. Writers call
// this first and change only their own fields, because SetBeautification is handed the whole
// record.
BeautificationSettings ReadSection() {
  BeautificationSettings settings{};
  CSettings::GetInstance()->GetBeautification(&settings);
  return settings;
}

}  // namespace

ColorAdjustmentWnd::ColorAdjustmentWnd(CPaintManagerUI* manager) : m_manager(manager) {}

// The manager holds a plain pointer to this page once it is registered as a notifier, so the page
// must be taken off before it goes; m_notifierAdded tells whether that registration happened.
ColorAdjustmentWnd::~ColorAdjustmentWnd() {
  if (m_manager && m_notifierAdded) m_manager->RemoveNotifier(this);
  OutputDebugStringW(L"==Destruct ColorAdjustmentWnd==\r\n");
}

// Null tells the dialog builder that this page supplies no control classes of its own.
CControlUI* ColorAdjustmentWnd::CreateControl(LPCTSTR) { return nullptr; }

void ColorAdjustmentWnd::DoInit() {
  // On failure the control pointers stay null, which is why the other methods test them before
  // use.
  if (!BuildPageSkin(this, m_manager, L"ColorAdjustmentWnd.xml", 440, 550, &m_notifierAdded)) return;
  for (int i = 0; i < kValues; ++i) {
    m_minus[i] = FindControlAs<CButtonUI>(m_manager, this, kValueInfo[i].minus);
    m_plus[i] = FindControlAs<CButtonUI>(m_manager, this, kValueInfo[i].plus);
    m_sliders[i] = FindControlAs<CSliderUI>(m_manager, this, kValueInfo[i].slider);
    m_reset[i] = FindControlAs<CButtonUI>(m_manager, this, kValueInfo[i].reset);
    m_labels[i] = FindControlAs<CLabelUI>(m_manager, this, kValueInfo[i].label);
  }
  m_determine = FindControlAs<CButtonUI>(m_manager, this, L"determineColorBtn");
  m_reduction = FindControlAs<CButtonUI>(m_manager, this, L"reductionColorBtn");
  m_recommended = FindControlAs<CButtonUI>(m_manager, this, L"recommendedColorBtn");
  m_swap = FindControlAs<COptionUI>(m_manager, this, L"swapColorOpt");
}

void ColorAdjustmentWnd::Notify(TNotifyUI& msg) {
  // A hidden page ignores notifications, so nothing is sent or stored from here while another page
  // is showing.
  if (!IsVisible()) return;
  const CDuiString& type = msg.sType;
  if (type.CompareNoCase(L"click") == 0)
    OnClick(msg);
  else if (type.CompareNoCase(L"valuechanged") == 0 || type.CompareNoCase(L"movevaluechanged") == 0)
    OnValueChanged(msg);
  else if (type.CompareNoCase(L"mouseenter") == 0)
    OnMouseEnter(msg);
}

// ---- sending and storing ----

void ColorAdjustmentWnd::Send(int index, int value) {
  if (!m_streams) return;
  // Integer division drops the remainder toward zero: with divisor 5, 13 goes out as 2, -13 as -2,
  // and anything from -4 to 4 as 0.
  const int sent = value / SendDivisor(index);
  // Called by name: a table of member pointers reached the wrong engine call in the sanitizer build.
  switch (index) {
    case 0:
      m_streams->SetRed(sent);
      break;
    case 1:
      m_streams->SetGreen(sent);
      break;
    case 2:
      m_streams->SetBlue(sent);
      break;
    case 3:
      m_streams->SetLuminance(sent);
      break;
    case 4:
      m_streams->SetSaturation(sent);
      break;
    case 5:
      m_streams->SetHue(sent);
      break;
    case 6:
      m_streams->SetContrast(sent);
      break;
    case 7:
      m_streams->SetGamma(sent);
      break;
    case 8:
      m_streams->SetTemperature(sent);
      break;
    default:
      break;
  }
}

void ColorAdjustmentWnd::Store(int index, int value) {
  // Only the colour channels, indexes 0 to 2, have a remembered slot.
  if (index < 3) m_remembered[index] = value;
  BeautificationSettings settings = ReadSection();
  settings.*kValueInfo[index].field = value;
  CSettings::GetInstance()->SetBeautification(&settings);
}

// Takes a value that is already divided, unlike Send; the same holds for green and blue below.
void ColorAdjustmentWnd::ApplyRed(int value) {
  if (m_streams) m_streams->SetRed(value);
}

void ColorAdjustmentWnd::ApplyGreen(int value) {
  if (m_streams) m_streams->SetGreen(value);
}

void ColorAdjustmentWnd::ApplyBlue(int value) {
  if (m_streams) m_streams->SetBlue(value);
}

void ColorAdjustmentWnd::SetTip(CSliderUI* slider) {
  if (slider) slider->SetToolTip(Decimal(slider->GetValue()).c_str());
}

// Shows what the settings hold, not what the sliders show, so callers must store a new value
// before calling this.
void ColorAdjustmentWnd::UpdateValueLabels() {
  const BeautificationSettings settings = ReadSection();
  for (int i = 0; i < kValues; ++i)
    if (m_labels[i]) m_labels[i]->SetText(Decimal(settings.*kValueInfo[i].field).c_str());
}

void ColorAdjustmentWnd::EnableSliders(bool enable) {
  for (CSliderUI* slider : m_sliders)
    if (slider) slider->SetEnabled(enable);
}

// ---- handlers ----

int ColorAdjustmentWnd::IndexOf(const CControlUI* control, CButtonUI* const (&buttons)[kValues]) const {
  // Controls the skin lacks are null in the array; without the test on control, a null sender
  // would match one of them.
  for (int i = 0; i < kValues; ++i)
    if (control && control == buttons[i]) return i;
  return -1;
}

int ColorAdjustmentWnd::SliderIndex(const CControlUI* control) const {
  for (int i = 0; i < kValues; ++i)
    if (control && control == m_sliders[i]) return i;
  return -1;
}

// Moves the slider by one and returns its resulting value. At the limit it changes nothing and
// returns the current value: up from 100 gives 100, which the caller still sends and stores.
int ColorAdjustmentWnd::StepSlider(CSliderUI* slider, bool up) {
  if (!slider) return 0;
  int value = slider->GetValue();
  if (up ? value >= kMax : value <= kMin) return value;
  value += up ? 1 : -1;
  slider->SetValue(value);
  SetTip(slider);
  return value;
}

void ColorAdjustmentWnd::OnValueChanged(TNotifyUI& msg) {
  const int index = SliderIndex(msg.pSender);
  if (index < 0) return;
  CSliderUI* slider = m_sliders[index];
  const int value = slider->GetValue();
  // The slider is corrected first and read again below, so the engine and the settings both get
  // the clamped value: 120 becomes 100.
  if (value < kMin || value > kMax) slider->SetValue(value < kMin ? kMin : kMax);
  SetTip(slider);
  Send(index, slider->GetValue());
  Store(index, slider->GetValue());
  UpdateValueLabels();
}

void ColorAdjustmentWnd::OnClick(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (!sender) return;
  int index = IndexOf(sender, m_minus);
  // The plus buttons are searched only when no minus button matched, so a minus match keeps its
  // index and leaves up false. After a plus match index is that button's position and up is true;
  // otherwise index is -1.
  const bool up = index < 0 && (index = IndexOf(sender, m_plus)) >= 0;
  if (index >= 0) {
    const int value = StepSlider(m_sliders[index], up);
    Send(index, value);
    Store(index, value);
    UpdateValueLabels();
    return;
  }
  if ((index = IndexOf(sender, m_reset)) >= 0) {
    if (m_sliders[index]) m_sliders[index]->SetValue(0);
    if (index < 3) {
      // The channel resets go out undivided; 0 is 0 under any divisor.
      m_remembered[index] = 0;
      if (index == 0)
        ApplyRed(0);
      else if (index == 1)
        ApplyGreen(0);
      else
        ApplyBlue(0);
    } else {
      Send(index, 0);
    }
    // Runs for channels and other values alike, and before UpdateValueLabels, which reads the
    // settings back.
    Store(index, 0);
    SetTip(m_sliders[index]);
    UpdateValueLabels();
    return;
  }
  if (sender == m_determine) {
    // Stores the three channel sliders in one write and sends nothing to the engine; the other
    // fields keep their stored values. A missing slider counts as 0.
    BeautificationSettings settings = ReadSection();
    for (int i = 0; i < 3; ++i) {
      m_remembered[i] = m_sliders[i] ? m_sliders[i]->GetValue() : 0;
      settings.*kValueInfo[i].field = m_remembered[i];
    }
    CSettings::GetInstance()->SetBeautification(&settings);
    UpdateValueLabels();
  } else if (sender == m_recommended) {
    int values[kValues];
    for (int i = 0; i < kValues; ++i) values[i] = kValueInfo[i].recommended;
    ApplyAll(values);
  } else if (sender == m_reduction) {
    const int zeros[kValues] = {};
    ApplyAll(zeros);
  } else if (m_swap && sender == m_swap) {
    // The click arrives before the option changes: an unselected option is being selected.
    const bool on = !m_swap->IsSelected();
    // The option is stored as 1 or 0, and ReloadFromSettings takes only 1 as swapped.
    if (m_streams) m_streams->SetSwapRedBlue(on);
    BeautificationSettings settings = ReadSection();
    settings.redToBlue = on ? 1 : 0;
    CSettings::GetInstance()->SetBeautification(&settings);
  }
}

// Updates controls, then engine, then settings. Without an engine the sliders and the settings
// still change.
void ColorAdjustmentWnd::ApplyAll(const int (&values)[kValues]) {
  for (int i = 0; i < 3; ++i) m_remembered[i] = values[i];
  for (int i = 0; i < kValues; ++i)
    if (m_sliders[i]) m_sliders[i]->SetValue(values[i]);
  if (m_swap) m_swap->Selected(false);
  if (m_streams) {
    // Channels go first, then the swap, then the rest, the same order ReloadFromSettings uses.
    for (int i = 0; i < 3; ++i) Send(i, values[i]);
    m_streams->SetSwapRedBlue(false);
    for (int i = 3; i < kValues; ++i) Send(i, values[i]);
  }
  BeautificationSettings settings = ReadSection();
  for (int i = 0; i < kValues; ++i) {
    // Stores what the slider reports after being set, so settings and display agree; the requested
    // value is used only when the skin has no such slider.
    const int value = m_sliders[i] ? m_sliders[i]->GetValue() : values[i];
    if (i < 3) m_remembered[i] = value;
    settings.*kValueInfo[i].field = value;
  }
  settings.redToBlue = 0;
  CSettings::GetInstance()->SetBeautification(&settings);
  for (CSliderUI* slider : m_sliders) SetTip(slider);
  UpdateValueLabels();
}

// Puts the value the slider reports for the pointer's entry into its tooltip, in place of the
// current value that SetTip shows. The slider's position and the settings stay as they are.
void ColorAdjustmentWnd::OnMouseEnter(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const CDuiString name = msg.pSender->GetName();
  for (int i = 0; i < kValues; ++i) {
    if (m_sliders[i] && name == kValueInfo[i].slider) {
      m_sliders[i]->SetToolTip(Decimal(m_sliders[i]->GetMouseEnterValue()).c_str());
      return;
    }
  }
}

// ---- start load and repaint ----

void ColorAdjustmentWnd::ReloadFromSettings() {
  // One snapshot serves the whole load, so sliders, swap and engine all start from the same
  // values.
  const BeautificationSettings settings = ReadSection();
  int stored[kValues];
  for (int i = 0; i < kValues; ++i) stored[i] = settings.*kValueInfo[i].field;
  for (int i = 0; i < 3; ++i) m_remembered[i] = stored[i];
  for (int i = 0; i < 3; ++i)
    if (m_sliders[i]) m_sliders[i]->SetValue(stored[i]);
  const bool swapped = settings.redToBlue == 1;
  if (m_swap) m_swap->Selected(swapped);
  for (int i = 3; i < kValues; ++i)
    if (m_sliders[i]) m_sliders[i]->SetValue(stored[i]);
  if (m_streams) {
    // A single 0 among the nine is enough. The switch comes before the sends, so this load already
    // uses the new divisors: with red 50 and hue 0 stored, red goes out as 10. Without an engine
    // the divisors stay as they were.
    bool anyZero = false;
    for (int value : stored) anyZero = anyZero || value == 0;
    if (anyZero) {
      m_divisors[0] = 5;
      for (int i = 1; i < 7; ++i) m_divisors[i] = 2;
    }
    // All three channels share the divisor in slot 0; the remaining six use slots 1 to 6 through
    // Send.
    ApplyRed(stored[0] / m_divisors[0]);
    ApplyGreen(stored[1] / m_divisors[0]);
    ApplyBlue(stored[2] / m_divisors[0]);
    m_streams->SetSwapRedBlue(swapped);
    for (int i = 3; i < kValues; ++i) Send(i, stored[i]);
  }
  UpdateValueLabels();
}

// UpdateWindow paints the owner's pending region at once, while the sliders are disabled. They end
// enabled whatever their state was before; without an owner only the two state changes happen.
void ColorAdjustmentWnd::RefreshSliders() {
  EnableSliders(false);
  if (m_owner) UpdateWindow(m_owner);
  EnableSliders(true);
}
