// Internal: the drop-down of a combo, a pop-up below it listing its rows. A click on a row picks it
// (as the user's choice) and closes the drop-down; a press outside, Escape or losing the combo
// closes it without a choice. It holds the pointer while open, so a press anywhere reaches it.
// UI thread only.
#pragma once

#include <vector>

#include "CPopupWnd.h"

namespace DuiLib {

class CComboUI;

class CComboWnd : public CPopupWnd {
 public:
  explicit CComboWnd(CComboUI* pOwner) : m_pOwner(pOwner) {}
  // Places the drop-down under the combo and shows it; false when no window could be made (the
  // object is then deleted).
  static CComboWnd* Open(CComboUI* pOwner);
  // Hides at once and destroys the window soon after (never inside its own message handling).
  void Close();
  // The combo goes away first: the drop-down forgets it.
  void Detach() { m_pOwner = nullptr; }
  // Row iIndex in the drop-down's client pixels; false when not shown.
  bool GetItemRect(int iIndex, RECT* pRect) const;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"ComboWnd"; }
  void Paint(cairo_t* cr, int cx, int cy) override;
  LRESULT OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  void OnDestroyed() override;

 private:
  int RowAt(POINT pt) const;
  void Scroll(int dy);
  void Pick(int iIndex);

  CComboUI* m_pOwner;
  std::vector<int> m_rowTops;  // content pixels; one more entry than rows (the bottom)
  int m_iHot = -1, m_iScroll = 0, m_cy = 0;
  bool m_bClosing = false;
};

}  // namespace DuiLib
