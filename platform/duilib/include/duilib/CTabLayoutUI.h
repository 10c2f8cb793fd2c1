// Pages on top of each other; only the selected one is visible. UI thread only.
#pragma once

#include "duilib/CContainerUI.h"

namespace DuiLib {

class DUILIB_API CTabLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  void RemoveAll() override;
  int GetCurSel() const { return m_iCurSel; }
  // False for an index outside 0 .. count - 1. A change raises "tabselect" (wParam new,
  // lParam old) synchronously.
  virtual bool SelectItem(int iIndex, bool bTriggerEvent = true);
  bool SelectItem(CControlUI* pControl, bool bTriggerEvent = true);
  bool SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;

 protected:
  void LayoutChildren(RECT rc) override;
  void ShowOnly(int index);
  int m_iCurSel = -1;
};

}  // namespace DuiLib
