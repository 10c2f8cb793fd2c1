// A multi-line text entry (Enter adds a line break). UI thread only.
#pragma once

#include "duilib/CEditUI.h"

namespace DuiLib {

class DUILIB_API CRichEditUI : public CEditUI {
 public:
  CRichEditUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoEvent(TEventUI& event) override;
};

}  // namespace DuiLib
