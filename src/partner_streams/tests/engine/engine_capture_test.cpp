// The capture sources on a running engine, on an X server of the program's own with two monitors:
// a desktop region, a window, a whole monitor and a game window drawn into the output channel where
// the layout places them (on the GPU and the CPU path), the state messages of each start and stop,
// a monitor resize, failed starts, display captures bound to counted stream ids, and the portrait
// and landscape game layouts with their frame pictures and subtitle.
#include "tests/test_preview_support.h"
// After gtest (through the support header): Xlib's macros collide with gtest's names.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/IVideoDataGetter.h"
#include "core/layouts/CCaddowGameArranger.h"
#include "core/sources/CSourceStreamsManager.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/StreamsMessages.h"
#include "tests/test_capture_inbox.h"
#include "win32/messages.h"
#include "win32/screen.h"
#include "xvfb_display.h"

using picture_test::Bgr;
using picture_test::PixelAt;

namespace {

// One X server for the whole program: the process keeps its window and GL connections to the
// first server it meets.
class ServerEnvironment : public ::testing::Environment {
 public:
  static XvfbDisplay* Display() { return display_.get(); }
  void SetUp() override {
    display_ = std::make_unique<XvfbDisplay>(
        1440, 600, std::vector<XvfbDisplay::MonitorSpec>{{0, 0, 640, 480}, {640, 0, 800, 600}});
  }
  void TearDown() override { display_.reset(); }

 private:
  static inline std::unique_ptr<XvfbDisplay> display_;
};
[[maybe_unused]] ::testing::Environment* const g_server = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// X pixel values are 0x00RRGGBB.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00C800, kBlue = 0x0000FF, kYellow = 0xFFFF00;
constexpr Bgr Of(uint32_t rgb) {
  return Bgr{uint8_t(rgb & 0xFF), uint8_t((rgb >> 8) & 0xFF), uint8_t((rgb >> 16) & 0xFF)};
}

using capture_test::Inbox;
using capture_test::Posted;
using capture_test::Size;

// A colour expected at a point, or (with an area wider than one pixel) somewhere in an area.
struct Probe {
  RECT area;
  Bgr colour;
  const char* what;
  int tolerance = 16;
  static Probe At(int x, int y, Bgr colour, const char* what, int tolerance = 16) {
    return Probe{RECT{x, y, x + 1, y + 1}, colour, what, tolerance};
  }
  bool Holds(const CFrameBuffer& f) const {
    for (LONG y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, f.height); ++y)
      for (LONG x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, f.width); ++x)
        if (picture_test::Near(PixelAt(f, int(x), int(y)), colour, tolerance)) return true;
    return false;
  }
};
constexpr Bgr kBlack{0, 0, 0};

class EngineCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = ServerEnvironment::Display();
    if (!x_ || !x_->ok()) FAIL() << "the test's own X server did not start";
    windows_ = std::make_unique<preview_test::PreviewWindows>(270, 480);
    ASSERT_NE(Win32GetXWindow(windows_->preview()), 0u);
    engine_ = CSorvelStreamsFactory::Create(inbox_.hwnd(), windows_->preview());
    ASSERT_NE(engine_, nullptr);
    getter_ = dynamic_cast<IVideoDataGetter*>(engine_);
    ASSERT_NE(getter_, nullptr);
  }
  void TearDown() override {
    CSorvelStreamsFactory::Destroy(engine_);
    windows_.reset();
    inbox_.Pump();
    // The server lives on for the next test: it gets a clear screen.
    for (Window w : made_) x_->Destroy(w);
  }
  // Windows of the test on the server, gone with the test.
  Window Solid(int x, int y, int w, int h, uint32_t rgb, const std::string& title = "block") {
    made_.push_back(x_->CreateSolidWindow(x, y, w, h, rgb, title));
    return made_.back();
  }
  Window Patterned(int x, int y, int w, int h, const std::vector<uint32_t>& pattern, const std::string& title) {
    made_.push_back(x_->CreateWindow(x, y, w, h, pattern, title, "Test"));
    return made_.back();
  }
  void Gone(Window w) {
    x_->Destroy(w);
    std::erase(made_, w);
  }

  // Pumps the main window's queue until done() holds; bounded.
  bool WaitFor(const std::function<bool()>& done) { return inbox_.WaitFor(done, 60000); }
  // The newest picture of the output channel at the output size.
  CFrameBuffer Output() {
    SIZE size{};
    engine_->GetOutputSize(&size);
    CFrameBuffer frame;
    picture_test::MakeFrame(&frame, size.cx, size.cy);
    unsigned w = static_cast<unsigned>(size.cx), h = static_cast<unsigned>(size.cy), bytes = 0;
    getter_->GetVideoData(frame.pixels, &bytes, &w, &h);
    return frame;
  }
  // Waits until one picture of the output shows every probe; on failure the last picture's pixels
  // are listed.
  ::testing::AssertionResult OutputShows(const std::vector<Probe>& probes) {
    CFrameBuffer frame;
    const bool shown = WaitFor([&] {
      frame = Output();
      return std::all_of(probes.begin(), probes.end(), [&](const Probe& p) { return p.Holds(frame); });
    });
    if (shown) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    for (const Probe& p : probes) {
      if (!p.Holds(frame))
        failure << p.what << " at " << p.area.left << "," << p.area.top << " is "
                << PixelAt(frame, p.area.left, p.area.top) << "; ";
    }
    return failure;
  }
  static bool NearAt(const CFrameBuffer& f, int x, int y, Bgr c, int tolerance = 16) {
    return picture_test::Near(PixelAt(f, x, y), c, tolerance);
  }
  // Runs body once on the GPU path and once on the CPU path of a started output thread.
  void OnBothPaths(const std::function<void()>& body) {
    engine_->StartOutputThread();
    for (const bool gpu : {true, false}) {
      SCOPED_TRACE(gpu ? "GPU path" : "CPU path");
      engine_->SetAcceleration(gpu);
      body();
    }
  }

  XvfbDisplay* x_ = nullptr;
  Inbox inbox_;
  std::unique_ptr<preview_test::PreviewWindows> windows_;
  std::vector<Window> made_;
  ISorvelStreams* engine_ = nullptr;
  IVideoDataGetter* getter_ = nullptr;
};

// A red block at a known place, captured as a region bound to a custom element: the block fills
// the element; a second bind of the element only moves the region.
TEST_F(EngineCapture, RegionBoundToAnElementShowsTheBlockThere) {
  const Window block = Solid(100, 100, 120, 90, kRed);
  Solid(220, 100, 120, 90, kBlue);
  engine_->SetLayoutMode(LAYOUT_CUSTOM);
  const unsigned element = engine_->GenItemID();
  const RECT where{100, 200, 340, 380};  // the block's 4:3 shape
  const RECT region{100, 100, 220, 190};
  ASSERT_TRUE(engine_->BindRegionCaptureToRect(element, &where, &region));
  const unsigned stream = engine_->GetRectStreamId(element);
  EXPECT_GT(stream, 100u);
  EXPECT_EQ(engine_->GetRectType(element), static_cast<int>(StreamTypeDesktopRegion));
  EXPECT_TRUE(engine_->IsRectStreamActive(element));
  RECT got{};
  ASSERT_TRUE(engine_->GetRegionCaptureRect(stream, &got));
  EXPECT_TRUE(got.left == region.left && got.top == region.top && got.right == region.right &&
              got.bottom == region.bottom);
  ASSERT_TRUE(WaitFor([&] { return inbox_.Has({UWM_STREAMS_CAPTURE_SIZE, stream & 0xFFFF, Size(120, 90)}); }));
  EXPECT_EQ(inbox_.Take(UWM_STREAMS_SCREEN_CAPTURE_STATE), (std::vector<Posted>{{0x2400, 1, LPARAM(stream)}}));

  // The element's corners show the block; just outside it is black.
  const std::vector<Probe> placed{
      Probe::At(220, 290, Of(kRed), "centre"),       Probe::At(104, 204, Of(kRed), "top left"),
      Probe::At(335, 204, Of(kRed), "top right"),    Probe::At(104, 375, Of(kRed), "bottom left"),
      Probe::At(335, 375, Of(kRed), "bottom right"), Probe::At(95, 290, kBlack, "left of it", 2),
      Probe::At(345, 290, kBlack, "right of it", 2), Probe::At(220, 195, kBlack, "above", 2),
      Probe::At(220, 385, kBlack, "below", 2)};
  OnBothPaths([&] { EXPECT_TRUE(OutputShows(placed)); });

  // Binding the same element to another region retargets the running capture.
  const RECT blueRegion{220, 100, 340, 190};
  EXPECT_TRUE(engine_->BindRegionCaptureToRect(element, &where, &blueRegion));
  EXPECT_EQ(engine_->GetRectStreamId(element), stream);
  EXPECT_TRUE(OutputShows({Probe::At(220, 290, Of(kBlue), "moved"), Probe::At(104, 204, Of(kBlue), "moved")}));

  Gone(block);
  EXPECT_TRUE(engine_->CloseRectStream(element));
  EXPECT_FALSE(engine_->IsRectStreamActive(element));
  EXPECT_TRUE(inbox_.Has({0x2400, 0, LPARAM(stream)}));
}

