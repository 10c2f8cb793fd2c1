// The screen layer on a server of the test's own with two XRandR monitors: the monitor list and
// its order, metrics, the window list, region grabs (inside and reaching off the screen) and
// window grabs that follow a window when it moves or is covered.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would collide with gtest's names.
#include <climits>
#include <cstdio>
#include <map>
#include <string>

#include "child_scenario.h"
#include "win32/screen.h"
#include "xvfb_display.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.ok()) FAIL() << "the test's own X server did not start";
  }
  XvfbDisplay display_{1440, 600, {{0, 0, 640, 480}, {640, 0, 800, 600}}};
};

// 0x00RRGGBB of a grabbed pixel (grabs are blue, green, red, unused; top row first).
uint32_t PixelAt(const Win32GrabImage& image, int x, int y) {
  const uint8_t* p = image.pixels + static_cast<size_t>(y) * image.stride + static_cast<size_t>(x) * 4;
  return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

struct MonitorSeen {
  HMONITOR handle;
  RECT rect;
};

std::vector<MonitorSeen> Monitors() {
  std::vector<MonitorSeen> seen;
  EXPECT_TRUE(EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR m, HDC, RECT* r, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<MonitorSeen>*>(data)->push_back({m, *r});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen)));
  return seen;
}

TEST_F(ScreenTest, MonitorsInServerOrderWithNamesSizesAndPrimaryFlag) {
  const auto monitors = Monitors();
  ASSERT_EQ(monitors.size(), 2u);
  const RECT expected[] = {{0, 0, 640, 480}, {640, 0, 1440, 600}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(monitors[i].rect.left, expected[i].left);
    EXPECT_EQ(monitors[i].rect.right, expected[i].right);
    EXPECT_EQ(monitors[i].rect.bottom, expected[i].bottom);
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfoW(monitors[i].handle, &info));
    EXPECT_EQ(info.dwFlags, i == 0 ? MONITORINFOF_PRIMARY : 0u);
    EXPECT_EQ(std::wstring(info.szDevice), L"TEST-" + std::to_wstring(i));
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    ASSERT_TRUE(EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, static_cast<DWORD>(expected[i].right - expected[i].left));
    EXPECT_EQ(mode.dmPelsHeight, static_cast<DWORD>(expected[i].bottom - expected[i].top));
  }
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1440);
  EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 600);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);

  // A resized monitor shows at the next query; its handle still names it.
  display_.ResizeMonitor(1, 400, 300);
  DEVMODEW mode{};
  EXPECT_TRUE(EnumDisplaySettingsW(L"TEST-1", ENUM_CURRENT_SETTINGS, &mode));
  EXPECT_EQ(mode.dmPelsWidth, 400u);
  EXPECT_EQ(mode.dmPelsHeight, 300u);
  EXPECT_EQ(Monitors().at(1).handle, monitors[1].handle);
  // Unknown devices and other mode numbers leave the record alone.
  mode.dmPelsWidth = 7;
  EXPECT_FALSE(EnumDisplaySettingsW(L"NOPE", ENUM_CURRENT_SETTINGS, &mode));
  EXPECT_FALSE(EnumDisplaySettingsW(L"TEST-1", 0, &mode));
  EXPECT_EQ(mode.dmPelsWidth, 7u);
}

TEST_F(ScreenTest, WindowListIsTopFirstWithTitlesClassesAndProcess) {
  const Window low = display_.CreateSolidWindow(10, 10, 50, 40, kRed, "Lower");
  const Window high = display_.CreateSolidWindow(20, 20, 60, 30, kBlue, "Upper");
  const auto windows = Win32ListTopLevelWindows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].xWindow, high);
  EXPECT_EQ(windows[0].title, L"Upper");
  EXPECT_EQ(windows[0].className, L"Block");
  EXPECT_EQ(windows[0].processId, static_cast<DWORD>(getpid()));
  EXPECT_EQ(windows[0].rect.left, 20);
  EXPECT_EQ(windows[0].rect.bottom, 50);
  EXPECT_TRUE(windows[0].visible);
  EXPECT_EQ(windows[1].xWindow, low);
  EXPECT_EQ(Win32XWindowOf(windows[1].hwnd), low);
}

