// A drop-down choice. Items are rows (CListLabelElementUI); the combo shows the selected row's
// text. A press opens the drop-down (a pop-up window below the combo, at most the drop box size
// tall; width 0 means the combo's width); a click on a row there picks it. A user's pick sets the
// select-close flag and raises "itemselect"; SelectItem from code leaves the flag as it is.
// UI thread only.
#pragma once

#include "duilib/CContainerUI.h"
#include "duilib/IListOwnerUI.h"

namespace DuiLib {

class CComboWnd;

class DUILIB_API CComboUI : public CContainerUI, public IListOwnerUI {
 public:
  CComboUI();
  ~CComboUI() override;
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  bool RemoveAt(int iIndex) override;
  void RemoveAll() override;
  CDuiString GetText() const override;
  int GetCurSel() const override { return m_iCurSel; }
  bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
  void ItemClicked(int iIndex) override;
  // The user picks a row as from the drop-down: the flag is set and "itemselect" raised.
  bool PickItem(int iIndex);
  bool GetSelectCloseFlag() const { return m_bSelectCloseFlag; }
  void SetSelectCloseFlag(bool flag) { m_bSelectCloseFlag = flag; }
  SIZE GetDropBoxSize() const { return m_szDropBox; }
  void SetDropBoxSize(SIZE sz) { m_szDropBox = sz; }
  bool SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void GetImages(std::vector<CDuiString>* images) const override;
  void DoEvent(TEventUI& event) override;
  // Opens the drop-down (false when disabled, hidden, already open or without a window).
  bool Activate() override;
  // The open drop-down's window, or null.
  HWND GetDropWindow() const;
  // Row iIndex in the open drop-down's client pixels; false when it is not open or not shown.
  bool GetDropItemRect(int iIndex, RECT* pRect) const;
  // Closes the drop-down without a choice.
  void CloseDropDown();
  void SetVisible(bool bVisible = true) override;
  void SetEnabled(bool bEnable = true) override;
  void DoPaint(cairo_t* cr, const RECT& rcPaint) override;
  CControlUI* FindControlAt(POINT pt) override;

 protected:
  void LayoutChildren(RECT rc) override;
  void Reindex();
  friend class CComboWnd;
  void OnDropClosed(CComboWnd* pWnd);
  CComboWnd* m_pWindow = nullptr;
  int m_iCurSel = -1;
  bool m_bSelectCloseFlag = true;
  SIZE m_szDropBox{0, 150};
  CDuiString m_sNormalImage;
};

}  // namespace DuiLib
