// Text measuring with a window's fonts, for controls that fit their text to a width. UI thread only.
#pragma once

#include "duilib/CPaintManagerUI.h"

namespace DuiLib {

class DUILIB_API CRenderEngine {
 public:
  // The width and height a one-line text takes with font index iFont of the window (-1: the
  // window's default font); with bHtml, "<f N>…</f>" switches fonts.
  static SIZE GetTextSize(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, bool bHtml = false);
  // How many characters of the text no installed font can show (they would be drawn as boxes).
  static int GetMissingGlyphCount(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, bool bHtml = false);
};

}  // namespace DuiLib
