// The toolkit driven as a user would: a window built from a skin, mouse and keys through its
// message handler, notifications recorded in the order the notifiers received them.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "duilib/CComboUI.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CEditUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CSliderUI.h"
#include "duilib/CTabLayoutUI.h"
#include "duilib/WindowImplBase.h"

#include "skin_folder.h"
#include "temp_folder.h"

using namespace DuiLib;

namespace {

// Most tests here share a fixture that loads Sample.xml into a 400 x 300 window, adds a Recorder
// as notifier and renders once into memory, so that controls have positions before input is aimed
// at them. The helpers turn a control's rectangle into mouse messages for the paint manager, and
// results are read from the recorder, from the window's own click list and from the controls. The
// recorder copies each notification as it arrives, because the sender may change afterwards. The
// builder tests do without the fixture. The resource path is static state shared by all paint
// managers, so it is set before a skin is loaded.
struct Recorder : INotifyUI {
  struct Entry {
    std::wstring type, sender;
    WPARAM w;
    // The sender's selection during delivery, not after it; false for a sender that is no option.
    bool selectedAtTime;
  };
  std::vector<Entry> got;
  void Notify(TNotifyUI& m) override {
    // A null sender is allowed: it is recorded with an empty name and as not selected.
    auto* opt = m.pSender ? static_cast<COptionUI*>(m.pSender->GetInterface(L"Option")) : nullptr;
    got.push_back({m.sType, m.pSender ? std::wstring(m.pSender->GetName()) : L"", m.wParam, opt && opt->IsSelected()});
  }
};

// A custom class the callback knows; "Unknownish" it does not.
struct Callback : IDialogBuilderCallback {
  // Null tells the builder that the class is unknown here too, which is how "Unknownish" gets into
  // its warnings.
  CControlUI* CreateControl(LPCTSTR cls) override { return EqualsNoCase(cls, L"Fancy") ? new CControlUI : nullptr; }
};

class SampleWnd : public WindowImplBase {
 public:
  explicit SampleWnd(std::wstring file) : file_(std::move(file)) {}
  std::vector<std::wstring> clicks;
  bool inited = false;
  // True only if the control tree was already built and searchable by name when this was called.
  void InitWindow() override { inited = m_PaintManager.FindControl(L"btnOk") != nullptr; }
  void OnClick(TNotifyUI& msg) override { clicks.push_back(msg.pSender->GetName()); }
  CControlUI* CreateControl(LPCTSTR cls) override { return cb.CreateControl(cls); }
  Callback cb;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"SampleWnd"; }
  CDuiString GetSkinFolder() override { return L""; }
  CDuiString GetSkinFile() override { return file_; }
  std::wstring file_;
};

// The point is in client coordinates; wParam 0 means no button or modifier key is flagged as held,
// and the result is dropped.
void Mouse(CPaintManagerUI& pm, UINT msg, POINT p) {
  LRESULT r;
  pm.MessageHandler(msg, 0, MakeMouseLParam(p.x, p.y), r);
}
// Integer midpoint: a control from 0 to 80 across gives x = 40.
POINT Centre(CControlUI* c) {
  const RECT& r = c->GetPos();
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
// The move comes first, as with a real pointer, so the control is under the mouse before the
// press. The centre is worked out anew for each message, so it follows a control that moves in
// between.
void Click(CPaintManagerUI& pm, CControlUI* c) {
  Mouse(pm, msg::kMouseMove, Centre(c));
  Mouse(pm, msg::kLButtonDown, Centre(c));
  Mouse(pm, msg::kLButtonUp, Centre(c));
}

class DuilibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CPaintManagerUI::SetResourcePath(TestSkinFolder().c_str());
    wnd = new SampleWnd(L"Sample.xml");
    // If this fails, googletest skips the test body but still runs TearDown, with pm left null.
    ASSERT_NE(wnd->Create(nullptr, L"sample", WS_POPUP, 0, 10, 10, 400, 300), nullptr);
    pm = &wnd->GetPaintManager();
    // Added after Create, so notifications sent while the window is being built are not recorded.
    pm->AddNotifier(&rec);
    std::vector<uint32_t> px(400 * 300);
    pm->Render(px.data(), 400, 300);  // lays the tree out
  }
  void TearDown() override {
    // The handle is checked because Create may have failed; the window goes before the object that
    // handles its messages.
    if (wnd->GetHWND()) DestroyWindow(wnd->GetHWND());
    delete wnd;
  }
  SampleWnd* wnd = nullptr;
  CPaintManagerUI* pm = nullptr;
  Recorder rec;
};

