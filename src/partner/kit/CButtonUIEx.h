// A button that shows its text shortened with ".." to a width limit, measured against a window's
// device context; GetText and the tooltip keep the whole text. UI thread only.
#pragma once

#include "duilib/CButtonUI.h"

class CButtonUIEx : public DuiLib::CButtonUI {
 public:
  CButtonUIEx(HWND measuringWindow, int widthLimit);

  DuiLib::CDuiString GetText() const override { return m_fullText; }
  void SetText(LPCTSTR pstrText) override;
  // What the button shows.
  DuiLib::CDuiString GetShownText() const { return m_sText; }

 private:
  DuiLib::CDuiString m_fullText;
  HWND m_measuringWindow;
  int m_widthLimit;
};
