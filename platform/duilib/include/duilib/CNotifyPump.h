// Routes notifications to named virtual windows (pages that registered a pump of their own).
// UI thread only.
#pragma once

#include <map>

#include "duilib/UIDefine.h"

namespace DuiLib {

class DUILIB_API CNotifyPump {
 public:
  virtual ~CNotifyPump() = default;
  bool AddVirtualWnd(CDuiString strName, CNotifyPump* pObject);
  bool RemoveVirtualWnd(CDuiString strName);
  // A notification with sVirtualWnd set goes to that pump's own NotifyPump; true when delivered.
  bool NotifyPump(TNotifyUI& msg);
  // What a pump does with a notification meant for it.
  virtual void OnVirtualNotify(TNotifyUI& msg) { (void)msg; }

 private:
  std::map<std::wstring, CNotifyPump*> m_virtualWnds;
};

}  // namespace DuiLib
