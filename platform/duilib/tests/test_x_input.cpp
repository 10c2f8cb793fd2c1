// A window with one control of each class, driven through real X input (XTEST) and through window
// messages: what is drawn where, and which notifications come, in which order, with which fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "duilib/CComboUI.h"
#include "duilib/CListUI.h"
#include "duilib/CRenderEngine.h"
#include "duilib/WindowImplBase.h"
#include "duilib_testing/CUITestDriver.h"

#include "skin_folder.h"

using namespace DuiLib;
using Input = CUITestDriver::Input;

namespace {

// Each fixture test runs twice on a window built from AllControls.xml, once for each kind of
// input, and the two runs must agree on layout, pixels and notifications. The fixture creates and
// shows the window, attaches a CUITestDriver to its paint manager, waits for a settled picture and
// then clears the records, so a test sees only what it caused itself. The driver sends input and
// keeps the notifications; the window separately lists the clicks that reach its own handler. The
// last test stands apart, laying one window over another and reading the screen. Without a display
// the tests are skipped.
class SkinWnd : public WindowImplBase {
 public:
  explicit SkinWnd(std::wstring file) : file_(std::move(file)) {}
  std::vector<std::wstring> clicks;
  void OnClick(TNotifyUI& msg) override { clicks.push_back(msg.pSender->GetName()); }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"SkinWnd"; }
  CDuiString GetSkinFolder() override { return L""; }
  CDuiString GetSkinFile() override { return file_; }
  std::wstring file_;
};

// Away from the screen's origin, so that screen and client coordinates differ and mixing them up
// shows.
constexpr int kX = 40, kY = 40;

// Drops the top byte, leaving 0xRRGGBB. There is no range check: x must be below w and y below the
// picture's height. In a 480 wide picture (296, 102) is pixel 102 * 480 + 296 = 49256.
uint32_t At(const std::vector<uint32_t>& px, int w, int x, int y) {
  return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
}