TEST_F(DuilibTest, SkinBuildsWithFontsPositionsAndCustomAttributes) {
  EXPECT_TRUE(wnd->inited);
  ASSERT_NE(pm->GetFontInfo(1), nullptr);
  EXPECT_EQ(pm->GetFontInfo(1)->iSize, 12);
  EXPECT_TRUE(pm->GetFontInfo(1)->bBold);
  CControlUI* ok = pm->FindControl(L"btnOk");
  EXPECT_EQ(ok->GetPos().left, 0);
  EXPECT_EQ(ok->GetWidth(), 80);
  EXPECT_EQ(ok->GetHeight(), 40);
  // The option starts where the 80 wide button ends.
  EXPECT_EQ(pm->FindControl(L"optA")->GetPos().left, 80);
  EXPECT_STREQ(pm->FindControl(L"lbl")->GetCustomAttribute(L"key_name"), L"k1");
  // A missing attribute must read as an empty string; EXPECT_STREQ would tell a null pointer apart
  // from it.
  EXPECT_STREQ(pm->FindControl(L"lbl")->GetCustomAttribute(L"missing"), L"");
  EXPECT_NE(pm->FindControl(L"custom"), nullptr);
  EXPECT_EQ(pm->FindControl(L"nobody"), nullptr);
  EXPECT_EQ(pm->FindControl(POINT{5, 5}), ok);
  EXPECT_STREQ(ok->GetClass(), L"ButtonUI");
}

// Unknown names are warnings, not errors: the builder must still return a tree.
TEST(DuilibBuilder, UnknownClassesAndAttributesAreReportedWithFileAndLine) {
  CPaintManagerUI::SetResourcePath(TestSkinFolder().c_str());
  CPaintManagerUI pm;
  Callback cb;
  CDialogBuilder b;
  CControlUI* root = b.Create(L"Sample.xml", nullptr, &cb, &pm);
  ASSERT_NE(root, nullptr);
  std::string all;
  // Joined into one text, so the checks depend neither on the order of the warnings nor on how
  // many there are.
  for (auto& w : b.GetWarnings()) all += w + "\n";
  EXPECT_NE(all.find("Sample.xml:23: unknown control class \"Unknownish\""), std::string::npos) << all;
  EXPECT_NE(all.find("Sample.xml:10: unknown attribute \"key_name\""), std::string::npos) << all;
  // The tree was never attached to pm, so the test deletes it itself, while pm still exists.
  delete root;
}

TEST(DuilibBuilder, MissingOrBrokenSkinFailsTheWindowWithoutCrash) {
  CPaintManagerUI::SetResourcePath(TestSkinFolder().c_str());
  SampleWnd w(L"NoSuchSkin.xml");
  EXPECT_EQ(w.Create(nullptr, L"x", WS_POPUP, 0, 0, 0, 10, 10), nullptr);
  EXPECT_NE(w.GetSkinError().find("NoSuchSkin.xml"), std::string::npos);
  CDialogBuilder b;
  // The Button is never closed, so this is malformed XML rather than a missing file.
  EXPECT_EQ(b.CreateFromText("<Window><Button name='a'></Window>"), nullptr);
  EXPECT_FALSE(b.GetLastError().empty());
}

TEST_F(DuilibTest, OptionClickIsReportedBeforeSelectionAndDeselectionIsReported) {
  Click(*pm, pm->FindControl(L"optB"));
  std::vector<std::wstring> seq;
  for (auto& e : rec.got)
    if (e.type == L"click" || e.type == L"selectchanged") seq.push_back(e.type + L":" + e.sender);
  // The click comes first, then the option losing the selection, then the one gaining it.
  ASSERT_EQ(seq, (std::vector<std::wstring>{L"click:optB", L"selectchanged:optA", L"selectchanged:optB"}));
  for (auto& e : rec.got) {
    if (e.type == L"click") {
      EXPECT_FALSE(e.selectedAtTime);  // not yet selected when clicked
    }
  }
  EXPECT_EQ(wnd->clicks, (std::vector<std::wstring>{L"optB"}));
  auto* a = static_cast<COptionUI*>(pm->FindControl(L"optA"));
  rec.got.clear();
  // With false as second argument the selection still moves, and optB loses it, but nobody is
  // notified.
  a->Selected(true, false);
  EXPECT_TRUE(rec.got.empty());
  EXPECT_FALSE(static_cast<COptionUI*>(pm->FindControl(L"optB"))->IsSelected());
}