TEST_F(ScreenTest, WindowListTellsMinimisedFromHiddenAndMarksToolWindows) {
  const Window minimised = display_.CreateSolidWindow(10, 10, 50, 40, kRed, "Minimised");
  const Window hidden = display_.CreateSolidWindow(10, 10, 50, 40, kRed, "Hidden");
  const Window tool = display_.CreateSolidWindow(10, 10, 50, 40, kRed, "Tool");
  display_.Iconify(minimised);
  display_.Unmap(hidden);
  display_.SetWindowType(tool, "_NET_WM_WINDOW_TYPE_UTILITY");
  std::map<std::wstring, Win32WindowInfo> byTitle;
  for (auto& info : Win32ListTopLevelWindows()) byTitle[info.title] = info;
  ASSERT_EQ(byTitle.size(), 3u);
  EXPECT_TRUE(byTitle[L"Minimised"].minimized);
  EXPECT_FALSE(byTitle[L"Minimised"].visible);
  EXPECT_FALSE(byTitle[L"Hidden"].minimized);
  EXPECT_FALSE(byTitle[L"Hidden"].visible);
  EXPECT_TRUE(byTitle[L"Tool"].toolWindow);
  EXPECT_TRUE(byTitle[L"Tool"].visible);
  EXPECT_FALSE(byTitle[L"Minimised"].toolWindow);
}

TEST_F(ScreenTest, RegionGrabReadsWhatIsOnScreenAndBlackOffScreen) {
  display_.CreateSolidWindow(100, 50, 40, 30, kGreen);
  Win32Grabber* grabber = Win32OpenScreenGrabber();
  ASSERT_NE(grabber, nullptr);
  Win32GrabImage image;
  const RECT region{90, 40, 150, 90};
  ASSERT_TRUE(Win32Grab(grabber, &region, &image));
  ASSERT_EQ(image.width, 60);
  ASSERT_EQ(image.height, 50);
  EXPECT_EQ(PixelAt(image, 10, 10), kGreen);  // block's top-left corner
  EXPECT_EQ(PixelAt(image, 49, 39), kGreen);  // its bottom-right corner
  EXPECT_EQ(PixelAt(image, 9, 10), 0u);
  EXPECT_EQ(PixelAt(image, 50, 39), 0u);
  EXPECT_EQ(PixelAt(image, 49, 40), 0u);

  // Reaching past the screen's left and bottom edges: the screen part lands where it belongs.
  const RECT edge{-20, 560, 30, 620};
  display_.CreateSolidWindow(0, 590, 10, 10, kRed);
  ASSERT_TRUE(Win32Grab(grabber, &edge, &image));
  ASSERT_EQ(image.width, 50);
  ASSERT_EQ(image.height, 60);
  EXPECT_EQ(PixelAt(image, 20, 30), kRed);
  EXPECT_EQ(PixelAt(image, 29, 39), kRed);
  EXPECT_EQ(PixelAt(image, 19, 30), 0u);
  EXPECT_EQ(PixelAt(image, 20, 40), 0u);  // below the screen

  const RECT empty{10, 10, 10, 20};
  EXPECT_FALSE(Win32Grab(grabber, &empty, &image));
  Win32CloseGrabber(grabber);
}

