// The context menu of a recording: the toolkit's menu built from "CaptionStyle.xml", made anew for
// every opening with the main window as owner. Each item hides the menu and posts its message to
// the owner (UWM_RECORD_OPEN, UWM_RECORD_DELETE, UWM_RECORD_MARK). The object deletes itself when
// its window is destroyed. UI thread only.
#pragma once

#include "duilib/CMenuWnd.h"
#include "kit/CSkinnedWindow.h"

class CRecordMenuWnd : public CSkinned<DuiLib::CMenuWnd> {
 public:
  // The toolkit's menu makes itself as a top-most tool pop-up at the point.
  static constexpr SkinnedWindowKind kKind{L"CaptionStyle.xml", L"MenuWnd", skinned_style::kPopup,
                                           skinned_style::kToolEx | WS_EX_TOPMOST};
  CRecordMenuWnd() : CSkinned<DuiLib::CMenuWnd>(kKind) {}
  // Opens the menu with its top-left corner at screen point; null when the skin cannot be built.
  static CRecordMenuWnd* Open(HWND owner, POINT screenPoint);
  void Notify(DuiLib::TNotifyUI& msg) override;
};
