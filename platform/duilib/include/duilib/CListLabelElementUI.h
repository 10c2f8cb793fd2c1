// A text row of a list or combo. UI thread only.
#pragma once

#include "duilib/CLabelUI.h"
#include "duilib/IListOwnerUI.h"

namespace DuiLib {

// Joins a label's text with the IListItemUI state (index, owner, selected mark), so a plain text
// control can serve as a row.
class DUILIB_API CListLabelElementUI : public CLabelUI, public IListItemUI {
 public:
  LPCTSTR GetClass() const override;
  // The result is untyped and the IListItemUI base lies at another address than the CLabelUI base,
  // so cast it only to the interface asked for.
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

 protected:
  void PaintStatusImage(cairo_t* cr) override;
  int m_iIndex = -1;
  IListOwnerUI* m_pOwner = nullptr;
  bool m_bSelected = false;
};

}  // namespace DuiLib
