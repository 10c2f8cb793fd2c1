// A list row holding controls of its own. UI thread only.
#pragma once

#include "duilib/CHorizontalLayoutUI.h"
#include "duilib/IListOwnerUI.h"

namespace DuiLib {

// Arranges its child controls as a horizontal layout does, while the IListItemUI side stores the
// index, owner and selected mark that tie the row to its list.
class DUILIB_API CListContainerElementUI : public CHorizontalLayoutUI, public IListItemUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoEvent(TEventUI& event) override;
  bool Activate() override;
  int GetIndex() const override { return m_iIndex; }
  void SetIndex(int iIndex) override { m_iIndex = iIndex; }
  IListOwnerUI* GetOwner() override { return m_pOwner; }
  void SetOwner(IListOwnerUI* pOwner) override { m_pOwner = pOwner; }
  bool IsSelected() const override { return m_bSelected; }
  bool Select(bool bSelect = true, bool bTriggerEvent = true) override;
  void SetSelectedMark(bool bSelect) override;
  void DoPaint(cairo_t* cr, const RECT& rcPaint) override;

 protected:
  // A stored copy, -1 until SetIndex: when row 1 of three goes, the old row 2 still reports 2
  // until it is set to 1.
  int m_iIndex = -1;
  IListOwnerUI* m_pOwner = nullptr;
  bool m_bSelected = false;
};

}  // namespace DuiLib