class XInput : public ::testing::TestWithParam<Input> {
 protected:
  void SetUp() override {
    // Skipping returns from here with wnd still null, and TearDown runs all the same, which is why
    // it checks wnd.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    CPaintManagerUI::SetResourcePath(TestSkinFolder().c_str());
    wnd = std::make_unique<SkinWnd>(L"AllControls.xml");
    // Width and height are 0, so the size has to come from the skin; the layout test expects 480 x
    // 420.
    ASSERT_NE(wnd->Create(nullptr, L"all", WS_POPUP, 0, kX, kY, 0, 0), nullptr);
    hwnd = wnd->GetHWND();
    wnd->ShowWindow(true, false);
    pm = &wnd->GetPaintManager();
    driver = std::make_unique<CUITestDriver>(pm, GetParam());
    ASSERT_TRUE(driver->IsReady());
    ASSERT_TRUE(driver->SettledScreenshot(hwnd, &shot, &w, &h));
    // Showing the window and waiting for it may already have sent notifications; tests start from
    // none.
    driver->ClearRecords();
  }
  void TearDown() override {
    // The driver works on the window's paint manager, so it goes first.
    driver.reset();
    // A test may have closed the window already, so the kept handle is checked before use.
    if (wnd && IsWindow(hwnd)) DestroyWindow(hwnd);
    wnd.reset();
  }
  // Takes a fresh picture into shot, w and h. They do not follow the window by themselves, so call
  // this after a change and before reading pixels with At.
  bool Shot() { return driver->SettledScreenshot(hwnd, &shot, &w, &h); }
  // In client coordinates. The name must exist in the skin, as the lookup's result is used
  // directly.
  POINT Centre(LPCTSTR name) {
    const RECT& r = pm->FindControl(name)->GetPos();
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  std::unique_ptr<SkinWnd> wnd;
  HWND hwnd = nullptr;
  CPaintManagerUI* pm = nullptr;
  std::unique_ptr<CUITestDriver> driver;
  std::vector<uint32_t> shot;
  int w = 0, h = 0;
};

TEST_P(XInput, EveryControlIsDrawnWhereItsSkinPlacesIt) {
  struct Case {
    const wchar_t* name;
    RECT rect;
    uint32_t colour;
  };
  // Rectangles are in client coordinates with right and bottom exclusive. The colour is sampled 3
  // pixels in from the left and 3 up from the bottom: for btn, at (3, 37).
  const Case cases[] = {
      {L"btn", {0, 0, 80, 40}, 0xFF0000},          {L"opt1", {80, 0, 140, 40}, 0x00C000},
      {L"opt2", {140, 0, 200, 40}, 0x0000C0},      {L"lbl", {200, 0, 320, 40}, 0xFFFF00},
      {L"txt", {320, 0, 400, 40}, 0x00C0C0},       {L"ctl", {400, 0, 480, 40}, 0x800000},
      {L"edit", {0, 40, 150, 70}, 0xF0F0F0},       {L"slider", {150, 40, 350, 70}, 0xC0C0FF},
      {L"prog", {350, 40, 480, 70}, 0x808080},     {L"combo", {0, 70, 120, 100}, 0xFFFFFF},
      {L"rich", {120, 70, 270, 100}, 0xFFE0E0},    {L"cont", {270, 70, 480, 100}, 0x404040},
      {L"floatCtl", {280, 75, 310, 95}, 0xFF00FF}, {L"page0", {0, 100, 120, 220}, 0x008000},
      {L"list", {120, 100, 300, 220}, 0xE0E0E0},   {L"t0", {300, 100, 360, 160}, 0x101010},
      {L"t1", {360, 100, 420, 160}, 0x202020},     {L"t2", {420, 100, 480, 160}, 0x303030},
      {L"t3", {300, 160, 360, 220}, 0x505050},     {L"menu", {0, 220, 150, 280}, 0xF8F8F8},
      {L"vlTop", {150, 220, 250, 240}, 0x202080},  {L"vlRest", {150, 240, 250, 280}, 0x208020},
      {L"hl", {250, 220, 480, 280}, 0xA0A0A0},     {L"filler", {0, 280, 480, 420}, 0xFFFFFF},
  };
  // Checked before the loop because At needs the true width to find a pixel.
  ASSERT_EQ(w, 480);
  ASSERT_EQ(h, 420);
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    CControlUI* ctl = pm->FindControl(c.name);
    ASSERT_NE(ctl, nullptr);
    const RECT& r = ctl->GetPos();
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
    // Inside the lower left corner, clear of texts and borders.
    EXPECT_EQ(At(shot, w, c.rect.left + 3, c.rect.bottom - 3), c.colour);
  }
  // The hidden tab page is not drawn; the list's scroll bar (8 wide from the window's defaults)
  // shows its thumb at the top, since six rows do not fit.
  EXPECT_FALSE(pm->FindControl(L"page1")->IsVisible());
  auto* list = static_cast<CListUI*>(pm->FindControl(L"list"));
  ASSERT_NE(list->GetVerticalScrollBar(), nullptr);
  // The list is 120 high and its rows take 180, which leaves 60 to scroll.
  EXPECT_EQ(list->GetScrollRange().cy, 60);
  const RECT bar = list->GetVerticalScrollBar()->GetPos();
  // The bar takes the last 8 pixels of the list, 300 - 8 = 292, and the rows must end there too.
  EXPECT_EQ(bar.left, 292);
  EXPECT_EQ(bar.right, 300);
  EXPECT_EQ(At(shot, w, 296, 102), 0x9A9A9Au);
  EXPECT_EQ(pm->FindControl(L"li0")->GetPos().right, 292);
}

TEST_P(XInput, OptionClickIsReportedBeforeItsSelectionChanges) {
  ASSERT_TRUE(driver->Click(L"opt2"));
  // Keeps only the named types, each as "type:sender", in the order they arrived.
  const auto seq = driver->Sequence({L"buttondown", L"buttonup", L"click", L"selectchanged"});
  EXPECT_EQ(seq, (std::vector<std::wstring>{L"buttondown:opt2", L"buttonup:opt2", L"click:opt2", L"selectchanged:opt1",
                                            L"selectchanged:opt2"}));
  const RECT r = pm->FindControl(L"opt2")->GetPos();
  DWORD last = 0;
  for (const auto& rec : driver->GetRecords()) {
    SCOPED_TRACE(WideToUtf8(rec.type + L":" + rec.sender));
    EXPECT_EQ(rec.hwnd, hwnd);
    // Equal times are allowed, since several notifications can fall into the same tick.
    EXPECT_GE(rec.timestamp, last);
    last = rec.timestamp;
    if (rec.type == L"click") {
      EXPECT_FALSE(rec.senderSelected);  // reported before the option takes the selection
      EXPECT_STREQ(rec.senderClass.c_str(), L"OptionUI");
      // Left out for the message run, because a window message alone does not move the real
      // pointer.
      if (GetParam() == Input::kXTest) {
        // The point of a real click is where the pointer is.
        EXPECT_GE(rec.ptMouse.x, r.left);
        EXPECT_LT(rec.ptMouse.x, r.right);
        EXPECT_GE(rec.ptMouse.y, r.top);
        EXPECT_LT(rec.ptMouse.y, r.bottom);
      }
    }
    if (rec.type == L"selectchanged") {
      // At delivery the state has already changed: opt1 reports unselected with wParam 0, opt2
      // selected with 1.
      EXPECT_EQ(rec.senderSelected, rec.sender == L"opt2");
      EXPECT_EQ(rec.wParam, rec.sender == L"opt2" ? 1u : 0u);
    }
  }
  EXPECT_TRUE(driver->IsSelected(L"opt2"));
  EXPECT_FALSE(driver->IsSelected(L"opt1"));
  EXPECT_EQ(wnd->clicks, std::vector<std::wstring>{L"opt2"});
}

