/*
 * Checks the partner program's shell helpers against fixed expected values: splitting paths,
 * finding folders, scaling points and rectangles, placing windows, converting text and reading
 * file versions. The path, scaling and placement tests run tables of cases in a loop and attach
 * the row to any failure. The window tests work on real windows from MakePopup, which registers
 * their class once per process, and they destroy those windows themselves. The version test reads
 * back the numbers stamped by LC_FILE_VERSION, so the two must change together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SettingsTestSupport.h"
#include "core/ShellUtilities.h"
#include "core/TextConvert.h"
#include "edition.h"
#include "win32/file_version.h"
#include "win32/screen.h"
#include "win32/windows.h"

// The test program's own version, read back through the executable.
LC_FILE_VERSION(3, 0, 12, 7);

namespace {

TEST(ShellUtilitiesTest, FileNamesAndTitlesSplitAtEitherSeparatorAndTheLastDot) {
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* title;
  };
  // In "/rec.d/" nothing follows the last separator, so the name and title are both empty and the
  // folder's dot plays no part. "archive.tar.gz" loses ".gz" alone.
  for (const Case& c :
       {Case{L"C:/a\\b/c.txt", L"c.txt", L"c"}, Case{L"C:\\x\\archive.tar.gz", L"archive.tar.gz", L"archive.tar"},
        Case{L"bare", L"bare", L"bare"}, Case{L"/rec/clip", L"clip", L"clip"}, Case{L"/rec.d/", L"", L""}}) {
    SCOPED_TRACE(WideToUtf8(c.path));
    std::wstring name, title;
    GetFileNameFromPath(c.path, name);
    GetFileTitleFromPath(c.path, title);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(title, c.title);
  }
}

TEST(ShellUtilitiesTest, FoldersEndWithASeparator) {
  // Fixes the base folder, so the expected path does not depend on the account that runs the test.
  ScopedEnv data("XDG_DATA_HOME", "/home/someone/data");
  std::wstring appData;
  GetAppDataFolder(appData);
  EXPECT_EQ(appData, Utf8ToWide("/home/someone/data/" EDITION_WORD "/" EDITION_PROGRAM_NAME "/"));
  wchar_t module[MAX_PATH];
  GetModuleFolder(module);
  EXPECT_EQ(module, Utf8ToWide(Win32ExecutableDir() + "/"));
}

TEST(ShellUtilitiesTest, ScalingRoundsHalfUpOnlyAboveZero) {
  struct Case {
    POINT in;
    int from, to;
    POINT out;
  };
  // The first row gives 540 * 640 / 1080 = 320 and 960 * 640 / 1080 = 568.9, so 569. The negative
  // row fits adding a half and then cutting toward zero: -1.2 + 0.5 = -0.7 becomes 0, where
  // rounding to the nearest would give -1. A zero "from" hands the point back as it came instead
  // of dividing by it.
  for (const Case& c : {Case{{540, 960}, 1080, 640, {320, 569}}, Case{{3, 1}, 2, 1, {2, 1}},  // 1.5 -> 2, 0.5 -> 1
                        Case{{-2, -3}, 5, 3, {0, -1}},                                        // -1.2 -> 0, -1.8 -> -1
                        Case{{7, 9}, 0, 640, {7, 9}}}) {                                      // no space to scale from
    const POINT p = ScalePoint(&c.in, c.from, c.to);
    EXPECT_EQ(p.x, c.out.x) << c.in.x << " " << c.from << "->" << c.to;
    EXPECT_EQ(p.y, c.out.y) << c.in.y << " " << c.from << "->" << c.to;
  }
  // Each edge scales as a point's coordinate does: the bottom is 1920 * 640 / 1080 = 1137.8, so
  // 1138. The call returns its output pointer.
  const RECT in{540, 960, 1080, 1920};
  RECT out{};
  EXPECT_EQ(ScaleRect(&out, &in, 1080, 640), &out);
  EXPECT_EQ(out.left, 320);
  EXPECT_EQ(out.top, 569);
  EXPECT_EQ(out.right, 640);
  EXPECT_EQ(out.bottom, 1138);
}

// A plain top-level pop-up window at a place and size.
HWND MakePopup(int x, int y, int width, int height) {
  // Registering the same class name twice fails, so the first call's result is kept for later
  // calls.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = L"ShellUtilitiesTestWindow";
    return RegisterClassExW(&wc) != 0;
  }();
  // WS_POPUP alone gives no caption or border, so the client area starts at x, y and fills the
  // whole window. The tests' sums rely on that. The caller checks for null and destroys the
  // window.
  return registered ? CreateWindowExW(0, L"ShellUtilitiesTestWindow", L"", WS_POPUP, x, y, width, height, nullptr,
                                      nullptr, nullptr, nullptr)
                    : nullptr;
}

TEST(ShellUtilitiesTest, RectanglesMoveBetweenScreenAndAWindowsClientArea) {
  HWND window = MakePopup(200, 150, 300, 200);
  ASSERT_NE(window, nullptr);
  // Both calls change the rectangle in place. The window's origin is (200, 150), so left 10
  // becomes 210 and top 20 becomes 170; the way back subtracts the same origin.
  RECT r{10, 20, 110, 70};
  ClientRectToScreen(window, &r);
  EXPECT_EQ(r.left, 210);
  EXPECT_EQ(r.top, 170);
  EXPECT_EQ(r.right, 310);
  EXPECT_EQ(r.bottom, 220);
  RECT back{250, 160, 270, 200};
  ScreenRectToClient(window, &back);
  EXPECT_EQ(back.left, 50);
  EXPECT_EQ(back.top, 10);
  EXPECT_EQ(back.right - back.left, 20);
  EXPECT_EQ(back.bottom - back.top, 40);
  DestroyWindow(window);
}

// A pop-up placed for its owner: a step behind it where the place misses the owner (edges that only
// touch miss it), in front of it where the place meets it from any side, and moved back onto the
// screen where it would leave it.
TEST(ShellUtilitiesTest, APopupGoesBehindItsOwnerUnlessItsPlaceMeetsItAndStaysOnTheScreen) {
  // The owner covers x 400 to 1000 and y 300 to 700, and the pop-up is 160 by 150. The places in
  // the table follow from these numbers.
  HWND owner = MakePopup(400, 300, 600, 400);
  HWND popup = MakePopup(0, 0, 160, 150);
  ASSERT_TRUE(owner && popup);
  // The virtual screen spans all monitors and its corner need not be (0, 0), so the corner cases
  // start from the measured origin.
  const int screenX = GetSystemMetrics(SM_XVIRTUALSCREEN), screenY = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int screenW = GetSystemMetrics(SM_CXVIRTUALSCREEN), screenH = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  ASSERT_GT(screenW, 1000);
  // True when a comes before b in the z-order, top first.
  auto above = [](HWND a, HWND b) {
    // GW_HWNDNEXT steps to the window below, so meeting b on the way down from a means a is
    // higher.
    for (HWND h = GetWindow(a, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT))
      if (h == b) return true;
    return false;
  };
  struct Case {
    const char* what;
    POINT asked, placed;
    bool inFront;
  };
  // At x 1000 - 78 = 922 the pop-up reaches 1082 and overlaps the owner by 78. At x 400 - 160 =
  // 240 its right edge is exactly 400, which only touches.
  const Case cases[] = {
      {"beside the owner", {1000, 300}, {1000, 300}, false},
      {"partly over the owner's right edge", {1000 - 78, 454}, {1000 - 78, 454}, true},
      {"partly over the owner's left edge", {300, 400}, {300, 400}, true},
      {"partly over the owner's top edge", {500, 200}, {500, 200}, true},
      {"wholly over the owner", {500, 400}, {500, 400}, true},
      {"touching the owner's left edge", {400 - 160, 400}, {400 - 160, 400}, false},
      {"touching the owner's top edge", {500, 300 - 150}, {500, 300 - 150}, false},
      {"past the screen's corner, missing the owner",
       {screenX + screenW - 50, screenY + screenH - 20},
       {screenX + screenW - 160, screenY + screenH - 150},
       false},
      {"before the screen's corner", {screenX - 500, screenY - 500}, {screenX, screenY}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier row may have left the pop-up in front, so the owner goes back on top before each
    // row.
    SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    PlaceBehindUnlessOver(owner, popup, c.asked.x, c.asked.y, 0);
    RECT r{};
    GetWindowRect(popup, &r);
    EXPECT_EQ(r.left, c.placed.x);
    EXPECT_EQ(r.top, c.placed.y);
    EXPECT_EQ(r.right - r.left, 160) << "the pop-up keeps its size";
    EXPECT_EQ(above(popup, owner), c.inFront);
    if (!c.inFront) {
      // The check above would also pass with other windows in between; this one requires the
      // pop-up to be the very next window.
      EXPECT_EQ(GetWindow(owner, GW_HWNDNEXT), popup) << "right behind the owner";
    }
  }
  DestroyWindow(popup);
  DestroyWindow(owner);
}

TEST(ShellUtilitiesTest, BufferConversionsCutWholeCharactersAndAlwaysTerminate) {
  char narrow[10];
  // The size counts the terminator, so nine of the ten digits fit.
  WideToUtf8Buffer(L"0123456789", narrow, sizeof(narrow));  // 10 bytes into 10
  EXPECT_STREQ(narrow, "012345678");
  WideToUtf8Buffer(L"abc", narrow, sizeof(narrow));
  EXPECT_STREQ(narrow, "abc");
  // "直播" is 6 bytes: a cut at 4 bytes keeps the first character only, never half of the second.
  char cut[5];
  WideToUtf8Buffer(L"直播", cut, sizeof(cut));
  EXPECT_STREQ(cut, "直");
  WideToAnsi(L"直播", cut, sizeof(cut));
  EXPECT_STREQ(cut, "直");

  // Here the size counts wchar_t elements, not bytes: three characters and the terminator.
  wchar_t wide[4];
  Utf8ToWideBuffer("直播za", wide, 4);
  EXPECT_STREQ(wide, L"直播z");
  AnsiToWide("abcdef", wide, 4);
  EXPECT_STREQ(wide, L"abc");

  std::string utf8;
  WideToUtf8(L"Quintar直播za", utf8);
  EXPECT_EQ(utf8, "Quintar直播za");
  std::wstring back;
  Utf8ToWide(utf8.c_str(), back);
  EXPECT_EQ(back, L"Quintar直播za");
  EXPECT_EQ(AnsiToUtf8("直播"), "直播");
  // Starts filled to show that the result replaces the old text. A null source returns -1 and
  // still empties the string.
  std::string ansi = "left over";
  EXPECT_EQ(Utf8ToAnsi(ansi, "直播"), 0);
  EXPECT_EQ(ansi, "直播");
  EXPECT_EQ(Utf8ToAnsi(ansi, nullptr), -1);
  EXPECT_EQ(ansi, "");
}

TEST(ShellUtilitiesTest, FileVersionsOfTheProgramAndOfAFileWithoutOne) {
  char text[32];
  // A null path means the running program itself; the next call names the same executable by its
  // path.
  ASSERT_TRUE(GetFileVersionText(text, nullptr));
  EXPECT_STREQ(text, "3.0.12.7");
  int numbers[4] = {};
  ASSERT_TRUE(GetFileVersionNumbers(numbers, Win32ExecutablePath().c_str()));
  EXPECT_EQ(numbers[0], 3);
  EXPECT_EQ(numbers[3], 7);

  // A file without a version, and a missing one, leave the output as it was.
  std::strcpy(text, "untouched");
  const std::string fixture = settings_test::FixturePath("legacy_settings.ini");
  EXPECT_FALSE(GetFileVersionText(text, fixture.c_str()));
  EXPECT_FALSE(GetFileVersionText(text, "/nonexistent/module.so"));
  EXPECT_STREQ(text, "untouched");
}

}  // namespace
