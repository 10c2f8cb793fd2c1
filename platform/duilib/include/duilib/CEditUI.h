// A one-line text entry: typed characters are added at the end, Backspace removes the last one;
// each change raises "textchanged". UI thread only.
#pragma once

#include "duilib/CLabelUI.h"

namespace DuiLib {

class DUILIB_API CEditUI : public CLabelUI {
 public:
  CEditUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoEvent(TEventUI& event) override;
  bool SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void SetText(LPCTSTR pstrText) override;

  // Texts are cut to this many characters (0: no limit).
  void SetLimitText(UINT iChars);
  UINT GetLimitText() const { return m_uMaxChar; }
  void SetMaxChar(UINT uMax) { SetLimitText(uMax); }
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetReadOnly(bool b) { m_bReadOnly = b; }
  bool IsPasswordMode() const { return m_bPasswordMode; }
  void SetPasswordMode(bool b) { m_bPasswordMode = b; }

 protected:
  void PaintText(cairo_t* cr) override;
  UINT m_uMaxChar = 255;
  bool m_bReadOnly = false, m_bPasswordMode = false;
};

}  // namespace DuiLib