TEST_P(XInput, SliderDragReportsMovesThenTheReleasedValue) {
  ASSERT_TRUE(driver->DragSlider(L"slider", 80));
  EXPECT_EQ(driver->GetValue(L"slider"), 80);
  // These point into the driver's records, so nothing may clear or add records while they are in
  // use.
  std::vector<const CUITestDriver::Record*> values;
  for (const auto& rec : driver->GetRecords())
    if (rec.type.find(L"value") != std::wstring::npos) values.push_back(&rec);
  ASSERT_GE(values.size(), 2u);
  // Stops before the last entry, which is the release and is checked on its own below.
  for (size_t i = 0; i + 1 < values.size(); ++i) {
    EXPECT_EQ(values[i]->type, L"movevaluechanged");
    // The first move has no earlier one to compare with.
    if (i) {
      EXPECT_GE(values[i]->senderValue, values[i - 1]->senderValue);  // dragged rightwards
    }
  }
  EXPECT_EQ(values.back()->type, L"valuechanged");
  EXPECT_EQ(values.back()->senderValue, 80);
}

TEST_P(XInput, TypingFocusesTheEditAndReportsEachChange) {
  ASSERT_TRUE(driver->Type(L"edit", L"ab12"));
  EXPECT_EQ(driver->GetText(L"edit"), L"ab12");
  auto seq = driver->Sequence({L"setfocus", L"killfocus", L"textchanged"});
  // One change per character and a single setfocus, ahead of the first change.
  EXPECT_EQ(seq, (std::vector<std::wstring>{L"setfocus:edit", L"textchanged:edit", L"textchanged:edit",
                                            L"textchanged:edit", L"textchanged:edit"}));
  ASSERT_TRUE(driver->Type(L"edit", L"\bxyz789"));  // Backspace, then past the limit of 8
  // Backspace takes the 2 off "ab12"; x, y, z, 7 and 8 then fill "ab1" up to eight characters, and
  // the 9 is refused.
  EXPECT_EQ(driver->GetText(L"edit"), L"ab1xyz78");
  driver->ClearRecords();
  ASSERT_TRUE(driver->Click(L"btn"));
  // The old control loses the focus before the new one gains it, and both come before the click.
  EXPECT_EQ(driver->Sequence({L"killfocus", L"setfocus", L"click"}),
            (std::vector<std::wstring>{L"killfocus:edit", L"setfocus:btn", L"click:btn"}));
}