// The engine-wide region (stream 3) in the full layout, moved while it runs.
TEST_F(EngineCapture, RegionOfTheFullLayoutFollowsItsRectangle) {
  Solid(0, 300, 200, 150, kYellow);
  Solid(200, 300, 200, 150, kGreen);
  const RECT yellow{0, 300, 200, 450};
  ASSERT_TRUE(engine_->OpenRegionCapture(&yellow));
  EXPECT_TRUE(engine_->IsSourceActive(StreamTypeDesktopRegion));
  ASSERT_TRUE(WaitFor([&] { return inbox_.Has({UWM_STREAMS_CAPTURE_SIZE, 3, Size(200, 150)}); }));
  // Letterboxed into the 540 x 960 picture: 540 x 405 in the middle.
  OnBothPaths([&] {
    EXPECT_TRUE(OutputShows({Probe::At(270, 480, Of(kYellow), "centre"), Probe::At(5, 300, Of(kYellow), "left edge"),
                             Probe::At(270, 250, kBlack, "above", 2)}));
  });
  // A second open while it runs only moves the region: same size, no new start.
  const RECT green{200, 300, 400, 450};
  EXPECT_TRUE(engine_->OpenRegionCapture(&green));
  EXPECT_TRUE(OutputShows({Probe::At(270, 480, Of(kGreen), "moved"), Probe::At(5, 300, Of(kGreen), "moved")}));
  EXPECT_EQ(inbox_.Take(UWM_STREAMS_SCREEN_CAPTURE_STATE), (std::vector<Posted>{{0x2400, 1, 3}}));
  engine_->ReleaseStream(StreamTypeDesktopRegion);
  EXPECT_FALSE(engine_->IsSourceActive(StreamTypeDesktopRegion));
  EXPECT_TRUE(inbox_.Has({0x2400, 0, 3}));
}

// A region chosen while the game layout shows a window capture (which comes earlier in the priority
// list) takes the game place at once, before the main window makes it the current source on its
// state message: no output pass hands the new region back for release meanwhile.
TEST_F(EngineCapture, ARegionOpenedBesideAnEarlierSourceIsShownAndNeverSentBack) {
  const HWND window = Win32ForeignWindow(Solid(500, 50, 160, 120, kGreen, "captured"));
  Solid(0, 300, 200, 150, kYellow);
  engine_->SetLayoutMode(LAYOUT_GAME);
  engine_->StartOutputThread();
  ASSERT_TRUE(engine_->OpenWindowCapture(window));
  engine_->SetPrioritySource(StreamTypeWindow);
  // The middle of the game place (0,201)-(540,505).
  ASSERT_TRUE(OutputShows({Probe::At(270, 353, Of(kGreen), "the window")}));
  inbox_.Take(UWM_STREAMS_RELEASE_SOURCE);

  const RECT yellow{0, 300, 200, 450};
  ASSERT_TRUE(engine_->OpenRegionCapture(&yellow));
  EXPECT_TRUE(OutputShows({Probe::At(270, 353, Of(kYellow), "the region")}));
  for (const Posted& p : inbox_.Take(UWM_STREAMS_RELEASE_SOURCE))
    EXPECT_NE(p.wParam, WPARAM(StreamTypeDesktopRegion)) << "the new region was sent back for release";
}

