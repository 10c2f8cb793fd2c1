// The arranger manager: mode selection and what each mode hands the output thread, orientation
// and game arrangers, custom pages, the guarantees on output size and source count, and use from
// several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core/base/FrameUtils.h"
#include "core/layouts/CArrangerManager.h"
#include "partner_streams/StreamsMessages.h"
#include "tests/test_arrangers_support.h"
#include "win32/messages.h"

using namespace arrangers_test;

namespace {

RECT Content(CArrangerManager& m) {
  RECT r{};
  return *m.GetContentRect(&r, 1);
}
RECT Main(CArrangerManager& m) {
  RECT r{};
  return *m.GetMainRect(&r);
}
RECT Layout(CArrangerManager& m) {
  RECT r{};
  return *m.GetLayoutRect(&r);
}
std::vector<RECT> InOrder(CArrangerManager& m, int count) {
  std::vector<RECT> v{{7, 7, 7, 7}};
  m.GetRectsInOrder(&v, count);
  return v;
}
bool SizeIs(const ArrangerSize& s, int w, int h) { return s.width == w && s.height == h; }

}  // namespace

TEST(ArrangerManager, StartsInFullModeAndFollowsTheResolution) {
  StandInCollaborators collab;
  CArrangerManager m(nullptr, &collab);
  EXPECT_EQ(m.GetLayoutMode(), LAYOUT_FULL);
  EXPECT_EQ(m.GetFps(), 15);
  EXPECT_EQ(m.GetOrientation(), 1);
  EXPECT_FALSE(m.IsSwapped());
  // Before the engine's first UpdateResolution the normal arranger already has a size.
  EXPECT_TRUE(SizeIs(m.GetArrangerSize(), 640, 480));

  std::string debug;
  Win32SetDebugSink([](const char* text, void* ctx) { *static_cast<std::string*>(ctx) += text; }, &debug);
  m.UpdateResolution(540, 960);
  Win32SetDebugSink(nullptr, nullptr);
  EXPECT_NE(debug.find("width=540, height=960\n"), std::string::npos) << debug;
  EXPECT_EQ(Main(m), (RECT{0, 0, 540, 960}));
  EXPECT_EQ(InOrder(m, 1), (std::vector<RECT>{{0, 0, 540, 960}}));
  EXPECT_TRUE(SizeIs(m.GetArrangerSize(), 540, 960));

  m.UpdateResolution(800, 600);
  EXPECT_TRUE(SizeIs(m.GetArrangerSize(), 640, 480));
  EXPECT_EQ(Layout(m), (RECT{0, 0, 800, 600}));
  EXPECT_EQ(Main(m), (RECT{0, 0, 640, 480}));
}