TEST_P(XInput, ComboDropDownOpensBelowTheComboAndPicksARow) {
  auto* combo = static_cast<CComboUI*>(pm->FindControl(L"combo"));
  // Cleared so that the check after the pick shows the pick itself set it.
  combo->SetSelectCloseFlag(false);
  ASSERT_TRUE(driver->Click(L"combo"));
  HWND drop = combo->GetDropWindow();
  ASSERT_NE(drop, nullptr);
  // The drop-down is a window of its own, placed on the screen, so the combo's rectangle is needed
  // in screen coordinates.
  RECT dr{}, cr = driver->GetScreenRect(L"combo");
  GetWindowRect(drop, &dr);
  EXPECT_EQ(dr.left, cr.left);
  EXPECT_EQ(dr.top, cr.bottom);
  EXPECT_EQ(dr.right - dr.left, 120);
  EXPECT_EQ(dr.bottom - dr.top, 60);  // the drop box height cuts the four rows
  std::vector<uint32_t> px;
  int dw = 0, dh = 0;
  ASSERT_TRUE(driver->SettledScreenshot(drop, &px, &dw, &dh));
  // Counts pixels whose blue byte is below 0x80 in a strip near the top left, as a sign that the
  // first row's text was drawn.
  int ink = 0;
  for (int y = 2; y < 22; ++y)
    for (int x = 2; x < 60; ++x) ink += (At(px, dw, x, y) & 0xFF) < 0x80;
  EXPECT_GT(ink, 5);  // the first row's text "一", one stroke
  // Opening the list alone is no choice.
  EXPECT_EQ(driver->CountOf(L"itemselect"), 0);

  ASSERT_TRUE(driver->PickComboItem(L"combo", 2));
  EXPECT_EQ(combo->GetDropWindow(), nullptr);
  EXPECT_EQ(driver->GetCurSel(L"combo"), 2);
  EXPECT_EQ(driver->GetText(L"combo"), L"three");
  EXPECT_TRUE(combo->GetSelectCloseFlag());
  ASSERT_EQ(driver->CountOf(L"itemselect"), 1);
  for (const auto& rec : driver->GetRecords()) {
    if (rec.type != L"itemselect") continue;
    EXPECT_EQ(rec.sender, L"combo");
    // For this notification wParam carries the chosen index, and the combo already holds it at
    // delivery.
    EXPECT_EQ(rec.wParam, 2u);
    EXPECT_EQ(rec.senderCurSel, 2);
  }
  // Opened again, a press outside closes it with no choice.
  driver->ClearRecords();
  ASSERT_TRUE(driver->Click(L"combo"));
  ASSERT_NE(combo->GetDropWindow(), nullptr);
  ASSERT_TRUE(driver->ClickAt(Centre(L"hl")));
  // The closing is waited for rather than expected at once, as it may need further messages to be
  // handled.
  EXPECT_TRUE(driver->PumpUntil([&] { return combo->GetDropWindow() == nullptr; }));
  EXPECT_EQ(driver->CountOf(L"itemselect"), 0);
  EXPECT_EQ(driver->GetCurSel(L"combo"), 2);
}

TEST_P(XInput, WheelAndThumbScrollTheList) {
  auto* list = static_cast<CListUI*>(pm->FindControl(L"list"));
  // Kept as a number, since the row's rectangle changes with scrolling.
  const int rowTop = pm->FindControl(L"li0")->GetPos().top;
  ASSERT_TRUE(driver->Wheel(L"li1", -1));  // towards the user: down
  // One notch moves the list by 30 pixels, half of its range of 60.
  EXPECT_EQ(list->GetScrollPos().cy, 30);
  ASSERT_TRUE(Shot());
  EXPECT_EQ(pm->FindControl(L"li0")->GetPos().top, rowTop - 30);
  // The thumb, dragged to the bottom, shows the end of the rows.
  const RECT thumb = list->GetVerticalScrollBar()->GetThumbRect();
  const POINT from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  // 200 pixels is more than the whole 120 high bar, so this also shows that the position stops at
  // the end of the range.
  ASSERT_TRUE(driver->Drag(from, POINT{from.x, from.y + 200}));
  EXPECT_EQ(list->GetScrollPos().cy, 60);
  ASSERT_TRUE(Shot());
  // Scrolled to the end, the bottom of the rows meets the list's own bottom edge.
  EXPECT_EQ(pm->FindControl(L"lce")->GetPos().bottom, 220);
  EXPECT_EQ(At(shot, w, 296, 217), 0x9A9A9Au);  // the thumb at the bottom of the rail
}

