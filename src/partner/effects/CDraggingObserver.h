// The windows taking part in effect drags, asked in the order they registered.
//
// Threads: UI thread only.
#pragma once

#include <vector>

#include "effects/CDraggingMgrCallBack.h"

class CDraggingObserver {
 public:
  virtual ~CDraggingObserver() = default;

  // Appends the callback unless it is listed already.
  void Register(CDraggingMgrCallBack* callback);
  // A window that goes takes its callback with it, so no later drag calls into it.
  void Unregister(CDraggingMgrCallBack* callback);
  bool HasCallbacks() const { return !m_callbacks.empty(); }

  // True at the first callback that accepts the drag.
  bool NotifyBeginDrag(DuiLib::CButtonUI* floatButton, RECT* rect);
  // The first target any callback names; null when none does.
  DuiLib::CControlUI* QueryDropTarget(const POINT* point);
  // True at the first callback that performs the drop.
  bool NotifyDrop(DuiLib::CControlUI* source, DuiLib::CControlUI* target);

 private:
  std::vector<CDraggingMgrCallBack*> m_callbacks;
};
