// A vertical list of rows (CListLabelElementUI or CListContainerElementUI). A click on a row raises
// "itemclick" on the row, then selects it ("itemselect" on the list). UI thread only.
#pragma once

#include "duilib/CVerticalLayoutUI.h"
#include "duilib/IListOwnerUI.h"

namespace DuiLib {

class DUILIB_API CListUI : public CVerticalLayoutUI, public IListOwnerUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  bool RemoveAt(int iIndex) override;
  void RemoveAll() override;
  int GetCurSel() const override { return m_iCurSel; }
  bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
  void ItemClicked(int iIndex) override;

 protected:
  void Reindex();
  int m_iCurSel = -1;
};

}  // namespace DuiLib
