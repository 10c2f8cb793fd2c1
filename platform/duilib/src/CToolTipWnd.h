// Internal: the tooltip of a control, a pop-up beside the pointer showing the control's tooltip text
// in the window's default font. Made and destroyed by the paint manager. UI thread only.
#pragma once

#include <string>

#include "CPopupWnd.h"

namespace DuiLib {

class CPaintManagerUI;

class CToolTipWnd : public CPopupWnd {
 public:
  // Shows text with its top-left corner at ptScreen; null when no window could be made.
  static CToolTipWnd* Show(CPaintManagerUI* pManager, const std::wstring& text, POINT ptScreen);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"ToolTipWnd"; }
  void Paint(cairo_t* cr, int cx, int cy) override;

 private:
  CToolTipWnd(CPaintManagerUI* pManager, std::wstring text) : m_pManager(pManager), m_sText(std::move(text)) {}
  CPaintManagerUI* m_pManager;
  std::wstring m_sText;
};

}  // namespace DuiLib
