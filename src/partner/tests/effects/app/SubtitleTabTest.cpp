// The subtitle page in the main window with the real engine: the font list offers the font table's
// faces the renderer draws, stores the table row, and the chosen face draws the output's text; typing starts the
// single-line subtitle on the engine, clearing the text stops it; a drag of the element stores its base point, which a
// restart uses; the single-line and multi-line subtitles show in the output picture in their colours, with the red
// panel of background cell 2 at half opacity and none for cell 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "MasterWndFixture.h"
#include "SystemTestSupport.h"
#include "core/SeedDataFolder.h"
#include "duilib/CComboUI.h"
#include "effects/CSubtitleTab.h"
#include "flairtext/IFlairtextManager.h"
#include "gdiplus/TextCanvas.h"

namespace {

SubtitleSettings Stored() {
  SubtitleSettings record{};
  CSettings::GetInstance()->GetSubtitle(&record);
  return record;
}

// Where the output picture shows a colour: the count of pixels and the box around them.
struct Found {
  int count = 0;
  RECT box{INT32_MAX, INT32_MAX, -1, -1};
};
template <typename Pred>
Found FindPixels(const std::vector<uint32_t>& pixels, int width, int height, Pred pred) {
  Found found;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      if (!pred(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF))) continue;
      ++found.count;
      found.box.left = std::min<LONG>(found.box.left, x);
      found.box.top = std::min<LONG>(found.box.top, y);
      found.box.right = std::max<LONG>(found.box.right, x + 1);
      found.box.bottom = std::max<LONG>(found.box.bottom, y + 1);
    }
  return found;
}
bool IsGreenText(int r, int g, int b) { return g > 170 && r < 90 && b < 90; }
// The block's text is drawn at half opacity: blue over the red panel turns violet.
bool IsHalfBlueText(int r, int g, int b) { return b > 120 && b > r + 30 && b > g + 60; }
// Red at half opacity over any picture: red stands well above green and blue, but never full.
bool IsHalfRed(int r, int g, int b) { return r > g + 60 && r > b + 60 && r < 250; }
bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

class SubtitleTabTest : public MasterWndTest {
 protected:
  static void SetUpTestSuite() {
    // Installed fonts that also carry family names of the font table, from a configuration of the
    // test's own (set before the first font is looked up), and the Chinese font the setup installs.
    system_test::UseFontConfig(R"(  <dir>/usr/share/fonts/truetype/wqy</dir>
  <match target="scan"><test name="family"><string>DejaVu Sans</string></test>
    <edit name="family" mode="append"><string>宋体</string><string>SimSun</string></edit></match>
  <match target="scan"><test name="family"><string>DejaVu Serif</string></test>
    <edit name="family" mode="append"><string>SimHei</string></edit></match>
)");
  }
  void BeforeCreate() override {
    // The first start's content: the Subtitle list and the plain template's package.
    SeedDataFolder(Win32ExecutableDir() + "/Content", Win32UserDataDir());
    if (startWith_) CSettings::GetInstance()->SetSubtitle(&*startWith_);
  }
  // Waits until the output picture passes the check; the last picture is kept for a message.
  template <typename Check>
  bool OutputShows(Check check) {
    return driver_->PumpUntil([&] { return ReadEngineOutput(&pixels_, &width_, &height_) && check(); }, 60000);
  }
  std::optional<SubtitleSettings> startWith_;
  std::vector<uint32_t> pixels_;
  int width_ = 0, height_ = 0;
  void OpenPage() {
    ASSERT_TRUE(driver_->Click(L"optSubtitleType"));
    ASSERT_TRUE(driver_->PumpUntil([&] { return driver_->IsVisible(L"subtitleTextEdit"); }));
  }
  bool Playing() {
    std::vector<SubtitleItem> items(8);
    unsigned count = static_cast<unsigned>(items.size());
    if (!window_->GetStreams()->GetFlairtextItems(L"Subtitle", items.data(), &count)) return false;
    for (unsigned i = 0; i < count; ++i) {
      if (std::wstring(items[i].key) == CSubtitleTab::kSingleLineKey) return true;
    }
    return false;
  }
};

