// The preview in the main window of this process, with the real engine and the real X pointer
// (moves paced more than 10 ms apart, as the preview handles at most one a 10 ms): guidance
// rectangles picked, moved and resized through the selection boxes, overlays hovered and dragged,
// overlays pulled back inside a smaller output, and the mapping between preview and output.
#include <gtest/gtest.h>

// After gtest: Xlib's macros would collide with gtest's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CShmVideoChannel.h"
#include "EnginePanels.h"
#include "ShmFrameHeader.h"
#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "duilib_testing/CUITestDriver.h"
#include "edition.h"
#include "flairtext/IFlairtextManager.h"
#include "kit/GuideEvents.h"
#include "models/GuideSchedule.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "shell/CMasterVideoWnd.h"
#include "shell/CMasterWnd.h"
#include "win32/windows.h"

namespace {

constexpr wchar_t kChannel[] = L"SHM_PARTNER_LENSFEED_DATA_" EDITION_WIDE(EDITION_WORD_UPPER);

// The real pointer, moved as a user moves it: never two moves within the preview's 10 ms of its
// handling the one before (its 10 ms count from when it handles one, which on a busy machine is
// well after the move was made).
class Pointer {
 public:
  Pointer() : d_(XOpenDisplay(nullptr)) {}
  ~Pointer() {
    if (!d_) return;
    // A test that stopped half way must not leave the button held for the next one.
    XTestFakeButtonEvent(d_, 1, False, CurrentTime);
    XCloseDisplay(d_);
  }
  bool Ready() const { return d_ != nullptr; }
  Display* display() const { return d_; }
  // driver pumps the test thread's messages while the pointer waits, and the move is done once a
  // window of the thread has it. Without one (a move off every window) it is not waited for.
  void Move(POINT p, DuiLib::CUITestDriver* driver = nullptr) {
    auto pump = [&] {
      if (driver) driver->Pump();
    };
    while (GetTickCount64() - last_ <= 12) {
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &rx, &ry, &wx, &wy, &mask);
    const bool moves = rx != p.x || ry != p.y;
    const int before = driver ? driver->Seen(WM_MOUSEMOVE) : 0;
    XTestFakeMotionEvent(d_, -1, p.x, p.y, CurrentTime);
    XSync(d_, False);
    if (driver && moves) driver->PumpUntil([&] { return driver->Seen(WM_MOUSEMOVE) > before; }, 60000);
    last_ = GetTickCount64();
  }
  void Button(bool down) {
    XTestFakeButtonEvent(d_, 1, down ? True : False, CurrentTime);
    XSync(d_, False);
  }

