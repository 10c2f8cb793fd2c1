#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/sources/CSourceStreamsManager.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/StreamsMessages.h"
#include "tests/test_picture_support.h"

using namespace picture_test;

namespace {

constexpr Bgr kRed{0, 0, 255};
// The plates a failed desktop-region or window capture shows in its place.
constexpr Bgr kScreenErrorColour{110, 84, 28}, kWindowErrorColour{110, 36, 72};

class SourceRegistryTest : public ::testing::Test {
 protected:
  // Draws idOrType into a 54 x 96 frame once the reserved pictures are read; returns the centre.
  Bgr DrawCentre(CSourceStreamsManager& registry, uint32_t idOrType, int* fit = nullptr) {
    Bgr centre{1, 2, 3};
    WaitFor([&] {
      MakeFrame(&frame, 54, 96, 0x11);
      frame.fitMode = 7;
      const RECT rect{0, 0, 54, 96};
      EXPECT_TRUE(registry.GetStreamFrame(idOrType, &frame, &rect, false));
      centre = PixelAt(frame, 27, 48);
      return !(centre == Bgr{0x11, 0x11, 0x11});
    });
    if (fit) *fit = frame.fitMode;
    return centre;
  }

  TempFolder folder;
  MainWindow window;
  CFrameBuffer frame;
};

TEST_F(SourceRegistryTest, TypeMapKeepsEveryStreamInIdOrder) {
  CSourceStreamsManager registry(window.hwnd());
  registry.SetStreamType(105, StreamTypeWindow);
  registry.SetStreamType(1, StreamTypeCamera);
  registry.SetStreamType(105, StreamTypeDesktopRegion);
  EXPECT_EQ(registry.GetStreamType(105), StreamTypeDesktopRegion);
  EXPECT_EQ(registry.GetStreamType(7), 0u);
  std::vector<std::pair<uint32_t, uint32_t>> all{{0, 0}};
  registry.GetAllStreams(&all);
  EXPECT_EQ(all, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 1}, {105, 3}}));
  registry.RemoveStream(105);
  registry.RemoveStream(999);
  EXPECT_EQ(registry.GetStreamType(105), 0u);

  SIZE info{5, 5};
  registry.GetStreamInfo(&info, 1);
  EXPECT_EQ(info.cx, 0);
  EXPECT_EQ(info.cy, 0);
  EXPECT_EQ(registry.GetRtmpServerPort(), -1);
  EXPECT_FALSE(registry.HasNewFrame(1));
}

TEST_F(SourceRegistryTest, PictureStreamOpensPostsToTheMainWindowThreadAndReleases) {
  const std::wstring path = Utf8ToWide(folder / "red.png");
  ASSERT_TRUE(WriteSolid(path, 54, 96, kRed));
  CSourceStreamsManager registry(window.hwnd());
  // Opened from another thread, as the application's worker would; the message reaches the
  // thread that owns the main window.
  std::thread([&] { EXPECT_TRUE(registry.OpenPicture(101, path.c_str())); }).join();
  EXPECT_EQ(registry.GetStreamType(101), StreamTypePicture);
  // The play thread reads the file on its own; wait until it has.
  EXPECT_TRUE(WaitFor([&] { return DrawCentre(registry, 101) == kRed; }));
  EXPECT_EQ(registry.FindPictureStream(path.c_str()), 101u);
  wchar_t loaded[MAX_PATH];
  ASSERT_TRUE(registry.GetPicturePath(101, loaded));
  EXPECT_EQ(std::wstring(loaded), path);
  EXPECT_TRUE(registry.IsStreamActive(101));
  EXPECT_FALSE(registry.IsStreamActive(2)) << "nothing recorded under the main picture";

  registry.SetRtmpStreamType(StreamTypePicture);
  registry.ReleaseStream(101);
  EXPECT_EQ(registry.GetStreamType(101), 0u);
  EXPECT_FALSE(registry.IsStreamActive(101));
  EXPECT_EQ(registry.GetCurrentSourceType(), 0u) << "a release of the current kind resets it";
  EXPECT_EQ(window.Take(UWM_STREAMS_IMAGE_STATE), (std::vector<WPARAM>{1, 0}));
}

