// Guidance (co-host PK) mode with the real main window and engine: switching it on lays the sources
// out in the custom layout and builds the guidance page's rows, each change of a source reaches the
// assistant's queue as message 5006, switching off stores the sources in the settings, and the edit
// window moves a source within the output and refuses what lies outside. The preview outlines the
// shown source, and its selection box stays through a focus change only while the pointer is over
// the preview or the device tab's panel.
#include <gtest/gtest.h>

// After gtest: Xlib's macros would collide with gtest's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "MasterWndFixture.h"
#include "SystemTestSupport.h"
#include "devices/CDevManagerTab.h"
#include "devices/CGuidanceEditInfoWnd.h"
#include "duilib/CEditUI.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "protocol/QueueMessages.h"
#include "protocol/WindowMessages.h"
#include "shell/CMasterVideoWnd.h"

namespace {

constexpr UINT kKeyDown = 0x0100;
constexpr WPARAM kReturn = 0x0D, kEscape = 0x1B;
constexpr RECT kOutside{10, 950, 100, 1000};  // reaches below a 960-high output

struct Report {
  int index;
  bool visible;
  RECT rect;
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class GuidanceLayoutTest : public MasterWndTest {
 protected:
  void BeforeCreate() override {
    // Nothing placed, nothing shown, except a third source stored below the picture.
    GuidanceLayout stored;
    for (GuidanceSource& s : stored.sources) s.left = s.top = s.right = s.bottom = 0;
    stored.sources[2].left = kOutside.left;
    stored.sources[2].top = kOutside.top;
    stored.sources[2].right = kOutside.right;
    stored.sources[2].bottom = kOutside.bottom;
    CSettings::GetInstance()->SetGuidance(&stored);
  }
  void TearDown() override {
    MasterWndTest::TearDown();
    GuidanceLayout cleared;
    CSettings::GetInstance()->SetGuidance(&cleared);
  }

  CDevManagerTab* Tab() { return window_->GetDevTab(); }
  ISorvelStreams* Engine() { return window_->GetStreams(); }
  GuidanceLayout Stored() {
    GuidanceLayout g;
    CSettings::GetInstance()->GetGuidance(&g);
    return g;
  }
  std::vector<LayoutItem> Elements() {
    std::vector<LayoutItem> items;
    Engine()->GetAllRects(&items);
    return items;
  }
  // Every 5006 the dump has received so far, in order.
  static std::vector<Report> Reports(system_test::QueueDump& dump) {
    std::vector<Report> reports;
    for (const auto& m : dump.Messages()) {
      if (m.id != MSG_PARTNER_GUIDANCE_LAYOUT || m.payload.size() != sizeof(GuidanceRectRecord)) continue;
      GuidanceRectRecord r;
      std::memcpy(&r, m.payload.data(), sizeof(r));
      EXPECT_EQ(r.visible[1] | r.visible[2] | r.visible[3], 0);
      reports.push_back({r.index, r.visible[0] != 0, RECT{r.x, r.y, r.x + r.w, r.y + r.h}});
    }
    return reports;
  }
  // Waits for a report after the first `after` that matches.
  bool WaitReport(system_test::QueueDump& dump, size_t after, int index, bool visible, const RECT& rect) {
    return driver_->PumpUntil([&] {
      const std::vector<Report> reports = Reports(dump);
      for (size_t i = after; i < reports.size(); ++i)
        if (reports[i].index == index && reports[i].visible == visible && SameRect(reports[i].rect, rect)) return true;
      return false;
    });
  }
  void GuidanceOn() {
    PostMessageW(Hwnd(), UWM_GUIDANCE_MODE, 1, 0);
    ASSERT_TRUE(driver_->PumpUntil([&] {
      return Engine()->GetLayoutMode() == LAYOUT_CUSTOM && driver_->Find(L"GuidanceBtnAddPKSource3") != nullptr &&
             driver_->IsVisible(L"GuidancePKTab");
    }));
  }
  // As the settings window switches it off: the sources stored first, then the mode.
  void GuidanceOff() {
    SendMessageW(Hwnd(), UWM_GUIDANCE_RELOAD, 1, 0);
    PostMessageW(Hwnd(), UWM_GUIDANCE_MODE, 0, 0);
    ASSERT_TRUE(driver_->PumpUntil([&] { return driver_->Find(L"GuidanceBtnPKBeautify1") == nullptr; }));
  }
  SIZE Output() {
    SIZE output{};
    Engine()->GetOutputSize(&output);
    return output;
  }
};

TEST_F(GuidanceLayoutTest, SwitchingOnPlacesTheSourcesShowsTheFirstAndReportsTheLayout) {
  const SIZE output = Output();
  ASSERT_EQ(output.cx, 540);
  ASSERT_EQ(output.cy, 960);
  system_test::QueueDump dump("CastHelper", 100000);
  GuidanceOn();

  // Page 0: the two sources inside the output at their default places, the first shown although
  // the settings say hidden; the third lies outside and has no element, its row stays.
  const std::vector<LayoutItem> page0 = Elements();
  ASSERT_EQ(page0.size(), 2u);
  EXPECT_TRUE(SameRect(page0[0].rect, RECT{420, 830, 520, 930}));
  EXPECT_TRUE(SameRect(page0[1].rect, RECT{420, 720, 520, 820}));
  for (const LayoutItem& item : page0) EXPECT_EQ(item.type, StreamTypeBackground);
  EXPECT_EQ(page0[0].flag, 1);
  EXPECT_EQ(page0[1].flag, 0);
  EXPECT_EQ(Tab()->GetGuidanceElementIds(), (std::vector<unsigned>{1, 2, 3}));
  EXPECT_TRUE(driver_->IsEnabled(L"GuidanceBtnAddPKSource1"));
  EXPECT_FALSE(driver_->IsEnabled(L"GuidanceBtnAddPKSource2"));
  EXPECT_FALSE(driver_->IsSelected(L"GuidanceBtnPKBeautify2"));
  EXPECT_TRUE(driver_->IsVisible(L"GuidanceBtnPKBeautify3"));
  EXPECT_EQ(driver_->GetText(L"GuidanceOptPKSource2"), L"PK2");
  EXPECT_FALSE(driver_->IsVisible(L"PartnerTab"));
  EXPECT_FALSE(driver_->IsVisible(L"optDevSet"));
  const GuidanceLayout stored = Stored();
  EXPECT_EQ(stored.count, 3);
  EXPECT_EQ(stored.sources[0].show, 0);
  EXPECT_EQ(stored.sources[1].top, 720);
  EXPECT_EQ(stored.sources[2].top, kOutside.top);
  // The other pages hold the three sources hidden.
  ASSERT_TRUE(Engine()->SelectLayoutPage(9));
  const std::vector<LayoutItem> page9 = Elements();
  ASSERT_TRUE(Engine()->SelectLayoutPage(0));
  ASSERT_EQ(page9.size(), 3u);
  for (const LayoutItem& item : page9) EXPECT_EQ(item.flag, 0);
  EXPECT_TRUE(SameRect(page9[2].rect, kOutside));

  // The full layout: the whole output first, then the sources the engine places (not the third).
  ASSERT_TRUE(WaitReport(dump, 0, 2, false, RECT{420, 720, 520, 820}));
  std::vector<Report> reports = Reports(dump);
  size_t last = reports.size() - 1;
  while (reports[last].index != 2) --last;
  ASSERT_GE(last, 2u);
  const size_t start = last - 2;
  EXPECT_EQ(reports[start].index, 0);
  EXPECT_TRUE(SameRect(reports[start].rect, RECT{0, 0, 540, 960}));
  EXPECT_EQ(reports[start + 1].index, 1);
  EXPECT_TRUE(reports[start + 1].visible);
  for (const Report& r : reports) EXPECT_NE(r.index, 3);

  // A second switch-on does nothing.
  const size_t before = Reports(dump).size();
  PostMessageW(Hwnd(), UWM_GUIDANCE_MODE, 1, 0);
  PostMessageW(Hwnd(), UWM_STREAMS_GUIDANCE_ALL_LAYOUT, 0, 0);  // its resend marks the end
  ASSERT_TRUE(WaitReport(dump, before, 2, false, RECT{420, 720, 520, 820}));
  EXPECT_EQ(Elements().size(), 2u);
  EXPECT_EQ(Tab()->GetGuidanceElementIds().size(), 3u);

  // An orientation change sends the full layout again.
  const size_t beforeTurn = Reports(dump).size();
  PostMessageW(Hwnd(), UWM_STREAMS_ORIENTATION_CHANGED, 0, 0);
  ASSERT_TRUE(WaitReport(dump, beforeTurn, 2, false, RECT{420, 720, 520, 820}));
  EXPECT_EQ(Reports(dump)[beforeTurn].index, 0);
}

TEST_F(GuidanceLayoutTest, ShowToggleAndMovesReachTheAssistantAndSwitchingOffStoresTheSources) {
  system_test::QueueDump dump("CastHelper", 100000);
  GuidanceOn();
  const unsigned second = Tab()->GetGuidanceElementIds()[1];

  // Showing the second source: flag on, edit button enabled, stored, reported.
  size_t before = Reports(dump).size();
  ASSERT_TRUE(driver_->Click(L"GuidanceBtnPKBeautify2"));
  ASSERT_TRUE(WaitReport(dump, before, 2, true, RECT{420, 720, 520, 820}));
  EXPECT_TRUE(Engine()->GetRectFlag(second));
  EXPECT_TRUE(driver_->IsEnabled(L"GuidanceBtnAddPKSource2"));
  EXPECT_EQ(Stored().sources[1].show, 1);

  // The engine moving it reports its new place under its guidance index.
  before = Reports(dump).size();
  const RECT moved{30, 40, 230, 340};
  ASSERT_TRUE(Engine()->SetFillRect(second, &moved));
  ASSERT_TRUE(WaitReport(dump, before, 2, true, moved));

  // Hiding the first: flag off, edit button disabled, stored as hidden.
  const unsigned first = Tab()->GetGuidanceElementIds()[0];
  before = Reports(dump).size();
  ASSERT_TRUE(driver_->Click(L"GuidanceBtnPKBeautify1"));
  ASSERT_TRUE(WaitReport(dump, before, 1, false, RECT{420, 830, 520, 930}));
  EXPECT_FALSE(Engine()->GetRectFlag(first));
  EXPECT_FALSE(driver_->IsEnabled(L"GuidanceBtnAddPKSource1"));
  EXPECT_EQ(Stored().sources[0].show, 0);

  // Off stores page 0's sources, empties the custom layout and shows the partner page again.
  GuidanceOff();
  EXPECT_EQ(Engine()->GetLayoutMode(), LAYOUT_FULL);
  EXPECT_TRUE(driver_->IsVisible(L"PartnerTab"));
  EXPECT_TRUE(driver_->IsSelected(L"optDevSet"));
  GuidanceLayout stored = Stored();
  EXPECT_EQ(stored.sources[0].show, 0);
  EXPECT_EQ(stored.sources[1].show, 1);
  EXPECT_EQ(stored.sources[1].left, moved.left);
  EXPECT_EQ(stored.sources[1].bottom, moved.bottom);
  ASSERT_TRUE(Engine()->SelectLayoutPage(0));
  EXPECT_TRUE(Elements().empty());

  // On again: the same ids name the new elements, at the stored places, as stored shown.
  GuidanceOn();
  EXPECT_EQ(Tab()->GetGuidanceElementIds(), (std::vector<unsigned>{1, 2, 3}));
  const std::vector<LayoutItem> page0 = Elements();
  ASSERT_EQ(page0.size(), 2u);
  EXPECT_TRUE(SameRect(page0[1].rect, moved));
  EXPECT_EQ(page0[0].flag, 0);
  EXPECT_EQ(page0[1].flag, 1);
  EXPECT_FALSE(driver_->IsSelected(L"GuidanceBtnPKBeautify1"));
  EXPECT_TRUE(driver_->IsSelected(L"GuidanceBtnPKBeautify2"));
}

TEST_F(GuidanceLayoutTest, TheEditWindowMovesASourceWithinTheOutputAndRefusesTheRest) {
  GuidanceOn();
  CGuidanceEditInfoWnd* edit = Tab()->GetGuidanceEditWnd();
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(driver_->Click(L"GuidanceBtnAddPKSource1"));
  ASSERT_TRUE(driver_->WaitMapped(edit->GetHWND()));
  EXPECT_FALSE(IsWindowEnabled(Hwnd()));
  EXPECT_EQ(edit->GetElementId(), Tab()->GetGuidanceElementIds()[0]);
  EXPECT_EQ(Tab()->GetEditedGuidanceIndex(), 1);
  DuiLib::CUITestDriver editDriver(&edit->GetPaintManager());
  EXPECT_EQ(editDriver.GetText(L"XTextEdit"), L"420");
  EXPECT_EQ(editDriver.GetText(L"HTextEdit"), L"100");
  EXPECT_EQ(editDriver.GetText(L"okBtn"), L"更新");

  // What each edit accepts on a 540 x 960 output; a refused number stays in the edit, the stored
  // value does not change.
  struct Case {
    const wchar_t* edit;
    const wchar_t* text;
    int RECT::*field;
    int expected;  // the rectangle's field afterwards
  };
  edit->SetValues(10, 20, 100, 50);
  for (const Case& c : {Case{L"XTextEdit", L"540", &RECT::left, 10}, Case{L"XTextEdit", L"539", &RECT::left, 539},
                        Case{L"XTextEdit", L"0", &RECT::left, 0}, Case{L"WTextEdit", L"0", &RECT::right, 100},
                        Case{L"WTextEdit", L"540", &RECT::right, 540}, Case{L"YTextEdit", L"960", &RECT::top, 20},
                        Case{L"YTextEdit", L"12a", &RECT::top, 20}, Case{L"HTextEdit", L"960", &RECT::bottom, 980}}) {
    SCOPED_TRACE(std::wstring(c.edit) + L" " + c.text);
    editDriver.Find(c.edit)->SetText(c.text);
    ASSERT_TRUE(editDriver.Inject(c.edit, DUI_MSGTYPE_TEXTCHANGED));
    EXPECT_EQ(edit->GetEditRect().*c.field, c.expected);
    const std::wstring shown = editDriver.GetText(c.edit);
    EXPECT_EQ(shown, std::wstring(c.text) == L"12a" ? std::wstring(CGuidanceEditInfoWnd::kPromptText) : c.text);
  }
  // Typing works too, one change per character; leaving an empty edit shows the prompt.
  editDriver.Find(L"YTextEdit")->SetText(L"");
  ASSERT_TRUE(editDriver.Type(L"YTextEdit", L"75"));
  EXPECT_EQ(edit->GetEditRect().top, 75);
  editDriver.Find(L"HTextEdit")->SetText(L"");
  ASSERT_TRUE(editDriver.Inject(L"HTextEdit", DUI_MSGTYPE_KILLFOCUS));
  EXPECT_EQ(editDriver.GetText(L"HTextEdit"), CGuidanceEditInfoWnd::kPromptText);
  ASSERT_TRUE(editDriver.Inject(L"HTextEdit", DUI_MSGTYPE_SETFOCUS));
  EXPECT_EQ(editDriver.GetText(L"HTextEdit"), L"");

  // Update inside the output moves the source; flush with the right edge it does not. Both ask the
  // main window for a full resend.
  TapMessages();
  const unsigned id = edit->GetElementId();
  edit->SetValues(100, 200, 300, 400);
  ASSERT_TRUE(editDriver.Click(L"okBtn"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Seen()[UWM_STREAMS_GUIDANCE_ALL_LAYOUT].size() == 1; }));
  RECT placed{};
  ASSERT_TRUE(Engine()->GetStreamRect(id, &placed));
  EXPECT_TRUE(SameRect(placed, RECT{100, 200, 400, 600}));
  edit->SetValues(100, 200, 440, 400);
  ASSERT_TRUE(editDriver.Click(L"okBtn"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Seen()[UWM_STREAMS_GUIDANCE_ALL_LAYOUT].size() == 2; }));
  ASSERT_TRUE(Engine()->GetStreamRect(id, &placed));
  EXPECT_TRUE(SameRect(placed, RECT{100, 200, 400, 600}));