 private:
  Display* d_;
  ULONGLONG last_ = 0;
};

RECT WindowRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}
POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Show(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CSettings::GetInstance()->LoadSettings();
    MarkGeneralGuidesShown();  // no start tour over the preview
    window_ = std::make_unique<CMasterWnd>();
    ASSERT_NE(window_->Create(nullptr, L"main", 0x96CA0000, 0, 0, 0, 965, 660), nullptr) << window_->GetSkinError();
    window_->ResizeClient(10, 10);
    window_->ShowWindow(true, false);
    driver_ =
        std::make_unique<DuiLib::CUITestDriver>(&window_->GetPaintManager(), DuiLib::CUITestDriver::Input::kXTest);
    ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(Hwnd()) && ClientWidth() > 10; }, 120000));
    engine_ = window_->GetStreams();
    preview_ = window_->GetPreview();
    ASSERT_TRUE(engine_ && preview_);
    ASSERT_TRUE(preview_->GetTempBox() && preview_->GetFixedBox() && preview_->GetEffectBox());
    ASSERT_TRUE(pointer_.Ready());
    ASSERT_TRUE(driver_->WaitMapped(PreviewHwnd()));
    // Start with the pointer away from the preview.
    pointer_.Move(POINT{1900, 1060});
  }
  void TearDown() override {
    driver_.reset();
    window_.reset();
  }

  HWND Hwnd() const { return window_->GetHWND(); }
  HWND PreviewHwnd() const { return preview_->GetHWND(); }
  int ClientWidth() const {
    RECT rc{};
    GetClientRect(Hwnd(), &rc);
    return rc.right - rc.left;
  }
  // A bound for failures only: a sanitizer build on a busy machine can take seconds over one step.
  bool Until(const std::function<bool()>& cond) { return driver_->PumpUntil(cond, 60000); }
  bool Visible(CSelectionalBox* box) const { return IsWindowVisible(box->GetHWND()) != FALSE; }
  // A canvas rectangle as the boxes place it on the screen.
  RECT CanvasToScreen(const RECT& canvas) const {
    RECT r = preview_->CanvasToPreviewRect(canvas);
    ClientRectToScreen(PreviewHwnd(), &r);
    return r;
  }
  // What the engine gets for a box: its rectangle in preview pixels, scaled to the canvas.
  RECT BoxToCanvas(CSelectionalBox* box) const {
    RECT r = WindowRect(box->GetHWND());
    ScreenRectToClient(PreviewHwnd(), &r);
    return preview_->PreviewToCanvasRect(r);
  }
  RECT StreamRect(unsigned id) const {
    RECT r{};
    engine_->GetStreamRect(id, &r);
    return r;
  }
  // Hovering brings up the temporary box on the element under the pointer.
  bool Hover(POINT screen, unsigned id) {
    pointer_.Move(POINT{screen.x + 3, screen.y + 3}, driver_.get());
    pointer_.Move(screen, driver_.get());
    return Until([&] {
             if (Visible(preview_->GetTempBox()) && preview_->GetTempBox()->ContainsScreenPoint(screen)) return true;
             // A handled move over the element the fixed box shows hides it first; move again.
             pointer_.Move(POINT{screen.x + 1, screen.y}, driver_.get());
             pointer_.Move(screen, driver_.get());
             return false;
           }) &&
           id != 0;
  }
  // Moves the pointer to p until cond holds: on a busy machine a move can reach the preview within
  // 10 ms of the one it handled before, and it drops it, so the pointer steps aside and back.
  bool MoveUntil(POINT p, const std::function<bool()>& cond) {
    pointer_.Move(p, driver_.get());
    return Until([&] {
      if (cond()) return true;
      pointer_.Move(POINT{p.x + 1, p.y}, driver_.get());
      pointer_.Move(p, driver_.get());
      return false;
    });
  }
  // Drags by (dx, dy) in steps, each step waiting until box has followed.
  bool DragBy(CSelectionalBox* box, POINT from, int dx, int dy, int steps) {
    const RECT start = WindowRect(box->GetHWND());
    pointer_.Button(true);
    if (!Until([&] { return box->IsTracking(); })) {
      ADD_FAILURE() << "the press did not start a drag";
      return false;
    }
    for (int i = 1; i <= steps; ++i) {
      const int sx = dx * i / steps, sy = dy * i / steps;
      pointer_.Move(POINT{from.x + sx, from.y + sy}, driver_.get());
      if (!Until([&] {
            const RECT r = WindowRect(box->GetHWND());
            if (r.left == start.left + sx && r.top == start.top + sy) return true;
            // On a busy machine a move can reach the preview within 10 ms of the one it handled
            // before, and it drops it: the pointer moves there again.
            pointer_.Move(POINT{from.x + sx + 1, from.y + sy}, driver_.get());
            pointer_.Move(POINT{from.x + sx, from.y + sy}, driver_.get());
            return false;
          })) {
        ADD_FAILURE() << "step " << i << ": box at " << Show(WindowRect(box->GetHWND())) << " from " << Show(start);
        return false;
      }
    }
    pointer_.Button(false);
    return Until([&] { return !box->IsTracking(); });
  }

  Pointer pointer_;
  std::unique_ptr<CMasterWnd> window_;
  std::unique_ptr<DuiLib::CUITestDriver> driver_;
  ISorvelStreams* engine_ = nullptr;
  CMasterVideoWnd* preview_ = nullptr;
};

