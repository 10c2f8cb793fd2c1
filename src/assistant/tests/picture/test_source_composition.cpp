// The local-source manager's composition with the real capture library: the default picture, the
// synthetic camera in its rectangle with its border, rectangles the frame cannot hold, play sources
// that need a running camera, and the part of the desktop application's camera picture read in a
// meeting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "core/CSourceStreamManager.h"
#include "gdiplus/PictureConvert.h"
#include "temp_folder.h"
#include "tests/PictureFixtures.h"
#include "win32/base.h"

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* kCamera = cap::kTestPatternCameraName;

struct Frame {
  int width, height;
  size_t stride;
  std::vector<uint8_t> bytes;
  Frame(int w, int h) : width(w), height(h), stride(((w * 24 + 31) / 32) * 4), bytes(stride * h, 0) {}
  // Buffer rows: row 0 is the bottom of the picture.
  const uint8_t* At(int x, int row) const { return bytes.data() + size_t(row) * stride + size_t(x) * 3; }
  bool Is(int x, int row, uint8_t b, uint8_t g, uint8_t r, int tolerance = 0) const {
    const uint8_t* p = At(x, row);
    return std::abs(p[0] - b) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - r) <= tolerance;
  }
  // The synthetic camera's quarters inside the rectangle (x, row, w, h): red and green on top.
  bool CameraIn(int x, int row, int w, int h) const {
    const int upper = row + h - h / 5, lower = row + h / 5;
    return Is(x + w / 4, upper, 0, 0, 255, 40) && Is(x + 3 * w / 4, upper, 0, 255, 0, 40) &&
           Is(x + w / 4, lower, 255, 0, 0, 40) && Is(x + 3 * w / 4, lower, 255, 255, 255, 40);
  }
};

UserRect Entry(int x, int row, int w, int h, int kind, uint8_t border = 0, uint32_t uid = 0) {
  UserRect r;
  r.uid = uid;
  r.x = x;
  r.y = row;
  r.w = w;
  r.h = h;
  r.visible = 1;
  r.border = border;
  r.kind = kind;
  return r;
}

// Composes until the camera has delivered a picture into the rectangle (a pass never waits for it).
bool ComposeUntilCamera(CSourceStreamManager& m, Frame& f, const std::vector<UserRect>& rects, const UserRect& at) {
  for (int i = 0; i < 6000; ++i) {
    m.ComposeFrame(f.bytes.data(), f.width, f.height, rects);
    if (f.CameraIn(at.x, at.y, at.w, at.h)) return true;
    Sleep(5);
  }
  return false;
}

class SourceCompositionTest : public ::testing::Test {
 protected:
  // An opaque red picture of w x h.
  std::string Picture(int w, int h) {
    const std::string path = (dir_ / "picture.png").string();
    EXPECT_FALSE(picture_fixture::SolidPicture(path, w, h, 10, 20, 200).empty());
    return path;
  }
  static FlashOperationRecord PictureRecord(const std::string& path, const char* key, int x, int y) {
    return picture_fixture::PlaySource(path, key, 0, x, y);
  }
  TempFolder folder_;
  const fs::path dir_ = folder_.path();
};

TEST_F(SourceCompositionTest, WithoutACameraTheDefaultPictureFillsTheFrameOnceAndNothingElseIsDrawn) {
  std::vector<uint8_t> expected;
  int pw = 0, ph = 0;
  ASSERT_TRUE(LoadPictureAsBgr24BottomUp(Utf8ToWide(Win32ExecutableDir() + "/Skin/img/AssistDefault.png").c_str(),
                                         &expected, &pw, &ph));
  ASSERT_EQ(pw, 540);
  ASSERT_EQ(ph, 960);

  CSourceStreamManager m;
  // Refused without a camera: the picture never shows.
  m.AddPlaySource(PictureRecord(Picture(40, 40), "p", 0, 0));
  Frame f(540, 960);
  const std::vector<UserRect> whole = {Entry(0, 0, 540, 960, 2)};
  m.ComposeFrame(f.bytes.data(), 540, 960, whole);
  EXPECT_EQ(f.bytes, expected);

  // Later passes leave the buffer as it is.
  std::fill(f.bytes.begin(), f.bytes.end(), 0x55);
  m.ComposeFrame(f.bytes.data(), 540, 960, whole);
  EXPECT_TRUE(f.Is(270, 480, 0x55, 0x55, 0x55));

  // Another output size draws it anew (the buffer's old picture would be read at the new size).
  Frame small(360, 640);
  std::fill(small.bytes.begin(), small.bytes.end(), 0x55);
  m.ComposeFrame(small.bytes.data(), 360, 640, {Entry(0, 0, 360, 640, 2)});
  EXPECT_FALSE(small.Is(180, 320, 0x55, 0x55, 0x55));
  EXPECT_TRUE(small.Is(180, 320, expected[(480 * 540 + 270) * 3], expected[(480 * 540 + 270) * 3 + 1],
                       expected[(480 * 540 + 270) * 3 + 2], 8));
}

