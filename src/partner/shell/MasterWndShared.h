// What the main window's source files share: its client sizes and small helpers over the controls of
// its skin. Only the CMasterWnd*.cpp files and the main window's own companions include it.
#pragma once

#include "duilib/CControlUI.h"
#include "duilib/CPaintManagerUI.h"

namespace master_wnd {

constexpr int kPortraitClientWidth = 753;
constexpr int kLandscapeClientWidth = 965;
constexpr int kClientHeight = 660;

inline void SetVisible(DuiLib::CControlUI* control, bool visible) {
  if (control) control->SetVisible(visible);
}

}  // namespace master_wnd
