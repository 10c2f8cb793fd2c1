// The region chosen with the capture-area windows reaches the engine through the main window: the
// region source captures the area's rectangle inside its frame, and a cancel closes the source.
#include <gtest/gtest.h>

#include "CCaptureArea.h"
#include "MasterWndFixture.h"
#include "partner_streams/EStreamType.h"
#include "protocol/WindowMessages.h"
#include "win32/messages.h"
#include "win32/windows.h"

namespace {

TEST_F(MasterWndTest, AConfirmedAreaMovedByTheUserIsTheEngineRegionAndACancelClosesTheSource) {
  CCaptureArea area;
  ASSERT_NE(area.Create(nullptr, L"", 0x80C80000, 0), nullptr) << area.GetSkinError();
  area.SetOwnerWnd(Hwnd());
  area.SetConfirmed();
  // A move of a confirmed area reports the window minus its frame (8, 3, 8, 8 at 96 DPI).
  MoveWindow(area.GetHWND(), 100, 150, 400, 300, FALSE);
  RECT region{};
  ASSERT_TRUE(window_->GetStreams()->GetRegionCaptureRect(StreamTypeDesktopRegion, &region));
  EXPECT_EQ(region.left, 108);
  EXPECT_EQ(region.top, 153);
  EXPECT_EQ(region.right, 492);
  EXPECT_EQ(region.bottom, 442);

  SendMessageW(Hwnd(), UWM_CAPTURE_AREA_SELECTED, 0, 0);
  EXPECT_FALSE(window_->GetStreams()->IsSourceActive(StreamTypeDesktopRegion));
}

}  // namespace