// What every mode hands out at 540 x 960, and whether selecting it keeps the swap flag.
TEST(ArrangerManager, EveryModeAtPortraitOutput) {
  struct Case {
    int mode, sources;
    RECT content;
    bool swapKept;
    RECT main;
  };
  const RECT whole{0, 0, 540, 960};
  const std::vector<Case> cases = {
      {1, 1, whole, false, whole},
      {2, 1, {0, 240, 540, 720}, false, {0, 104, 540, 584}},
      {3, 1, {0, 240, 540, 912}, false, {0, 104, 540, 688}},
      {4, 1, {0, 240, 540, 1008}, false, {0, 104, 540, 868}},
      {5, 2, whole, true, {0, 104, 270, 584}},
      {6, 2, whole, true, whole},
      {7, 2, whole, false, whole},
      {8, 2, {0, 0, 80, 1}, false, {0, 0, 540, 192}},  // stand-in game arranger: 5 rectangles
      {9, 2, {0, 0, 90, 1}, false, {0, 0, 540, 320}},  // 3 rectangles
      {10, 2, {0, 0, 100, 1}, false, {0, 0, 540, 320}},
      {11, 2, {0, 0, 110, 1}, false, {0, 0, 540, 320}},
      {12, 0, whole, true, whole},
      {0, 0, whole, true, whole},
      {13, 0, whole, true, whole},
      {-1, 0, whole, true, whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    StandInCollaborators collab;
    CArrangerManager m(nullptr, &collab);
    m.UpdateResolution(540, 960);
    m.SetLayout(6);
    m.ToggleSwap();
    m.SetLayout(c.mode);
    EXPECT_EQ(m.GetLayoutMode(), c.mode);
    EXPECT_EQ(m.GetSourceCount(), c.sources);
    EXPECT_EQ(Content(m), c.content);
    EXPECT_EQ(m.IsSwapped(), c.swapKept);
    EXPECT_EQ(Main(m), c.main);
    EXPECT_TRUE(SizeIs(m.GetArrangerSize(), 540, 960));
    EXPECT_EQ(m.IsGameLayout(), c.mode >= 8 && c.mode <= 11);
  }
}

TEST(ArrangerManager, SourcesInDrawingOrderAndTheSwapFlag) {
  CArrangerManager m(nullptr);
  m.UpdateResolution(540, 960);
  m.SetLayout(2);
  EXPECT_EQ(InOrder(m, 1), (std::vector<RECT>{{0, 104, 540, 584}}));
  for (int bad : {0, -1, 4}) EXPECT_TRUE(InOrder(m, bad).empty());

  m.SetLayout(5);
  m.ToggleSwap();
  m.SetLayout(6);  // the swap flag survives 5 -> 6
  EXPECT_TRUE(m.IsSwapped());
  EXPECT_EQ(InOrder(m, 2), (std::vector<RECT>{{372, 399, 540, 699}, {0, 0, 540, 960}}));
  m.ToggleSwap();
  EXPECT_EQ(InOrder(m, 2), (std::vector<RECT>{{0, 0, 540, 960}, {372, 399, 540, 699}}));
  m.ToggleSwap();
  m.SetLayout(6);  // selecting the current mode changes nothing
  EXPECT_TRUE(m.IsSwapped());
  m.SetLayout(1);  // and 6 -> 1 clears it
  EXPECT_FALSE(m.IsSwapped());
  m.ToggleSwap();
  m.SetLayout(1);
  EXPECT_TRUE(m.IsSwapped());
}

TEST(ArrangerManager, GameModesPickTheArrangerByOutputShape) {
  StandInCollaborators collab;
  CArrangerManager m(nullptr, &collab);
  m.UpdateResolution(540, 960);
  m.SetOutputSize(960, 960, 1);
  m.SetLayout(9);
  ASSERT_NE(collab.lastLandscape, nullptr);
  EXPECT_EQ(collab.lastPortrait, nullptr);
  EXPECT_EQ(Content(m), (RECT{0, 0, 90, 2}));  // the landscape one
  EXPECT_EQ(collab.lastLandscape->GetOrientation(), 1);
  EXPECT_TRUE(SizeIs(m.GetArrangerSize(), 960, 960));

  m.SetOutputSize(540, 960, 1);
  m.SetLayout(1);
  m.SetLayout(10);
  ASSERT_NE(collab.lastPortrait, nullptr);
  EXPECT_EQ(Content(m), (RECT{0, 0, 100, 1}));
  EXPECT_EQ(collab.gameArrangersAlive.load(), 2);

  // The subtitle text goes to the current arranger.
  m.SetSubtitleText(L"round two");
  EXPECT_EQ(collab.lastPortrait->subtitle, L"round two");
  EXPECT_EQ(collab.lastLandscape->subtitle, L"");
}

TEST(ArrangerManager, SetLandscapeSwitchesGameArrangers) {
  StandInCollaborators collab;
  CArrangerManager m(nullptr, &collab);
  m.UpdateResolution(540, 960);

  // Outside the game modes only the orientation changes.
  m.SetLandscape(0);
  EXPECT_EQ(m.GetOrientation(), 0);
  EXPECT_EQ(m.GetSourceCount(), 1);
  EXPECT_EQ(collab.gameArrangersAlive.load(), 0);
  m.SetLandscape(1);

  m.SetOutputSize(960, 960, 1);
  m.SetLayout(10);
  EXPECT_EQ(Content(m), (RECT{0, 0, 100, 2}));
  m.SetLandscape(0);
  EXPECT_EQ(Content(m), (RECT{0, 0, 100, 1}));  // the portrait one is current now
  EXPECT_EQ(m.GetOrientation(), 0);
  EXPECT_EQ(collab.lastPortrait->GetOrientation(), 0);
  // It was made here and has the layout size and its rectangles, not 0 x 0 and the other's.
  EXPECT_TRUE(SizeIs(m.GetArrangerSize(), 960, 960));
  EXPECT_EQ(m.GetSourceCount(), 2);
  EXPECT_EQ(collab.lastPortrait->layouts, 1);
  m.SetLandscape(5);  // neither shape: the current arranger stays
  EXPECT_EQ(Content(m), (RECT{0, 0, 100, 1}));

  // A camera turning landscape in a game mode: the landscape arranger follows the new size.
  StandInCollaborators collab2;
  CArrangerManager g(nullptr, &collab2);
  g.UpdateResolution(540, 960);
  g.SetLayout(9);
  g.UpdateResolution(1280, 720);
  g.SetFpsFromCamera(30);
  g.SetLandscape(1);
  ASSERT_NE(collab2.lastLandscape, nullptr);
  EXPECT_TRUE(SizeIs(g.GetArrangerSize(), 1280, 720));
  EXPECT_EQ(g.GetSourceCount(), 2);
  EXPECT_EQ(Main(g), (RECT{0, 0, 1280, 240}));
}

// Source counts are never negative and output sizes never empty, whatever is missing.
TEST(ArrangerManager, NoEmptyOutputAndNoNegativeSourceCount) {
  {
    // Mode 8 with landscape output: the arranger lays out nothing, leaving no source place.
    StandInCollaborators collab;
    CArrangerManager m(nullptr, &collab);
    m.UpdateResolution(540, 960);
    m.SetOutputSize(1280, 720, 1);
    m.SetLayout(8);
    EXPECT_EQ(m.GetSourceCount(), 0);
    EXPECT_TRUE(InOrder(m, 1).empty());
    EXPECT_TRUE(SizeIs(m.GetArrangerSize(), 1280, 720));
  }
  for (bool withCollaborators : {false, true}) {
    // No game arranger to be had: the game modes lay out nothing at the requested size.
    StandInCollaborators collab;
    collab.makeGameArrangers = false;
    CArrangerManager m(nullptr, withCollaborators ? &collab : nullptr);
    m.UpdateResolution(540, 960);
    for (int mode : {8, 9, 10, 11}) {
      m.SetLayout(mode);
      EXPECT_EQ(m.GetSourceCount(), 0);
      EXPECT_TRUE(SizeIs(m.GetArrangerSize(), 540, 960));
      EXPECT_EQ(Content(m), (RECT{0, 0, 540, 960}));
      EXPECT_EQ(m.GetOrientation(), 1);
      m.SetLandscape(0);
      m.SetLandscape(1);
      m.SetSubtitleText(L"x");
      m.DrawOverlay(nullptr, 0);
      m.DrawOverlayTexture(540, 960, nullptr);
    }
  }
  {
    // A custom page selected before any resolution, and sizes without area.
    CArrangerManager m(nullptr);
    m.SelectLayoutPage(0);
    EXPECT_TRUE(SizeIs(m.GetArrangerSize(), 540, 960));
    m.SetOutputSize(0, 0, 1);
    m.SetOutputSize(-5, 100, 1);
    m.SetLayout(9);
    EXPECT_TRUE(SizeIs(m.GetArrangerSize(), 540, 960));
    m.SetLayout(1);
    m.UpdateResolution(0, 0);
    EXPECT_TRUE(SizeIs(m.GetArrangerSize(), 640, 480));
    m.UpdateResolution(540, 960);
    m.SetLayout(12);
    m.UpdateResolution(0, 0);
    EXPECT_TRUE(SizeIs(m.GetArrangerSize(), 540, 960));
    m.UpdateResolution(-1, -1);
    EXPECT_TRUE(SizeIs(m.GetArrangerSize(), 540, 960));
  }
}

TEST(ArrangerManager, CustomPages) {
  HWND main = Win32CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr);
  {
    CArrangerManager m(main);
    m.UpdateResolution(540, 960);
    EXPECT_EQ(m.GetPageCount(), 0);
    EXPECT_TRUE(m.SelectLayoutPage(3));
    EXPECT_EQ(m.GetPageCount(), 4);
    EXPECT_EQ(m.GetPageIndex(), 3);
    EXPECT_EQ(m.GetLayoutMode(), 1);  // selecting a page leaves the mode
    const RECT r{0, 0, 270, 480};
    EXPECT_EQ(m.GenItemID(), 1u);
    EXPECT_TRUE(m.SetCustomItem(1, 101, &r, 1));
    EXPECT_TRUE(m.SetLayoutName(L"page three"));

    m.SetLayout(6);
    m.SetLayout(12);  // the page selected last comes back
    EXPECT_EQ(m.GetPageIndex(), 3);
    EXPECT_EQ(m.GetSourceCount(), 0);
    EXPECT_EQ(m.GetCustomItemStreamId(1), 101u);
    wchar_t name[256];
    EXPECT_TRUE(m.GetLayoutName(name));
    EXPECT_STREQ(name, L"page three");

    // The page follows the resolution while it is current.
    m.UpdateResolution(1080, 1920);
    RECT got{};
    EXPECT_EQ(*m.GetCustomItemRect(&got, 1), (RECT{0, 0, 540, 960}));
    EXPECT_TRUE(SizeIs(m.GetArrangerSize(), 1080, 1920));

    // Element changes reach the main window.
    const RECT moved{10, 10, 100, 100};
    EXPECT_TRUE(m.SetCustomItemRect(1, &moved));
    EXPECT_TRUE(m.SetCustomItemFlag(1, 0));
    MSG msg;
    std::vector<UINT> seen;
    while (PeekMessageW(&msg, main, 0, 0, PM_REMOVE) > 0) seen.push_back(msg.message);
    EXPECT_EQ(seen, (std::vector<UINT>{UWM_STREAMS_LAYOUT_NAME_CHANGED, UWM_STREAMS_RECT_CHANGED,
                                       UWM_STREAMS_RECT_FLAG_CHANGED}));

    // Other pages hold their own elements.
    EXPECT_TRUE(m.SelectLayoutPage(0));
    std::vector<LayoutItem> items{LayoutItem{}};
    m.GetCustomItems(&items);
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(m.SelectLayoutPage(3));
    m.GetCustomItems(&items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].rect, moved);
    EXPECT_TRUE(m.SelectCustomItem(1));
    EXPECT_EQ(m.GetSelectedStream(), 101u);
    EXPECT_TRUE(m.GetSelectedItems(&items));
    EXPECT_TRUE(m.GetItemsOfStream(101, &items));
    EXPECT_TRUE(m.GetCustomStreamRect(101, &got));
    EXPECT_EQ(m.GetCustomItemType(1), 1);
    EXPECT_FALSE(m.GetCustomItemFlag(1));
    EXPECT_TRUE(m.SwapCustomItems(1, 1) == false);
    EXPECT_TRUE(m.RemoveCustomItem(1));
    EXPECT_TRUE(m.ClearCustomPage());
    EXPECT_EQ(m.GenItemID(), 1u);

    // Page numbers without bound would exhaust memory: refused, nothing changes.
    EXPECT_FALSE(m.SelectLayoutPage(CArrangerManager::kMaxCustomPages));
    EXPECT_FALSE(m.SelectLayoutPage(0xFFFFFFFFu));
    EXPECT_TRUE(m.SelectLayoutPage(CArrangerManager::kMaxCustomPages - 1));
    EXPECT_EQ(m.GetPageCount(), static_cast<int>(CArrangerManager::kMaxCustomPages));
  }
  DestroyWindow(main);
}