TEST_F(SourceCompositionTest, TheCameraLandsInItsRectangleRemoteEntriesStayBlackAndNothingLeavesTheFrame) {
  CSourceStreamManager m;
  ASSERT_TRUE(m.OpenCamera(kCamera, 640, 480, 30));
  ASSERT_TRUE(m.IsCameraRunning());
  const UserRect local = Entry(0, 480, 270, 480, 2, 1, 11);
  const UserRect remote = Entry(270, 480, 270, 480, 3, 1, 22);
  const std::vector<UserRect> rects = {
      local,
      remote,
      Entry(0, 0, 0, 480, 2, 1),        // no width: skipped, border too
      Entry(500, 900, 100, 100, 2, 1),  // beyond the top right corner: cut at the frame
      Entry(-50, -50, 60, 60, 2, 1),    // beyond the bottom left corner
  };
  Frame f(540, 960);
  ASSERT_TRUE(ComposeUntilCamera(m, f, rects, local));

  // A white one-pixel outline around the drawn camera; none around the remote entry, which
  // stays black without a meeting.
  for (int x : {0, 100, 269}) {
    EXPECT_TRUE(f.Is(x, 480, 255, 255, 255)) << x;
    EXPECT_TRUE(f.Is(x, 959, 255, 255, 255)) << x;
  }
  EXPECT_TRUE(f.Is(0, 700, 255, 255, 255));
  EXPECT_TRUE(f.Is(269, 700, 255, 255, 255));
  EXPECT_FALSE(f.Is(1, 700, 255, 255, 255));
  for (int x : {270, 300, 400, 499}) {
    for (int row : {481, 600, 700, 800, 958}) EXPECT_TRUE(f.Is(x, row, 0, 0, 0)) << x << "," << row;
  }
  // Below the two entries the frame stays black (the empty entry drew nothing).
  EXPECT_TRUE(f.Is(100, 200, 0, 0, 0));
  // The cut entries were drawn only where the frame is.
  EXPECT_TRUE(f.Is(500, 900, 255, 255, 255));  // the border's first row and column
  EXPECT_FALSE(f.Is(520, 940, 0, 0, 0));
  EXPECT_FALSE(f.Is(5, 5, 0, 0, 0));
}

TEST_F(SourceCompositionTest, TheSameCameraFormatKeepsTheCameraAndAnotherRateOpensItAnew) {
  CSourceStreamManager m;
  const int before = cap::get_synthetic_opens_started(kCamera);
  ASSERT_TRUE(m.OpenCamera(kCamera, 640, 480, 30));
  Frame f(640, 480);
  ASSERT_TRUE(ComposeUntilCamera(m, f, {Entry(0, 0, 640, 480, 2)}, Entry(0, 0, 640, 480, 2)));
  EXPECT_TRUE(m.OpenCamera(kCamera, 640, 480, 30));
  EXPECT_EQ(cap::get_synthetic_opens_started(kCamera), before + 1);
  EXPECT_TRUE(m.OpenCamera(kCamera, 640, 480, 15));
  EXPECT_EQ(cap::get_synthetic_opens_started(kCamera), before + 2);
  EXPECT_FALSE(m.OpenCamera(L"No Such Camera", 640, 480, 15));
  EXPECT_FALSE(m.IsCameraRunning());
  m.CloseCamera();
  EXPECT_FALSE(m.IsCameraRunning());
}

TEST_F(SourceCompositionTest, PlaySourcesAreAddedAndRemovedOnlyWhileTheCameraRuns) {
  CSourceStreamManager m;
  ASSERT_TRUE(m.OpenCamera(kCamera, 540, 960, 30));
  const std::string picture = Picture(40, 40);
  // Seen only on the assistant's own picture, over the finished output, 100 pixels from the top.
  m.AddPlaySource(PictureRecord(picture, "mine", 20, 100));
  Frame f(540, 960);
  const std::vector<UserRect> whole = {Entry(0, 0, 540, 960, 2)};
  auto pictureShown = [&] { return f.Is(40, 960 - 100 - 20, 10, 20, 200); };
  ASSERT_TRUE(ComposeUntilCamera(m, f, whole, whole[0]));
  EXPECT_TRUE(pictureShown());

  m.RemovePlaySource("unknown");
  m.CloseCamera();
  m.RemovePlaySource("mine");  // ignored while no camera runs
  ASSERT_TRUE(m.OpenCamera(kCamera, 540, 960, 30));
  ASSERT_TRUE(ComposeUntilCamera(m, f, whole, whole[0]));
  EXPECT_TRUE(pictureShown());
  m.RemovePlaySource("mine");
  m.ComposeFrame(f.bytes.data(), 540, 960, whole);
  EXPECT_FALSE(pictureShown());
}

TEST(PartnerCameraRegion, TheGuidanceAreaIsMappedOntoTheCameraPicture) {
  const RECT area{0, 100, 540, 800};
  const struct {
    int cw, ch, pw, ph;
    bool found;
    int x, y, w, h;
  } cases[] = {
      {540, 960, 540, 960, true, 0, 100, 540, 700},    // the same size: the area itself
      {1280, 720, 540, 960, true, 328, 75, 406, 526},  // offset 437, scale 406 / 540
      {540, 960, 0, 0, false, 0, 0, 0, 0},             // the desktop application's size unknown
      {100, 100, 100, 100, false, 0, 0, 0, 0},         // nothing of it on the picture
  };
  for (const auto& c : cases) {
    int x = 0, y = 0, w = 0, h = 0;
    const bool found = PartnerCameraRegion(c.cw, c.ch, c.pw, c.ph, area, &x, &y, &w, &h);
    EXPECT_EQ(found, c.found) << c.cw << "x" << c.ch;
    if (found) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
    }
  }
}

}  // namespace
