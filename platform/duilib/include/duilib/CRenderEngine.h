// Text measuring with a window's fonts, for controls that fit their text to a width, and the
// reading of the pictures controls name. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "duilib/CPaintManagerUI.h"

namespace DuiLib {

class DUILIB_API CRenderEngine {
 public:
  // The width and height a one-line text takes with font index iFont of the window (-1: the
  // window's default font); with bHtml, "<f N>…</f>" switches fonts.
  static SIZE GetTextSize(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, bool bHtml = false);
  // How many characters of the text no installed font can show (they would be drawn as boxes).
  static int GetMissingGlyphCount(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, bool bHtml = false);

  // Told the path of a picture that cannot be read, each time a control asks for it (to draw it or
  // through CanReadImage); the log names each such picture once only.
  using PictureFailureHandler = std::function<void(const std::wstring& path)>;
  // Installs the handler (an empty one: none) and returns the one it replaces.
  static PictureFailureHandler SetPictureFailureHandler(PictureFailureHandler handler);
  // False when the image text (a file name, or "file='…' dest='…' …") names a picture that cannot
  // be read; true when it can be read or names none.
  static bool CanReadImage(LPCTSTR pstrImage);
};

}  // namespace DuiLib