TEST(ArrangerManager, CustomOperationsWithoutAPage) {
  CArrangerManager m(nullptr);
  const RECT r{0, 0, 10, 10};
  EXPECT_FALSE(m.SetCustomItem(1, 101, &r, 1));
  EXPECT_FALSE(m.RemoveCustomItem(1));
  EXPECT_FALSE(m.ClearCustomPage());
  EXPECT_FALSE(m.SetCustomItemFlag(1, 1));
  EXPECT_FALSE(m.SetCustomItemRect(1, &r));
  EXPECT_FALSE(m.SwapCustomItems(1, 2));
  std::vector<LayoutItem> items{LayoutItem{}};
  m.GetCustomItems(&items);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(m.GetCustomItemType(1), 0);
  RECT out{5, 5, 5, 5};
  EXPECT_EQ(*m.GetCustomItemRect(&out, 1), (RECT{0, 0, 0, 0}));
  EXPECT_FALSE(m.GetCustomStreamRect(101, &out));
  EXPECT_FALSE(m.GetCustomItemFlag(1));
  EXPECT_EQ(m.GetCustomItemStreamId(1), 0u);
  EXPECT_FALSE(m.SelectCustomItem(1));
  EXPECT_EQ(m.GetSelectedStream(), 0u);
  items = {LayoutItem{}};
  EXPECT_FALSE(m.GetSelectedItems(&items));
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(m.GenItemID(), 0u);
  EXPECT_FALSE(m.GetItemsOfStream(101, &items));
  EXPECT_FALSE(m.SetLayoutName(L"x"));
  wchar_t name[256] = L"kept";
  EXPECT_FALSE(m.GetLayoutName(name));
  EXPECT_STREQ(name, L"kept");
  EXPECT_EQ(m.GetPageCount(), 0);
}