// One window, half green and half blue, captured by itself while another window covers part of it:
// bound to a custom element, and as the engine-wide window source.
TEST_F(EngineCapture, WindowIsCapturedByItself) {
  std::vector<uint32_t> pattern(160 * 120);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) pattern[size_t(y) * 160 + size_t(x)] = x < 80 ? kGreen : kBlue;
  const Window target = Patterned(500, 50, 160, 120, pattern, "captured");
  const Window cover = Solid(540, 80, 60, 60, kRed, "cover");
  x_->Raise(cover);
  const HWND hwnd = Win32ForeignWindow(target);

  engine_->SetLayoutMode(LAYOUT_CUSTOM);
  const unsigned element = engine_->GenItemID();
  const RECT where{100, 200, 420, 440};  // twice the window's size
  ASSERT_TRUE(engine_->BindWindowCaptureToRect(element, &where, hwnd, L"captured"));
  const unsigned stream = engine_->GetRectStreamId(element);
  EXPECT_GT(stream, 100u);
  EXPECT_TRUE(engine_->IsRectStreamActive(element));
  EXPECT_EQ(inbox_.Take(UWM_STREAMS_WINDOW_CAPTURE_STATE),
            (std::vector<Posted>{{0x2403, 0, 0}, {0x2403, 0, 0}, {0x2403, 1, LPARAM(stream)}}));
  HWND got = nullptr;
  wchar_t title[256] = {};
  ASSERT_TRUE(engine_->GetWindowCaptureInfo(stream, &got, title));
  EXPECT_EQ(got, hwnd);
  EXPECT_EQ(std::wstring(title), L"captured");
  // The same window on another element shares the stream, which starts again.
  const unsigned second = engine_->GenItemID();
  const RECT small{0, 0, 80, 60};
  EXPECT_TRUE(engine_->BindWindowCaptureToRect(second, &small, hwnd, L"captured"));
  EXPECT_EQ(engine_->GetRectStreamId(second), stream);
  const LPARAM key = LPARAM(stream);
  EXPECT_EQ(inbox_.Take(UWM_STREAMS_WINDOW_CAPTURE_STATE),
            (std::vector<Posted>{{0x2403, 0, key}, {0x2403, 0, key}, {0x2403, 1, key}}));

  // Where the cover lies over the window the window's own picture shows.
  const std::vector<Probe> shown{
      Probe::At(140, 320, Of(kGreen), "left half"), Probe::At(380, 320, Of(kBlue), "right half"),
      Probe::At(200, 300, Of(kGreen), "covered left"), Probe::At(280, 300, Of(kBlue), "covered right"),
      Probe::At(260, 450, kBlack, "below", 2)};
  OnBothPaths([&] { EXPECT_TRUE(OutputShows(shown)); });
  EXPECT_TRUE(engine_->RemoveRect(0));
  EXPECT_FALSE(engine_->IsSourceActive(stream));
  EXPECT_EQ(inbox_.Take(UWM_STREAMS_WINDOW_CAPTURE_STATE), (std::vector<Posted>{{0x2403, 0, key}}));

  // The engine-wide window source (stream 14).
  ASSERT_TRUE(engine_->OpenWindowCapture(hwnd));
  EXPECT_TRUE(engine_->IsSourceActive(StreamTypeWindow));
  EXPECT_EQ(inbox_.Take(UWM_STREAMS_WINDOW_CAPTURE_STATE),
            (std::vector<Posted>{{0x2403, 0, 0}, {0x2403, 0, 0}, {0x2403, 1, 14}}));
  engine_->ReleaseStream(StreamTypeWindow);
  EXPECT_FALSE(engine_->IsSourceActive(StreamTypeWindow));
  EXPECT_EQ(inbox_.Take(UWM_STREAMS_WINDOW_CAPTURE_STATE), (std::vector<Posted>{{0x2403, 0, 14}}));
}

