// A multi-line label (class name "TextUI"). UI thread only.
#pragma once

#include "duilib/CLabelUI.h"

namespace DuiLib {

class DUILIB_API CTextUI : public CLabelUI {
 public:
  CTextUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
};

}  // namespace DuiLib
