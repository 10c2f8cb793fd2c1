// The vertical scroll bar of a container: a rail with a thumb whose length shows how much of the
// content is in view. Dragging the thumb scrolls the container; a press on the rail above or
// below it pages. The container owns the range and position; the bar shows and changes them.
// Attributes (also from the window's "VScrollBar" default list): width, showbutton1/showbutton2
// (arrow buttons, square, at both ends; default shown), bknormalimage, railnormalimage, thumbnormalimage,
// thumbhotimage, thumbpushedimage, button1normalimage, button2normalimage, linesize. UI thread only.
#pragma once

#include "duilib/CControlUI.h"

namespace DuiLib {

class CContainerUI;

class DUILIB_API CScrollBarUI : public CControlUI {
 public:
  CScrollBarUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  CContainerUI* GetOwner() const { return m_pOwner; }
  void SetOwner(CContainerUI* pOwner) { m_pOwner = pOwner; }
  int GetScrollRange() const;
  void SetScrollRange(int nRange);
  int GetScrollPos() const;
  void SetScrollPos(int nPos);
  int GetLineSize() const { return m_nLineSize; }
  void SetLineSize(int nSize) { m_nLineSize = nSize > 0 ? nSize : 1; }
  bool IsShowButton1() const { return m_bShowButton1; }
  bool IsShowButton2() const { return m_bShowButton2; }
  // The thumb's rectangle in window client pixels.
  RECT GetThumbRect() const;

  bool SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void GetImages(std::vector<CDuiString>* images) const override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(cairo_t* cr, const RECT& rcPaint) override;

 private:
  RECT RailRect() const;

  CContainerUI* m_pOwner = nullptr;
  int m_nLineSize = 8;
  bool m_bShowButton1 = true, m_bShowButton2 = true;
  bool m_bThumbHot = false, m_bDragging = false;
  int m_nDragStartY = 0, m_nDragStartPos = 0;
  CDuiString m_sBkImage2, m_sRailImage, m_sThumbNormal, m_sThumbHot, m_sThumbPushed, m_sButton1, m_sButton2;
};

}  // namespace DuiLib
