/*
 * Passes a notification to the pump registered under its sVirtualWnd name. The map holds plain
 * pointers, so a pump must be removed before it is destroyed; a name already taken is refused.
 */
#include "duilib/CNotifyPump.h"

namespace DuiLib {

bool CNotifyPump::AddVirtualWnd(CDuiString strName, CNotifyPump* pObject) {
  if (!pObject || m_virtualWnds.count(strName)) return false;
  m_virtualWnds[strName] = pObject;
  return true;
}

bool CNotifyPump::RemoveVirtualWnd(CDuiString strName) { return m_virtualWnds.erase(strName) > 0; }

bool CNotifyPump::NotifyPump(TNotifyUI& msg) {
  if (msg.sVirtualWnd.empty()) return false;
  auto it = m_virtualWnds.find(msg.sVirtualWnd);
  if (it == m_virtualWnds.end()) return false;
  it->second->OnVirtualNotify(msg);
  return true;
}

}  // namespace DuiLib
