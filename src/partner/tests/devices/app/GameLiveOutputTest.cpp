// Game live's picture as the engine composes it, read from the output channel: the stored
// subtitle, background and screen mode applied on entering, each screen mode's regions, and the
// partner game window's background store over its Game list, the missing pictures on a local HTTPS
// resource server (a missing background downloaded, then chosen; a list update joining the store).
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HttpTestServer.h"
#include "MasterWndFixture.h"
#include "SettingsFileMerge.h"
#include "devices/CBrameGameWnd.h"
#include "duilib/CEditUI.h"
#include "kit/COptionLayoutUI.h"
#include "models/CEffectLoaderXML.h"
#include "models/CEffectsDepository.h"
#include "partner_streams/EStreamType.h"
#include "picture_probe.h"
#include "win32/base.h"

namespace {

namespace fs = std::filesystem;
using DuiLib::CUITestDriver;
using picture_test::Bgr;

struct Background {
  const char* name;
  Bgr colour;
  bool downloaded;
};
// The store as the window meets it; g4 comes with a list update.
const std::vector<Background> kStore = {
    {"g1", {255, 0, 255}, true}, {"g2", {200, 200, 0}, true}, {"g3", {0, 255, 255}, false}};
const Background kUpdated{"g4", {0, 128, 255}, false};
constexpr const char* kFolder = "Effects/Game";

// The engine's placeholder for a game source that is not there, and the title's text colour.
constexpr Bgr kNoGameSource{88, 56, 40};
constexpr Bgr kTitleText{0xFF, 0xF9, 0xDF};

void WriteCameraJson(int width, int height) {
  std::ofstream(fs::path(Win32UserDataDir()) / "camera.json")
      << R"({"camera": {"width": )" << width << R"(, "height": )" << height << R"(, "fps": 15}})";
}

std::string PicturePath(const char* name) { return Win32UserDataDir() + "/" + kFolder + "/" + name + ".png"; }

std::string ListText(const std::vector<Background>& items) {
  Json::Value list;
  list["config"]["version"] = "1";
  list["Game"]["data"] = Json::Value(Json::arrayValue);
  for (const Background& item : items) {
    Json::Value entry;
    entry["name"] = item.name;
    entry["showName"] = std::string("show ") + item.name;
    entry["path"] = std::string(kFolder) + "/";
    entry["effect"] = std::string(item.name) + ".png";
    entry["thumbnail"] = std::string(item.name) + "_thumb.png";
    list["Game"]["data"].append(entry);
  }
  return Json::writeString(Json::StreamWriterBuilder(), list);
}

// A solid picture's file bytes, as the server hands them out.
std::string PictureBytes(const Background& item) {
  const std::string path = Win32UserDataDir() + "/served_" + item.name + ".png";
  if (!picture_test::WriteSolid(Utf8ToWide(path), 64, 36, item.colour)) return {};
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

BrameGameSettings StoredGame() {
  BrameGameSettings game{};
  CSettings::GetInstance()->GetBrameGame(&game);
  return game;
}

// One picture of the engine's output and the share of a rectangle's pixels near a colour.
struct Output {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;

  bool Read() { return ReadEngineOutput(&pixels, &width, &height); }
  static bool Near(uint32_t p, const Bgr& c, int tolerance) {
    return picture_test::Near(Bgr{uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)}, c, tolerance);
  }
  int Count(const RECT& r, const Bgr& c, int tolerance) const {
    int n = 0;
    for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, height); ++y)
      for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, width); ++x)
        n += Near(pixels[static_cast<size_t>(y) * width + x], c, tolerance);
    return n;
  }
  double Share(const RECT& r, const Bgr& c) const {
    const long area = (r.right - r.left) * (r.bottom - r.top);
    return area > 0 ? static_cast<double>(Count(r, c, 24)) / area : 0.0;
  }
};

// The landscape game layouts' regions at the output's size: the title bands above and below
// (180 of 1440 rows each), the camera in the lower right corner above the lower band (320 of 1920
// columns, 240 of 1440 rows), in side-by-side mode the game narrowed to its left with the title
// under it. Each is cut in by a margin so frame borders and scaling seams stay out.
struct GameRegions {
  RECT topBand, besideGame, camera, lowerBand, titleBesideCamera;

