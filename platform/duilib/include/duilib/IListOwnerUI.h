// What a list row knows of the list or combo that holds it. UI thread only.
#pragma once

#include "duilib/UIDefine.h"

namespace DuiLib {

class IListOwnerUI {
 public:
  virtual int GetCurSel() const = 0;
  // Raises "itemselect" (wParam new index, lParam old) when bTriggerEvent and the selection changes.
  virtual bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) = 0;
  // A row was clicked by the user.
  virtual void ItemClicked(int iIndex) = 0;
  virtual ~IListOwnerUI() = default;
};

class IListItemUI {
 public:
  virtual int GetIndex() const = 0;
  virtual void SetIndex(int iIndex) = 0;
  virtual IListOwnerUI* GetOwner() = 0;
  virtual void SetOwner(IListOwnerUI* pOwner) = 0;
  virtual bool IsSelected() const = 0;
  // Selects through the owner (so the owner's other rows are deselected).
  virtual bool Select(bool bSelect = true, bool bTriggerEvent = true) = 0;
  // The owner's own mark, without notification.
  virtual void SetSelectedMark(bool bSelect) = 0;
  virtual ~IListItemUI() = default;
};

}  // namespace DuiLib
