// The makeup page of the beauty panel: four parts (lip, blush, eyebrow, eyeshadow), each with five
// preset options, a strength slider with its steps and label, and one button that takes all makeup
// off. A preset's option is named after its file in the per-user "Effects/Makeup/"; the lip presets
// are JSON files with an "rgba" colour, the others pictures the engine decodes. The choice of each
// part and the strength of every preset live in the "makeupInfo" entries of the settings section
// "beautification"; ApplyMakeup shows and sends them again.
//
// Threads: the UI thread only; the engine takes its calls synchronously.
#pragma once

#include <json/json.h>

#include <optional>
#include <string>

#include "duilib/CContainerUI.h"
#include "duilib/UIDefine.h"
#include "models/LipColour.h"
#include "shadeworks/FaceKitCodes.h"
#include "win32/base.h"

namespace DuiLib {
class CButtonUI;
class CLabelUI;
class COptionUI;
class CPaintManagerUI;
class CSliderUI;
}  // namespace DuiLib
class ISorvelStreams;

class CMakeupTab : public DuiLib::CContainerUI, public DuiLib::INotifyUI, public DuiLib::IDialogBuilderCallback {
 public:
  static constexpr int kParts = kMakeupParts;
  static constexpr int kPresets = 5;
  // Longest full preset path, in characters, that the page hands on; longer ones are refused whole.
  static constexpr size_t kMaxPathChars = 259;

  explicit CMakeupTab(DuiLib::CPaintManagerUI* manager);
  ~CMakeupTab() override;

  void SetOwnerWindow(HWND owner) { m_owner = owner; }
  void SetStreams(ISorvelStreams* streams) { m_streams = streams; }

  void DoInit() override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // Shows the stored makeup and sends every part that has a stored preset.
  void ApplyMakeup();
  void RefreshSliders();
  // Sends one part: the slider's strength when on (0 otherwise), the lip colour, and the preset's
  // path when on and withFile.
  void ApplyMakeupPart(MakeupPart part, DuiLib::COptionUI* preset, bool on, bool withFile);

 private:
  struct Part {
    DuiLib::COptionUI* presets[kPresets] = {};
    DuiLib::CButtonUI* minus = nullptr;
    DuiLib::CSliderUI* slider = nullptr;
    DuiLib::CButtonUI* plus = nullptr;
    DuiLib::CLabelUI* label = nullptr;
    int selection = 0;             // the selected preset, -1 for none
    int strengths[kPresets] = {};  // the strength last set for each preset
  };

  void OnClick(DuiLib::TNotifyUI& msg);
  void OnPresetClick(DuiLib::TNotifyUI& msg);
  void OnUnloadClick(DuiLib::TNotifyUI& msg);
  void OnStepClick(DuiLib::TNotifyUI& msg);
  void RemoveAllMakeup(DuiLib::TNotifyUI& msg);
  void OnSliderValueChanged(DuiLib::TNotifyUI& msg);
  void OnSliderMouseEnter(DuiLib::TNotifyUI& msg);
  // Enables or disables a part's steps and slider; the slider takes mouse input when enabled.
  void EnablePart(Part& part, bool enable);
  void SetLabel(Part& part, int value);

  DuiLib::CPaintManagerUI* m_manager;
  HWND m_owner = nullptr;
  ISorvelStreams* m_streams = nullptr;
  DuiLib::CButtonUI* m_unload = nullptr;
  Part m_parts[kParts];
  bool m_notifierAdded = false;
};
