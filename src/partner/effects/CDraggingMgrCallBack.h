// What a window taking part in effect drags offers the drag manager: a source dresses the floating
// copy of its pressed button; a target names the button under a point and performs a drop.
//
// Threads: UI thread only.
#pragma once

#include "win32/base.h"

namespace DuiLib {
class CButtonUI;
class CControlUI;
}  // namespace DuiLib

class CDraggingMgrCallBack {
 public:
  // Dresses floatButton like this window's pressed button and gives that button's screen
  // rectangle; false when the drag does not start in this window.
  virtual bool OnBeginDrag(DuiLib::CButtonUI* floatButton, RECT* screenRect) = 0;
  // The button of this window that would take a drop at the screen point, or null.
  virtual DuiLib::CControlUI* GetDropTarget(const POINT* screenPoint) = 0;
  // Performs the drop; false when this window does not handle it.
  virtual bool OnDrop(DuiLib::CControlUI* source, DuiLib::CControlUI* target) = 0;
  virtual ~CDraggingMgrCallBack() = default;
};