TEST_F(SubtitleTabTest, TheFontListOffersTheTableFacesTheRendererDrawsAndStoresTheTableRow) {
  OpenPage();
  // The original platform's faces have no installed font of their name but for the test's own
  // families; the renderer draws the others with the installed Chinese font, so all are offered.
  for (const wchar_t* combo : {L"fontTypeComb", L"MultipleFontTypeComb"}) {
    auto* fonts = driver_->FindAs<DuiLib::CComboUI>(combo, L"Combo");
    ASSERT_NE(fonts, nullptr);
    std::vector<std::wstring> names;
    for (int i = 0; i < fonts->GetCount(); ++i) names.push_back(fonts->GetItemAt(i)->GetName().c_str());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"微软雅黑", L"宋体", L"黑体", L"幼圆", L"Microsoft YaHei", L"SimSun",
                                                L"SimHei", L"YouYuan"}));
  }
  ASSERT_TRUE(driver_->PickComboItem(L"fontTypeComb", 6));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Stored().subtitleFontFormat == 6; })) << Stored().subtitleFontFormat;
  EXPECT_STREQ(Stored().selectedTemplate, L"putong");
}

TEST_F(SubtitleTabTest, TypingStartsTheSubtitleAndADragMovesItForTheNextStart) {
  OpenPage();
  ASSERT_TRUE(driver_->Click(L"optSingleSubtitle"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Stored().enableOpenSubtitle; }));
  ASSERT_TRUE(driver_->Type(L"subtitleTextEdit", L"字幕Live"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Playing(); }));
  EXPECT_STREQ(Stored().edittext, L"字幕Live");

  // The base point as the engine holds it after a drag is stored unscaled (a portrait output's
  // positions are stretched).
  ISorvelStreams* engine = window_->GetStreams();
  SIZE output{};
  engine->GetOutputSize(&output);
  const bool portrait = output.cx < output.cy;
  engine->SetFlairtextBasePt(CSubtitleTab::kSingleLineKey, 120, 200);
  POINT moved{};
  ASSERT_TRUE(engine->GetFlairtextBasePt(CSubtitleTab::kSingleLineKey, &moved));
  const POINT stored =
      portrait ? POINT{static_cast<LONG>(moved.x * (32.0f / 27.0f)), static_cast<LONG>(moved.y * 0.5f)} : moved;
  static const wchar_t kKey[] = L"single_line_subtitle";
  PostMessageW(Hwnd(), UWM_EFFECT_MOVED, reinterpret_cast<WPARAM>(kKey), 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return Stored().basePointX == stored.x && Stored().basePointY == stored.y; }))
      << Stored().basePointX << "," << Stored().basePointY;

  // Clearing the text stops the subtitle.
  driver_->Find(L"subtitleTextEdit")->SetText(L"");
  ASSERT_TRUE(driver_->Inject(L"subtitleTextEdit", L"textchanged"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !Playing(); }));

  // A restart with text starts it again where it was left.
  SubtitleSettings record = Stored();
  wcscpy(record.edittext, L"again");
  CSettings::GetInstance()->SetSubtitle(&record);
  TearDown();
  SetUp();
  ASSERT_TRUE(driver_->PumpUntil([&] { return Playing(); }));
  POINT base{};
  ASSERT_TRUE(window_->GetStreams()->GetFlairtextBasePt(CSubtitleTab::kSingleLineKey, &base));
  // Where it was dragged to, but for the rounding of the unscaled store.
  EXPECT_NEAR(base.x, moved.x, 2);
  EXPECT_NEAR(base.y, moved.y, 2);
}

TEST_F(SubtitleTabTest, TheSubtitlesShowInTheOutputInTheirColoursOverTheirBackgroundCell) {
  struct Case {
    int cell;
    bool panel;
  };
  for (const Case c : {Case{2, true}, Case{0, false}}) {
    SCOPED_TRACE("background cell " + std::to_string(c.cell));
    SubtitleSettings record = Stored();
    record.enableOpenSubtitle = true;
    wcscpy(record.edittext, L"字幕Live字幕Live");
    record.isRolling = 0;
    record.fontColor = 0xFF00FF00;
    record.fontbackgroundcolor = 0xFFFF0000;
    record.singleFontBkType = c.cell;
    record.subtitleFontSize = 24;
    record.basePointX = 40;
    record.basePointY = 60;
    startWith_ = record;
    TearDown();
    SetUp();
    ASSERT_TRUE(driver_->PumpUntil([&] { return Playing(); }));
    POINT base{};
    ASSERT_TRUE(window_->GetStreams()->GetFlairtextBasePt(CSubtitleTab::kSingleLineKey, &base));

    Found text, panel;
    ASSERT_TRUE(OutputShows([&] {
      text = FindPixels(pixels_, width_, height_, IsGreenText);
      panel = FindPixels(pixels_, width_, height_, IsHalfRed);
      return text.count > 100 && (panel.count > 1000) == c.panel;
    })) << "green text "
        << text.count << ", half-red " << panel.count;
    // The text starts at its base point, on one line.
    EXPECT_NEAR(text.box.left, base.x, 40) << text.box.left << "," << text.box.top;
    EXPECT_NEAR(text.box.top, base.y, 40);
    EXPECT_LT(text.box.bottom - text.box.top, 60);
    EXPECT_GT(text.box.right - text.box.left, 3 * (text.box.bottom - text.box.top));
    if (c.panel) {
      // The panel lies behind the text; the text's colour is drawn whole over it.
      EXPECT_TRUE(Inside(RECT{text.box.left + 2, text.box.top + 2, text.box.right - 2, text.box.bottom - 2}, panel.box))
          << "panel " << panel.box.left << "," << panel.box.top << "-" << panel.box.right << "," << panel.box.bottom;
    } else {
      EXPECT_LT(panel.count, 50);
    }
  }
}