  // Enter presses nothing; Escape closes and gives the main window back its input.
  PostMessageW(edit->GetHWND(), kKeyDown, kReturn, 0);
  PostMessageW(edit->GetHWND(), kKeyDown, kEscape, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return !IsWindowVisible(edit->GetHWND()) && IsWindowEnabled(Hwnd()); }));
  EXPECT_TRUE(NoQuitPending());
  EXPECT_EQ(Seen()[UWM_STREAMS_GUIDANCE_ALL_LAYOUT].size(), 2u);

  // A hidden source's edit button opens nothing.
  ASSERT_TRUE(driver_->Click(L"GuidanceBtnPKBeautify1"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !driver_->IsSelected(L"GuidanceBtnPKBeautify1"); }));
  ASSERT_TRUE(driver_->Inject(L"GuidanceBtnAddPKSource1", DUI_MSGTYPE_CLICK));
  EXPECT_FALSE(IsWindowVisible(edit->GetHWND()));
  EXPECT_TRUE(IsWindowEnabled(Hwnd()));
}

TEST_F(GuidanceLayoutTest, ThePreviewOutlinesTheShownSource) {
  GuidanceOn();
  CMasterVideoWnd* preview = window_->GetPreview();
  ASSERT_NE(preview, nullptr);
  const std::vector<LayoutItem> sources = Elements();
  ASSERT_EQ(sources.size(), 2u);
  ASSERT_EQ(sources[0].flag, 1);
  const RECT outline = preview->CanvasToPreviewRect(sources[0].rect);
  std::vector<uint32_t> shot;
  int w = 0, h = 0;
  // The source's grey dashes on the black of a picture without a camera, on its top edge (the
  // engine's scaling of the small preview may put it a few rows off the preview's own).
  auto dashes = [&] {
    int most = 0;
    for (int y = std::max<int>(outline.top - 4, 0); y <= outline.top + 4; ++y) {
      int lit = 0;
      for (int x = outline.left; x < outline.right; ++x) lit += (shot[static_cast<size_t>(y) * w + x] & 0x606060) != 0;
      most = std::max(most, lit);
    }
    return most;
  };
  // Until the engine's first picture the window shows its own white background, which would pass
  // for an outline: the picture is the engine's once the source's inside is black.
  auto inside = [&] {
    return shot[static_cast<size_t>((outline.top + outline.bottom) / 2) * w + (outline.left + outline.right) / 2];
  };
  ASSERT_TRUE(driver_->PumpUntil([&] {
    return driver_->SettledScreenshot(preview->GetHWND(), &shot, &w, &h) && inside() == 0u &&
           dashes() > (outline.right - outline.left) / 4;
  })) << dashes();
  EXPECT_LT(dashes(), outline.right - outline.left - 2) << "dashed, not solid";
}

