// The region-selection windows on an X server of the test's own with two monitors, driven by the real
// X pointer: the veil over both monitors, the highlight under the pointer, a drawn region, a click
// that snaps to a window or to the innermost child window under it, see-through layered windows
// passed over, the size label's text, handle drags with their minimum size, and the reports to the
// owner.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would collide with gtest's names.
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "devices/CCaptureArea.h"
#include "devices/CCaptureFrame.h"
#include "devices/CCaptureTip.h"
#include "gdiplus/GdiText.h"
#include "protocol/WindowMessages.h"
#include "win32/screen.h"
#include "win32/windows.h"
#include "xvfb_display.h"

namespace {

std::vector<RECT>* g_reports = nullptr;

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_reports && msg == UWM_CAPTURE_AREA_SELECTED && wParam == 1 && lParam)
    g_reports->push_back(*reinterpret_cast<const RECT*>(lParam));
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The windows layer keeps its X connection for the process's life: the server, two monitors side by
// side, outlives every window and test of the process.
class TwoMonitorServer : public ::testing::Environment {
 public:
  void SetUp() override {
    display = std::make_unique<XvfbDisplay>(
        1920, 800, std::vector<XvfbDisplay::MonitorSpec>{{0, 0, 1280, 800}, {1280, 0, 640, 480}});
  }
  void TearDown() override { display.reset(); }
  std::unique_ptr<XvfbDisplay> display;
};
TwoMonitorServer* const g_server =
    static_cast<TwoMonitorServer*>(::testing::AddGlobalTestEnvironment(new TwoMonitorServer));

class CaptureAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_server->display && display_.ok());
    static bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = OwnerProc;
      wc.lpszClassName = L"CaptureAreaTestOwner";
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    g_reports = &reports_;
    owner_ = CreateWindowExW(0, L"CaptureAreaTestOwner", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(owner_, nullptr);
    // Made as the device tab makes them: pop-up windows, hidden, linked.
    constexpr DWORD kPopupDialog = 0x80C80000;
    ASSERT_NE(tip_.Create(nullptr, L"", kPopupDialog, 0), nullptr) << tip_.GetSkinError();
    ::ShowWindow(tip_.GetHWND(), SW_HIDE);
    ASSERT_NE(area_.Create(nullptr, L"", kPopupDialog, 0), nullptr);
    area_.SetOwnerWindow(owner_);
    area_.SetTipWnd(&tip_);
    ::ShowWindow(area_.GetHWND(), SW_HIDE);
    ASSERT_NE(frame_.Create(nullptr, L"", kPopupDialog, 0), nullptr);
    frame_.SetAreaWnd(&area_);
    frame_.SetTipWnd(&tip_);
    ::ShowWindow(frame_.GetHWND(), SW_HIDE);
  }
  void TearDown() override {
    if (owner_) DestroyWindow(owner_);
    g_reports = nullptr;
  }

  bool PumpUntil(const std::function<bool()>& cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      MSG msg;
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool Viewable(HWND h) {
    XWindowAttributes a{};
    return XGetWindowAttributes(display_.control(), Win32GetXWindow(h), &a) && a.map_state == IsViewable;
  }
  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(display_.control(), -1, x, y, CurrentTime);
    XSync(display_.control(), False);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(display_.control(), 1, down ? True : False, CurrentTime);
    XSync(display_.control(), False);
  }
  RECT AreaRect() {
    RECT r{};
    GetWindowRect(area_.GetHWND(), &r);
    return r;
  }
  // The veil is up and has seen the pointer at (x, y).
  void StartAt(int x, int y) {
    MoveTo(x, y);
    frame_.StartSelection();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(frame_.GetHWND()); }));
    MoveTo(x + 1, y);
    MoveTo(x, y);
    ASSERT_TRUE(PumpUntil([&] { return frame_.GetHighlight().right != 0; }));
  }
  // A click that snaps to the window under the pointer; the area ends idle.
  void SnapAt(int x, int y) {
    StartAt(x, y);
    Button(true);
    ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kDrawing; }));
    Button(false);
    ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kIdle && Viewable(area_.GetHWND()); }));
  }

  XvfbDisplay& display_ = *g_server->display;
  std::vector<RECT> reports_;
  HWND owner_ = nullptr;
  CCaptureTip tip_;
  CCaptureArea area_;
  CCaptureFrame frame_{nullptr, nullptr};
};