  GameRegions(int w, int h) {
    const int band = static_cast<int>(h * (180.0f / 1440.0f));
    const int frameTop = static_cast<int>(h * (24.0f / 1440.0f));
    const int gameHeight = static_cast<int>(h * (884.0f / 1440.0f));
    const int cameraW = static_cast<int>(w * (320.0f / 1920.0f));
    const int cameraH = static_cast<int>(h * (240.0f / 1440.0f));
    const int frameSide = static_cast<int>(w * (28.0f / 1920.0f));
    const int m = 8;
    topBand = {m, m, w - m, band - frameTop - m};
    besideGame = {w - cameraW + frameSide + 2 * m, band + frameTop + m, w - 3 * m, h - band - cameraH - m};
    camera = {w - cameraW + 3 * m, h - band - cameraH + 3 * m, w - 3 * m, h - band - 3 * m};
    lowerBand = {0, h - band, w, h};
    titleBesideCamera = {0, band + gameHeight + frameTop, w - cameraW, h - band};
  }
};

// What a screen mode shows: stored 0 full screen (LAYOUT_GAME), 1 side by side (LAYOUT_GAME_CAMERA2),
// 2 the camera inside the game (LAYOUT_GAME_CAMERA).
bool ShowsMode(const Output& out, int stored, const Bgr& background, bool title) {
  const GameRegions r(out.width, out.height);
  const bool side = stored == 1;
  const bool cameraShown = stored != 0;
  const RECT& titleArea = side ? r.titleBesideCamera : r.lowerBand;
  const RECT& notTitle = side ? r.lowerBand : r.titleBesideCamera;
  return out.Share(r.topBand, background) > 0.9 &&
         (side ? out.Share(r.besideGame, background) > 0.9 : out.Share(r.besideGame, kNoGameSource) > 0.6) &&
         (cameraShown ? out.Share(r.camera, kNoGameSource) < 0.1 && out.Share(r.camera, background) < 0.1
                      : out.Share(r.camera, kNoGameSource) > 0.6) &&
         (title ? out.Count(titleArea, kTitleText, 40) > 50 : out.Count(titleArea, kTitleText, 40) == 0) &&
         out.Count(notTitle, kTitleText, 40) == 0;
}

class GameLiveOutputTest : public MasterWndTest {
 protected:
  GameLiveOutputTest() : server_(true) {}

