// One menu item ("MenuElement"): a click raises "itemclick". UI thread only.
#pragma once

#include "duilib/CListLabelElementUI.h"

namespace DuiLib {

class DUILIB_API CMenuElementUI : public CListLabelElementUI {
 public:
  CMenuElementUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
};

}  // namespace DuiLib