TEST_F(CaptureAreaTest, TheVeilCoversBothMonitorsAtHalfOpacityAndHighlightsTheWindowUnderThePointer) {
  display_.CreateSolidWindow(100, 100, 800, 600, 0xFF0000, "Target");
  StartAt(300, 300);
  EXPECT_TRUE(Same(frame_.GetBounds(), RECT{0, 0, 1920, 800})) << Text(frame_.GetBounds());
  RECT veil{};
  GetWindowRect(frame_.GetHWND(), &veil);
  EXPECT_TRUE(Same(veil, RECT{0, 0, 1920, 800})) << Text(veil);
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(frame_.GetHWND(), &key, &alpha, &flags));
  EXPECT_EQ(alpha, 128);
  EXPECT_EQ(flags, LWA_ALPHA);
  EXPECT_TRUE(Same(frame_.GetHighlight(), RECT{100, 100, 900, 700})) << Text(frame_.GetHighlight());
  // Over the second monitor with no window there: the monitor itself.
  MoveTo(1500, 300);
  ASSERT_TRUE(PumpUntil([&] {
    return Same(frame_.GetHighlight(), RECT{1280, 0, 1920, 480});
  })) << Text(frame_.GetHighlight());
  // The highlight shows translucent blue inside a purple border; the rest of the veil is white.
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(PumpUntil([&] {
    return Win32GetWindowPixels(frame_.GetHWND(), &pixels, &w, &h) && w == 1920 &&
           pixels[static_cast<size_t>(300) * w + 1500] == 0x3660FF;
  }));
  EXPECT_EQ(pixels[static_cast<size_t>(300) * w + 1000], 0xFFFFFFu);
  EXPECT_EQ(pixels[static_cast<size_t>(480) * w + 1500], 0xC63CB8u);
  EXPECT_TRUE(PumpUntil([&] { return Viewable(tip_.GetHWND()); }));
}

TEST_F(CaptureAreaTest, ADragAcrossBothMonitorsDrawsTheRegionAndAShortOneKeepsTheFirstMinimum) {
  StartAt(1000, 400);
  Button(true);
  ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kDrawing; }));
  EXPECT_TRUE(PumpUntil([&] { return !Viewable(frame_.GetHWND()); }));
  for (int x = 1050; x <= 1500; x += 50) MoveTo(x, 400 + (x - 1000) * 2 / 5);
  // While drawing, the area runs from 30 pixels above the press to the pointer.
  ASSERT_TRUE(PumpUntil([&] { return Same(AreaRect(), RECT{1000, 370, 1500, 600}); })) << Text(AreaRect());
  Button(false);
  ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kIdle; }));
  EXPECT_TRUE(Same(AreaRect(), RECT{1000, 370, 1500, 600})) << Text(AreaRect());
  // The tip is hidden with the release; the X server sees the unmap once the program's connection
  // has sent it, so the test waits for it there.
  EXPECT_TRUE(PumpUntil([&] { return !Viewable(tip_.GetHWND()); }));

  area_.Hide();
  StartAt(200, 300);
  Button(true);
  ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kDrawing; }));
  MoveTo(210, 305);
  MoveTo(220, 310);
  ASSERT_TRUE(PumpUntil([&] { return AreaRect().right == 220; }));
  Button(false);
  ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kIdle; }));
  EXPECT_TRUE(Same(AreaRect(), RECT{200, 270, 410, 430})) << Text(AreaRect());
}

