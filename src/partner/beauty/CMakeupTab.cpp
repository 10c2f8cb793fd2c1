/*
 * Turns clicks and slider moves on the makeup controls into engine calls and stored settings.
 * Notify sorts the events, and the handlers find the part by comparing the sender with the
 * controls DoInit looked up. A handler sets the slider first and then calls ApplyMakeupPart, which
 * reads the strength back from it. Choices and strengths are kept twice, in m_parts for the
 * running page and in the settings through SectionEdit. ApplyMakeup copies the settings into
 * m_parts, so it has to run after DoInit and SetStreams for stored makeup to be shown and sent.
 */
#include "beauty/CMakeupTab.h"

#include <cwchar>

#include "core/CJsonManager.h"
#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "core/TextConvert.h"
#include "duilib/CButtonUI.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/CSliderUI.h"
#include "kit/ControlLookup.h"
#include "kit/PageOptions.h"
#include "log.h"
#include "partner_streams/ISorvelStreams.h"
#include "win32/file_limits.h"
#include "win32/windows.h"

using namespace DuiLib;

namespace {

// The parts' control-name stems, in part order (position = part number - 1).
const wchar_t* const kPartNames[CMakeupTab::kParts] = {L"lip", L"blush", L"eyebrow", L"eyeshadow"};

// The presets of each part in list order: the position is the index the settings keep.
const wchar_t* const kPresetNames[CMakeupTab::kParts][CMakeupTab::kPresets] = {
    {L"mu_lip_17.json", L"mu_lip_21.json", L"mu_lip_02.json", L"mu_lip_01.json", L"mu_lip_10.json"},
    {L"mu_blush_04.png", L"mu_blush_06.png", L"mu_blush_10.png", L"mu_blush_11.png", L"mu_blush_13.png"},
    {L"mu_eyebrow_02.png", L"mu_eyebrow_04.png", L"mu_eyebrow_05.png", L"mu_eyebrow_06.png", L"mu_eyebrow_07.png"},
    {L"mu_eyeshadow_01.png", L"mu_eyeshadow_13.png", L"mu_eyeshadow_05.png", L"mu_eyeshadow_07.png",
     L"mu_eyeshadow_08.png"},
};

// Sixteen characters are enough for a 32-bit int: the longest, -2147483648, takes 11 and the
// terminator one more.
std::wstring Decimal(int value) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", value);
  return text;
}

// The comparison is case-sensitive. The size check comes first because size() - n would wrap
// around for a text shorter than the tail. For "mu_lip_17.json" and "json" it compares from
// position 14 - 4 = 10.
bool EndsWith(const std::wstring& text, const wchar_t* tail) {
  const size_t n = std::wcslen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Settings section round trip for the handlers that store: read whole, change, write whole.
class SectionEdit {
 public:
  SectionEdit() { CSettings::GetInstance()->GetBeautification(&m_settings); }
  // The write happens on every way out of the handler, even if nothing was changed. Two of these
  // must not overlap: the outer one would write its older copy over the inner one's changes.
  ~SectionEdit() { CSettings::GetInstance()->SetBeautification(&m_settings); }
  // A copy would write the section a second time from its own destructor.
  SectionEdit(const SectionEdit&) = delete;
  SectionEdit& operator=(const SectionEdit&) = delete;
  // Takes the zero-based position in m_parts, not the MakeupPart number, and does no range check.
  MakeupInfo& operator[](int part) { return m_settings.makeupInfo[part]; }

 private:
  BeautificationSettings m_settings{};
};

}  // namespace

CMakeupTab::CMakeupTab(CPaintManagerUI* manager) : m_manager(manager) {}

CMakeupTab::~CMakeupTab() {
  // The manager holds a plain pointer to this page, so it has to be taken off the list before the
  // page is gone.
  if (m_manager && m_notifierAdded) m_manager->RemoveNotifier(this);
}

CControlUI* CMakeupTab::CreateControl(LPCTSTR) { return nullptr; }