// The preview's own picture (what the engine drew), top row first.
bool PreviewPicture(DuiLib::CUITestDriver* driver, HWND preview, std::vector<uint32_t>* pixels, int* w, int* h) {
  return driver->SettledScreenshot(preview, pixels, w, h);
}

int WhiteOnRow(const std::vector<uint32_t>& pixels, int w, int y, int left, int right) {
  int white = 0;
  for (int x = left; x < right; ++x) white += (pixels[static_cast<size_t>(y) * w + x] & 0xF0F0F0) == 0xF0F0F0;
  return white;
}

// The white pixels of the dashed top edge of an outline, which the engine's own scaling may put one
// row off the preview's.
int TopOutline(const std::vector<uint32_t>& pixels, int w, const RECT& r) {
  int most = 0;
  for (int y = std::max<int>(r.top - 1, 0); y <= r.top + 1; ++y)
    most = std::max(most, WhiteOnRow(pixels, w, y, r.left, r.right));
  return most;
}

TEST_F(PreviewTest, GuidanceRectangleIsPickedMovedAndResizedWithThePointer) {
  const SIZE canvas = preview_->GetCanvasSize();
  ASSERT_LE(canvas.cx, canvas.cy) << "the program starts with portrait output";
  engine_->SetLayoutMode(LAYOUT_CUSTOM);
  const unsigned id = engine_->GenItemID();
  const RECT start{canvas.cx / 4, canvas.cy / 4, canvas.cx / 4 + canvas.cx / 3, canvas.cy / 4 + canvas.cy / 6};
  ASSERT_TRUE(engine_->SetFillRect(id, &start));
  ASSERT_TRUE(engine_->SetRectFlag(id, true));
  ASSERT_EQ(preview_->ElementAt(Centre(start)), id);

  // Hover: the temporary box frames the element; its inside lets the pointer through.
  const RECT screen = CanvasToScreen(start);
  ASSERT_TRUE(Hover(Centre(screen), id));
  CSelectionalBox* temp = preview_->GetTempBox();
  EXPECT_TRUE(SameRect(WindowRect(temp->GetHWND()), screen)) << Show(WindowRect(temp->GetHWND()));
  POINT inside = Centre(screen);
  ScreenToClient(temp->GetHWND(), &inside);
  EXPECT_FALSE(Win32HitsWindow(temp->GetHWND(), inside));

  // A click inside the box reaches the preview: the element is selected and the fixed box shows.
  pointer_.Button(true);
  pointer_.Button(false);
  CSelectionalBox* fixed = preview_->GetFixedBox();
  ASSERT_TRUE(Until([&] { return Visible(fixed) && preview_->GetFixedHandler().GetElementId() == id; }));
  EXPECT_TRUE(SameRect(WindowRect(fixed->GetHWND()), screen));

  // A drag moves it; the engine's rectangle follows the box, within the preview's rounding.
  ASSERT_TRUE(Hover(Centre(screen), id));
  ASSERT_TRUE(DragBy(temp, Centre(screen), 40, 30, 4));
  RECT moved{};
  ASSERT_TRUE(Until([&] {
    moved = StreamRect(id);
    return SameRect(moved, BoxToCanvas(temp));
  })) << Show(moved)
      << " box " << Show(BoxToCanvas(temp));
  const double scale =
      static_cast<double>(canvas.cx) / (WindowRect(PreviewHwnd()).right - WindowRect(PreviewHwnd()).left);
  EXPECT_NEAR(moved.left, start.left + 40 * scale, scale + 1);
  EXPECT_NEAR(moved.top, start.top + 30 * scale, scale + 1);
  EXPECT_NEAR(moved.right - moved.left, start.right - start.left, 2);
  // The release selects it where it now is.
  ASSERT_TRUE(Until([&] { return Visible(fixed) && SameRect(WindowRect(fixed->GetHWND()), CanvasToScreen(moved)); }));

  // The preview shows the dashed outline in place; guidance rectangles never reach the output.
  SendMessageW(Hwnd(), UWM_HIDE_SELECTION_BOXES, 0, 0);
  EXPECT_FALSE(Visible(fixed));
  std::vector<uint32_t> shot;
  int w = 0, h = 0;
  const RECT outline = preview_->CanvasToPreviewRect(moved);
  ASSERT_TRUE(driver_->PumpUntil(
      [&] {
        return PreviewPicture(driver_.get(), PreviewHwnd(), &shot, &w, &h) &&
               TopOutline(shot, w, outline) > (outline.right - outline.left) / 4;
      },
      60000));
  const int whiteTop = TopOutline(shot, w, outline);
  EXPECT_LT(whiteTop, outline.right - outline.left - 4) << "dashed, not solid";
  const RECT old = preview_->CanvasToPreviewRect(start);
  EXPECT_LT(TopOutline(shot, w, RECT{old.left, old.top, std::min(old.right, outline.left), old.bottom}), 3)
      << "gone from its old place";
  CShmVideoChannel channel;
  ASSERT_EQ(channel.Open(kChannel, nullptr, canvas.cx, canvas.cy), 1);
  std::vector<uint8_t> frame(ShmFrameStride(canvas.cx, 24) * canvas.cy);
  channel.Read(frame.data(), canvas.cx, canvas.cy, 24);
  auto outputWhiteOnRow = [&](int y, int left, int right) {
    int white = 0;
    const size_t stride = ShmFrameStride(canvas.cx, 24);
    for (int x = left; x < right; ++x) {
      const uint8_t* p = frame.data() + (canvas.cy - 1 - y) * stride + x * 3;
      white += p[0] > 240 && p[1] > 240 && p[2] > 240;
    }
    return white;
  };
  EXPECT_LT(outputWhiteOnRow(moved.top, moved.left, moved.right), (moved.right - moved.left) / 4);
  channel.Close();

  // The bottom-right handle resizes, keeping the proportions.
  const RECT beforeResize = CanvasToScreen(moved);
  ASSERT_TRUE(Hover(Centre(beforeResize), id));
  const RECT tempRect = WindowRect(temp->GetHWND());
  ASSERT_TRUE(MoveUntil(POINT{tempRect.right - 2, tempRect.bottom - 2},
                        [&] { return temp->GetHitCode() == CSelectionalBox::kBottomRight; }));
  pointer_.Button(true);
  ASSERT_TRUE(MoveUntil(POINT{tempRect.right + 30, tempRect.bottom + 10},
                        [&] { return WindowRect(temp->GetHWND()).right == tempRect.right + 30; }));
  pointer_.Button(false);
  ASSERT_TRUE(Until([&] { return temp->GetHitCode() == 0 && Visible(fixed); }));
  const RECT resized = WindowRect(temp->GetHWND());
  const double ratio = static_cast<double>(tempRect.right - tempRect.left) / (tempRect.bottom - tempRect.top);
  EXPECT_EQ(resized.left, tempRect.left);
  EXPECT_EQ(resized.top, tempRect.top);
  EXPECT_NEAR(static_cast<double>(resized.right - resized.left) / (resized.bottom - resized.top), ratio, 0.05);
  ASSERT_TRUE(Until([&] { return SameRect(StreamRect(id), BoxToCanvas(temp)); }));

  // An edge handle dragged across the opposite edge stops at 10 pixels.
  ASSERT_TRUE(Hover(Centre(resized), id));
  const RECT r = WindowRect(temp->GetHWND());
  const POINT rightHandle{r.right - 2, (r.top + r.bottom) / 2};
  ASSERT_TRUE(MoveUntil(rightHandle, [&] { return temp->GetHitCode() == CSelectionalBox::kRight; }));
  pointer_.Button(true);
  ASSERT_TRUE(
      MoveUntil(POINT{r.left - 50, rightHandle.y}, [&] { return WindowRect(temp->GetHWND()).right == r.left + 10; }));
  pointer_.Button(false);
  ASSERT_TRUE(Until([&] { return SameRect(StreamRect(id), BoxToCanvas(temp)); }));
  EXPECT_EQ(WindowRect(temp->GetHWND()).bottom - WindowRect(temp->GetHWND()).top, r.bottom - r.top);

  // A rectangle set through the engine on the selected element moves its box.
  pointer_.Move(POINT{1900, 1060});
  SendMessageW(Hwnd(), UWM_SELBOX_END_TRACK, id, 0);
  ASSERT_TRUE(Visible(fixed));
  const RECT placed{canvas.cx / 8, canvas.cy / 2, canvas.cx / 8 + 120, canvas.cy / 2 + 90};
  ASSERT_TRUE(engine_->SetRect(id, &placed));
  ASSERT_TRUE(Until([&] { return SameRect(WindowRect(fixed->GetHWND()), CanvasToScreen(placed)); }))
      << Show(WindowRect(fixed->GetHWND()));
}

