// Selection boxes over a bounds window, on this test process's own X server: the geometry of
// handle drags, what a box draws and lets through, drags by the owner kept inside the bounds, and a
// handle dragged with the real pointer.
#include <gtest/gtest.h>

// After gtest: Xlib's macros would collide with gtest's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "protocol/WindowMessages.h"
#include "shell/CSelBoxEventHandler.h"
#include "shell/CSelectionalBox.h"
#include "win32/windows.h"

namespace {

using Box = CSelectionalBox;

// ---- the geometry of a handle drag --------------------------------------------------------------

TEST(SelectionBoxGeometry, HandleDragsFollowThePointerWithinTheBoundsAndTheMinimum) {
  const RECT bounds{100, 100, 740, 580};
  struct Case {
    const char* name;
    int code;
    RECT box;
    POINT client;  // the pointer relative to the box
    RECT expected;
  } cases[] = {
      {"top edge up", Box::kTop, {300, 300, 500, 400}, {50, -30}, {300, 270, 500, 400}},
      {"top edge past the bounds", Box::kTop, {300, 300, 500, 400}, {50, -250}, {300, 100, 500, 400}},
      {"top edge past the bottom", Box::kTop, {300, 300, 500, 400}, {50, 150}, {300, 390, 500, 400}},
      {"bottom edge down", Box::kBottom, {300, 300, 500, 400}, {50, 130}, {300, 300, 500, 430}},
      {"bottom edge past the bounds", Box::kBottom, {300, 300, 500, 400}, {50, 400}, {300, 300, 500, 580}},
      {"bottom edge above the top", Box::kBottom, {300, 300, 500, 400}, {50, -20}, {300, 300, 500, 310}},
      {"left edge left", Box::kLeft, {300, 300, 500, 400}, {-40, 50}, {260, 300, 500, 400}},
      {"left edge past the bounds", Box::kLeft, {300, 300, 500, 400}, {-300, 50}, {100, 300, 500, 400}},
      {"right edge past the bounds", Box::kRight, {300, 300, 500, 400}, {600, 50}, {300, 300, 740, 400}},
      {"right edge left of the left", Box::kRight, {300, 300, 500, 400}, {3, 50}, {300, 300, 310, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const POINT screen{c.box.left + c.client.x, c.box.top + c.client.y};
    const RECT r = Box::ResizeByHandle(c.code, c.box, c.client, screen, c.box, bounds);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

TEST(SelectionBoxGeometry, CornerDragsKeepTheProportionsOfThePress) {
  const RECT bounds{100, 100, 740, 580};
  const RECT press{300, 300, 500, 400};  // 200 x 100
  struct Case {
    const char* name;
    int code;
    POINT pointer;  // screen
    RECT expected;
  } cases[] = {
      // 40 left of and 10 above the corner: relatively wider, so the height follows the width.
      {"top-left out", Box::kTopLeft, {260, 290}, {260, 280, 500, 400}},
      {"bottom-right out, taller", Box::kBottomRight, {520, 460}, {300, 300, 620, 460}},
      {"top-right in", Box::kTopRight, {450, 350}, {300, 325, 450, 400}},
      {"bottom-left out", Box::kBottomLeft, {200, 420}, {200, 300, 500, 450}},
      // Past the bounds: the edge stops there and the other dimension follows.
      {"top-left past the top", Box::kTopLeft, {0, 0}, {100, 200, 500, 400}},
      {"bottom-right past the right", Box::kBottomRight, {900, 420}, {300, 300, 740, 520}},
      // Across the fixed corner: the 10-pixel minimum, still 2:1.
      {"bottom-right across", Box::kBottomRight, {250, 250}, {300, 300, 320, 310}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RECT r = Box::ResizeByHandle(c.code, press, POINT{0, 0}, c.pointer, press, bounds);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

TEST(SelectionBoxGeometry, CornerDragOfAFlatPressRectangleResizesFreely) {
  const RECT bounds{100, 100, 740, 580};
  for (const RECT press : {RECT{300, 300, 300, 400}, RECT{300, 300, 500, 300}}) {
    const RECT r = Box::ResizeByHandle(Box::kBottomRight, press, POINT{0, 0}, POINT{420, 350}, press, bounds);
    EXPECT_EQ(r.left, press.left);
    EXPECT_EQ(r.top, press.top);
    EXPECT_EQ(r.right, 420);
    EXPECT_EQ(r.bottom, 350);
    const RECT tiny = Box::ResizeByHandle(Box::kBottomRight, press, POINT{0, 0}, POINT{301, 301}, press, bounds);
    EXPECT_EQ(tiny.right - tiny.left, 10);
    EXPECT_EQ(tiny.bottom - tiny.top, 10);
  }
}

TEST(SelectionBoxGeometry, EdgeHandlesWinWhereTheyOverlapTheCorners) {
  const auto map = Box::HandleMap(12, 12);
  // The walk is in code order, so a point in both the top handle and a corner finds the top one.
  const POINT p{4, 2};
  int found = 0;
  for (const auto& [code, r] : map) {
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
      found = code;
      break;
    }
  }
  EXPECT_EQ(found, Box::kTop);
}

// ---- boxes on the X server ------------------------------------------------------------------------

struct Posted {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Posted>* g_posted = nullptr;

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_posted && msg >= 0x400 && msg < 0x8000) g_posted->push_back({msg, wParam, lParam});
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class SelectionBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = OwnerProc;
      wc.lpszClassName = L"SelectionBoxTestWindow";
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    g_posted = &posted_;
    owner_ = CreateWindowExW(0, L"SelectionBoxTestWindow", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    bounds_ = CreateWindowExW(0, L"SelectionBoxTestWindow", L"bounds", WS_POPUP | WS_VISIBLE, 100, 100, 640, 480,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner_ && bounds_);
    handler_ = std::make_unique<CFixedSelBox>(owner_);
    handler_->SetElementId(7);
    box_ = std::make_unique<CSelectionalBox>();
    box_->SetBoundsWindow(bounds_);
    box_->SetEventHandler(handler_.get());
    ASSERT_NE(box_->Create(bounds_, L"", 0x96C80000, 0, 0, 0, 0, 0), nullptr);
    ::ShowWindow(box_->GetHWND(), SW_HIDE);
  }
  void TearDown() override {
    box_.reset();
    DestroyWindow(bounds_);
    DestroyWindow(owner_);
    g_posted = nullptr;
  }

  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  bool PumpUntil(const std::function<bool()>& cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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
  RECT BoxRect() const {
    RECT r{};
    GetWindowRect(box_->GetHWND(), &r);
    return r;
  }
  std::vector<Posted> Of(UINT message) const {
    std::vector<Posted> out;
    for (const Posted& p : posted_) {
      if (p.message == message) out.push_back(p);
    }
    return out;
  }
  uint32_t Pixel(int x, int y) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    Win32GetWindowPixels(box_->GetHWND(), &pixels, &w, &h);
    return x < w && y < h ? pixels[static_cast<size_t>(y) * w + x] : 0xDEAD;
  }

  std::vector<Posted> posted_;
  HWND owner_ = nullptr;
  HWND bounds_ = nullptr;
  std::unique_ptr<CFixedSelBox> handler_;
  std::unique_ptr<CSelectionalBox> box_;
};

constexpr uint32_t kFrame = 0x3660FF, kInside = 0xFFFFFF;

TEST_F(SelectionBoxes, DrawsFrameAndHandlesByModeAndLetsThePointerThroughItsInside) {
  struct Case {
    int mode;
    bool edgeHandles, cornerHandles;
  } cases[] = {{0, true, true}, {1, false, true}, {2, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    box_->SetHandleMode(c.mode);
    box_->MoveBox(RECT{200, 200, 300 + c.mode, 260});  // a new size each time: drawn again
    const int w = 100 + c.mode;
    EXPECT_TRUE(IsWindowVisible(box_->GetHWND()));
    EXPECT_EQ(Pixel(0, 30), kFrame);
    EXPECT_EQ(Pixel(w - 1, 59), kFrame);
    EXPECT_EQ(Pixel(50, 30), kInside);
    EXPECT_EQ(Pixel(w / 2, 2), c.edgeHandles ? kFrame : kInside);     // top handle
    EXPECT_EQ(Pixel(2, 30), c.edgeHandles ? kFrame : kInside);        // left handle
    EXPECT_EQ(Pixel(w - 3, 57), c.cornerHandles ? kFrame : kInside);  // bottom-right handle
    EXPECT_FALSE(Win32HitsWindow(box_->GetHWND(), POINT{50, 30}));
    EXPECT_TRUE(Win32HitsWindow(box_->GetHWND(), POINT{0, 30}));
  }
  // Every placement and every hide reaches the fixed box's owner.
  Pump();
  const auto shown = Of(UWM_SELBOX_SHOWN);
  box_->ShowBox(SW_HIDE);
  Pump();
  ASSERT_EQ(Of(UWM_SELBOX_SHOWN).size(), shown.size() + 1);
  EXPECT_EQ(Of(UWM_SELBOX_SHOWN).back().wParam, 7u);
  EXPECT_EQ(Of(UWM_SELBOX_SHOWN).back().lParam, 0);
  EXPECT_FALSE(IsWindowVisible(box_->GetHWND()));
}

TEST_F(SelectionBoxes, DragByTheOwnerStaysInsideTheBoundsAndReportsEveryStep) {
  box_->MoveBox(RECT{200, 200, 300, 250});
  Pump();
  posted_.clear();
  box_->DragTo(POINT{500, 500});  // not tracking: nothing moves
  EXPECT_EQ(BoxRect().left, 200);

  box_->SetTracking(true);
  box_->SetDragPoint(POINT{250, 220});
  box_->DragTo(POINT{280, 240});
  EXPECT_EQ(BoxRect().left, 230);
  EXPECT_EQ(BoxRect().top, 220);
  // Far beyond the bottom-right corner: the box stops on the border...
  box_->DragTo(POINT{2000, 2000});
  EXPECT_EQ(BoxRect().right, 740);
  EXPECT_EQ(BoxRect().bottom, 580);
  // ...and follows again by the pointer's movement from where it stopped (the pointer would be at
  // (690, 550) had the box not stopped).
  box_->DragTo(POINT{680, 530});
  EXPECT_EQ(BoxRect().right, 730);
  EXPECT_EQ(BoxRect().bottom, 560);
  box_->DragTo(POINT{-1000, -1000});
  EXPECT_EQ(BoxRect().left, 100);
  EXPECT_EQ(BoxRect().top, 100);
  EXPECT_EQ(BoxRect().right - BoxRect().left, 100);
  Pump();
  const auto moves = Of(UWM_SELBOX_RECT_CHANGED);
  ASSERT_EQ(moves.size(), 4u);
  for (const Posted& p : moves) {
    EXPECT_EQ(reinterpret_cast<HWND>(p.wParam), box_->GetHWND());
    EXPECT_EQ(p.lParam, 7);
  }
  // A placement without tracking is reported only when the size changes.
  box_->SetTracking(false);
  posted_.clear();
  box_->MoveBox(RECT{300, 300, 400, 350});
  box_->MoveBox(RECT{300, 300, 420, 350});
  Pump();
  EXPECT_EQ(Of(UWM_SELBOX_RECT_CHANGED).size(), 1u);
}

TEST_F(SelectionBoxes, AHandleDraggedWithTheRealPointerResizesTheBox) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  SetWindowPos(bounds_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  box_->MoveBox(RECT{300, 300, 500, 400});
  SetWindowPos(box_->GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  Pump();
  auto viewable = [d](HWND h) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, Win32GetXWindow(h), &a) && a.map_state == IsViewable;
  };
  ASSERT_TRUE(PumpUntil([&] { return viewable(bounds_) && viewable(box_->GetHWND()); }));
  auto fake = [d](const std::function<void()>& f) {
    f();
    XSync(d, False);
  };
  // Onto the bottom-right handle, button up: the box takes the pointer and the handle's cursor.
  fake([d] { XTestFakeMotionEvent(d, -1, 495, 390, CurrentTime); });
  fake([d] { XTestFakeMotionEvent(d, -1, 497, 397, CurrentTime); });
  ASSERT_TRUE(PumpUntil([&] { return box_->GetHitCode() == Box::kBottomRight; }));
  EXPECT_EQ(GetCapture(), box_->GetHWND());
  EXPECT_EQ(Win32CursorId(GetCursor()), 32642);  // IDC_SIZENWSE
  fake([d] { XTestFakeButtonEvent(d, 1, True, CurrentTime); });
  fake([d] { XTestFakeMotionEvent(d, -1, 597, 437, CurrentTime); });
  ASSERT_TRUE(PumpUntil([&] { return BoxRect().right == 597; }));
  fake([d] { XTestFakeButtonEvent(d, 1, False, CurrentTime); });
  ASSERT_TRUE(PumpUntil([&] { return !Of(UWM_SELBOX_END_TRACK).empty(); }));
  // 2:1 kept: the width follows the pointer, the height the width.
  const RECT r = BoxRect();
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 300);
  EXPECT_EQ(r.right, 597);
  EXPECT_EQ(r.bottom, 448);
  EXPECT_EQ(box_->GetHitCode(), 0);
  EXPECT_FALSE(Of(UWM_SELBOX_RECT_CHANGED).empty());
  // Off the handles the box lets the pointer go again.
  fake([d] { XTestFakeMotionEvent(d, -1, 450, 310, CurrentTime); });
  fake([d] { XTestFakeMotionEvent(d, -1, 450, 300, CurrentTime); });
  ASSERT_TRUE(PumpUntil([&] { return GetCapture() == nullptr; }));
  XCloseDisplay(d);
}

}  // namespace