  void BeforeCreate() override {
    ASSERT_TRUE(server_.ok());
    WriteCameraJson(1280, 720);
    Json::Value settings;
    settings["effects"]["resourceServer"] = server_.Url("");
    settings["tls"]["caBundle"] = server_.WriteCertificate(Win32UserDataDir() + "/server.pem");
    MergeSettings(settings);
    fs::create_directories(Win32UserDataDir() + "/" + kFolder);
    fs::create_directories(Win32UserDataDir() + "/EffectList");
    std::ofstream(Win32UserDataDir() + "/EffectList/Game.json") << ListText(kStore);
    for (const Background& item : kStore) {
      if (item.downloaded)
        ASSERT_TRUE(picture_test::WriteSolid(Utf8ToWide(PicturePath(item.name)), 64, 36, item.colour));
      else
        server_.Route(Route(item), {200, PictureBytes(item)});
    }
    server_.Route(Route(kUpdated), {200, PictureBytes(kUpdated)});

    BrameGameSettings game{};
    CSettings::GetInstance()->GetBrameGame(&game);
    game.brameGameLayoutMode = 0;
    std::wcscpy(game.brameGameSubtitle, L"GAME ON");
    std::wcscpy(game.brameGameSelectedBkPicKey, L"g2");
    CSettings::GetInstance()->SetBrameGame(&game);
  }
  void SetUp() override {
    MasterWndTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(Game(), nullptr);
    // The store is built once the start's list refresh has run.
    ASSERT_TRUE(driver_->PumpUntil([&] { return Store() && Store()->GetCount() == static_cast<int>(kStore.size()); }));
  }
  static std::string Route(const Background& item) {
    return std::string("/qnv2/lensfeed/") + kFolder + "/" + item.name + ".png";
  }
  CBrameGameWnd* Game() { return window_->GetGameWnd(); }
  DuiLib::CContainerUI* Store() {
    DuiLib::CControlUI* c = Game()->GetPaintManager().FindControl(L"titleLayoutGame");
    return c ? static_cast<DuiLib::CContainerUI*>(c->GetInterface(L"Container")) : nullptr;
  }
  COptionLayoutUI* Cell(const char* name) {
    DuiLib::CContainerUI* store = Store();
    for (int i = 0; store && i < store->GetCount(); ++i)
      if (store->GetItemAt(i)->GetName() == Utf8ToWide(name).c_str())
        return dynamic_cast<COptionLayoutUI*>(store->GetItemAt(i));
    return nullptr;
  }
  std::string Order() {
    std::string order;
    for (int i = 0; Store() && i < Store()->GetCount(); ++i)
      order += WideToUtf8(Store()->GetItemAt(i)->GetName().GetData()) + " ";
    return order;
  }
  bool Marked(const char* name) {
    const std::wstring mark = Cell(name)->GetOption()->GetForeImage().GetData();
    return !mark.empty() && mark != L" ";
  }
  // A user's click on the cell's picture in the shown game window.
  void ClickCell(const char* name) {
    ASSERT_NE(Cell(name), nullptr) << name;
    CUITestDriver game(&Game()->GetPaintManager());
    ASSERT_TRUE(game.PumpUntil([&] {
      const RECT r = Cell(name)->GetOption()->GetPos();
      return Cell(name)->GetOption()->IsVisible() && r.right > r.left && r.bottom > r.top;
    })) << name;
    const RECT r = Cell(name)->GetOption()->GetPos();
    ASSERT_TRUE(game.ClickAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
    game.Pump();
  }
  void EnterGameLive() {
    ASSERT_TRUE(driver_->Click(L"GameOpt"));
    ASSERT_TRUE(driver_->PumpUntil([&] { return window_->IsGameLive() && IsWindowVisible(Game()->GetHWND()); }));
  }
  // Waits for the output to show the screen mode; the last picture read stays in output_.
  bool OutputShows(int stored, const Bgr& background, bool title) {
    return driver_->PumpUntil([&] { return output_.Read() && ShowsMode(output_, stored, background, title); });
  }
  // The last picture's regions, for a failure's message.
  std::string Describe(const Bgr& background) {
    const GameRegions r(output_.width, output_.height);
    char text[320];
    std::snprintf(text, sizeof(text),
                  "output %dx%d: top band %.2f background; beside the game %.2f background, %.2f no source; camera "
                  "%.2f no source; title pixels below %d, beside the camera %d",
                  output_.width, output_.height, output_.Share(r.topBand, background),
                  output_.Share(r.besideGame, background), output_.Share(r.besideGame, kNoGameSource),
                  output_.Share(r.camera, kNoGameSource), output_.Count(r.lowerBand, kTitleText, 40),
                  output_.Count(r.titleBesideCamera, kTitleText, 40));
    return text;
  }

  HttpTestServer server_;
  Output output_;
};

TEST_F(GameLiveOutputTest, TheStoredTitleBackgroundAndScreenModeShowInTheOutputAndEachModeMovesItsRegions) {
  EnterGameLive();
  // The camera runs, so the modes that show it can be told from the one that does not.
  PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, 1, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetStreams()->IsSourceActive(StreamTypeCamera); }));
  const Bgr g1 = kStore[0].colour, g2 = kStore[1].colour;
  EXPECT_TRUE(OutputShows(0, g2, true)) << "full screen with g2 and the title: " << Describe(g2);
  EXPECT_TRUE(Cell("g2")->IsSelected());

  CUITestDriver game(&Game()->GetPaintManager());
  ASSERT_TRUE(game.Click(L"optScreenMode3"));
  EXPECT_TRUE(OutputShows(2, g2, true)) << "the camera inside the game: " << Describe(g2);
  EXPECT_EQ(StoredGame().brameGameLayoutMode, 2);
  ASSERT_TRUE(game.Click(L"optScreenMode2"));
  EXPECT_TRUE(OutputShows(1, g2, true)) << "side by side: " << Describe(g2);
  EXPECT_EQ(StoredGame().brameGameLayoutMode, 1);

  // Another background: the output and the stored key follow.
  ClickCell("g1");
  EXPECT_TRUE(OutputShows(1, g1, true)) << "side by side with g1: " << Describe(g1);
  EXPECT_EQ(std::wstring(StoredGame().brameGameSelectedBkPicKey), L"g1");

  // The title emptied in the edit leaves the output.
  auto* edit = game.FindAs<DuiLib::CEditUI>(L"editBrameGameSubtitle", L"Edit");
  ASSERT_NE(edit, nullptr);
  edit->SetText(L"");
  ASSERT_TRUE(game.Inject(L"editBrameGameSubtitle", DUI_MSGTYPE_TEXTCHANGED));
  EXPECT_TRUE(OutputShows(1, g1, false)) << "without the title: " << Describe(g1);
  EXPECT_EQ(std::wstring(StoredGame().brameGameSubtitle), L"");
}

TEST_F(GameLiveOutputTest, AMissingBackgroundIsDownloadedThenChosenAndAListUpdateJoinsTheStoreInLandscapeOnly) {
  // Downloaded backgrounds first, the missing one after them with its mark.
  EXPECT_EQ(Order(), "g1 g2 g3 ");
  EXPECT_FALSE(Marked("g1"));
  EXPECT_TRUE(Marked("g3"));
  EnterGameLive();
  const Background& g3 = kStore[2];
  ClickCell("g3");
  ASSERT_TRUE(driver_->PumpUntil([&] { return fs::exists(PicturePath("g3")) && !Marked("g3"); }));
  EXPECT_EQ(server_.Requests(Route(g3)), 1);
  // Not applied while it was missing; chosen now, it is the output's background and the stored key.
  EXPECT_EQ(std::wstring(StoredGame().brameGameSelectedBkPicKey), L"g2");
  ClickCell("g3");
  EXPECT_TRUE(OutputShows(0, g3.colour, true)) << Describe(g3.colour);
  EXPECT_EQ(std::wstring(StoredGame().brameGameSelectedBkPicKey), L"g3");

  // An updated list file, as the list refresh leaves it: told of it, the store takes the new item
  // at its end, marked, and the list file keeps it.
  std::vector<Background> updated = kStore;
  updated.push_back(kUpdated);
  std::ofstream(Win32UserDataDir() + "/EffectList/Game.json") << ListText(updated);
  SendMessageW(Hwnd(), UWM_EFFECT_LIST_REFRESH, 17, 0);
  EXPECT_EQ(Order(), "g1 g2 g3 g4 ");
  EXPECT_TRUE(Marked("g4"));
  EXPECT_GE(CEffectsDepository::GetInstance()->GetLoader(17)->FindIndex(L"g4"), 0);
  CEffectLoaderXML saved;
  saved.Load("Game", L"Game.json");
  EXPECT_GE(saved.FindIndex(L"g4"), 0);
  ClickCell("g4");
  ASSERT_TRUE(driver_->PumpUntil([&] { return fs::exists(PicturePath("g4")) && !Marked("g4"); }));
  ClickCell("g4");
  EXPECT_TRUE(OutputShows(0, kUpdated.colour, true)) << Describe(kUpdated.colour);

  // In portrait output there is no game live and its store takes no update.
  const int changes = window_->GetOrientationChanges();
  WriteCameraJson(540, 960);
  PostMessageW(Hwnd(), UWM_STREAMS_ORIENTATION_CHANGED, 0, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetOrientationChanges() > changes; }));
  std::vector<Background> later = updated;
  later.push_back({"g5", {10, 10, 10}, false});
  std::ofstream(Win32UserDataDir() + "/EffectList/Game.json") << ListText(later);
  SendMessageW(Hwnd(), UWM_EFFECT_LIST_REFRESH, 17, 0);
  EXPECT_EQ(Order(), "g1 g2 g3 g4 ");
  // The list itself keeps the update: written back, the file still holds it.
  CEffectLoaderXML kept;
  kept.Load("Game", L"Game.json");
  EXPECT_GE(kept.FindIndex(L"g5"), 0);
}

}  // namespace
