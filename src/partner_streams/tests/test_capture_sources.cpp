// The capture sources through the capture manager, on an X server of the test's own with two
// monitors: desktop regions, windows (moved and covered), whole monitors and games, the state and
// size messages each start and stop posts, monitor resizes, failed starts, and the codec-open lock.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would collide with gtest's names.
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "child_scenario.h"
#include "core/base/CFrameBuffer.h"
#include "core/sources/CMonitorAdapter.h"
#include "core/sources/CScreenCaptureManager.h"
#include "partner_streams/StreamsMessages.h"
#include "tests/test_capture_inbox.h"
#include "utils/CodecLock.h"
#include "win32/messages.h"
#include "win32/screen.h"
#include "xvfb_display.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

using capture_test::Inbox;
using capture_test::Posted;
using capture_test::Size;

// A 24-bit bottom-up frame.
struct Frame {
  Frame(int w, int h) {
    buffer.width = w;
    buffer.height = h;
    buffer.bitsPerPixel = 24;
    buffer.fitMode = 0;
    CFrameBuffer::Allocate(&buffer);
  }
  // 0x00RRGGBB at (x, y) counted from the top.
  uint32_t At(int x, int y) const {
    const uint8_t* p = buffer.pixels + (buffer.height - 1 - y) * FrameStride(buffer.width, 24) + x * 3;
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
  void Fill(uint8_t v) {
    std::memset(buffer.pixels, v, static_cast<size_t>(FrameStride(buffer.width, 24) * buffer.height));
  }
  RECT Whole() const { return RECT{0, 0, buffer.width, buffer.height}; }
  CFrameBuffer buffer;
};

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.ok()) FAIL() << "the test's own X server did not start";
    manager_ = std::make_unique<CScreenCaptureManager>(inbox_.hwnd());
  }
  void TearDown() override {
    manager_.reset();
    inbox_.Pump();
  }
  // Asks for frames until one satisfies check.
  bool FrameUntil(unsigned key, Frame* frame, const std::function<bool()>& check) {
    return inbox_.WaitFor([&] {
      const RECT whole = frame->Whole();
      return manager_->GetFrame(key, &frame->buffer, &whole) == S_OK && check();
    });
  }

  XvfbDisplay display_{1440, 600, {{0, 0, 640, 480}, {640, 0, 800, 600}}};
  Inbox inbox_;
  std::unique_ptr<CScreenCaptureManager> manager_;
};