// An overlay's first report may come before its panel is laid out and cover its text alone; once laid
// out it covers the whole panel (and stands at its lasting offset from the base point).
bool LaidOut(const SubtitleItem& item, int panelWidth) { return item.bounds.right - item.bounds.left >= panelWidth; }

bool ItemOf(ISorvelStreams* engine, const wchar_t* group, const wchar_t* key, SubtitleItem* out) {
  std::vector<SubtitleItem> items(16);
  unsigned count = static_cast<unsigned>(items.size());
  if (!engine->GetFlairtextItems(group, items.data(), &count)) return false;
  for (unsigned i = 0; i < count; ++i) {
    if (std::wcscmp(items[i].key, key) == 0 && items[i].bounds.right > items[i].bounds.left) {
      *out = items[i];
      return true;
    }
  }
  return false;
}

TEST_F(PreviewTest, OverlayIsHoveredAndDraggedAndTheOutputFollows) {
  const SIZE canvas = preview_->GetCanvasSize();
  engine_->SetLayoutMode(LAYOUT_FULL);
  StartPanel(engine_, L"badge", L"Widget", 100, 200, 160, 80);
  SubtitleItem item{};
  ASSERT_TRUE(Until([&] { return ItemOf(engine_, L"Widget", L"badge", &item) && LaidOut(item, 160); }));
  RECT screen = preview_->LayoutToPreviewRect(item.bounds);
  ClientRectToScreen(PreviewHwnd(), &screen);

  // Hovering frames it with the effect box, which has no handles and carries no key.
  CSelectionalBox* box = preview_->GetEffectBox();
  pointer_.Move(POINT{Centre(screen).x + 2, Centre(screen).y}, driver_.get());
  pointer_.Move(Centre(screen), driver_.get());
  POINT probe = Centre(screen);
  ScreenToClient(PreviewHwnd(), &probe);
  int kind = 0;
  wchar_t key[CMasterVideoWnd::kKeyCapacity] = {};
  RECT found{};
  EXPECT_TRUE(preview_->HitTestEffectElement(probe, &kind, key, &found))
      << Show(item.bounds) << " mode " << engine_->GetLayoutMode();
  int tries = 0;
  ASSERT_TRUE(Until([&] {
    if (Visible(box)) return true;
    ++tries;
    pointer_.Move(POINT{Centre(screen).x + 1, Centre(screen).y}, driver_.get());
    pointer_.Move(Centre(screen), driver_.get());
    return false;
  }));
  // The overlay is animated: the box frames it as the engine reported it when the move was handled.
  EXPECT_TRUE(box->ContainsScreenPoint(Centre(screen))) << Show(WindowRect(box->GetHWND())) << tries;
  EXPECT_EQ(box->GetHandleMode(), 2);
  EXPECT_STREQ(preview_->GetEffectHandler().GetName(), L"");

  // A drag moves the overlay in the engine and in the output picture: the engine's base point moves
  // as far as the box (the overlay is animated, so its bounds stand at varying offsets from the base).
  POINT baseBefore{};
  ASSERT_TRUE(engine_->GetFlairtextBasePt(L"badge", &baseBefore));
  ASSERT_TRUE(DragBy(box, Centre(screen), -30, 60, 3));
  EXPECT_STREQ(preview_->GetEffectHandler().GetName(), L"badge");
  EXPECT_EQ(preview_->GetEffectHandler().GetIndex(), 3);
  ASSERT_TRUE(Until([&] { return !Visible(box); }));
  const double toLayout = 540.0 / (WindowRect(PreviewHwnd()).right - WindowRect(PreviewHwnd()).left);
  POINT base{};
  ASSERT_TRUE(Until([&] {
    driver_->Pump();
    return engine_->GetFlairtextBasePt(L"badge", &base) && base.y > baseBefore.y + 20;
  }));
  EXPECT_NEAR(base.x, baseBefore.x - 30 * toLayout, toLayout + 1);
  EXPECT_NEAR(base.y, baseBefore.y + 60 * toLayout, toLayout + 1);
  SubtitleItem after{};
  ASSERT_TRUE(Until([&] {
    return ItemOf(engine_, L"Widget", L"badge", &after) && std::abs(after.bounds.top - base.y) < 10;
  })) << Show(after.bounds)
      << " base " << base.x << "," << base.y;

  CShmVideoChannel channel;
  ASSERT_EQ(channel.Open(kChannel, nullptr, canvas.cx, canvas.cy), 1);
  std::vector<uint8_t> frame(ShmFrameStride(canvas.cx, 24) * canvas.cy);
  const double toCanvas = static_cast<double>(canvas.cx) / 540.0;
  auto inCanvas = [&](const RECT& b) {
    return RECT{static_cast<LONG>(b.left * toCanvas), static_cast<LONG>(b.top * toCanvas),
                static_cast<LONG>(b.right * toCanvas), static_cast<LONG>(b.bottom * toCanvas)};
  };
  auto whiteShare = [&](const RECT& r) {
    channel.Read(frame.data(), canvas.cx, canvas.cy, 24);
    const size_t stride = ShmFrameStride(canvas.cx, 24);
    int white = 0, total = 0;
    for (int y = r.top + 4; y < r.bottom - 4; ++y) {
      for (int x = r.left + 4; x < r.right - 4; ++x, ++total) {
        const uint8_t* p = frame.data() + (canvas.cy - 1 - y) * stride + x * 3;
        white += p[0] > 230 && p[1] > 230 && p[2] > 230;
      }
    }
    return total ? static_cast<double>(white) / total : 0.0;
  };
  // The white panel shows in the output where the engine now has it, below its old place.
  double share = 0;
  EXPECT_TRUE(Until([&] {
    if (!ItemOf(engine_, L"Widget", L"badge", &after)) return false;
    share = whiteShare(inCanvas(after.bounds));
    return share > 0.5 && after.bounds.top > item.bounds.bottom;
  })) << share
      << " at " << Show(after.bounds);
  channel.Close();
  engine_->StopAllFlairtexts();
}

