// The display-mode pop-up as a person meets it, in portrait and in landscape output: opened with the
// real pointer on "frameManagerBtn", wholly on the screen with no window over any part of it, and
// each choice clicked with the real pointer where the pop-up shows it, changing the picture other
// programs read from the frame channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MasterWndFixture.h"
#include "capture/capture.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "picture_probe.h"
#include "shell/CDisplayManager.h"
#include "win32/screen.h"
// Last: Xlib's macros would rename words of the headers above.
#include <X11/Xlib.h>

namespace {

// A 4 x 4 grid of the channel's picture, each cell given by its commonest colour (three bits a
// channel): the camera's moving bar and the coder's noise never change it, a new arrangement does.
std::vector<uint32_t> Cells(const std::vector<uint32_t>& pixels, int width, int height) {
  std::vector<uint32_t> cells;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      std::map<uint32_t, int> counts;
      for (int y = height * row / 4; y < height * (row + 1) / 4; y += 2)
        for (int x = width * col / 4; x < width * (col + 1) / 4; x += 2)
          ++counts[pixels[static_cast<size_t>(y) * width + x] & 0xE0E0E0];
      uint32_t best = 0;
      int most = -1;
      for (const auto& [colour, n] : counts)
        if (n > most) best = colour, most = n;
      cells.push_back(best);
    }
  return cells;
}

int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

// The top-level window the screen shows at a point: the highest mapped child of the root there.
unsigned long ShownAt(Display* display, int x, int y) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  unsigned long shown = 0;
  for (unsigned i = count; i-- > 0 && !shown;) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
    if (x >= a.x && x < a.x + a.width + 2 * a.border_width && y >= a.y && y < a.y + a.height + 2 * a.border_width)
      shown = children[i];
  }
  if (children) XFree(children);
  return shown;
}

class DisplayModesOnScreen : public MasterWndTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Landscape() const { return GetParam(); }
  void BeforeCreate() override {
    cap::SyntheticCameraSpec camera;
    camera.name = L"Cam A";
    camera.id = L"synthetic:Cam A";
    camera.formats = {{L"MJPEG", 640, 480, 30}, {L"MJPEG", 1280, 720, 30}};
    cap::set_synthetic_cameras({camera});
    // A user whose stored output size is landscape; without the file the program starts in portrait.
    const std::string file = Win32UserDataDir() + "/camera.json";
    std::remove(file.c_str());
    if (Landscape()) std::ofstream(file) << R"({"camera": {"width": 1280, "height": 720, "fps": 15}})";
  }
  void SetUp() override {
    MasterWndTest::SetUp();
    if (HasFatalFailure()) return;
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    main_ = std::make_unique<DuiLib::CUITestDriver>(&window_->GetPaintManager(), DuiLib::CUITestDriver::Input::kXTest);
    ASSERT_TRUE(main_->IsReady()) << "no XTEST on the test's X server";
    popup_ = window_->GetDisplayManager();
    ASSERT_NE(popup_, nullptr);
    modes_ = std::make_unique<DuiLib::CUITestDriver>(&popup_->GetPaintManager(), DuiLib::CUITestDriver::Input::kXTest);
    SIZE output{};
    window_->GetStreams()->GetOutputSize(&output);
    ASSERT_EQ(output.cx > output.cy, Landscape()) << output.cx << " x " << output.cy;
  }
  void TearDown() override {
    modes_.reset();
    main_.reset();
    if (display_) XCloseDisplay(display_);
    MasterWndTest::TearDown();
  }

  bool PopupShown() const { return IsWindowVisible(popup_->GetHWND()) != FALSE; }

  // The real pointer on "frameManagerBtn"; the pop-up shows, laid out, with nothing over any part
  // of it and nothing of it off the screen.
  void OpenPopup(const std::string& picture) {
    ASSERT_TRUE(main_->Click(L"frameManagerBtn"));
    ASSERT_TRUE(driver_->PumpUntil([&] { return PopupShown() && modes_->Find(L"FullOpt")->GetPos().right > 0; }))
        << "the pop-up did not open";
    RECT r{};
    GetWindowRect(popup_->GetHWND(), &r);
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(r.bottom, GetSystemMetrics(SM_CYSCREEN));
    const unsigned long own = Win32GetXWindow(popup_->GetHWND());
    std::string covered;
    EXPECT_TRUE(driver_->PumpUntil([&] {
      covered.clear();
      for (int y = r.top; y < r.bottom; y += 6)
        for (int x = r.left; x < r.right; x += 6)
          if (covered.empty() && ShownAt(display_, x, y) != own)
            covered = std::to_string(x - r.left) + "," + std::to_string(y - r.top);
      return covered.empty();
    })) << "another window covers the pop-up at "
        << covered;
    SaveScreen(r, picture);
  }

  // The pop-up's part of the screen, with the main window's, for a reviewer.
  void SaveScreen(const RECT& popup, const std::string& name) {
    RECT main{};
    GetWindowRect(Hwnd(), &main);
    const RECT r{std::min(main.left, popup.left), std::min(main.top, popup.top), std::max(main.right, popup.right),
                 std::max(main.bottom, popup.bottom)};
    std::vector<uint32_t> pixels;
    if (!main_->ScreenshotScreen(r, &pixels)) return;
    SaveScreenPicture(pixels, r.right - r.left, r.bottom - r.top, "display-modes",
                      std::string(Landscape() ? "landscape-" : "portrait-") + std::to_string(++shots_) + "-" + name);
  }

  // The channel's picture as a grid of cells, once the channel holds one.
  std::vector<uint32_t> ChannelCells() {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    EXPECT_TRUE(driver_->PumpUntil([&] { return ReadEngineOutput(&pixels, &w, &h); }));
    return pixels.empty() ? std::vector<uint32_t>{} : Cells(pixels, w, h);
  }
  // Waits until the channel's picture is laid out anew: a cell of the grid shows another colour.
  bool ChannelChangesFrom(const std::vector<uint32_t>& before) {
    return driver_->PumpUntil([&] {
      std::vector<uint32_t> pixels;
      int w = 0, h = 0;
      return ReadEngineOutput(&pixels, &w, &h) && Differing(Cells(pixels, w, h), before) > 0;
    });
  }

  // Opens the pop-up, clicks the choice where it shows with the real pointer, and waits for the
  // pop-up to go and the channel's picture to change.
  void Choose(const wchar_t* control, int mode) {
    SCOPED_TRACE(WideToUtf8(control));
    const std::vector<uint32_t> before = ChannelCells();
    OpenPopup(WideToUtf8(control));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(modes_->Click(control));
    EXPECT_TRUE(driver_->PumpUntil([&] { return !PopupShown(); })) << "the pop-up stayed";
    EXPECT_EQ(window_->GetStreams()->GetLayoutMode(), mode);
    EXPECT_TRUE(ChannelChangesFrom(before)) << "the channel's picture did not change";
  }

  Display* display_ = nullptr;
  std::unique_ptr<DuiLib::CUITestDriver> main_;
  std::unique_ptr<DuiLib::CUITestDriver> modes_;
  CDisplayManager* popup_ = nullptr;
  int shots_ = 0;
};