TEST_P(XInput, ChineseLabelAndTooltipHaveInkAndMeasure) {
  // Label text drawn: dark pixels inside the yellow label.
  const RECT r = pm->FindControl(L"lbl")->GetPos();
  // Any pixel that is not the label's pure yellow counts, so smoothed glyph edges are included.
  int ink = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) ink += At(shot, w, x, y) != 0xFFFF00;
  EXPECT_GT(ink, 60);
  for (int font : {0, 1}) {
    EXPECT_EQ(CRenderEngine::GetMissingGlyphCount(pm, L"中文标签", font), 0) << "font " << font;
    SIZE one = CRenderEngine::GetTextSize(pm, L"中文", font);
    SIZE two = CRenderEngine::GetTextSize(pm, L"中文中文", font);
    // Twice the text should be twice as wide; the 2 pixels allow for rounding.
    EXPECT_NEAR(two.cx, 2 * one.cx, 2);
    EXPECT_GE(one.cx, 2 * 10);
    EXPECT_GT(one.cy, 10);
  }
  // The tooltip: a pop-up after the pointer rests on the label, sized to its Chinese text.
  ASSERT_TRUE(driver->Hover(L"lbl"));
  HWND tip = nullptr;
  // The assignment inside the condition is intended: it keeps the handle for the checks below as
  // soon as the tooltip exists.
  ASSERT_TRUE(driver->PumpUntil([&] { return (tip = pm->GetToolTipWindow()) != nullptr; }));
  std::vector<uint32_t> px;
  int tw = 0, th = 0;
  ASSERT_TRUE(driver->SettledScreenshot(tip, &px, &tw, &th));
  SIZE text = CRenderEngine::GetTextSize(pm, L"中文提示", -1);
  // The pop-up is its text plus a fixed margin, 12 pixels in width and 6 in height.
  EXPECT_EQ(tw, text.cx + 12);
  EXPECT_EQ(th, text.cy + 6);
  int dark = 0;
  for (uint32_t p : px) dark += (p & 0xFF) < 0x60;
  EXPECT_GT(dark, 40);
  ASSERT_TRUE(driver->Click(L"lbl"));  // a press hides it
  EXPECT_EQ(pm->GetToolTipWindow(), nullptr);
}

TEST_P(XInput, InjectedNotificationsReachEveryNotifierInOrder) {
  ASSERT_TRUE(driver->Inject(L"btn", L"click"));
  ASSERT_TRUE(driver->Inject(L"li2", L"itemclick", 7));
  // With no filter this lists every record, so it also shows that injecting sends nothing beyond
  // the two.
  EXPECT_EQ(driver->Sequence(), (std::vector<std::wstring>{L"click:btn", L"itemclick:li2"}));
  // The given wParam must arrive unchanged.
  EXPECT_EQ(driver->GetRecords()[1].wParam, 7u);
  EXPECT_EQ(wnd->clicks, std::vector<std::wstring>{L"btn"});
  // A name that no control has is refused.
  EXPECT_FALSE(driver->Inject(L"nobody", L"click"));
}

// Googletest adds the returned text to each test's name, so it must be unique for each input and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, XInput, ::testing::Values(Input::kXTest, Input::kMessages),
                         [](const auto& info) { return info.param == Input::kXTest ? "XTest" : "Messages"; });

// Layered and round-cornered windows are cut to what their skin draws: the window below shows
// through the rest.
TEST(XWindows, LayeredWindowShowsTheWindowBelowWhereItDrawsNothing) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  CPaintManagerUI::SetResourcePath(TestSkinFolder().c_str());
  SkinWnd below(L"Plain.xml"), layered(L"Layered.xml");
  ASSERT_NE(below.Create(nullptr, L"below", WS_POPUP, 0, 500, 100, 0, 0), nullptr);
  below.ShowWindow(true, false);
  // Topmost, and at (550, 150) rather than (500, 100), so it lies over the lower window.
  ASSERT_NE(layered.Create(nullptr, L"layered", WS_POPUP, WS_EX_TOPMOST, 550, 150, 0, 0), nullptr);
  layered.ShowWindow(true, false);
  {
    // The inner scope ends the driver before either window is destroyed.
    CUITestDriver driver(&layered.GetPaintManager());
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    // The pictures themselves are not used; both calls only wait until the windows have finished
    // drawing.
    ASSERT_TRUE(driver.SettledScreenshot(below.GetHWND(), &px, &w, &h));
    ASSERT_TRUE(driver.SettledScreenshot(layered.GetHWND(), &px, &w, &h));
    std::vector<uint32_t> screen;
    // The drawn top half is blue, the undrawn bottom half and the cut corner show red from below.
    ASSERT_TRUE(driver.PumpUntil([&] {
      // The 200 x 200 area starts at the layered window's corner, so (100, 150) is screen point
      // (650, 300), in its lower half. It is polled because the screen can lag behind what the
      // windows have drawn.
      return driver.ScreenshotScreen(RECT{550, 150, 750, 350}, &screen) && At(screen, 200, 100, 150) == 0xFF0000;
    }));
    EXPECT_EQ(At(screen, 200, 100, 50), 0x0000FFu);
    // The point (1, 1) lies in the part cut off by the round corner, while (20, 20) is already
    // clear of it.
    EXPECT_EQ(At(screen, 200, 1, 1), 0xFF0000u);
    EXPECT_EQ(At(screen, 200, 20, 20), 0x0000FFu);
  }
  DestroyWindow(layered.GetHWND());
  DestroyWindow(below.GetHWND());
}

}  // namespace
