// Children stacked left to right: fixed sizes are kept, the rest share what remains.
// UI thread only.
#pragma once

#include "duilib/CContainerUI.h"

namespace DuiLib {

class DUILIB_API CHorizontalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

 protected:
  void LayoutChildren(RECT rc) override;
};

}  // namespace DuiLib