TEST_F(SourceRegistryTest, FailedSourcesDrawTheirKindOrTheLayoutFallback) {
  CSourceStreamsManager registry(window.hwnd());
  // A picture that cannot be read: picture 61 outside the game modes, with the picture's fit.
  registry.OpenPicture(101, Utf8ToWide(folder / "missing.png").c_str());
  registry.OpenPicture(2, Utf8ToWide(folder / "missing-main.png").c_str());
  // The reads fail on the players' own threads; wait (bounded) until both have, however busy the
  // machine is.
  WaitFor([&] {
    return Near(DrawCentre(registry, 101), kPictureErrorColour) && Near(DrawCentre(registry, 2), kPictureErrorColour);
  });
  int fit = -1;
  EXPECT_TRUE(Near(DrawCentre(registry, 101, &fit), kPictureErrorColour));
  EXPECT_EQ(fit, 0);
  EXPECT_TRUE(Near(DrawCentre(registry, 2, &fit), kPictureErrorColour));
  EXPECT_EQ(fit, 1) << "the main picture's error picture keeps fit 1";

  // Modes 9 to 11 skip the kind pictures and fall straight to the game default (55).
  for (int mode : {LAYOUT_GAME, LAYOUT_GAME_CAMERA, LAYOUT_GAME_CAMERA2}) {
    registry.SetLayoutMode(mode);
    EXPECT_TRUE(Near(DrawCentre(registry, 101, &fit), kGameDefaultColour)) << mode;
    EXPECT_EQ(fit, 0);
  }
  registry.SetLayoutMode(LAYOUT_GAME_PORTRAIT);
  EXPECT_TRUE(Near(DrawCentre(registry, 101), kPictureErrorColour)) << "mode 8 keeps the kind picture";

  // Captures that cannot deliver: a window that has gone and a region of no pixels. Each draws the
  // plate of its kind to fill, though a capture itself is drawn whole; the game modes skip the
  // plates.
  HWND gone = nullptr;
  {
    MainWindow closed;
    gone = closed.hwnd();
  }
  const RECT noPixels{40, 40, 40, 40};
  registry.OpenWindowCapture(102, gone, L"closed");
  registry.OpenDesktopRegion(103, &noPixels);
  ASSERT_EQ(registry.GetStreamType(102), StreamTypeWindow);
  ASSERT_EQ(registry.GetStreamType(103), StreamTypeDesktopRegion);
  struct Capture {
    uint32_t id;
    Bgr plate;
  };
  for (const Capture& c : {Capture{102, kWindowErrorColour}, Capture{103, kScreenErrorColour}}) {
    SCOPED_TRACE(testing::Message() << "capture " << c.id);
    registry.SetLayoutMode(LAYOUT_FULL);
    // The plates are read on their players' own threads: until then the mode's fallback stands in.
    Bgr drawn{};
    WaitFor([&] { return !Near(drawn = DrawCentre(registry, c.id, &fit), kDefaultGrey); });
    EXPECT_TRUE(Near(drawn, c.plate)) << drawn;
    EXPECT_EQ(fit, 0);
    registry.SetLayoutMode(LAYOUT_GAME);
    EXPECT_TRUE(Near(DrawCentre(registry, c.id, &fit), kGameDefaultColour));
    EXPECT_EQ(fit, 0);
  }

  // Sources without a manager in this build, sources that have none open (in the game modes, which skip
  // the kind pictures), and kinds without a source, draw the mode's fallback.
  struct Case {
    uint32_t source;
    int mode;
    Bgr expected;
  };
  for (const Case& c :
       {Case{StreamTypeCamera, LAYOUT_GAME_CAMERA, kGameDefaultColour},
        Case{StreamTypeDesktopRegion, LAYOUT_GAME, kGameDefaultColour},
        Case{StreamTypeMonitorCapture, LAYOUT_FULL, kDefaultGrey},
        Case{StreamTypeRtmp, LAYOUT_GAME, kGameDefaultColour},
        Case{StreamTypeObsInput, LAYOUT_GAME_PORTRAIT, kGameDefaultColour}, Case{4, LAYOUT_FULL, kDefaultGrey},
        Case{9, LAYOUT_HALF80, kDefaultGrey}, Case{StreamTypeBackground, LAYOUT_HALF70, kDefaultGrey},
        Case{555, LAYOUT_CUSTOM, kDefaultGrey}}) {
    SCOPED_TRACE(testing::Message() << "source " << c.source << " mode " << c.mode);
    registry.SetLayoutMode(c.mode);
    EXPECT_TRUE(Near(DrawCentre(registry, c.source, &fit), c.expected));
    EXPECT_EQ(fit, 0);
  }
}