TEST_F(PreviewTest, OverlaysOutsideASmallerOutputArePulledBackInside) {
  engine_->SetLayoutMode(LAYOUT_FULL);
  StartPanel(engine_, L"far", L"Subtitle", 600, 10, 100, 50);
  StartPanel(engine_, L"near", L"Widget", 20, 30, 100, 50);
  SubtitleItem far{}, nearItem{};
  ASSERT_TRUE(Until([&] {
    return ItemOf(engine_, L"Subtitle", L"far", &far) && LaidOut(far, 100) &&
           ItemOf(engine_, L"Widget", L"near", &nearItem) && LaidOut(nearItem, 100);
  }));
  // The far one's left edge lands past 540 - its width in portrait (x times 0.84375); what sticks out
  // is taken back in landscape units, and its base point moves by as much.
  const int width = far.bounds.right - far.bounds.left;
  const int portraitLeft = static_cast<int>(static_cast<float>(far.bounds.left) * 0.84375f);
  ASSERT_GT(portraitLeft + width, 540);
  const int expectedX = 600 - static_cast<int>(static_cast<float>(portraitLeft + width - 540) / 0.84375f);
  MSG stale;
  while (PeekMessageW(&stale, Hwnd(), UWM_EFFECT_MOVED, UWM_EFFECT_MOVED, PM_REMOVE)) {
  }

  SendMessageW(Hwnd(), UWM_OUTPUT_SIZE_CHANGED, 540, 960);
  POINT base{};
  ASSERT_TRUE(engine_->GetFlairtextBasePt(L"far", &base));
  EXPECT_EQ(base.x, expectedX);
  EXPECT_EQ(base.y, 10);
  ASSERT_TRUE(engine_->GetFlairtextBasePt(L"near", &base));
  EXPECT_EQ(base.x, 20);
  EXPECT_EQ(base.y, 30);
  // One message, for the element that moved, naming it.
  MSG moved;
  ASSERT_TRUE(PeekMessageW(&moved, Hwnd(), UWM_EFFECT_MOVED, UWM_EFFECT_MOVED, PM_REMOVE));
  EXPECT_STREQ(reinterpret_cast<const wchar_t*>(moved.wParam), L"far");
  EXPECT_FALSE(PeekMessageW(&moved, Hwnd(), UWM_EFFECT_MOVED, UWM_EFFECT_MOVED, PM_REMOVE));
  engine_->StopAllFlairtexts();
}