void CMakeupTab::DoInit() {
  // If the skin cannot be built, the control pointers stay null, which the methods below allow
  // for.
  if (!BuildPageSkin(this, m_manager, L"Makeup.xml", 440, 550, &m_notifierAdded)) return;
  m_unload = FindControlAs<CButtonUI>(m_manager, this, L"unloadMakeupBtn");
  if (m_unload) m_unload->SetToolTip(L"一键卸妆");
  for (int p = 0; p < kParts; ++p) {
    Part& part = m_parts[p];
    const std::wstring stem = kPartNames[p];
    // The option's control name is the preset's file name, which ApplyMakeupPart later reads back
    // to build the path.
    for (int i = 0; i < kPresets; ++i) part.presets[i] = FindControlAs<COptionUI>(m_manager, this, kPresetNames[p][i]);
    // For "lip" the four names come out as "minlipBtn", "lipSlider", "addlipBtn" and
    // "lipvalueLabel".
    part.minus = FindControlAs<CButtonUI>(m_manager, this, L"min" + stem + L"Btn");
    part.slider = FindControlAs<CSliderUI>(m_manager, this, stem + L"Slider");
    if (part.slider) part.slider->SetMouseEnabled(true);
    part.plus = FindControlAs<CButtonUI>(m_manager, this, L"add" + stem + L"Btn");
    part.label = FindControlAs<CLabelUI>(m_manager, this, stem + L"valueLabel");
  }
  if (m_owner) UpdateWindow(m_owner);
}

void CMakeupTab::Notify(TNotifyUI& msg) {
  // The page listens to the whole manager, so events also reach it while another page is in front.
  if (!IsVisible()) return;
  const CDuiString& type = msg.sType;
  if (type.CompareNoCase(L"valuechanged") == 0 || type.CompareNoCase(L"movevaluechanged") == 0)
    OnSliderValueChanged(msg);
  else if (type.CompareNoCase(L"click") == 0)
    OnClick(msg);
  else if (type.CompareNoCase(L"mouseenter") == 0)
    OnSliderMouseEnter(msg);
}

// ---- sending ----

void CMakeupTab::ApplyMakeupPart(MakeupPart part, COptionUI* preset, bool on, bool withFile) {
  // A missing option or engine ends the call quietly, so callers pass their pointers on unchecked.
  if (!preset || !m_streams || part < MAKEUP_LIP || part > MAKEUP_EYESHADOW) return;
  Part& controls = m_parts[part - 1];
  const std::wstring name(preset->GetName().c_str());
  std::wstring path;
  GetAppDataFolder(path);
  path += L"Effects/Makeup/" + name;
  if (path.size() > kMaxPathChars) {
    // A cut path would name another file: the preset is refused instead.
    LOGW("makeup preset path of %zu characters refused: '%s'", path.size(), WideToUtf8(path).c_str());
    return;
  }
  // The strength comes from the slider, not from the stored value, so callers set the slider
  // before this call.
  const int strength = on && controls.slider ? controls.slider->GetValue() : 0;
  // Without withFile the path is null: slider and step changes send the strength of the preset
  // already chosen.
  const wchar_t* sentPath = on && withFile ? path.c_str() : nullptr;
  if (part == MAKEUP_LIP) {
    if (!EndsWith(name, L"json")) return;
    // The file's lock is held until the colour is sent and the label shows the strength.
    CJsonManager json(file_limits::kPackageConfigBytes);
    // The colour goes with each lip call, on or off, so the file is read each time. If it cannot
    // be loaded, nothing is sent.
    if (!json.Load(path.c_str())) return;
    const std::optional<LipColour> colour = LipPresetColour(json.GetNode(nullptr));
    if (!colour) {
      LOGW("lip preset '%s' refused: its \"rgba\" is no array of four numbers", WideToUtf8(path).c_str());
      return;
    }
    m_streams->SetMakeup(part, strength, colour->rgba, sentPath);
    // The label follows the slider rather than the sent strength; the handlers that turn a part
    // off set the slider to 0 beforehand.
    SetLabel(controls, controls.slider ? controls.slider->GetValue() : 0);
    return;
  }
  if (!EndsWith(name, L"png")) return;
  m_streams->SetMakeup(part, strength, nullptr, sentPath);
  SetLabel(controls, controls.slider ? controls.slider->GetValue() : 0);
}