TEST_F(SourceRegistryTest, GameBackgroundIsPicture56AndKeepsTheCpuFit) {
  const std::wstring path = Utf8ToWide(folder / "background.png");
  ASSERT_TRUE(WriteSolid(path, 54, 96, kRed));
  CSourceStreamsManager registry(window.hwnd());
  registry.SetPictureSlot56(path.c_str());
  int fit = -1;
  // Until the file is read the layout mode's fallback stands in (fit 0).
  EXPECT_TRUE(WaitFor([&] { return DrawCentre(registry, StreamTypeGameBackground, &fit) == kRed; }));
  EXPECT_EQ(fit, 7) << "the CPU path leaves the frame's fit as it was";
  EXPECT_EQ(DrawCentre(registry, StreamTypeGameBackgroundAlt), kRed);
}

TEST_F(SourceRegistryTest, OpeningClosingAndDrawingFromTwoThreads) {
  const std::wstring path = Utf8ToWide(folder / "red.png");
  ASSERT_TRUE(WriteSolid(path, 32, 32, kRed));
  std::atomic<bool> stop{false};
  {
    CSourceStreamsManager registry(window.hwnd());
    std::thread output([&] {
      CFrameBuffer composed;
      MakeFrame(&composed, 160, 90);
      const RECT rect{10, 10, 90, 60};
      while (!stop.load()) {
        for (uint32_t source : {101u, 102u, 2u, 1u, 11u, 4u}) {
          EXPECT_TRUE(registry.GetStreamFrame(source, &composed, &rect, true));
        }
        registry.SetLayoutMode(registry.GetLayoutMode() % 12 + 1);
        registry.IsStreamActive(101);
      }
    });
    for (int i = 0; i < 40; ++i) {
      registry.OpenPicture(101 + i % 2, path.c_str());
      registry.OpenPicture(2, path.c_str());
      registry.ChangePicture(101, Utf8ToWide(folder / "other.png").c_str());
      registry.LoadDefaultPictures(i % 3 == 0 ? 0 : 1);
      const RECT crop{0, 0, 270, 480};
      const SIZE size{540, 960};
      registry.SetDefaultPictureCrop(&crop, &size);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      registry.ReleaseStream(101 + i % 2);
      registry.ReleaseStream(2);
    }
    stop.store(true);
    output.join();
    EXPECT_EQ(registry.GetStreamType(101), 0u);
    EXPECT_EQ(registry.GetStreamType(102), 0u);
  }
  // Every player posted its close before the registry went: opens and closes pair up.
  std::vector<WPARAM> states = window.Take(UWM_STREAMS_IMAGE_STATE);
  int open = 0;
  for (WPARAM s : states) open += s ? 1 : -1;
  EXPECT_LE(open, 0);
}

}  // namespace