// The second monitor captured whole; after it shrinks, the engine's check sends the new size.
TEST_F(EngineCapture, MonitorIsCapturedAndItsResizeNoticed) {
  // Monitor 1 (640,0 800 x 600): green in its top-left 400 x 300, blue elsewhere.
  std::vector<uint32_t> pattern(800 * 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) pattern[size_t(y) * 800 + size_t(x)] = (x < 400 && y < 300) ? kGreen : kBlue;
  Patterned(640, 0, 800, 600, pattern, "monitor");
  ASSERT_TRUE(engine_->OpenMonitorCapture(1));
  ASSERT_TRUE(WaitFor([&] { return inbox_.Has({UWM_STREAMS_MONITOR_CAPTURE_STATE, 1, 0}); }));
  EXPECT_TRUE(engine_->IsSourceActive(StreamTypeMonitorCapture));
  unsigned index = 9;
  ASSERT_TRUE(engine_->GetMonitorCaptureIndex(StreamTypeMonitorCapture, &index));
  EXPECT_EQ(index, 1u);

  // The game layout shows displays: 4:3 letterboxed into the game place (0,201)-(540,505), that is
  // 405 x 304 from column 67. Frame point (200, 150) lands at (168, 277), (600, 450) at (371, 429).
  engine_->SetLayoutMode(LAYOUT_GAME);
  OnBothPaths([&] {
    EXPECT_TRUE(
        OutputShows({Probe::At(168, 277, Of(kGreen), "top left part"), Probe::At(371, 429, Of(kBlue), "the rest")}));
  });

  // The monitor becomes 400 x 300: the whole picture is its green part.
  x_->ResizeMonitor(1, 400, 300);
  engine_->CheckCaptureMonitorSize();
  EXPECT_TRUE(
      OutputShows({Probe::At(168, 277, Of(kGreen), "top left part"), Probe::At(371, 429, Of(kGreen), "the rest")}));
  x_->ResizeMonitor(1, 800, 600);

  engine_->ReleaseStream(StreamTypeMonitorCapture);
  EXPECT_FALSE(engine_->IsSourceActive(StreamTypeMonitorCapture));
  EXPECT_TRUE(inbox_.Has({UWM_STREAMS_MONITOR_CAPTURE_STATE, 0, 0}));
}

// Starts that cannot succeed are reported as failures and never as started.
TEST_F(EngineCapture, FailedStartsReportFailure) {
  EXPECT_FALSE(engine_->OpenWindowCapture(Win32ForeignWindow(0x7FFFFF)));
  EXPECT_FALSE(engine_->IsSourceActive(StreamTypeWindow));

  EXPECT_TRUE(engine_->OpenHookgrab("no window has this name"));  // forwarded; the outcome follows
  ASSERT_TRUE(WaitFor([&] { return inbox_.Has({UWM_STREAMS_GAME_CAPTURE_STATE, 0, 0}); }));
  EXPECT_FALSE(engine_->IsSourceActive(StreamTypeGame));

  EXPECT_TRUE(engine_->OpenMonitorCapture(7));
  ASSERT_TRUE(WaitFor([&] { return inbox_.Has({UWM_STREAMS_MONITOR_CAPTURE_STATE, 0, 0}); }));
  EXPECT_FALSE(engine_->IsSourceActive(StreamTypeMonitorCapture));

  for (const UINT id : {UINT(UWM_STREAMS_WINDOW_CAPTURE_STATE), UINT(UWM_STREAMS_GAME_CAPTURE_STATE),
                        UINT(UWM_STREAMS_MONITOR_CAPTURE_STATE)}) {
    for (const Posted& p : inbox_.Take(id)) EXPECT_EQ(p.wParam, 0u) << p;
  }
  EXPECT_FALSE(engine_->OpenHookgrabStream(0, 0, "x"));
  EXPECT_FALSE(engine_->OpenMonitorCaptureStream(0, 0, 1));
}

// Display and game captures bound to counted stream ids reach the shared capture.
TEST_F(EngineCapture, DisplayCaptureOfACountedStreamDelivers) {
  Solid(0, 0, 640, 480, kYellow);
  CSourceStreamsManager sources(inbox_.hwnd());
  ASSERT_TRUE(sources.OpenMonitorCapture(150, 0));
  ASSERT_TRUE(WaitFor([&] { return sources.IsStreamActive(150); }));
  EXPECT_EQ(sources.GetStreamType(150), static_cast<uint32_t>(StreamTypeMonitorCapture));
  CFrameBuffer frame;
  picture_test::MakeFrame(&frame, 320, 240);
  const RECT whole{0, 0, 320, 240};
  // The first request sends the settings and drops its frame.
  EXPECT_TRUE(WaitFor([&] {
    sources.GetStreamFrame(150, &frame, &whole, false);
    return NearAt(frame, 160, 120, Of(kYellow));
  }));
  sources.ReleaseStream(150);
  EXPECT_FALSE(sources.IsStreamActive(150));
  EXPECT_EQ(sources.GetStreamType(150), 0u);
}

// ---- the game layouts ----