TEST_F(SubtitleTabTest, TheMultiLineBlockShowsEachLineInItsColour) {
  SubtitleSettings record = Stored();
  record.isMultipleSubtitle = 1;
  wcscpy(record.edittextMultiple, L"第一行字幕\r\nSecond line");
  record.fontColorMultiple = 0xFF0000FF;
  record.fontbackgroundcolorMultiple = 0xFFFF0000;
  record.multipleFontBkType = 2;
  record.subtitleMultipleFontSize = 24;
  record.multipleBasePointX = 60;
  record.multipleBasePointY = 100;
  startWith_ = record;
  TearDown();
  SetUp();
  // The stored block starts with the output size at start; opening the page shows it unchanged.
  OpenPage();

  Found text, panel;
  ASSERT_TRUE(OutputShows([&] {
    text = FindPixels(pixels_, width_, height_, IsHalfBlueText);
    panel = FindPixels(pixels_, width_, height_, IsHalfRed);
    return text.count > 100 && panel.count > 1000;
  })) << "blue text "
      << text.count << ", half-red " << panel.count;
  // Two lines: the block is taller than one line of its size and its panel holds both.
  EXPECT_GT(text.box.bottom - text.box.top, 40) << text.box.top << "-" << text.box.bottom;
  EXPECT_TRUE(Inside(RECT{text.box.left + 2, text.box.top + 2, text.box.right - 2, text.box.bottom - 2}, panel.box));
}

// 宋体 is an installed family here (the test's configuration) and 微软雅黑 is drawn with the installed
// Chinese font: choosing the other face in the list redraws the output's text in it.
TEST_F(SubtitleTabTest, TheChosenFaceDrawsTheSubtitleInTheOutput) {
  const std::wstring text = L"Hello Wide World";
  SubtitleSettings record = Stored();
  record.enableOpenSubtitle = true;
  wcscpy(record.edittext, text.c_str());
  record.isRolling = 0;
  record.fontColor = 0xFF00FF00;
  record.singleFontBkType = 0;
  record.subtitleFontSize = 24;
  record.subtitleFontFormat = 1;  // 宋体
  record.basePointX = 20;
  record.basePointY = 60;
  startWith_ = record;
  TearDown();
  SetUp();
  ASSERT_TRUE(driver_->PumpUntil([&] { return Playing(); }));
  Found before;
  ASSERT_TRUE(OutputShows([&] {
    before = FindPixels(pixels_, width_, height_, IsGreenText);
    return before.count > 100;
  }));
  // The widths the renderer gives the text in each face.
  float songWidth = 0, yaheiWidth = 0, h = 0;
  MeasureTextString(text, TextFont{L"宋体", 32.f}, TextFormat{}, &songWidth, &h);
  MeasureTextString(text, TextFont{L"微软雅黑", 32.f}, TextFormat{}, &yaheiWidth, &h);
  const double ratio = yaheiWidth / songWidth;
  ASSERT_GT(std::abs(ratio - 1.0), 0.05) << "the two faces must draw the text differently";

  OpenPage();
  auto* fonts = driver_->FindAs<DuiLib::CComboUI>(L"fontTypeComb", L"Combo");
  ASSERT_NE(fonts, nullptr);
  int yahei = -1;
  for (int i = 0; i < fonts->GetCount(); ++i)
    if (fonts->GetItemAt(i)->GetName() == L"微软雅黑") yahei = i;
  ASSERT_GE(yahei, 0) << "微软雅黑 is offered";
  ASSERT_TRUE(driver_->PickComboItem(L"fontTypeComb", yahei));
  const double wanted = (before.box.right - before.box.left) * ratio;
  Found after;
  EXPECT_TRUE(OutputShows([&] {
    after = FindPixels(pixels_, width_, height_, IsGreenText);
    return after.count > 100 && std::abs((after.box.right - after.box.left) - wanted) < wanted * 0.06;
  })) << "width "
      << (before.box.right - before.box.left) << " in 宋体, " << (after.box.right - after.box.left)
      << " after choosing 微软雅黑, wanted about " << wanted;
}

}  // namespace
