// What the live effects panel asks of the hot-key board. UI thread only.
#pragma once

#include "win32/base.h"

class CLiveEffectEventHandler {
 public:
  virtual ~CLiveEffectEventHandler() = default;
  // The panel moved: the board follows to its right.
  virtual void OnPanelMoved() = 0;
  // A key typed in the panel: "1" to "9" and the keypad's digits fire the board's keys.
  virtual void OnKey(UINT virtualKey, LPARAM lParam) = 0;
  virtual void HideCover() = 0;
  // The effect's file was deleted: keys assigned from it are cleared.
  virtual void OnEffectDeleted(const wchar_t* effectName) = 0;
};
