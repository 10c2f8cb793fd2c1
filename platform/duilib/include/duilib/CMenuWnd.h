// The context menu: a top-most pop-up built from a menu skin at a screen point, owned by a window.
// The default Notify hides the menu after an "itemclick"; a subclass overrides Notify to act on
// the item. UI thread only; the object deletes itself when its window is destroyed.
#pragma once

#include "duilib/WindowImplBase.h"

namespace DuiLib {

class DUILIB_API CMenuWnd : public WindowImplBase {
 public:
  explicit CMenuWnd(HWND hParent = nullptr);
  // Builds the menu from xml (in the resource folder) and shows it with its top-left corner at
  // point (screen pixels). False when the skin cannot be built (the object is then deleted).
  bool Init(LPCTSTR xml, POINT point, HWND hOwner = nullptr);
  HWND GetOwnerWindow() const { return m_hOwner; }
  void Notify(TNotifyUI& msg) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"MenuWnd"; }
  CDuiString GetSkinFolder() override { return L""; }
  CDuiString GetSkinFile() override { return m_sXml; }
  void OnFinalMessage(HWND hWnd) override;

  HWND m_hOwner = nullptr;
  CDuiString m_sXml;
};

}  // namespace DuiLib
