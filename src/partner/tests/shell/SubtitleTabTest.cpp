// The subtitle page in the main window with the real engine: the font list offers the font table's
// installed faces and stores the table row; typing starts the single-line subtitle on the engine,
// clearing the text stops it; a drag of the element stores its base point, which a restart uses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

#include "CSubtitleTab.h"
#include "MasterWndFixture.h"
#include "SeedDataFolder.h"
#include "SystemTestSupport.h"
#include "duilib/CComboUI.h"

namespace {

SubtitleSettings Stored() {
  SubtitleSettings record{};
  CSettings::GetInstance()->GetSubtitle(&record);
  return record;
}

class SubtitleTabTest : public MasterWndTest {
 protected:
  static void SetUpTestSuite() {
    // Installed fonts that also carry family names of the font table, from a configuration of the
    // test's own (set before the first font is looked up).
    system_test::UseFontConfig(R"(  <match target="scan"><test name="family"><string>DejaVu Sans</string></test>
    <edit name="family" mode="append"><string>宋体</string><string>SimSun</string></edit></match>
  <match target="scan"><test name="family"><string>DejaVu Serif</string></test>
    <edit name="family" mode="append"><string>SimHei</string></edit></match>
)");
  }
  void BeforeCreate() override {
    // The first start's content: the Subtitle list and the plain template's package.
    SeedDataFolder(Win32ExecutableDir() + "/Content", Win32UserDataDir());
  }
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

TEST_F(SubtitleTabTest, TheFontListOffersInstalledTableFacesAndStoresTheTableRow) {
  OpenPage();
  auto* fonts = driver_->FindAs<DuiLib::CComboUI>(L"fontTypeComb", L"Combo");
  ASSERT_NE(fonts, nullptr);
  std::vector<std::wstring> names;
  for (int i = 0; i < fonts->GetCount(); ++i) names.push_back(fonts->GetItemAt(i)->GetName().c_str());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"宋体", L"SimSun", L"SimHei"}));
  ASSERT_TRUE(driver_->PickComboItem(L"fontTypeComb", 2));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Stored().subtitleFontFormat == 6; }))
      << "the row of SimHei, not its place in the list: " << Stored().subtitleFontFormat;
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
  const POINT stored = portrait ? POINT{static_cast<LONG>(moved.x * (32.0f / 27.0f)), static_cast<LONG>(moved.y * 0.5f)}
                                : moved;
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

}  // namespace
