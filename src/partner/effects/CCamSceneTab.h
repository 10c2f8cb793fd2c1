// The scene page of the special-effects window: a click on a downloaded scene plays it over the
// whole output picture (element group "Scene"), a second click takes it off; one scene plays at a
// time. The chosen scene is stored and played again at the next start. Not started in the
// game-broadcast layouts, where a click only stores the choice.
//
// Threads: the UI thread.
#pragma once

#include "effects/CCamStoreTab.h"

class CCamSceneTab : public CCamStoreTab {
 public:
  static constexpr wchar_t kGameLayoutTip[] = L"竖版和游戏直播不可用";

  explicit CCamSceneTab(DuiLib::CPaintManagerUI* manager);

  // Plays the stored scene again (start-up, and after an output change).
  void ReadSceneSetting();
  // Takes the scene off and clears the stored choice; keepSelected leaves its cell as it is.
  void RemoveScene(const std::wstring& name, EffectCategory category, bool keepSelected);
  // restart: a landscape output, where the stored scene plays again fitted to the new size;
  // otherwise it only stops (and stays stored).
  void OnOutputSizeChanged(bool restart, int width, int height);

 protected:
  void OnSelChanged(DuiLib::TNotifyUI& msg) override;

 private:
  void StartScene(const EffectItem& item, const char* missingText);
};
