// A control holding children. Children are owned: Remove destroys them unless automatic
// destruction is switched off. UI thread only.
#pragma once

#include <vector>

#include "duilib/CControlUI.h"
#include "duilib/CScrollBarUI.h"

namespace DuiLib {

class DUILIB_API CContainerUI : public CControlUI {
 public:
  CContainerUI() = default;
  ~CContainerUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  CControlUI* GetItemAt(int iIndex) const;
  int GetItemIndex(CControlUI* pControl) const;
  bool SetItemIndex(CControlUI* pControl, int iIndex);
  int GetCount() const { return static_cast<int>(m_items.size()); }
  virtual bool Add(CControlUI* pControl);
  virtual bool AddAt(CControlUI* pControl, int iIndex);
  virtual bool Remove(CControlUI* pControl);
  virtual bool RemoveAt(int iIndex);
  virtual void RemoveAll();
  bool IsAutoDestroy() const { return m_bAutoDestroy; }
  void SetAutoDestroy(bool bAuto) { m_bAutoDestroy = bAuto; }

  RECT GetInset() const { return m_rcInset; }
  void SetInset(RECT rcInset);
  int GetChildPadding() const { return m_iChildPadding; }
  void SetChildPadding(int iPadding);

  // Vertical scrolling: the offset of the children and the range it may take. With a scroll bar
  // the range follows the content at every layout (how far its children reach below the view);
  // a range set by code holds until then.
  SIZE GetScrollPos() const { return m_szScrollPos; }
  SIZE GetScrollRange() const { return m_szScrollRange; }
  void SetScrollPos(SIZE szPos);
  void SetScrollRange(SIZE szRange) { m_szScrollRange = szRange; }
  // The vertical bar ("vscrollbar" attribute) shows at the right edge while the content is taller
  // than the view; the window's "VScrollBar" default attributes and "vscrollbarstyle" style it.
  void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false);
  CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
  void LineUp();
  void LineDown();

  bool SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(cairo_t* cr, const RECT& rcPaint) override;
  CControlUI* FindControlAt(POINT pt) override;
  CControlUI* FindSubControl(LPCTSTR pstrName) override;

 protected:
  // Lays the children out inside rc (after the inset); the plain container stacks nothing: every
  // child gets the whole area unless it floats.
  virtual void LayoutChildren(RECT rc);
  void PlaceFloat(CControlUI* child, const RECT& rc);
  RECT ContentRect(RECT rc) const;
  // How far the laid-out children reach below top (scrolled content coordinates).
  int ContentHeight(int top) const;
  void StyleScrollBar();

  std::vector<CControlUI*> m_items;
  bool m_bAutoDestroy = true;
  RECT m_rcInset{0, 0, 0, 0};
  int m_iChildPadding = 0;
  SIZE m_szScrollPos{0, 0};
  SIZE m_szScrollRange{0, 0};
  CScrollBarUI* m_pVerticalScrollBar = nullptr;
  std::wstring m_sVScrollStyle;
};

}  // namespace DuiLib