TEST(ArrangerManager, FrameRateFromTheCamera) {
  CArrangerManager m(nullptr);
  for (auto [camera, output] : {std::pair{0, 15}, {23, 15}, {24, 30}, {30, 30}, {-5, 15}, {120, 30}}) {
    m.SetFpsFromCamera(camera);
    EXPECT_EQ(m.GetFps(), output) << camera;
  }
}

// The output thread's CPU pass: the overlay through the manager, and sources drawn into custom
// elements that reach off the canvas, never write outside the frame.
TEST(ArrangerManager, CpuPassStaysInsideTheFrame) {
  StandInCollaborators collab;
  CArrangerManager m(nullptr, &collab);
  m.UpdateResolution(540, 960);
  m.SetLayout(2);
  GuardedFrame out(540, 960);
  m.Lock();
  m.DrawOverlay(&out.frame, m.GetSourceCount());
  m.Unlock();
  EXPECT_EQ(out.Px(0, 0)[0], 0);
  EXPECT_EQ(out.Px(0, 300)[0], GuardedFrame::kUntouched);
  m.SetLayout(6);
  m.DrawOverlay(&out.frame, 2);
  ASSERT_NE(collab.lastFilter, nullptr);
  EXPECT_EQ(collab.lastFilter->calls.back().rect, (RECT{372, 399, 540, 699}));

  // An element dragged partly and wholly off the canvas.
  m.SelectLayoutPage(0);
  m.SetLayout(12);
  const RECT partly{400, 800, 900, 1400}, wholly{-900, -900, -100, -100}, huge{-100000, -5, 100000, 5};
  m.SetCustomItem(1, 101, &partly, 2);
  m.SetCustomItem(2, 102, &wholly, 2);
  m.SetCustomItem(3, 103, &huge, 2);
  std::vector<uint8_t> picture(FrameStride(64, 24) * 48, 0x33);
  FrameDesc desc;
  desc.width = 64;
  desc.height = 48;
  desc.conversion = FRAME_BGR24_TO_BGR24;
  GuardedFrame canvas(540, 960);
  m.Lock();
  std::vector<LayoutItem> items;
  m.GetCustomItems(&items);
  for (const LayoutItem& item : items) CopyFrameToRect(&canvas.frame, &item.rect, picture.data(), desc);
  m.Unlock();
  EXPECT_TRUE(canvas.GuardsIntact());
  EXPECT_EQ(canvas.frame.pixels, canvas.mem.data() + GuardedFrame::kGuard);  // drawn in place
  EXPECT_NE(canvas.Px(539, 959)[0], GuardedFrame::kUntouched);
}

