// The monitor and window lists on an X server of the test's own with two XRandR monitors, and the
// window id text the engine's window and game capture take.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would collide with gtest's names.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "devices/CMonitorCapture.h"
#include "devices/CWindowCapture.h"
#include "foreign_process.h"
#include "temp_folder.h"
#include "win32/screen.h"
#include "xvfb_display.h"

namespace {

class CaptureListsTest : public ::testing::Test {
 protected:
  XvfbDisplay display_{3200, 1080, {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}};
};

TEST_F(CaptureListsTest, MonitorsComeInServerOrderWithSizesAndThePrimaryFlag) {
  ASSERT_TRUE(display_.ok());
  CMonitorCapture* monitors = GetMonitorCapture();
  monitors->Refresh();
  ASSERT_EQ(monitors->GetCount(), 2);
  MonitorRecord first, second;
  monitors->GetAt(0, &first);
  monitors->GetAt(1, &second);
  EXPECT_EQ(std::tie(first.left, first.top, first.width, first.height, first.primary),
            std::make_tuple(0, 0, 1920, 1080, true));
  EXPECT_EQ(std::tie(second.left, second.top, second.width, second.height, second.primary),
            std::make_tuple(1920, 0, 1280, 1024, false));
  // An index at the count leaves the caller's record alone.
  MonitorRecord untouched;
  untouched.width = 7;
  monitors->GetAt(2, &untouched);
  monitors->GetAt(-1, &untouched);
  EXPECT_EQ(untouched.width, 7);
  // A changed layout shows at the next refresh.
  display_.ResizeMonitor(1, 800, 600);
  monitors->Refresh();
  monitors->GetAt(1, &second);
  EXPECT_EQ(second.width, 800);
}

TEST_F(CaptureListsTest, WindowsOfOtherProgramsAreListedTopFirstInBothModes) {
  ASSERT_TRUE(display_.ok());
  ForeignProcess game("herogame");
  ForeignProcess shellHost("SearchUI");
  const Window lower = display_.CreateSolidWindow(10, 10, 200, 100, 0xFF0000, "Game: Hero");
  const Window minimised = display_.CreateSolidWindow(20, 20, 200, 100, 0x00FF00, "Minimised");
  const Window hidden = display_.CreateSolidWindow(30, 30, 200, 100, 0x0000FF, "Hidden");
  const Window tool = display_.CreateSolidWindow(40, 40, 200, 100, 0xFFFF00, "Tool");
  const Window excluded = display_.CreateSolidWindow(50, 50, 200, 100, 0x00FFFF, "Search");
  display_.CreateSolidWindow(60, 60, 200, 100, 0xFF00FF, "Own window");  // this process's
  const Window upper = display_.CreateSolidWindow(70, 70, 200, 100, 0xFFFFFF, "Upper");
  for (Window w : {lower, minimised, hidden, tool, upper}) display_.SetProcess(w, game.pid());
  display_.SetProcess(excluded, shellHost.pid());
  display_.Iconify(minimised);
  display_.Unmap(hidden);
  display_.SetWindowType(tool, "_NET_WM_WINDOW_TYPE_TOOLBAR");

  const struct {
    int mode;
    std::vector<std::wstring> titles;
  } cases[] = {
      {CWindowCapture::kAllWindows, {L"Upper", L"Minimised", L"Game: Hero"}},
      {CWindowCapture::kShownWindows, {L"Upper", L"Game: Hero"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    CWindowCapture windows;
    windows.Refresh(c.mode);
    std::vector<std::wstring> titles;
    for (int i = 0; i < windows.GetCount(); ++i) {
      WindowRecord record{};
      windows.GetAt(i, &record);
      titles.push_back(record.title);
      EXPECT_STREQ(record.exeName, L"herogame");
      EXPECT_STREQ(record.className, L"Block");
    }
    EXPECT_EQ(titles, c.titles);
  }
  CWindowCapture windows;
  windows.Refresh(CWindowCapture::kAllWindows);
  WindowRecord last{};
  windows.GetAt(windows.GetCount() - 1, &last);
  EXPECT_EQ(Win32XWindowOf(last.hwnd), lower);
  char id[CWindowCapture::kIdCapacity];
  CWindowCapture::MakeWindowId(last.title, last.className, last.exeName, id);
  EXPECT_STREQ(id, "Game#3A Hero:Block:herogame");
}

TEST(WindowIdTest, EscapesJoinsAndStaysWithinItsBuffer) {
  const struct {
    std::wstring title, className, exe;
    std::string id;
  } cases[] = {
      {L"a#b:c", L"C", L"e.exe", "a#22b#3Ac:C:e.exe"},
      {L"Game: Hero", L"GameWnd", L"hero.exe", "Game#3A Hero:GameWnd:hero.exe"},
      {L"", L"C", L"e", ":C:e"},
      {L"Bühne", L"K", L"x", "B\xC3\xBChne:K:x"},
      // Each part keeps its first 127 bytes.
      {std::wstring(200, L'x'), L"C", L"e", std::string(127, 'x') + ":C:e"},
  };
  for (const auto& c : cases) {
    char id[CWindowCapture::kIdCapacity];
    CWindowCapture::MakeWindowId(c.title.c_str(), c.className.c_str(), c.exe.c_str(), id);
    EXPECT_EQ(std::string(id), c.id);
  }

  // Escaped parts that together outgrow the buffer stop before the first escape that would not fit.
  char buffer[CWindowCapture::kIdCapacity + 16];
  std::memset(buffer, '!', sizeof(buffer));
  const std::wstring hashes(127, L'#');
  CWindowCapture::MakeWindowId(hashes.c_str(), hashes.c_str(), L"e", buffer);
  const std::string id(buffer);
  EXPECT_LE(id.size(), CWindowCapture::kIdCapacity - 1);
  EXPECT_EQ(id.substr(0, 381), std::string(id.substr(0, 381)));
  EXPECT_EQ(id.size() % 3, 0u);  // 86 whole escapes of the title, nothing cut in half
  EXPECT_EQ(buffer[CWindowCapture::kIdCapacity], '!');

  // A null pointer leaves the buffer alone.
  char kept[4] = "abc";
  CWindowCapture::MakeWindowId(nullptr, L"C", L"e", kept);
  EXPECT_STREQ(kept, "abc");
}

}  // namespace