TEST_F(DuilibTest, SliderDragEditTypingComboPickAndTabs) {
  auto* s = static_cast<CSliderUI*>(pm->FindControl(L"slider"));
  const RECT& r = s->GetPos();
  int y = (r.top + r.bottom) / 2;
  Mouse(*pm, msg::kLButtonDown, POINT{r.left + 5, y});
  Mouse(*pm, msg::kMouseMove, POINT{r.left + 100, y});
  // One pixel inside, since the right edge itself is already outside the rectangle; releasing
  // there must give the full value of 100.
  Mouse(*pm, msg::kLButtonUp, POINT{r.right - 1, y});
  EXPECT_EQ(s->GetValue(), 100);
  std::vector<std::wstring> seq;
  for (auto& e : rec.got)
    if (e.sender == L"slider" && e.type.find(L"value") != std::wstring::npos) seq.push_back(e.type);
  ASSERT_GE(seq.size(), 2u);
  EXPECT_EQ(seq.back(), L"valuechanged");
  EXPECT_EQ(seq.front(), L"movevaluechanged");

  auto* edit = static_cast<CEditUI*>(pm->FindControl(L"edit"));
  Click(*pm, edit);
  // Drops the records of the focusing click, so that only typing is counted below.
  rec.got.clear();
  LRESULT lr;
  for (wchar_t ch : std::wstring(L"中文abcdef")) pm->MessageHandler(msg::kChar, ch, 0, lr);
  EXPECT_EQ(std::wstring(edit->GetText()), L"中文abc");  // limited to 5
  // Eight characters are typed and five fit; the three refused ones must send nothing.
  EXPECT_EQ(rec.got.size(), 5u);
  Click(*pm, pm->FindControl(L"btnOk"));
  bool killed = false;
  for (auto& e : rec.got) killed |= e.type == L"killfocus" && e.sender == L"edit";
  EXPECT_TRUE(killed);

  auto* combo = static_cast<CComboUI*>(pm->FindControl(L"combo"));
  // Cleared first, to show that a silent SelectItem leaves the flag alone while PickItem sets it.
  combo->SetSelectCloseFlag(false);
  rec.got.clear();
  combo->SelectItem(1, false, false);
  EXPECT_TRUE(rec.got.empty());
  EXPECT_EQ(std::wstring(combo->GetText()), L"two");
  EXPECT_FALSE(combo->GetSelectCloseFlag());
  EXPECT_TRUE(combo->PickItem(0));
  EXPECT_TRUE(combo->GetSelectCloseFlag());
  ASSERT_EQ(rec.got.size(), 1u);
  EXPECT_EQ(rec.got[0].type, L"itemselect");

  auto* tabs = static_cast<CTabLayoutUI*>(pm->FindControl(L"tabs"));
  // A refused index returns false; the accepted one must hide the old page as it shows the new.
  EXPECT_FALSE(tabs->SelectItem(2));
  EXPECT_TRUE(tabs->SelectItem(1));
  EXPECT_FALSE(pm->FindControl(L"page0")->IsVisible());
  EXPECT_TRUE(pm->FindControl(L"page1")->IsVisible());
}

TEST_F(DuilibTest, NotifierRemovedDuringDeliveryGetsNothingMore) {
  struct Remover : INotifyUI {
    CPaintManagerUI* pm;
    INotifyUI* victim;
    void Notify(TNotifyUI&) override { pm->RemoveNotifier(victim); }
  };
  Recorder late;
  Remover rm;
  rm.pm = pm;
  rm.victim = &late;
  pm->RemoveNotifier(&rec);
  // The remover goes in ahead of its victim, so the removal happens while the victim is still
  // waiting for the same notification.
  pm->AddNotifier(&rm);
  pm->AddNotifier(&late);
  pm->SendNotify(pm->FindControl(L"btnOk"), L"click");
  EXPECT_TRUE(late.got.empty());
}

TEST_F(DuilibTest, PaintedWindowShowsControlsWhereTheSkinPlacesThem) {
  ShowWindow(wnd->GetHWND(), SW_SHOW);
  UpdateWindow(wnd->GetHWND());
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(Win32GetWindowPixels(wnd->GetHWND(), &px, &w, &h));
  // The samples below index by row times width, so a wrong width must stop the test: row 2, column
  // 390 is pixel 2 * 400 + 390 = 1190.
  ASSERT_EQ(w, 400);
  // The red button's corner, and the white background right of the label.
  EXPECT_EQ(px[static_cast<size_t>(2 * w + 2)] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(px[static_cast<size_t>(2 * w + 390)] & 0xFFFFFF, 0xFFFFFFu);
}

// A slider's fill image covers the value's share of the bar only, even where its dest names a
// wider place: right of the value the window shows what lies beneath.
TEST_F(DuilibTest, ASlidersFillStaysWithinTheValuesShare) {
  TempFolder folder;
  const std::string png = folder.path() + "/fill.png";
  cairo_surface_t* blue = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_t* cr = cairo_create(blue);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  ASSERT_EQ(cairo_surface_write_to_png(blue, png.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(blue);

  auto* slider = static_cast<CSliderUI*>(pm->FindControl(L"slider"));
  ASSERT_NE(slider, nullptr);
  // The dest is 400 wide on purpose, so that only the slider's value can keep the fill from
  // reaching offset 150.
  slider->SetForeImage((L"file='" + Utf8ToWide(png) + L"' dest='0,0,400,10'").c_str());
  slider->SetValue(50);
  ShowWindow(wnd->GetHWND(), SW_SHOW);
  UpdateWindow(wnd->GetHWND());
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(Win32GetWindowPixels(wnd->GetHWND(), &px, &w, &h));
  const RECT r = slider->GetPos();
  // The middle of the dest's ten rows.
  const int y = r.top + 5;
  // Keeps the farther sample in its own row; past w the index would run on into the next one.
  ASSERT_LT(r.left + 150, w);
  // A quarter in: the fill. Three quarters in, past the value and the thumb: not the fill.
  EXPECT_EQ(px[static_cast<size_t>(y * w + r.left + 20)] & 0xFFFFFF, 0x0000FFu);
  EXPECT_NE(px[static_cast<size_t>(y * w + r.left + 150)] & 0xFFFFFF, 0x0000FFu);
}

}  // namespace
