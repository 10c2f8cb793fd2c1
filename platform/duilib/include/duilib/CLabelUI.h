// A text; with HTML shown, "<f N>…</f>" uses font N of the window. UI thread only.
#pragma once

#include "duilib/CControlUI.h"

namespace DuiLib {

class DUILIB_API CLabelUI : public CControlUI {
 public:
  CLabelUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
};

}  // namespace DuiLib
