// Children stacked top to bottom: fixed sizes are kept, the rest share what remains.
// UI thread only.
#pragma once

#include "duilib/CContainerUI.h"

namespace DuiLib {

class DUILIB_API CVerticalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

 protected:
  void LayoutChildren(RECT rc) override;
};

}  // namespace DuiLib