// A region larger than the screen gives its top-left corner at the screen's size, whatever was
// asked for: under a cap of the address space, a 60000 x 60000 region (14 GB at its own size) and
// one spanning the whole int range are grabbed.
TEST(LargeRegionGrab, GivesTheRegionsCornerAtTheScreensSize) {
  // The child's own server, ended before the child exits (a child skips the fixtures' destructors).
  auto scenario = []() -> std::string {
    XvfbDisplay display{1440, 600, {{0, 0, 640, 480}, {640, 0, 800, 600}}};
    if (!display.ok()) return "no Xvfb\n";
    display.CreateSolidWindow(100, 50, 40, 30, kGreen);
    std::string wrong;
    if (!CapAddressSpace(size_t{1} << 30)) wrong += "no address-space cap\n";
    Win32Grabber* grabber = Win32OpenScreenGrabber();
    struct Case {
      RECT region;
      int greenX, greenY;  // where the block's top-left corner lands; -1: not in the picture
    };
    for (const Case c :
         {Case{{0, 0, 60000, 60000}, 100, 50}, Case{{100, 50, INT_MAX, INT_MAX}, 0, 0},
          Case{{-30000, -30000, 30000, 30000}, -1, -1}, Case{{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, -1, -1}}) {
      const std::string name = std::to_string(c.region.left) + "," + std::to_string(c.region.top) + "," +
                               std::to_string(c.region.right) + "," + std::to_string(c.region.bottom) + ": ";
      Win32GrabImage image;
      if (!grabber || !Win32Grab(grabber, &c.region, &image)) {
        wrong += name + "no grab\n";
        continue;
      }
      if (image.width != 1440 || image.height != 600) {
        wrong += name + std::to_string(image.width) + " x " + std::to_string(image.height) + "\n";
        continue;
      }
      const bool placed = c.greenX < 0 ? PixelAt(image, 0, 0) == 0 && PixelAt(image, 1439, 599) == 0
                                       : PixelAt(image, c.greenX, c.greenY) == kGreen &&
                                             PixelAt(image, c.greenX + 39, c.greenY + 29) == kGreen &&
                                             PixelAt(image, c.greenX + 40, c.greenY) == 0;
      if (!placed) wrong += name + "picture not at its place\n";
    }
    Win32CloseGrabber(grabber);
    return wrong;
  };
  ExpectInAChild(scenario);
}

TEST_F(ScreenTest, WindowGrabFollowsTheWindowWhenMovedCoveredOrPartlyOffScreen) {
  // Left half red, right half blue: shows the grab's orientation.
  const int w = 64, h = 32;
  std::vector<uint32_t> pattern(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pattern[static_cast<size_t>(y) * w + x] = x < w / 2 ? kRed : kBlue;
  const Window target = display_.CreateWindow(200, 100, w, h, pattern, "Target", "Test");
  Win32Grabber* grabber = Win32OpenWindowGrabber(Win32ForeignWindow(target));
  ASSERT_NE(grabber, nullptr);
  auto check = [&](const char* when) {
    Win32GrabImage image;
    ASSERT_TRUE(Win32Grab(grabber, nullptr, &image)) << when;
    ASSERT_EQ(image.width, w) << when;
    ASSERT_EQ(image.height, h) << when;
    EXPECT_EQ(PixelAt(image, 0, 0), kRed) << when;
    EXPECT_EQ(PixelAt(image, w / 2 - 1, h - 1), kRed) << when;
    EXPECT_EQ(PixelAt(image, w / 2, 0), kBlue) << when;
    EXPECT_EQ(PixelAt(image, w - 1, h - 1), kBlue) << when;
  };
  check("shown");
  display_.Move(target, 700, 300);
  check("moved");
  const Window cover = display_.CreateSolidWindow(690, 290, 100, 60, kGreen, "Cover");
  display_.Raise(cover);
  check("covered");
  display_.Move(target, 1420, 590);
  check("partly off screen");

  // Hidden: X keeps no picture of an unmapped window.
  display_.Unmap(target);
  Win32GrabImage image;
  EXPECT_FALSE(Win32Grab(grabber, nullptr, &image));
  EXPECT_TRUE(Win32GrabberTargetAlive(grabber));
  display_.Destroy(target);
  EXPECT_FALSE(Win32Grab(grabber, nullptr, &image));
  EXPECT_FALSE(Win32GrabberTargetAlive(grabber));
  Win32CloseGrabber(grabber);
  EXPECT_EQ(Win32OpenWindowGrabber(Win32ForeignWindow(target)), nullptr);
  EXPECT_EQ(Win32OpenWindowGrabber(nullptr), nullptr);
}

TEST(ScreenNoDisplay, NothingToReportAndGrabsFail) {
  const char* old = std::getenv("DISPLAY");
  const std::string saved = old ? old : "";
  setenv("DISPLAY", ":65000", 1);  // no server
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 0);
  EXPECT_TRUE(Win32ListTopLevelWindows().empty());
  EXPECT_EQ(Win32OpenScreenGrabber(), nullptr);
  if (old)
    setenv("DISPLAY", saved.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace
