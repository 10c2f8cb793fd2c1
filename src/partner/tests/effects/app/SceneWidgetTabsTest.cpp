// The scene and widget pages of the special-effects panel in the real main window with the real
// engine and a local HTTPS store: a scene is fetched at its first click and covers the output; in
// game live a click only stores it for the next start; a store update adds its new scenes; widgets play three
// at a time and keep their places across restarts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "HttpTestServer.h"
#include "MasterWndFixture.h"
#include "SettingsFileMerge.h"
#include "SwfFixture.h"
#include "core/SeedDataFolder.h"
#include "devices/CCancelGameWnd.h"
#include "edition.h"
#include "effects/CCamSceneTab.h"
#include "effects/CCamWidgetTab.h"
#include "effects/CSpecialEffectsWnd.h"
#include "kit/COptionLayoutUI.h"
#include "partner_streams/ELayoutMode.h"
#include "protocol/WindowMessages.h"
#include "system/CSystemInfoManager.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSky = 0x2060C0, kSea = 0x10A040;

BeautificationSettings Stored() {
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  return record;
}

void WriteJson(const std::string& path, const Json::Value& value) {
  fs::create_directories(fs::path(path).parent_path());
  Json::StreamWriterBuilder builder;
  std::ofstream(path) << Json::writeString(builder, value);
}

Json::Value ListEntry(const std::string& name, const std::string& folder) {
  Json::Value entry;
  entry["name"] = name;
  entry["showName"] = name;
  entry["path"] = "Effects\\" + folder + "\\";
  entry["effect"] = name + ".swf";
  entry["thumbnail"] = name + ".png";
  return entry;
}

class SceneWidgetTabsTest : public MasterWndTest {
 protected:
  SceneWidgetTabsTest() : server_(true) {}

  void BeforeCreate() override {
    const std::string data = Win32UserDataDir();
    SeedDataFolder(Win32ExecutableDir() + "/Content", data);
    if (!prepared_) {
      prepared_ = true;
      ASSERT_TRUE(server_.ok());
      Json::Value settings;
      settings["effects"]["resourceServer"] = server_.Url("");
      settings["tls"]["caBundle"] = server_.WriteCertificate(data + "/server.pem");
      MergeSettings(settings);
      server_.Route(kSkyRoute, {200, SkyMovie()});
      std::ofstream(data + "/camera.json") << R"({"camera": {"width": 1280, "height": 720, "fps": 15}})";
      // The store's lists and the packages already there: "sea" and four widgets; "sky" is on the server.
      fs::create_directories(data + "/Effects/Scenes");
      fs::create_directories(data + "/Effects/Widgets");
      Json::Value scenes, widgets;
      scenes["config"]["version"] = "1";
      scenes["Scenes"]["data"].append(ListEntry("sky", "Scenes"));
      scenes["Scenes"]["data"].append(ListEntry("sea", "Scenes"));
      WriteJson(data + "/EffectList/Scenes.json", scenes);
      widgets["config"]["version"] = "1";
      for (const char* name : {"w1", "w2", "w3", "w4"}) {
        widgets["Widgets"]["data"].append(ListEntry(name, "Widgets"));
        swftest::WriteFile(data + "/Effects/Widgets/" + name + ".swf",
                           swftest::Movie('F', 40, 40, 30 * 256, 10, 0xFFFFFF));
      }
      WriteJson(data + "/EffectList/Widgets.json", widgets);
      swftest::WriteFile(data + "/Effects/Scenes/sea.swf", swftest::Movie('F', 640, 480, 30 * 256, 10, kSea));
    }
    CSpecialEffectsWnd::ResetFirstShowFlags();
  }
  void SetUp() override {
    MasterWndTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(Panel(), nullptr);
    // The start's refresh of the store lists would rebuild the pages under the test: it is ended
    // here, and what it may have posted already is handled before the test goes on.
    window_->GetSystemInfo()->StopEffectListUpdate();
    driver_->Pump();
  }
  CSpecialEffectsWnd* Panel() { return window_->GetSpecialEffects(); }
  void Press(DuiLib::CControlUI* control) {
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->Activate());
  }
  void PressCell(CCamStoreTab* tab, const wchar_t* name) {
    COptionLayoutUI* cell = tab->FindCell(name);
    ASSERT_NE(cell, nullptr) << WideToUtf8(name);
    Press(cell->GetOption());
  }
  void ShowPage(const wchar_t* option, DuiLib::CControlUI* page) {
    Press(driver_->Find(L"optSpecialEffects"));
    Press(driver_->Find(option));
    ASSERT_TRUE(driver_->PumpUntil([&] { return page->IsVisible(); }));
  }
  std::vector<std::wstring> Playing(const wchar_t* group) {
    std::vector<SubtitleItem> items(13);
    unsigned count = static_cast<unsigned>(items.size());
    std::vector<std::wstring> keys;
    if (!window_->GetStreams()->GetFlairtextItems(group, items.data(), &count)) return keys;
    for (unsigned i = 0; i < count; ++i) keys.push_back(items[i].key);
    return keys;
  }
  POINT Base(const wchar_t* key) {
    POINT p{-1, -1};
    window_->GetStreams()->GetFlairtextBasePt(key, &p);
    return p;
  }
  // Every sampled pixel of the output is the colour (within a small tolerance).
  bool OutputCovered(uint32_t colour) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!ReadEngineOutput(&pixels, &w, &h)) return false;
    for (int y = 1; y < h; y += h / 9) {
      for (int x = 1; x < w; x += w / 13) {
        const uint32_t p = pixels[static_cast<size_t>(y) * w + x];
        for (int shift : {0, 8, 16}) {
          if (std::abs(static_cast<int>((p >> shift) & 255) - static_cast<int>((colour >> shift) & 255)) > 6) {
            mismatch_ = "(" + std::to_string(x) + "," + std::to_string(y) + ") of " + std::to_string(w) + "x" +
                        std::to_string(h) + " is " + std::to_string(p);
            return false;
          }
        }
      }
    }
    return true;
  }
  std::vector<std::wstring> StoredWidgets() {
    const BeautificationSettings record = Stored();
    std::vector<std::wstring> names;
    for (int i = 0; i < std::min(record.widgetCount, 3); ++i) names.push_back(record.widgetInfo[i].widgetName);
    return names;
  }

  static std::string SkyMovie() {
    const std::vector<uint8_t> bytes = swftest::Movie('F', 640, 480, 30 * 256, 10, kSky);
    return std::string(bytes.begin(), bytes.end());
  }
  static constexpr char kSkyRoute[] = "/qnv2/lensfeed/Effects/Scenes/sky.swf";

  HttpTestServer server_;
  bool prepared_ = false;
  std::string mismatch_;  // the last pixel OutputCovered found of another colour
};

TEST_F(SceneWidgetTabsTest, ASceneCoversTheOutputAndAGameLayoutOnlyStoresTheChoiceForTheNextStart) {
  CCamSceneTab* scenes = Panel()->GetSceneTab();
  ASSERT_NE(scenes, nullptr);
  ShowPage(L"optScene", scenes);
  auto* list = driver_->FindAs<DuiLib::CContainerUI>(L"titleLayoutScene", L"Container");
  ASSERT_EQ(list->GetCount(), 2);
  // "sky" is on the server only: its cell follows the downloaded one.
  EXPECT_EQ(list->GetItemIndex(scenes->FindCell(L"sky")), 1);

  // A click on it fetches it, plays nothing and stores nothing; the cell moves among the downloaded.
  const std::string skyFile = Win32UserDataDir() + "/Effects/Scenes/sky.swf";
  PressCell(scenes, L"sky");
  EXPECT_TRUE(Playing(L"Scene").empty());
  EXPECT_STREQ(Stored().scene, L"");
  ASSERT_TRUE(driver_->PumpUntil([&] { return list->GetItemIndex(scenes->FindCell(L"sky")) == 0; }));
  EXPECT_EQ(server_.Requests(kSkyRoute), 1);
  EXPECT_EQ(fs::file_size(skyFile), SkyMovie().size());
  EXPECT_FALSE(scenes->FindCell(L"sky")->IsSelected());

  // The next click plays it over the whole output.
  PressCell(scenes, L"sky");
  ASSERT_TRUE(driver_->PumpUntil([&] { return Playing(L"Scene") == std::vector<std::wstring>{L"sky"}; }));
  EXPECT_STREQ(Stored().scene, L"sky");
  ASSERT_TRUE(driver_->PumpUntil([&] { return OutputCovered(kSky); })) << mismatch_;
  ASSERT_EQ(Panel()->GetMyEffects().GetCount(), 1);

  // In game live a click on another scene takes the first off, stores the new one and says why it
  // does not play.
  ASSERT_TRUE(driver_->Click(L"GameOpt"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->IsGameLive(); }));
  const int gameLayout = window_->GetStreams()->GetLayoutMode();
  ASSERT_TRUE(gameLayout >= LAYOUT_GAME_PORTRAIT && gameLayout <= LAYOUT_GAME_CAMERA2) << gameLayout;
  ShowPage(L"optScene", scenes);
  PressCell(scenes, L"sea");
  ASSERT_TRUE(driver_->PumpUntil([&] { return Playing(L"Scene").empty(); }));
  EXPECT_STREQ(Stored().scene, L"sea");
  EXPECT_EQ(scenes->FindCell(L"sea")->GetOption()->GetToolTip(), CCamSceneTab::kGameLayoutTip);
  EXPECT_FALSE(scenes->FindCell(L"sky")->IsSelected());

  // Game live ends (asked again and confirmed): the choice stays stored for the next start.
  ASSERT_TRUE(driver_->Click(L"GameOpt"));
  const HWND confirm = window_->GetCancelGameWnd()->GetHWND();
  ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(confirm) != FALSE; }));
  {
    // The confirmation's driver goes before its window does at the restart below.
    DuiLib::CUITestDriver confirmDriver(&window_->GetCancelGameWnd()->GetPaintManager());
    ASSERT_TRUE(confirmDriver.Click(L"closeGameBtnCue"));
  }
  ASSERT_TRUE(driver_->PumpUntil([&] { return !window_->IsGameLive(); }));
  EXPECT_TRUE(Playing(L"Scene").empty());
  EXPECT_STREQ(Stored().scene, L"sea");

  // The next start plays the stored scene.
  TearDown();
  SetUp();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(driver_->PumpUntil([&] { return Playing(L"Scene") == std::vector<std::wstring>{L"sea"}; }));
  ASSERT_TRUE(driver_->PumpUntil([&] { return OutputCovered(kSea); })) << mismatch_;
  EXPECT_TRUE(Panel()->GetSceneTab()->FindCell(L"sea")->IsSelected());

  // The strip's clear button takes it off and forgets it.
  ShowPage(L"optScene", Panel()->GetSceneTab());
  Press(window_->GetPaintManager().FindSubControlByName(Panel(), L"clearEffectBtn"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Playing(L"Scene").empty(); }));
  EXPECT_STREQ(Stored().scene, L"");
}

// A cell's close button asks the main window first; once confirmed, the package file goes and the
// cell stays in the list to be fetched again.
TEST_F(SceneWidgetTabsTest, ADeletionConfirmedRemovesThePackageFileOfASceneAndOfAWidget) {
  struct Case {
    const wchar_t* option;
    CCamStoreTab* tab;
    EffectCategory category;
    const wchar_t* name;
    std::string file;
  };
  const std::string data = Win32UserDataDir();
  const Case cases[] = {
      {L"optScene", Panel()->GetSceneTab(), kCategoryScenes, L"sea", data + "/Effects/Scenes/sea.swf"},
      {L"optWidget", Panel()->GetWidgetTab(), kCategoryWidgets, L"w2", data + "/Effects/Widgets/w2.swf"}};
  TapMessages();
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    ASSERT_NE(c.tab, nullptr);
    ShowPage(c.option, c.tab);
    ASSERT_TRUE(fs::exists(c.file));
    COptionLayoutUI* cell = c.tab->FindCell(c.name);
    ASSERT_NE(cell, nullptr);
    Seen().clear();
    DuiLib::TNotifyUI click;
    click.sType = DUI_MSGTYPE_CLICK;
    click.pSender = cell->GetCloseButton();
    c.tab->Notify(click);
    driver_->Pump();
    ASSERT_EQ(Seen()[UWM_ASK_DELETE_EFFECT], std::vector<WPARAM>{WPARAM(c.category)});
    EXPECT_TRUE(fs::exists(c.file)) << "nothing goes before the answer";
    PostMessageW(Hwnd(), UWM_DELETE_EFFECT_CONFIRMED, WPARAM(c.category), 0);
    ASSERT_TRUE(driver_->PumpUntil([&] { return !fs::exists(c.file); }));
    EXPECT_EQ(c.tab->FindCell(c.name), cell);
  }
}

// A store's Scenes list may name any file of the data folder: a deletion confirmed for an entry
// naming one of the user's recordings marks its cell as not downloaded, as any deletion does, and
// leaves the recording in place.
TEST_F(SceneWidgetTabsTest, ADeletionConfirmedForASceneNamingARecordingLeavesTheRecording) {
  CCamSceneTab* scenes = Panel()->GetSceneTab();
  ShowPage(L"optScene", scenes);
  const std::string data = Win32UserDataDir();
  const std::string recording = data + "/Records/Videos/20261216-201500.flv";
  fs::create_directories(data + "/Records/Videos");
  std::ofstream(recording) << "the user's recording";
  Json::Value updated;
  updated["config"]["version"] = "2";
  for (const char* name : {"sky", "sea"}) updated["Scenes"]["data"].append(ListEntry(name, "Scenes"));
  Json::Value entry = ListEntry("rec", "Scenes");
  entry["path"] = "Records\\Videos\\";
  entry["effect"] = "20261216-201500.flv";
  updated["Scenes"]["data"].append(entry);
  WriteJson(data + "/EffectList/Scenes.json", updated);
  PostMessageW(Hwnd(), UWM_EFFECT_LIST_REFRESH, kCategoryScenes, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return scenes->FindCell(L"rec") != nullptr; }));
  COptionLayoutUI* cell = scenes->FindCell(L"rec");
  const std::wstring notDownloaded = scenes->FindCell(L"sky")->GetOption()->GetForeImage().GetData();
  ASSERT_NE(std::wstring(cell->GetOption()->GetForeImage().GetData()), notDownloaded) << "its file is there";

  DuiLib::TNotifyUI click;
  click.sType = DUI_MSGTYPE_CLICK;
  click.pSender = cell->GetCloseButton();
  scenes->Notify(click);
  PostMessageW(Hwnd(), UWM_DELETE_EFFECT_CONFIRMED, WPARAM(kCategoryScenes), 0);
  ASSERT_TRUE(
      driver_->PumpUntil([&] { return std::wstring(cell->GetOption()->GetForeImage().GetData()) == notDownloaded; }));
  std::ifstream kept(recording);
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "the user's recording");
}

TEST_F(SceneWidgetTabsTest, AStoreUpdateShowsTheNewSceneWithItsCoverAndKeepsItAcrossARestart) {
  CCamSceneTab* scenes = Panel()->GetSceneTab();
  ShowPage(L"optScene", scenes);
  auto* list = driver_->FindAs<DuiLib::CContainerUI>(L"titleLayoutScene", L"Container");
  PressCell(scenes, L"sea");
  ASSERT_TRUE(driver_->PumpUntil([&] { return Playing(L"Scene") == std::vector<std::wstring>{L"sea"}; }));

  // The list file as the update brings it: "dawn" joins, on the server with its cover.
  const std::string data = Win32UserDataDir();
  const std::string dawnCover = "/qnv2/lensfeed/Effects/Scenes/dawn.png";
  server_.Route(dawnCover, {200, "png dawn"});
  Json::Value updated;
  updated["config"]["version"] = "2";
  for (const char* name : {"sky", "sea", "dawn"}) updated["Scenes"]["data"].append(ListEntry(name, "Scenes"));
  WriteJson(data + "/EffectList/Scenes.json", updated);
  PostMessageW(Hwnd(), UWM_EFFECT_LIST_REFRESH, kCategoryScenes, 0);

  // A new cell after the others, marked as not downloaded, whose cover arrives; the playing scene
  // keeps its chosen cell.
  ASSERT_TRUE(driver_->PumpUntil([&] { return scenes->FindCell(L"dawn") != nullptr; }));
  COptionLayoutUI* dawn = scenes->FindCell(L"dawn");
  EXPECT_EQ(list->GetItemIndex(dawn), 2);
  EXPECT_EQ(std::wstring(dawn->GetOption()->GetForeImage()),
            std::wstring(scenes->FindCell(L"sky")->GetOption()->GetForeImage()));
  const std::string coverFile = data + "/Effects/Scenes/dawn.png";
  ASSERT_TRUE(
      driver_->PumpUntil([&] { return std::wstring(dawn->GetOption()->GetBkImage()) == Utf8ToWide(coverFile); }));
  EXPECT_EQ(server_.Requests(dawnCover), 1);
  EXPECT_TRUE(fs::exists(coverFile));
  EXPECT_TRUE(scenes->FindCell(L"sea")->IsSelected());
  EXPECT_EQ(Playing(L"Scene"), std::vector<std::wstring>{L"sea"});

  // Its package comes at the first click like any other's.
  server_.Route("/qnv2/lensfeed/Effects/Scenes/dawn.swf", {200, SkyMovie()});
  PressCell(scenes, L"dawn");
  ASSERT_TRUE(driver_->PumpUntil([&] {
    return fs::exists(data + "/Effects/Scenes/dawn.swf") && list->GetItemIndex(dawn) == 1;
  })) << list->GetItemIndex(dawn);

  // The next start lists it among the downloaded scenes.
  TearDown();
  SetUp();
  ASSERT_FALSE(HasFatalFailure());
  scenes = Panel()->GetSceneTab();
  ASSERT_NE(scenes->FindCell(L"dawn"), nullptr);
  list = driver_->FindAs<DuiLib::CContainerUI>(L"titleLayoutScene", L"Container");
  EXPECT_EQ(list->GetItemIndex(scenes->FindCell(L"dawn")), 1);
  ASSERT_TRUE(driver_->PumpUntil([&] { return Playing(L"Scene") == std::vector<std::wstring>{L"sea"}; }));
}

TEST_F(SceneWidgetTabsTest, AFourthWidgetTakesTheOldestOffAndPlacesSurviveRestarts) {
  CCamWidgetTab* widgets = Panel()->GetWidgetTab();
  ASSERT_NE(widgets, nullptr);
  ShowPage(L"optWidget", widgets);
  // Each widget plays from its first drawn frame on.
  for (const wchar_t* name : {L"w1", L"w2", L"w3"}) {
    PressCell(widgets, name);
    ASSERT_TRUE(driver_->PumpUntil([&] { return !Playing(L"Widget").empty() && Playing(L"Widget").back() == name; }));
  }
  ASSERT_EQ(Playing(L"Widget"), (std::vector<std::wstring>{L"w1", L"w2", L"w3"}));
  PressCell(widgets, L"w4");
  ASSERT_TRUE(driver_->PumpUntil([&] {
    return Playing(L"Widget") == std::vector<std::wstring>{L"w2", L"w3", L"w4"};
  })) << Playing(L"Widget").size();
  EXPECT_FALSE(widgets->FindCell(L"w1")->IsSelected());
  EXPECT_EQ(Base(L"w4").x, 0);
  EXPECT_EQ(Base(L"w4").y, 300);
  EXPECT_EQ(StoredWidgets(), (std::vector<std::wstring>{L"w2", L"w3", L"w4"}));
  EXPECT_EQ(Panel()->GetMyEffects().CountCategory(kCategoryWidgets), 3);

  // A move in the preview is stored; so is a move the main window is asked for.
  window_->GetStreams()->SetFlairtextBasePt(L"w3", 200, 150);
  static const wchar_t kW3[] = L"w3";
  PostMessageW(Hwnd(), UWM_EFFECT_MOVED, reinterpret_cast<WPARAM>(kW3), 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return Stored().widgetInfo[1].x == 200 && Stored().widgetInfo[1].y == 150; }));
  static POINT moveTo{100, 50};
  PostMessageW(Hwnd(), UWM_MOVE_WIDGET, 0, reinterpret_cast<LPARAM>(&moveTo));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Stored().widgetInfo[0].x == 100 && Stored().widgetInfo[0].y == 50; }));

  // A second click takes w2 off; it stays off at the next starts.
  PressCell(widgets, L"w2");
  ASSERT_TRUE(driver_->PumpUntil([&] { return Playing(L"Widget") == std::vector<std::wstring>{L"w3", L"w4"}; }));
  EXPECT_EQ(StoredWidgets(), (std::vector<std::wstring>{L"w3", L"w4"}));

  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    TearDown();
    SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(driver_->PumpUntil([&] { return Playing(L"Widget").size() == 2; }));
    EXPECT_EQ(Playing(L"Widget"), (std::vector<std::wstring>{L"w3", L"w4"}));
    EXPECT_EQ(Base(L"w3").x, 200);
    EXPECT_EQ(Base(L"w3").y, 150);
    // A stored place below the landscape limit (720 x 380 / 960) comes back at the limit.
    EXPECT_EQ(Base(L"w4").x, 0);
    EXPECT_EQ(Base(L"w4").y, 285);
    EXPECT_TRUE(Panel()->GetWidgetTab()->FindCell(L"w3")->IsSelected());
    EXPECT_FALSE(Panel()->GetWidgetTab()->FindCell(L"w2")->IsSelected());
  }
}

}  // namespace