void CMakeupTab::SetLabel(Part& part, int value) {
  if (part.label) part.label->SetText(Decimal(value).c_str());
}

void CMakeupTab::EnablePart(Part& part, bool enable) {
  if (part.minus) part.minus->SetEnabled(enable);
  if (part.plus) part.plus->SetEnabled(enable);
  if (part.slider) {
    part.slider->SetEnabled(enable);
    part.slider->SetMouseEnabled(enable);
  }
}

// ---- handlers ----

void CMakeupTab::OnClick(TNotifyUI& msg) {
  // Each handler checks the sender itself, so at most one acts. They run in turn, and the settings
  // edit of one is written before the next one reads.
  OnPresetClick(msg);
  OnUnloadClick(msg);
  OnStepClick(msg);
}

void CMakeupTab::OnPresetClick(TNotifyUI& msg) {
  SectionEdit stored;
  for (int p = 0; p < kParts; ++p) {
    Part& part = m_parts[p];
    for (int i = 0; i < kPresets; ++i) {
      COptionUI* option = part.presets[i];
      if (!option || option != msg.pSender) continue;
      const MakeupPart number = static_cast<MakeupPart>(MAKEUP_LIP + p);
      // The click arrives before the option changes: an unselected option is being selected.
      if (!option->IsSelected()) {
        for (int k = 0; k < kPresets; ++k)
          if (k != i && part.presets[k]) part.presets[k]->Selected(false, false);
        EnablePart(part, true);
        // Each preset remembers its own strength. If strengths[2] is 60, choosing the third preset
        // moves the slider to 60, stores 60 and sends 60.
        if (part.slider) part.slider->SetValue(part.strengths[i]);
        part.selection = i;
        stored[p].index = i;
        stored[p].value[i] = part.slider ? part.slider->GetValue() : part.strengths[i];
        ApplyMakeupPart(number, option, true, true);
      } else {
        part.selection = -1;
        EnablePart(part, false);
        if (part.slider) part.slider->SetValue(0);
        SetLabel(part, 0);
        // Only the choice is cleared. The preset's strength stays in the settings and in
        // strengths, and comes back when it is selected again.
        stored[p].index = -1;
        ApplyMakeupPart(number, option, false, false);
      }
      return;
    }
  }
}

void CMakeupTab::OnUnloadClick(TNotifyUI& msg) {
  if (m_unload && msg.pSender == m_unload) RemoveAllMakeup(msg);
}

void CMakeupTab::RemoveAllMakeup(TNotifyUI&) {
  SectionEdit stored;
  for (int p = 0; p < kParts; ++p) {
    Part& part = m_parts[p];
    // A part switched off by clicking its selected preset has selection -1 and is skipped here.
    if (part.selection < 0 || part.selection >= kPresets) continue;
    if (part.slider) part.slider->SetValue(0);
    EnablePart(part, false);
    COptionUI* option = part.presets[part.selection];
    if (option) option->Selected(false, false);
    stored[p].index = -1;
    // The remembered selection stays, so a second removal sends the part off again.
    ApplyMakeupPart(static_cast<MakeupPart>(MAKEUP_LIP + p), option, false, false);
  }
}