TEST(ArrangerManager, DestructionReleasesEverythingItMade) {
  StandInCollaborators collab;
  {
    CArrangerManager m(nullptr, &collab);
    m.UpdateResolution(540, 960);
    m.SetLayout(6);
    GuardedFrame out(540, 960);
    m.DrawOverlay(&out.frame, 2);
    m.SetOutputSize(540, 960, 1);
    m.SetLayout(9);
    m.SetOutputSize(960, 540, 1);
    m.SetLayout(1);
    m.SetLayout(9);
    m.SelectLayoutPage(5);
    EXPECT_EQ(collab.gameArrangersAlive.load(), 2);
    EXPECT_EQ(collab.filtersMade, 1);
  }
  EXPECT_EQ(collab.gameArrangersAlive.load(), 0);
  EXPECT_EQ(collab.filtersDestroyed, 1);
}

// Modes, sizes, orientation, frame rate, swap and pages change from several threads while an
// output thread runs frames under the lock; every frame sees a consistent layout.
TEST(ArrangerManager, SeveralThreadsAtOnce) {
  StandInCollaborators collab;
  CArrangerManager m(nullptr, &collab);
  m.UpdateResolution(540, 960);
  std::atomic<bool> stop{false};
  std::atomic<int> badFrames{0}, frames{0};
  // The writers start once a frame is drawn: however the threads are scheduled, frames are drawn
  // from the first change on, and the writers never finish before the output thread has begun.
  std::latch firstFrame(1);

  std::thread output([&] {
    GuardedFrame out(1080, 1920);
    std::vector<RECT> rects;
    std::vector<LayoutItem> items;
    while (!stop.load()) {
      m.Lock();
      const int count = m.GetSourceCount();
      m.GetRectsInOrder(&rects, count);
      m.GetCustomItems(&items);
      const ArrangerSize size = m.GetArrangerSize();
      if (count < 0 || rects.size() != static_cast<size_t>(count) || size.width < 1 || size.height < 1) ++badFrames;
      m.DrawOverlay(&out.frame, count);
      m.DrawOverlayTexture(size.width, size.height, nullptr);
      m.Unlock();
      if (frames.fetch_add(1) == 0) firstFrame.count_down();
    }
    if (!out.GuardsIntact()) ++badFrames;
  });
  auto run = [&](auto body) {
    return std::thread([&, body] {
      firstFrame.wait();
      for (int i = 0; i < 1500; ++i) body(i);
    });
  };
  const int sizes[][2] = {{540, 960}, {800, 600}, {1280, 720}, {360, 640}, {1080, 1920}, {960, 960}};
  std::vector<std::thread> writers;
  writers.push_back(run([&](int i) { m.SetLayout(i % 14); }));
  writers.push_back(run([&](int i) {
    const int* s = sizes[i % 6];
    if (i % 2) {
      m.UpdateResolution(s[0], s[1]);
    } else {
      m.SetOutputSize(s[0], s[1], 1);
    }
    m.SetLandscape(s[0] > s[1] ? 1 : 0);
  }));
  writers.push_back(run([&](int i) {
    m.SetFpsFromCamera(i % 40);
    m.ToggleSwap();
    m.SelectLayoutPage(static_cast<unsigned>(i % 4));
    const RECT r{i % 50, 0, 100 + i % 700, 200};
    m.SetCustomItem(1 + i % 3, 101, &r, 2);
    if (i % 10 == 0) m.ClearCustomPage();
    RECT c{};
    m.GetContentRect(&c, 1);
    m.GetMainRect(&c);
    (void)m.GetOrientation();
    (void)m.IsSwapped();
  }));
  for (std::thread& t : writers) t.join();
  stop.store(true);
  output.join();
  EXPECT_EQ(badFrames.load(), 0);
  EXPECT_GT(frames.load(), 0);
  EXPECT_TRUE(m.GetFps() == 15 || m.GetFps() == 30);
}