TEST_F(PreviewTest, PositionsMapBetweenPreviewAndOutputInBothOrientations) {
  struct Case {
    const char* name;
    int previewWidth, previewHeight, canvasWidth, canvasHeight;
    POINT preview, canvas, layout;
  } cases[] = {
      // 100 x 540 / 328 = 164.63 -> 165.
      {"portrait", 328, 580, 540, 960, {100, 100}, {165, 165}, {165, 165}},
      {"landscape, one to one", 640, 480, 640, 480, {100, 100}, {100, 100}, {100, 100}},
      {"square counts as portrait", 320, 320, 480, 480, {99, 10}, {149, 15}, {167, 17}},
  };
  const RECT saved = WindowRect(PreviewHwnd());
  const SIZE savedCanvas = preview_->GetCanvasSize();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoveWindow(PreviewHwnd(), 0, 80, c.previewWidth, c.previewHeight, FALSE);
    preview_->SetCanvasSize(c.canvasWidth, c.canvasHeight);
    const POINT canvas = preview_->PreviewToCanvasPoint(c.preview);
    EXPECT_EQ(canvas.x, c.canvas.x);
    EXPECT_EQ(canvas.y, c.canvas.y);
    const POINT layout = preview_->PreviewToLayoutPoint(c.preview);
    EXPECT_EQ(layout.x, c.layout.x);
    EXPECT_EQ(layout.y, c.layout.y);
    // Back again within one preview pixel.
    const RECT back = preview_->CanvasToPreviewRect(RECT{canvas.x, canvas.y, canvas.x + 10, canvas.y + 10});
    EXPECT_LE(std::abs(back.left - c.preview.x), 1);
    EXPECT_LE(std::abs(back.top - c.preview.y), 1);
  }
  MoveWindow(PreviewHwnd(), 0, 80, saved.right - saved.left, saved.bottom - saved.top, FALSE);
  preview_->SetCanvasSize(savedCanvas.cx, savedCanvas.cy);
}

}  // namespace