// A picture of the skin beside the executable, 32 bits bottom-up.
Bgr SkinPixel(const wchar_t* name, int x, int y) {
  CFrameBuffer picture;
  LoadGamePicture(&picture, GameSkinPicturePath({}, name));
  if (!HoldsGamePicture(picture)) return Bgr{0, 0, 0};
  const uint8_t* p = picture.pixels + (picture.height - 1 - y) * picture.width * 4 + x * 4;
  return Bgr{p[0], p[1], p[2]};
}

struct GameCase {
  const char* name;
  int width, height;  // the output size
  RECT game, camera, band;
  POINT background;   // a point of the background picture outside the game's frame
  POINT frameBorder;  // a point of the game frame's left border, on both paths
};

void PrintTo(const GameCase& c, std::ostream* os) { *os << c.name; }

class EngineGameLayout : public EngineCapture, public ::testing::WithParamInterface<GameCase> {};

// Mode 10: the game window found by its name in the game rectangle, the camera's place (no camera:
// the game picture of the reserved set), the frame pictures and the subtitle in the band.
TEST_P(EngineGameLayout, GameCameraFramesAndSubtitle) {
  const GameCase c = GetParam();
  Solid(700, 100, 320, 240, kGreen, "LcGameWindow");
  TempFolder folder;
  const std::wstring background = Utf8ToWide(folder / "background.png");
  ASSERT_TRUE(picture_test::WriteSolid(background, 40, 40, Of(0x503070)));
  if (c.width > c.height) engine_->ApplyCameraConfig(L"camera", c.width, c.height, 15);
  engine_->SetLayoutMode(LAYOUT_GAME_CAMERA);
  SIZE size{};
  engine_->GetOutputSize(&size);
  ASSERT_EQ(size.cx, c.width);
  ASSERT_EQ(size.cy, c.height);
  engine_->SetGameBackgroundImage(background.c_str());
  engine_->SetGameSubtitleText(L"GAME");
  ASSERT_TRUE(engine_->OpenHookgrab("LcGameWindow"));
  ASSERT_TRUE(WaitFor([&] { return inbox_.Has({UWM_STREAMS_GAME_CAPTURE_STATE, 1, 0}); }));
  char name[kEngineTextCapacity] = {};
  ASSERT_TRUE(engine_->GetHookgrabName(StreamTypeGame, name));
  EXPECT_STREQ(name, "LcGameWindow");

  const Bgr frameColour = SkinPixel(L"game_frame_bigger_1920.png", 10, 540);
  const Bgr subtitleColour = SkinPixel(L"game_subtitle_bk_circle_1920.png", 48, 48);
  const POINT game{(c.game.left + c.game.right) / 2, (c.game.top + c.game.bottom) / 2};
  const RECT inside{c.camera.left + 12, c.camera.top + 12, c.camera.right - 12, c.camera.bottom - 12};
  const std::vector<Probe> layout{Probe::At(game.x, game.y, Of(kGreen), "game"),
                                  Probe::At(c.frameBorder.x, c.frameBorder.y, frameColour, "frame picture", 24),
                                  Probe{inside, picture_test::kGameDefaultColour, "camera place", 24},
                                  Probe::At(c.background.x, c.background.y, Of(0x503070), "background picture", 24),
                                  Probe{c.band, subtitleColour, "subtitle", 20}};
  OnBothPaths([&] { EXPECT_TRUE(OutputShows(layout)); });

  engine_->ReleaseStream(StreamTypeGame);
  EXPECT_FALSE(engine_->IsSourceActive(StreamTypeGame));
  EXPECT_TRUE(inbox_.Has({UWM_STREAMS_GAME_CAPTURE_STATE, 0, 0}));
}

// Portrait 540 x 960: game (0,201,540,505), camera (432,425,540,505), band (0,505,540,555), the
// frame from row 193. Landscape 960 x 720: game (0,90,960,630), camera (800,510,960,630), band
// (0,630,960,720), the frame from row 78.
INSTANTIATE_TEST_SUITE_P(
    Layouts, EngineGameLayout,
    ::testing::Values(
        GameCase{
            "portrait", 540, 960, {0, 201, 540, 505}, {432, 425, 540, 505}, {0, 505, 540, 555}, {270, 170}, {3, 350}},
        GameCase{
            "landscape", 960, 720, {0, 90, 960, 630}, {800, 510, 960, 630}, {0, 630, 960, 720}, {480, 40}, {5, 360}}));

}  // namespace
