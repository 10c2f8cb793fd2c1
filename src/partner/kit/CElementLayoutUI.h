// A tile around one inner control (a button or a picture option) with a small remove button over
// the inner control's top-right corner. The tile is 8 pixels wider and higher than its content.
// The element setters do nothing here; the two kinds of tile pass them to their inner control.
// UI thread only.
#pragma once

#include "duilib/CButtonUI.h"
#include "duilib/CVerticalLayoutUI.h"

class CElementLayoutUI : public DuiLib::CVerticalLayoutUI {
 public:
  CElementLayoutUI(int width, int height);

  // Names the tile and tags every child with the tile, so a child's notification leads back to it.
  void SetName(LPCTSTR name);
  virtual void SetText(LPCTSTR) override {}
  virtual void SetToolTip(LPCTSTR) {}

  // Makes the close button and adds it as the last child.
  virtual void BuildElement();
  virtual void SetElementHeight(int) {}
  virtual void SetElementBkColor(DWORD) {}
  virtual void SetElementBkImage(LPCTSTR) {}
  virtual void SetElementTextColor(DWORD) {}
  virtual void SetElementFont(int) {}
  // A 16 x 16 square over r's top-right corner, 4 pixels outside it.
  virtual void PlaceCloseButton(RECT r, bool show);

  DuiLib::CButtonUI* GetCloseButton() const { return m_closeButton; }
  int GetElementWidth() const { return m_elementWidth; }
  int GetElementHeight() const { return m_elementHeight; }

 protected:
  // Where the inner control lies within its parent, for PlaceCloseButton.
  static RECT RelativePos(DuiLib::CControlUI* inner);

  int m_elementWidth;
  int m_elementHeight;
  DuiLib::CButtonUI* m_closeButton = nullptr;
};