void CMakeupTab::OnStepClick(TNotifyUI& msg) {
  SectionEdit stored;
  for (int p = 0; p < kParts; ++p) {
    Part& part = m_parts[p];
    const bool minus = part.minus && msg.pSender == part.minus;
    const bool plus = part.plus && msg.pSender == part.plus;
    if (!(minus || plus) || !part.slider) continue;
    const int value = part.slider->GetValue();
    // At the end of the range the click is dropped before anything is sent: minus at 0 or plus at
    // 100. Plus at 99 still goes to 100.
    if (minus ? value <= 0 : value >= 100) return;
    part.slider->SetValue(value + (minus ? -1 : 1));
    // With no preset chosen the slider has moved, but there is no preset to store or send the
    // strength for.
    if (part.selection < 0 || part.selection >= kPresets) return;
    const int now = part.slider->GetValue();
    stored[p].value[part.selection] = now;
    ApplyMakeupPart(static_cast<MakeupPart>(MAKEUP_LIP + p), part.presets[part.selection], true, false);
    part.strengths[part.selection] = now;
    return;
  }
}

void CMakeupTab::OnSliderValueChanged(TNotifyUI& msg) {
  SectionEdit stored;
  for (int p = 0; p < kParts; ++p) {
    Part& part = m_parts[p];
    if (!part.slider || msg.pSender != part.slider) continue;
    const int value = part.slider->GetValue();
    // Brings the slider back into 0 to 100 before it is read below: -5 becomes 0 and 130 becomes
    // 100.
    if (value < 0 || value > 100) part.slider->SetValue(value < 0 ? 0 : 100);
    for (int i = 0; i < kPresets; ++i) {
      // The option's own state decides here, not part.selection, so a slider move with no option
      // selected stores and sends nothing.
      if (!part.presets[i] || !part.presets[i]->IsSelected()) continue;
      stored[p].index = i;
      stored[p].value[i] = part.strengths[i] = part.slider->GetValue();
      ApplyMakeupPart(static_cast<MakeupPart>(MAKEUP_LIP + p), part.presets[i], true, false);
    }
    return;
  }
}

void CMakeupTab::OnSliderMouseEnter(TNotifyUI& msg) {
  for (Part& part : m_parts)
    if (part.slider && msg.pSender == part.slider)
      part.slider->SetToolTip(Decimal(part.slider->GetMouseEnterValue()).c_str());
}

// ---- restoring ----

void CMakeupTab::ApplyMakeup() {
  BeautificationSettings settings{};
  CSettings::GetInstance()->GetBeautification(&settings);
  for (Part& part : m_parts) {
    if (part.slider) part.slider->SetValue(0);
    SetLabel(part, 0);
    EnablePart(part, false);
  }
  for (int p = 0; p < kParts; ++p)
    for (int i = 0; i < kPresets; ++i) m_parts[p].strengths[i] = settings.makeupInfo[p].value[i];
  for (int p = 0; p < kParts; ++p) {
    Part& part = m_parts[p];
    const MakeupInfo& info = settings.makeupInfo[p];
    // An index outside 0 to 4, such as the stored -1 for no preset, leaves the part disabled at 0
    // and sends nothing.
    if (info.index < 0 || info.index >= kPresets) continue;
    EnablePart(part, true);
    const int value = info.value[info.index];
    // A stored strength outside the range is ignored, so the slider keeps the 0 from the reset: a
    // stored 140 is sent as 0.
    if (part.slider && value >= 0 && value <= 100) part.slider->SetValue(value);
    if (part.presets[info.index]) part.presets[info.index]->Selected(true, false);
    part.selection = info.index;
    for (int k = 0; k < kPresets; ++k)
      if (k != info.index && part.presets[k]) part.presets[k]->Selected(false, false);
    ApplyMakeupPart(static_cast<MakeupPart>(MAKEUP_LIP + p), part.presets[info.index], true, true);
  }
}

void CMakeupTab::RefreshSliders() {
  for (Part& part : m_parts)
    if (part.slider) part.slider->SetEnabled(false);
  // UpdateWindow paints a pending area at once instead of waiting for the message loop, so it has
  // to stand between disabling and enabling the sliders.
  if (m_owner) UpdateWindow(m_owner);
  for (Part& part : m_parts)
    if (part.slider) part.slider->SetEnabled(true);
}
