// Internal: a small top-most pop-up the toolkit paints itself (the combo drop-down, the tooltip).
// The object deletes itself when its window is destroyed: when OnFinalMessage has run, no message
// of it is running and none will follow. UI thread only (the thread of its owner window).
#pragma once

#include <cairo.h>

#include "duilib/CWindowWnd.h"

namespace DuiLib {

class CPopupWnd : public CWindowWnd {
 public:
  // Creates the window hidden at (x, y, cx, cy) in screen pixels, owned by hOwner.
  bool CreatePopup(HWND hOwner, int x, int y, int cx, int cy);

 protected:
  // Paints the whole client area (cx x cy) on a transparent surface.
  virtual void Paint(cairo_t* cr, int cx, int cy) = 0;
  // Messages other than painting; bHandled false passes them on to the default handling.
  virtual LRESULT OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    (void)uMsg;
    (void)wParam;
    (void)lParam;
    bHandled = false;
    return 0;
  }
  virtual void OnDestroyed() {}
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
};

}  // namespace DuiLib
