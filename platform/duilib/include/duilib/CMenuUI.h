// The item list of a menu skin ("Menu" element). UI thread only.
#pragma once

#include "duilib/CListUI.h"

namespace DuiLib {

class DUILIB_API CMenuUI : public CListUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
};

}  // namespace DuiLib
