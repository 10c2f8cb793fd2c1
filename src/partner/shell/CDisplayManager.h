// The display-mode pop-up: full screen, picture-in-picture, split screen and the half-screen
// arrangements of the engine's sources, and the swap of the two places. Each choice is one layout
// mode for the engine and one or two messages to the main window. It follows the output's
// orientation and the game layouts by disabling what does not apply. UI thread only.
#pragma once

#include <vector>

#include "duilib/CButtonUI.h"
#include "duilib/COptionUI.h"
#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class ISorvelStreams;

class CDisplayManager : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"DisplayManager.xml", L"CDisplayManager", skinned_style::kToolPopup,
                                           skinned_style::kToolEx};
  CDisplayManager() : CSkinnedWindow(kKind) {}

  void SetStreams(ISorvelStreams* streams) { m_streams = streams; }

  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  virtual void OnSelectChanged(DuiLib::TNotifyUI& msg);
  // The output's orientation changed, or game live began.
  void UpdateForOutput();
  void SetGameActive(bool active);

 protected:
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void SelectFull();
  void SelectPip();
  void SelectSplit();
  void SelectHalf50();
  void SelectHalf70();
  void SelectHalf80();
  // mode only when the option is selected (or always); then the pop-up hides and the owner hears.
  void Choose(DuiLib::COptionUI* option, int mode, bool swapEnabled, bool halfScreen, bool always);
  void HighlightOption(DuiLib::COptionUI* chosen);
  static void Deselect(DuiLib::COptionUI* option);

  ISorvelStreams* m_streams = nullptr;
  DuiLib::CButtonUI* m_switchBtn = nullptr;
  DuiLib::COptionUI* m_fullOpt = nullptr;
  DuiLib::COptionUI* m_pipOpt = nullptr;
  DuiLib::COptionUI* m_splitOpt = nullptr;
  DuiLib::COptionUI* m_half70Opt = nullptr;
  DuiLib::COptionUI* m_half80Opt = nullptr;
  DuiLib::COptionUI* m_halfOpt = nullptr;
  std::vector<DuiLib::COptionUI*> m_options;
};