// A quick hand, or a busy machine: the whole drag is made before the windows read their queue. The
// region still runs from the press to the release.
TEST_F(CaptureAreaTest, ADragMadeBeforeTheWindowsReadAnyOfItDrawsTheSameRegion) {
  StartAt(1000, 400);
  Button(true);
  for (int x = 1050; x <= 1500; x += 50) MoveTo(x, 400 + (x - 1000) * 2 / 5);
  Button(false);
  ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kIdle && Viewable(area_.GetHWND()); }));
  EXPECT_TRUE(PumpUntil([&] { return Same(AreaRect(), RECT{1000, 370, 1500, 600}); })) << Text(AreaRect());
}

TEST_F(CaptureAreaTest, AClickSnapsToTheWindowAndConfirmedHandleDragsReportTheRegionInsideTheFrame) {
  display_.CreateSolidWindow(100, 100, 800, 600, 0x00FF00, "Target");
  SnapAt(300, 300);
  EXPECT_TRUE(Same(AreaRect(), RECT{95, 65, 905, 705})) << Text(AreaRect());
  // The area is see-through inside its frame: the pointer reaches what lies below.
  EXPECT_FALSE(Win32HitsWindow(area_.GetHWND(), POINT{400, 300}));
  EXPECT_TRUE(Win32HitsWindow(area_.GetHWND(), POINT{2, 300}));

  // Not yet confirmed: a drag reports nothing at its end.
  area_.SetConfirmed();
  reports_.clear();
  // Onto the bottom-right handle, then dragged out.
  MoveTo(899, 699);
  MoveTo(900, 700);
  ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kBottomRight; }));
  Button(true);
  ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kDrag + 8; }));
  MoveTo(950, 720);
  MoveTo(1000, 750);
  ASSERT_TRUE(PumpUntil([&] { return Same(AreaRect(), RECT{95, 65, 1000, 750}); })) << Text(AreaRect());
  Button(false);
  ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kIdle; }));
  ASSERT_FALSE(reports_.empty());
  EXPECT_TRUE(Same(reports_.back(), RECT{103, 98, 992, 742})) << Text(reports_.back());

  // Dragged far up and left: the area keeps its minimum size from its top-left corner.
  MoveTo(996, 746);
  MoveTo(997, 747);
  ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kBottomRight; }));
  Button(true);
  ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kDrag + 8; }));
  MoveTo(300, 200);
  MoveTo(200, 150);
  ASSERT_TRUE(PumpUntil([&] { return Same(AreaRect(), RECT{95, 65, 305, 247}); })) << Text(AreaRect());
  Button(false);
  ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kIdle; }));
  EXPECT_TRUE(Same(reports_.back(), RECT{103, 98, 297, 239})) << Text(reports_.back());
}