// Left half red, right half blue.
std::vector<uint32_t> HalfPattern(int w, int h) {
  std::vector<uint32_t> pattern(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pattern[static_cast<size_t>(y) * w + x] = x < w / 2 ? kRed : kBlue;
  return pattern;
}

TEST_F(CaptureTest, DesktopRegionShowsTheBlockDrawnThereAndReportsStartSizeAndStop) {
  display_.CreateSolidWindow(300, 200, 40, 20, kGreen);
  const RECT region{290, 190, 350, 230};  // the block with a 10-pixel black margin
  Frame frame(60, 40);
  EXPECT_EQ(manager_->GetFrame(3, &frame.buffer, &region), E_FAIL);
  manager_->OpenRegion(3, &region);
  EXPECT_TRUE(manager_->IsCapturing(3));
  ASSERT_TRUE(FrameUntil(3, &frame, [&] { return frame.At(30, 20) == kGreen; }));
  EXPECT_EQ(frame.At(10, 10), kGreen);  // the block's top-left corner
  EXPECT_EQ(frame.At(49, 29), kGreen);  // its bottom-right corner
  EXPECT_EQ(frame.At(9, 10), 0u);
  EXPECT_EQ(frame.At(10, 30), 0u);
  EXPECT_EQ(inbox_.Take(UWM_STREAMS_SCREEN_CAPTURE_STATE), (std::vector<Posted>{{0x2400, 1, 3}}));
  EXPECT_EQ(inbox_.Take(UWM_STREAMS_CAPTURE_SIZE), (std::vector<Posted>{{0x2C08, 3, Size(60, 40)}}));

  // A new height only, while running: one size message saying so, and frames of the new size.
  const RECT taller{290, 190, 350, 250};
  EXPECT_TRUE(manager_->SetRegion(3, &taller));
  RECT stored{};
  EXPECT_TRUE(manager_->GetRegion(3, &stored));
  EXPECT_EQ(stored.bottom, 250);
  ASSERT_TRUE(inbox_.WaitFor([&] { return inbox_.Has({0x2C08, 0x20000 | 3, Size(60, 60)}); }));

  EXPECT_EQ(manager_->FindDesktopRegionStream(nullptr), 3u);
  EXPECT_TRUE(manager_->Close(3));
  EXPECT_FALSE(manager_->IsCapturing(3));
  EXPECT_EQ(manager_->GetFrame(3, &frame.buffer, &region), E_FAIL);
  // The stop, the grabber's release, and the deleted source's own stop of a fresh grabber.
  EXPECT_EQ(inbox_.Take(UWM_STREAMS_SCREEN_CAPTURE_STATE),
            (std::vector<Posted>{{0x2400, 0, 3}, {0x2400, 0, 3}, {0x2400, 0, 0}, {0x2400, 0, 0}}));
  EXPECT_FALSE(manager_->Close(3));
}

// A region emptied while running is reported once, not on every pass that finds it empty (each report
// makes the main window hide the preview's selection boxes and refit the capture's elements), and
// the return to the size before it is reported too.
TEST_F(CaptureTest, AnEmptiedRegionIsReportedOnceAndSoIsItsReturn) {
  const RECT region{290, 190, 350, 230};
  manager_->OpenRegion(3, &region);
  const Posted regionSize{0x2C08, 3, Size(60, 40)};
  ASSERT_TRUE(inbox_.WaitFor([&] { return inbox_.Has(regionSize); }));
  inbox_.Take(UWM_STREAMS_CAPTURE_SIZE);

  const RECT emptied{350, 230, 290, 190};  // -60 x -40, each in 16 bits
  const Posted emptiedSize{0x2C08, 3, Size(0x10000 - 60, 0x10000 - 40)};
  ASSERT_TRUE(manager_->SetRegion(3, &emptied));
  ASSERT_TRUE(inbox_.WaitFor([&] { return inbox_.Has(emptiedSize); }));
  ASSERT_TRUE(manager_->SetRegion(3, &region));
  ASSERT_TRUE(inbox_.WaitFor([&] { return inbox_.Has(regionSize); }));
  EXPECT_EQ(inbox_.Take(UWM_STREAMS_CAPTURE_SIZE), (std::vector<Posted>{emptiedSize, regionSize}));
  EXPECT_TRUE(manager_->Close(3));
}

// A region far larger than the screen (60000 x 60000: 10 GB as a frame of its own size) is grabbed,
// under a cap of the address space, at the virtual screen's size from its top-left corner, as is one
// spanning the whole int range; the region and its size messages stay as they were asked for.
TEST(LargeRegionCapture, IsGrabbedAtTheScreensSize) {
  // The child's own server and sources, ended before the child exits (a child skips the fixtures'
  // destructors).
  auto scenario = []() -> std::string {
    XvfbDisplay display{1440, 600, {{0, 0, 640, 480}, {640, 0, 800, 600}}};
    if (!display.ok()) return "no Xvfb\n";
    display.CreateSolidWindow(300, 200, 40, 20, kGreen);
    Inbox inbox;
    auto manager = std::make_unique<CScreenCaptureManager>(inbox.hwnd());
    Frame frame(1440, 600);
    const auto frameUntil = [&](const std::function<bool()>& check) {
      return inbox.WaitFor([&] {
        const RECT whole = frame.Whole();
        return manager->GetFrame(3, &frame.buffer, &whole) == S_OK && check();
      });
    };
    std::string wrong;
    if (!CapAddressSpace(size_t{1} << 30)) wrong += "no address-space cap\n";
    const RECT huge{0, 0, 60000, 60000};
    manager->OpenRegion(3, &huge);
    if (!frameUntil([&] { return frame.At(300, 200) == kGreen; })) wrong += "no frame of the screen\n";
    if (frame.At(339, 219) != kGreen || frame.At(299, 200) != 0 || frame.At(340, 200) != 0)
      wrong += "the screen's picture is not in place\n";
    if (!inbox.Has({0x2C08, 3, Size(60000, 60000)})) wrong += "no size message for 60000 x 60000\n";
    RECT stored{};
    if (!manager->GetRegion(3, &stored) || stored.right != 60000 || stored.bottom != 60000)
      wrong += "the region changed\n";

    const RECT all{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    manager->SetRegion(3, &all);
    if (!frameUntil([&] { return frame.At(300, 200) == 0; })) wrong += "no frame of the int range\n";
    if (!inbox.Has({0x2C08, 3, Size(0xFFFF, 0xFFFF)})) wrong += "no size message for the int range\n";
    manager.reset();
    inbox.Pump();
    return wrong;
  };
  ExpectInAChild(scenario);
}

TEST_F(CaptureTest, TwoRegionSourcesShareOneGrabberUntilTheLastCloses) {
  const RECT a{0, 0, 100, 100}, b{700, 100, 760, 140};
  manager_->OpenRegion(101, &a);
  manager_->OpenRegion(102, &b);
  EXPECT_EQ(inbox_.Take(UWM_STREAMS_SCREEN_CAPTURE_STATE).size(), 1u);  // one thread
  EXPECT_FALSE(manager_->Close(101));
  EXPECT_TRUE(manager_->IsCapturing(102));
  EXPECT_TRUE(inbox_.Take(UWM_STREAMS_SCREEN_CAPTURE_STATE).empty());
  EXPECT_TRUE(manager_->Close(102));
  EXPECT_FALSE(manager_->IsCapturing(102));
  EXPECT_EQ(inbox_.Take(UWM_STREAMS_SCREEN_CAPTURE_STATE).front(), (Posted{0x2400, 0, 102}));
}

TEST_F(CaptureTest, WindowIsCapturedByItselfWhenMovedAndCovered) {
  const Window target = display_.CreateWindow(200, 100, 64, 32, HalfPattern(64, 32), "Target", "Test");
  const HWND hwnd = Win32ForeignWindow(target);
  manager_->OpenWindow(14, hwnd, L"Target");
  ASSERT_TRUE(manager_->IsCapturing(14));
  // The probe's stop and the probe's close, then the start.
  EXPECT_EQ(inbox_.Take(UWM_STREAMS_WINDOW_CAPTURE_STATE),
            (std::vector<Posted>{{0x2403, 0, 0}, {0x2403, 0, 0}, {0x2403, 1, 14}}));
  Frame frame(128, 64);
  auto showsPattern = [&] {
    // Scaled twice over: the two pixels next to the seam are mixed.
    return frame.At(0, 0) == kRed && frame.At(60, 63) == kRed && frame.At(67, 0) == kBlue && frame.At(127, 63) == kBlue;
  };
  ASSERT_TRUE(FrameUntil(14, &frame, showsPattern));
  display_.Move(target, 900, 400);
  frame.Fill(0);
  ASSERT_TRUE(FrameUntil(14, &frame, showsPattern)) << "moved";
  display_.Raise(display_.CreateSolidWindow(880, 380, 120, 80, kGreen, "Cover"));
  frame.Fill(0);
  ASSERT_TRUE(FrameUntil(14, &frame, showsPattern)) << "covered";

  HWND window = nullptr;
  wchar_t title[256] = {};
  EXPECT_TRUE(manager_->GetWindowInfo(14, &window, title));
  EXPECT_EQ(window, hwnd);
  EXPECT_EQ(std::wstring(title), L"Target");
  EXPECT_EQ(manager_->FindWindowStream(hwnd), 14u);

  // A destroyed window ends the capture: frames fail and the registry shows its fallback.
  display_.Destroy(target);
  ASSERT_TRUE(inbox_.WaitFor([&] { return !manager_->IsCapturing(14); }));
  const RECT whole = frame.Whole();
  EXPECT_EQ(manager_->GetFrame(14, &frame.buffer, &whole), E_FAIL);
  EXPECT_TRUE(manager_->Close(14));
  EXPECT_EQ(inbox_.Take(UWM_STREAMS_WINDOW_CAPTURE_STATE), (std::vector<Posted>{{0x2403, 0, 14}}));
}

TEST_F(CaptureTest, WindowThatCannotBeCapturedNeverReportsStarted) {
  const Window target = display_.CreateSolidWindow(10, 10, 30, 30, kRed, "Gone");
  const HWND hwnd = Win32ForeignWindow(target);
  display_.Destroy(target);
  manager_->OpenWindow(14, hwnd, nullptr);
  EXPECT_FALSE(manager_->IsCapturing(14));
  Frame frame(16, 16);
  const RECT whole = frame.Whole();
  EXPECT_EQ(manager_->GetFrame(14, &frame.buffer, &whole), E_FAIL);
  for (const Posted& p : inbox_.Take(UWM_STREAMS_WINDOW_CAPTURE_STATE)) EXPECT_EQ(p.wParam, 0u) << p;
  // A hidden window has no picture in X: opened, but not started.
  const Window hidden = display_.CreateSolidWindow(10, 10, 30, 30, kRed, "Hidden");
  display_.Unmap(hidden);
  manager_->OpenWindow(101, Win32ForeignWindow(hidden), nullptr);
  EXPECT_FALSE(manager_->IsCapturing(101));
  for (const Posted& p : inbox_.Take(UWM_STREAMS_WINDOW_CAPTURE_STATE)) EXPECT_EQ(p.wParam, 0u) << p;
}

TEST_F(CaptureTest, MonitorAdapterGivesSizesByIndexAndNoticesAResize) {
  CMonitorAdapter* adapter = CMonitorAdapter::Instance();
  std::vector<MonitorEntry> monitors;
  adapter->EnumMonitors(&monitors);
  ASSERT_EQ(monitors.size(), 2u);
  struct Case {
    int index, width, height;
  };
  for (const Case& c : {Case{0, 640, 480}, Case{1, 800, 600}, Case{2, -5, -5}, Case{-1, -5, -5}}) {
    int w = -5, h = -5;
    adapter->GetMonitorSize(c.index, &w, &h);
    EXPECT_EQ(w, c.width) << c.index;
    EXPECT_EQ(h, c.height) << c.index;
  }
  display_.ResizeMonitor(1, 400, 300);
  int w = 0, h = 0;
  adapter->GetMonitorSize(1, &w, &h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
}

TEST_F(CaptureTest, WholeMonitorIsCapturedAndAResizeIsNoticed) {
  // Monitor 1 shows a green block in its top-left quarter.
  display_.CreateSolidWindow(640, 0, 400, 300, kGreen);
  EXPECT_EQ(manager_->GetFrame(13, nullptr, nullptr), E_FAIL);  // no display capture yet
  manager_->OpenMonitor(13, 1);
  ASSERT_TRUE(inbox_.WaitFor([&] { return inbox_.Has({0x2401, 1, 0}); }));
  EXPECT_TRUE(manager_->IsCapturing(13));
  EXPECT_FALSE(manager_->IsCapturing(15));
  unsigned index = 9;
  EXPECT_TRUE(manager_->GetMonitor(&index));
  EXPECT_EQ(index, 1u);

  Frame frame(200, 150);
  const RECT whole = frame.Whole();
  // The first request sends the settings and drops its frame.
  frame.Fill(0x55);
  EXPECT_EQ(manager_->GetFrame(13, &frame.buffer, &whole), S_OK);
  EXPECT_EQ(frame.At(50, 50), 0x555555u);
  ASSERT_TRUE(FrameUntil(13, &frame, [&] { return frame.At(50, 50) == kGreen; }));
  EXPECT_EQ(frame.At(150, 110), 0u);  // outside the quarter

  // The monitor shrinks to the block's size: noticed, and the whole picture becomes the block.
  display_.ResizeMonitor(1, 400, 300);
  manager_->CheckMonitorSize();
  ASSERT_TRUE(FrameUntil(13, &frame, [&] { return frame.At(150, 110) == kGreen; }));

  EXPECT_TRUE(manager_->Close(13));
  EXPECT_FALSE(manager_->IsCapturing(13));
  EXPECT_TRUE(inbox_.Has({0x2401, 0, 0}));
  EXPECT_EQ(manager_->GetFrame(13, &frame.buffer, &whole), E_FAIL);
}

TEST_F(CaptureTest, GameByIdentifierAndAGameThatCannotStartReportsFailure) {
  display_.CreateSolidWindow(100, 100, 80, 60, kBlue, "Hero");
  manager_->OpenGame(15, "No such game:X:y");
  ASSERT_TRUE(inbox_.WaitFor([&] { return inbox_.Has({0x2402, 0, 0}); }));
  EXPECT_FALSE(inbox_.Has({0x2402, 1, 0}));
  EXPECT_FALSE(manager_->IsCapturing(15));
  Frame frame(80, 60);
  const RECT whole = frame.Whole();
  EXPECT_EQ(manager_->GetFrame(15, &frame.buffer, &whole), E_FAIL);

  manager_->OpenGame(15, "Hero");
  ASSERT_TRUE(inbox_.WaitFor([&] { return inbox_.Has({0x2402, 1, 0}); }));
  EXPECT_TRUE(manager_->IsCapturing(15));
  char name[260] = {};
  EXPECT_TRUE(manager_->GetGameName(name));
  EXPECT_STREQ(name, "Hero");
  ASSERT_TRUE(FrameUntil(15, &frame, [&] { return frame.At(40, 30) == kBlue; }));
  // The key only selects the shared capture: 13 delivers the game's picture but is not capturing.
  EXPECT_FALSE(manager_->IsCapturing(13));
  EXPECT_EQ(manager_->GetFrame(13, &frame.buffer, &whole), S_OK);
  EXPECT_TRUE(manager_->Close(15));
  EXPECT_FALSE(manager_->IsCapturing(15));
  EXPECT_TRUE(inbox_.Has({0x2402, 0, 0}));
}

TEST_F(CaptureTest, FpsReachesEveryCaptureAndRestartIsRefused) {
  manager_->SetFps(30);
  const RECT region{0, 0, 10, 10};
  manager_->OpenRegion(3, &region);
  EXPECT_TRUE(manager_->IsCapturing(3));
  EXPECT_FALSE(manager_->RestartStream(3));
  EXPECT_FALSE(manager_->SetRegion(4, &region));
  EXPECT_FALSE(manager_->SetWindow(3, nullptr, nullptr));  // not a window source
  EXPECT_EQ(manager_->FindWindowStream(nullptr), 0u);
}

TEST(CodecOpenLock, OpensADecoder) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE);
  ASSERT_NE(codec, nullptr);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->sample_rate = 44100;
  av_channel_layout_default(&context->ch_layout, 2);
  EXPECT_EQ(utils::OpenCodecLocked(context, codec, nullptr), 0);
  avcodec_free_context(&context);
}

}  // namespace
