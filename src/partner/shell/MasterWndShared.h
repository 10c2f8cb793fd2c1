// What the main window's source files share: its client sizes, the custom layout mode, and small
// helpers over the controls of its skin. Only the CMasterWnd*.cpp files include it.
#pragma once

#include "duilib/CControlUI.h"
#include "duilib/CPaintManagerUI.h"

namespace master_wnd {

constexpr int kPortraitClientWidth = 753;
constexpr int kLandscapeClientWidth = 965;
constexpr int kClientHeight = 660;
// The custom layout pages, where the phone camera and the display modes step aside.
constexpr int kLayoutModeCustom = 12;

inline void SetVisible(DuiLib::CControlUI* control, bool visible) {
  if (control) control->SetVisible(visible);
}

}  // namespace master_wnd
