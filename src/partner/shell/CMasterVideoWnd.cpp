#include "CMasterVideoWnd.h"

#include "duilib/CControlUI.h"

void CMasterVideoWnd::SetCanvasSize(int width, int height) {
  if (width > 0 && height > 0) m_canvas = SIZE{width, height};
}

DuiLib::CControlUI* CMasterVideoWnd::CreateControl(LPCTSTR pstrClass) {
  // The selection boxes' host controls attach no window of their own.
  if (DuiLib::EqualsNoCase(pstrClass, L"SelBox") || DuiLib::EqualsNoCase(pstrClass, L"SelectedBox"))
    return new DuiLib::CControlUI;
  return nullptr;
}