// A plain X client window with a child and a grandchild, our own pop-up with a child window, and two
// see-through windows (one of ours, one of another client) lying over the client's child.
TEST_F(CaptureAreaTest, AClickSnapsToTheInnermostChildWindowAndPassesOverLayeredWindowsOfAlphaZero) {
  Display* x = display_.control();
  const Window client = display_.CreateSolidWindow(960, 120, 300, 400, 0x2040A0, "Nested");
  const Window child = XCreateSimpleWindow(x, client, 20, 30, 200, 150, 0, 0, 0x40A020);
  const Window grandchild = XCreateSimpleWindow(x, child, 10, 10, 80, 60, 0, 0, 0xA02040);
  // Stacked above the child but never mapped: not a snap target.
  const Window hidden = XCreateSimpleWindow(x, client, 0, 0, 300, 400, 0, 0, 0);
  XMapWindow(x, child);
  XMapWindow(x, grandchild);
  // Another client's window shown at opacity 0.
  const Window clear = XCreateSimpleWindow(x, DefaultRootWindow(x), 1120, 250, 50, 40, 0, 0, 0);
  XStoreName(x, clear, "Clear");
  const unsigned long transparent = 0;
  XChangeProperty(x, clear, XInternAtom(x, "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&transparent), 1);
  XMapWindow(x, clear);
  XSync(x, False);

  HWND own = CreateWindowExW(0, L"CaptureAreaTestOwner", L"own", WS_POPUP | WS_VISIBLE, 1300, 100, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
  HWND ownChild = CreateWindowExW(0, L"CaptureAreaTestOwner", L"own child", WS_CHILD | WS_VISIBLE, 50, 60, 100, 80, own,
                                  nullptr, nullptr, nullptr);
  HWND ownClear = CreateWindowExW(WS_EX_LAYERED, L"CaptureAreaTestOwner", L"own clear", WS_POPUP, 1100, 160, 60, 40,
                                  nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(own && ownChild && ownClear);
  ASSERT_TRUE(SetLayeredWindowAttributes(ownClear, 0, 0, LWA_ALPHA));
  ::ShowWindow(ownClear, SW_SHOWNA);

  struct Case {
    POINT at;
    RECT highlight;
    const char* what;
  };
  // Neighbours expect different highlights, so a highlight left from the case before never passes.
  const Case cases[] = {
      {{1100, 280}, {980, 150, 1180, 300}, "the client's child"},
      {{1000, 170}, {990, 160, 1070, 220}, "its grandchild"},
      {{1140, 270}, {980, 150, 1180, 300}, "the child under another client's window of opacity 0"},
      {{1200, 450}, {960, 120, 1260, 520}, "the client itself beside its child"},
      {{1130, 180}, {980, 150, 1180, 300}, "the child under our layered window of alpha 0"},
      {{1400, 200}, {1350, 160, 1450, 240}, "our pop-up's child window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartAt(c.at.x, c.at.y);
    EXPECT_TRUE(PumpUntil([&] { return Same(frame_.GetHighlight(), c.highlight); })) << Text(frame_.GetHighlight());
    ReleaseCapture();
    ::ShowWindow(frame_.GetHWND(), SW_HIDE);
  }

  // A click snaps to the child: its rectangle extended 30 pixels upward, grown by 5 on each side.
  StartAt(1100, 280);
  ASSERT_TRUE(PumpUntil([&] { return Same(frame_.GetHighlight(), RECT{980, 150, 1180, 300}); }));
  Button(true);
  ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kDrawing; }));
  Button(false);
  ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kIdle && Viewable(area_.GetHWND()); }));
  EXPECT_TRUE(Same(AreaRect(), RECT{975, 115, 1185, 305})) << Text(AreaRect());
  area_.Hide();

  DestroyWindow(ownClear);
  DestroyWindow(own);
  display_.Destroy(clear);
  XDestroyWindow(x, hidden);
  display_.Destroy(client);
}

// The label's pixels inside the area window (client pixels (2, 7)-(102, 29)).
std::vector<uint32_t> LabelPixels(HWND area) {
  std::vector<uint32_t> pixels, label;
  int w = 0, h = 0;
  if (!Win32GetWindowPixels(area, &pixels, &w, &h) || w < 102 || h < 29) return label;
  for (int y = 7; y < 29; ++y)
    for (int x = 2; x < 102; ++x) label.push_back(pixels[static_cast<size_t>(y) * w + x]);
  return label;
}

