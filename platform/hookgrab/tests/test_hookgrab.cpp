// The game-capture library on a server of the test's own with two monitors: a display by index, a
// game window by its identifier, output sizes, buffer bounds and the failures a caller must see.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would collide with gtest's names.
#include "hookgrab/hookgrab.h"
#include "xvfb_display.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

int Stride(int width) { return (24 * width + 31) / 32 * 4; }

// 0x00RRGGBB at (x, y) counted from the top of a bottom-up frame.
uint32_t Pixel(const std::vector<uint8_t>& frame, int width, int height, int x, int y) {
  const uint8_t* p = frame.data() + static_cast<size_t>(height - 1 - y) * Stride(width) + static_cast<size_t>(x) * 3;
  return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

class HookgrabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.ok()) FAIL() << "the test's own X server did not start";
  }
  // Settings outlive a stop (the engine sends them only when they change): each test starts clean.
  void TearDown() override {
    StopHookgrab();
    SaveVideoSetting(0, 0, 0, 0, 0);
  }
  XvfbDisplay display_{1440, 600, {{0, 0, 640, 480}, {640, 0, 800, 600}}};
};

TEST_F(HookgrabTest, DisplayByIndexAtTheAskedOutputSize) {
  // A green block filling the top-left quarter of monitor 1, a red one on monitor 0.
  display_.CreateSolidWindow(640, 0, 400, 300, kGreen);
  display_.CreateSolidWindow(0, 0, 320, 240, kRed);
  ASSERT_TRUE(StartHookgrab(nullptr, 2, 1, ""));

  // Before any setting: the source size.
  std::vector<uint8_t> frame(kHookgrabDefaultBufferBytes);
  unsigned w = 0, h = 0;
  ASSERT_TRUE(GetOneVideoFrame(frame.data(), &w, &h));
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 600u);
  EXPECT_EQ(Pixel(frame, 800, 600, 10, 10), kGreen);
  EXPECT_EQ(Pixel(frame, 800, 600, 390, 290), kGreen);
  EXPECT_EQ(Pixel(frame, 800, 600, 410, 310), 0u);

  // Half size: the block keeps its share of the picture.
  SaveVideoSetting(30, 800, 600, 400, 300);
  w = h = 0;
  ASSERT_TRUE(GetOneVideoFrame(frame.data(), &w, &h));
  EXPECT_EQ(w, 400u);
  EXPECT_EQ(h, 300u);
  EXPECT_EQ(Pixel(frame, 400, 300, 100, 100), kGreen);
  EXPECT_EQ(Pixel(frame, 400, 300, 300, 250), 0u);

  // Another monitor while running.
  ASSERT_TRUE(AdjustDisplayOrder(0));
  SaveVideoSetting(30, 640, 480, 640, 480);
  w = h = 0;
  ASSERT_TRUE(GetOneVideoFrame(frame.data(), &w, &h));
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(Pixel(frame, 640, 480, 10, 10), kRed);
  EXPECT_FALSE(AdjustDisplayOrder(2));

  StopHookgrab();
  EXPECT_FALSE(GetOneVideoFrame(frame.data(), &w, &h));
}

TEST_F(HookgrabTest, FramesNeverLeaveTheBufferTheyAreGiven) {
  ASSERT_TRUE(StartHookgrab(nullptr, 2, 1, nullptr));
  // An output far larger than the default buffer: the frame is scaled down, same shape.
  SaveVideoSetting(30, 800, 600, 3200, 2400);
  std::vector<uint8_t> frame(kHookgrabDefaultBufferBytes + 64, 0xAB);
  unsigned w = 0, h = 0;
  ASSERT_TRUE(GetOneVideoFrame(frame.data(), &w, &h));
  EXPECT_LE(static_cast<size_t>(Stride(static_cast<int>(w))) * h, kHookgrabDefaultBufferBytes);
  EXPECT_NEAR(static_cast<double>(w) / h, 4.0 / 3.0, 0.01);
  for (size_t i = kHookgrabDefaultBufferBytes; i < frame.size(); ++i) ASSERT_EQ(frame[i], 0xAB);

  // A buffer of a stated size gets exactly that size, whatever the setting.
  std::vector<uint8_t> small(static_cast<size_t>(Stride(101)) * 37 + 16, 0xCD);
  w = 101;
  h = 37;
  ASSERT_TRUE(GetOneVideoFrame(small.data(), &w, &h));
  EXPECT_EQ(w, 101u);
  EXPECT_EQ(h, 37u);
  for (size_t i = static_cast<size_t>(Stride(101)) * 37; i < small.size(); ++i) ASSERT_EQ(small[i], 0xCD);
}

TEST_F(HookgrabTest, GameWindowByIdentifierFollowsItAndFailsWhenGone) {
  const Window game = display_.CreateSolidWindow(700, 100, 120, 80, kBlue, "Game: Hero");
  // The desktop application's identifier: title, class and program, ':' written "#3A".
  const std::string path = Win32ExecutablePath();
  const std::string program = path.substr(path.find_last_of('/') + 1);
  const std::string id = "Game#3A Hero:Block:" + program;
  EXPECT_FALSE(StartHookgrab(nullptr, 1, 0, ("Game#3A Hero:Other:" + program).c_str()));
  EXPECT_FALSE(StartHookgrab(nullptr, 1, 0, "Game#3A Hero:Block:another-program"));
  ASSERT_TRUE(StartHookgrab(nullptr, 1, 0, id.c_str()));
  display_.CreateSolidWindow(690, 90, 200, 200, kRed, "Cover");  // covers the game
  std::vector<uint8_t> frame(kHookgrabDefaultBufferBytes);
  unsigned w = 0, h = 0;
  ASSERT_TRUE(GetOneVideoFrame(frame.data(), &w, &h));
  EXPECT_EQ(w, 120u);
  EXPECT_EQ(h, 80u);
  EXPECT_EQ(Pixel(frame, 120, 80, 60, 40), kBlue);
  // A title alone names a window too.
  ASSERT_TRUE(StartHookgrab(nullptr, 1, 0, "Cover"));
  ASSERT_TRUE(StartHookgrab(nullptr, 1, 0, (id + ".exe").c_str()));  // the same program
  display_.Destroy(game);
  EXPECT_FALSE(GetOneVideoFrame(frame.data(), &w, &h));
}

TEST_F(HookgrabTest, StartFailsForUnknownModesMonitorsAndGames) {
  EXPECT_FALSE(StartHookgrab(nullptr, 2, 2, ""));
  EXPECT_FALSE(StartHookgrab(nullptr, 3, 0, ""));
  EXPECT_FALSE(StartHookgrab(nullptr, 1, 0, "No such game:X:y"));
  EXPECT_FALSE(StartHookgrab(nullptr, 1, 0, nullptr));
  std::vector<uint8_t> frame(16);
  unsigned w = 1, h = 1;
  EXPECT_FALSE(GetOneVideoFrame(frame.data(), &w, &h));
  EXPECT_FALSE(AdjustDisplayOrder(0));
}

}  // namespace