TEST_P(DisplayModesOnScreen, EveryChoiceIsReachedWithThePointerAndRearrangesTheChannel) {
  ISorvelStreams* engine = window_->GetStreams();
  PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, 1, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return engine->IsSourceActive(StreamTypeCamera); }));

  Choose(L"PipOpt", LAYOUT_PIP);
  // A second source for the other place: a magenta picture.
  const std::string picture = Win32UserDataDir() + "/magenta.png";
  ASSERT_TRUE(picture_test::WriteSolid(Utf8ToWide(picture), 64, 64, picture_test::Bgr{208, 0, 208}));
  const std::vector<uint32_t> cameraAlone = ChannelCells();
  ASSERT_TRUE(engine->OpenImage(Utf8ToWide(picture).c_str()));
  ASSERT_TRUE(ChannelChangesFrom(cameraAlone)) << "the picture did not take its place";

  Choose(L"switchScreenBtn", LAYOUT_PIP);
  Choose(L"splitScreenOpt", LAYOUT_SPLIT);
  Choose(L"switchScreenBtn", LAYOUT_SPLIT);
  if (Landscape()) {
    // Landscape output offers no half screen: its choice shows, disabled, and a click changes nothing.
    OpenPopup("halfScreenOpt");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(modes_->IsVisible(L"halfScreenOpt"));
    EXPECT_FALSE(modes_->IsEnabled(L"halfScreenOpt"));
    ASSERT_TRUE(modes_->Click(L"halfScreenOpt"));
    driver_->Pump();
    EXPECT_EQ(engine->GetLayoutMode(), LAYOUT_SPLIT);
    EXPECT_TRUE(PopupShown());
  } else {
    Choose(L"halfScreenOpt", LAYOUT_HALF);
  }
  Choose(L"FullOpt", LAYOUT_FULL);
}

INSTANTIATE_TEST_SUITE_P(Orientations, DisplayModesOnScreen, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Landscape" : "Portrait";
                         });

}  // namespace
