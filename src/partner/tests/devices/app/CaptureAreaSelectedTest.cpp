// The region chosen with the capture-area windows reaches the engine through the main window: the
// region source captures the area's rectangle inside its frame, and a cancel closes the source. The
// snapshot button writes the output picture into the snapshot folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "MasterWndFixture.h"
#include "devices/CCaptureArea.h"
#include "gdiplus/CImage.h"
#include "partner_streams/EStreamType.h"
#include "protocol/WindowMessages.h"
#include "win32/messages.h"
#include "win32/windows.h"

namespace {

TEST_F(MasterWndTest, AConfirmedAreaMovedByTheUserIsTheEngineRegionAndACancelClosesTheSource) {
  CCaptureArea area;
  ASSERT_NE(area.Create(nullptr, L"", 0x80C80000, 0), nullptr) << area.GetSkinError();
  area.SetOwnerWindow(Hwnd());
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

TEST_F(MasterWndTest, TheSnapshotButtonWritesTheOutputPictureIntoTheFolderOfTheOrientation) {
  namespace fs = std::filesystem;
  SIZE output{};
  window_->GetStreams()->GetOutputSize(&output);
  const bool portrait = output.cx < output.cy;
  const fs::path folder = fs::path(Win32UserDataDir()) / "Records" / (portrait ? "ImagesV" : "ImagesH");
  std::set<fs::path> before;
  if (fs::exists(folder))
    for (const auto& entry : fs::directory_iterator(folder)) before.insert(entry.path());
  ASSERT_TRUE(driver_->Click(L"takePhotoBtn"));
  std::vector<fs::path> added;
  auto look = [&] {
    added.clear();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
      if (!before.count(entry.path())) added.push_back(entry.path());
    return !added.empty();
  };
  ASSERT_TRUE(driver_->PumpUntil(look, 30000));
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].extension(), ".jpg");
  CImage picture;
  ASSERT_TRUE(SUCCEEDED(picture.Load(added[0].string().c_str())));
  const int width = output.cx <= output.cy ? 540 : 640, height = output.cx <= output.cy ? 960 : 480;
  EXPECT_EQ(picture.GetWidth(), width);
  EXPECT_EQ(picture.GetHeight(), height);
  // The output picture as the engine itself shows it at that size.
  const std::string probe = (folder.parent_path() / "probe.bmp").string();
  ASSERT_TRUE(window_->GetStreams()->SaveSnapshot(Utf8ToWide(probe).c_str(), width, height));
  CImage reference;
  ASSERT_TRUE(SUCCEEDED(reference.Load(probe.c_str())));
  for (POINT at : {POINT{width / 2, height / 2}, POINT{10, 10}, POINT{width - 10, height - 10}}) {
    const auto* p = static_cast<const uint8_t*>(picture.GetPixelAddress(at.x, at.y));
    const auto* q = static_cast<const uint8_t*>(reference.GetPixelAddress(at.x, at.y));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], q[c], 16) << at.x << "," << at.y;
  }
  fs::remove(probe);
}

}  // namespace
