/*
 * Keeps a list of distinct callback pointers and puts each drag question to them in registration
 * order, stopping at the first that accepts. A window registered earlier therefore wins over a
 * later one.
 */
#include "effects/CDraggingObserver.h"

#include <algorithm>

void CDraggingObserver::Register(CDraggingMgrCallBack* callback) {
  if (!callback || std::find(m_callbacks.begin(), m_callbacks.end(), callback) != m_callbacks.end()) return;
  m_callbacks.push_back(callback);
}

void CDraggingObserver::Unregister(CDraggingMgrCallBack* callback) {
  // A pointer that is not listed, null included, leaves the list as it was.
  m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback), m_callbacks.end());
}

bool CDraggingObserver::NotifyBeginDrag(DuiLib::CButtonUI* floatButton, RECT* rect) {
  for (CDraggingMgrCallBack* callback : m_callbacks) {
    if (callback->OnBeginDrag(floatButton, rect)) return true;
  }
  return false;
}

DuiLib::CControlUI* CDraggingObserver::QueryDropTarget(const POINT* point) {
  for (CDraggingMgrCallBack* callback : m_callbacks) {
    if (DuiLib::CControlUI* target = callback->GetDropTarget(point)) return target;
  }
  return nullptr;
}

bool CDraggingObserver::NotifyDrop(DuiLib::CControlUI* source, DuiLib::CControlUI* target) {
  for (CDraggingMgrCallBack* callback : m_callbacks) {
    if (callback->OnDrop(source, target)) return true;
  }
  return false;
}
