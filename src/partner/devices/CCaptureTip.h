// The small label that follows the pointer while a desktop region is chosen.
//
// Threads: the user-interface thread only.
#pragma once

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CCaptureTip : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"Capture.xml", L"CCaptureTip", skinned_style::kDialog, 0};
  CCaptureTip() : CSkinnedWindow(kKind) {}
  static constexpr int kWidth = 250, kHeight = 54;
  ~CCaptureTip() override;
  // Moves the tip to the pointer + (20, 20) and shows it on top, unless it is there already.
  void FollowCursor(POINT screen);

 protected:
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
};