// The window system gives the main window the focus with the pointer in the named place.
class GuidanceFocusTest : public GuidanceLayoutTest {
 protected:
  void SetUp() override {
    GuidanceLayoutTest::SetUp();
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    GuidanceLayoutTest::TearDown();
  }
  void FocusWithPointerAt(POINT screen) {
    XTestFakeMotionEvent(display_, -1, screen.x, screen.y, CurrentTime);
    XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSetInputFocus(display_, Win32GetXWindow(Hwnd()), RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  POINT ScreenCentre(const RECT& client) {
    POINT p{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
    ClientToScreen(Hwnd(), &p);
    return p;
  }
  Display* display_ = nullptr;
};

TEST_F(GuidanceFocusTest, AFocusChangeKeepsTheSelectionBoxOnlyWithThePointerOverThePreviewOrThePanelAndAMoveDropsIt) {
  // The device page's panel, found while it shows (guidance mode hides the page, not its place).
  DuiLib::CControlUI* panelControl = Tab()->GetPanel();
  ASSERT_NE(panelControl, nullptr);
  const RECT panel = panelControl->GetPos();
  GuidanceOn();
  CMasterVideoWnd* preview = window_->GetPreview();
  CSelectionalBox* box = preview->GetFixedBox();
  const std::vector<LayoutItem> sources = Elements();
  ASSERT_FALSE(sources.empty());
  const unsigned id = sources[0].itemId;
  auto select = [&] {
    PostMessageW(Hwnd(), UWM_SELBOX_END_TRACK, id, 0);
    return driver_->PumpUntil(
        [&] { return IsWindowVisible(box->GetHWND()) && preview->GetFixedHandler().GetElementId() == id; });
  };
  ASSERT_GT(panel.right - panel.left, 0);
  RECT previewRect{};
  GetWindowRect(preview->GetHWND(), &previewRect);
  const POINT overPreview{(previewRect.left + previewRect.right) / 2, previewRect.top + 10};
  RECT client{};
  GetClientRect(Hwnd(), &client);
  // The title bar area: neither preview nor panel.
  POINT elsewhere{client.left + 5, client.top + 5};
  ClientToScreen(Hwnd(), &elsewhere);

  struct Case {
    const char* where;
    POINT pointer;
    bool kept;
  };
  for (const Case& c : {Case{"the panel", ScreenCentre(panel), true}, Case{"the preview", overPreview, true},
                        Case{"elsewhere", elsewhere, false}}) {
    SCOPED_TRACE(c.where);
    ASSERT_TRUE(select());
    const int before = window_->GetFocusesTaken();
    FocusWithPointerAt(c.pointer);
    ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetFocusesTaken() > before; }));
    EXPECT_EQ(IsWindowVisible(box->GetHWND()) != FALSE, c.kept);
  }
  // Moving the main window leaves no box behind.
  ASSERT_TRUE(select());
  RECT main{};
  GetWindowRect(Hwnd(), &main);
  MoveWindow(Hwnd(), main.left + 10, main.top, main.right - main.left, main.bottom - main.top, TRUE);
  EXPECT_FALSE(IsWindowVisible(box->GetHWND()));
}

}  // namespace