TEST_F(CaptureAreaTest, TheSizeLabelShowsTheFrameSizeInTextThatTheColourKeyLeavesVisible) {
  const Window target = display_.CreateSolidWindow(300, 200, 400, 300, 0x808080, "Sized");
  SnapAt(500, 350);
  ASSERT_TRUE(Same(AreaRect(), RECT{295, 165, 705, 505})) << Text(AreaRect());
  const std::vector<uint32_t> first = LabelPixels(area_.GetHWND());
  ASSERT_EQ(first.size(), 100u * 22u);
  // Light ink on the black box, on the left half where "406*310" stands, and never the pure white
  // that the window's colour key would make see-through (and click-through).
  int ink = 0, inkLeft = 0, black = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    const uint32_t p = first[i];
    EXPECT_NE(p, 0xFFFFFFu) << "pixel " << i % 100 << "," << i / 100;
    if (p == 0) ++black;
    if ((p & 0xFF) > 0x80 && ((p >> 8) & 0xFF) > 0x80 && ((p >> 16) & 0xFF) > 0x80) {
      ++ink;
      if (i % 100 < 50) ++inkLeft;
    }
  }
  EXPECT_GT(ink, 40);
  EXPECT_GT(inkLeft, ink / 2) << "the text is left-aligned";
  EXPECT_GT(black, 1000) << "the box behind the text stays black";
  // The label's rows above and below the text stay black: the line is centred in the box.
  for (int x = 0; x < 100; ++x) EXPECT_EQ(first[static_cast<size_t>(x)], 0u);
  for (int x = 0; x < 100; ++x) EXPECT_EQ(first[static_cast<size_t>(21) * 100 + x], 0u);

  // Another size, another text.
  MoveWindow(area_.GetHWND(), 295, 165, 1000, 500, TRUE);
  std::vector<uint32_t> second;
  ASSERT_TRUE(PumpUntil([&] {
    second = LabelPixels(area_.GetHWND());
    return second.size() == first.size() && second != first;
  }));
  area_.Hide();
  display_.Destroy(target);
}

// The size label near the top-left corner carries the whole area along, keeping its size, and a
// confirmed area reports the moved region at the end of the drag.
TEST_F(CaptureAreaTest, DraggingTheSizeLabelMovesTheWholeArea) {
  display_.CreateSolidWindow(100, 100, 800, 600, 0x00FF00, "Target");
  SnapAt(300, 300);
  ASSERT_TRUE(Same(AreaRect(), RECT{95, 65, 905, 705})) << Text(AreaRect());
  area_.SetConfirmed();
  reports_.clear();
  MoveTo(149, 82);
  MoveTo(150, 83);
  ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kLabel; }));
  Button(true);
  ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kDrag + (CCaptureArea::kLabel & 0xF); }));
  // In two steps: each step moves the area by the pointer's own move since the last one.
  MoveTo(200, 133);
  ASSERT_TRUE(PumpUntil([&] { return Same(AreaRect(), RECT{145, 115, 955, 755}); })) << Text(AreaRect());
  MoveTo(220, 143);
  ASSERT_TRUE(PumpUntil([&] { return Same(AreaRect(), RECT{165, 125, 975, 765}); })) << Text(AreaRect());
  Button(false);
  ASSERT_TRUE(PumpUntil([&] { return area_.GetState() == CCaptureArea::kIdle; }));
  ASSERT_FALSE(reports_.empty());
  EXPECT_TRUE(Same(reports_.back(), RECT{173, 158, 967, 757})) << Text(reports_.back());
}

TEST(CaptureAreaGeometry, HandleDragsAndLimits) {
  // A top-edge drag that would leave less than the minimum keeps the bottom.
  const RECT top = CCaptureArea::DragHandle(CCaptureArea::kTop, RECT{100, 100, 500, 400}, POINT{200, 300});
  EXPECT_TRUE(Same(top, RECT{100, 218, 500, 400})) << Text(top);
  const RECT left = CCaptureArea::DragHandle(CCaptureArea::kLeft, RECT{100, 100, 500, 400}, POINT{-50, 10});
  EXPECT_TRUE(Same(left, RECT{50, 100, 500, 400})) << Text(left);
  const auto handles = CCaptureArea::HandleMap(RECT{2, 28, 808, 638});
  EXPECT_TRUE(Same(handles.at(CCaptureArea::kBottomRight), RECT{803, 633, 808, 638}));
  EXPECT_TRUE(Same(handles.at(CCaptureArea::kTop), RECT{403, 28, 408, 33}));
}

}  // namespace
