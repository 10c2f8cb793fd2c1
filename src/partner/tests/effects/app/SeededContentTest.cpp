// The store's items a first start copies, used as a new user meets them: a fresh data folder, no
// resource server, the real main window, engine and face kit. Each page shows its items with their
// thumbnails, and a chosen item shows in the frame channel's picture (a scene framing the camera's
// picture, a widget's shape at its place and elsewhere once moved, dress parts, suites and gestures
// centred on the face, a game background behind the game layout, each subtitle template's text
// rolling and still, each animation moving over the camera's picture) or in the sound the engine
// plays (a sound, a music). The live-effect board's first keys are Common's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MasterWndFixture.h"
#include "capture/capture.h"
#include "core/SeedDataFolder.h"
#include "devices/CBrameGameWnd.h"
#include "duilib/COptionUI.h"
#include "effects/CCamSceneTab.h"
#include "effects/CCamWidgetTab.h"
#include "effects/CLiveEffectHotKeyWnd.h"
#include "effects/CLiveEffectWnd.h"
#include "effects/CSpecialEffectsWnd.h"
#include "effects/CSubtitleTab.h"
#include "effects/CSubtitleTemplateWnd.h"
#include "effects/CVirtualDressTab.h"
#include "gdiplus/CImage.h"
#include "kit/CButtonLayoutUI.h"
#include "kit/COptionLayoutUI.h"
#include "models/CEffectsDepository.h"
#include "swfhost/ISwfhost.h"
#include "system/CSystemInfoManager.h"
#include "temp_folder.h"
#include "test_audio_support.h"

namespace {

// Where the pixels of one colour lie in the output; empty when there are none.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0, count = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  int CentreX() const { return (left + right) / 2; }
  int CentreY() const { return (top + bottom) / 2; }
};

bool Near(uint32_t pixel, uint32_t colour) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((pixel >> shift) & 255) - static_cast<int>((colour >> shift) & 255)) > 8)
      return false;
  }
  return true;
}

class SeededContentTest : public MasterWndTest {
 protected:
  void BeforeCreate() override {
    SeedDataFolder(Win32ExecutableDir() + "/Content", Win32UserDataDir());
    cap::SyntheticCameraSpec spec;
    spec.name = L"Cam A";
    spec.id = L"synthetic:Cam A";
    spec.formats = {{L"MJPEG", 640, 480, 30}};
    cap::set_synthetic_cameras({spec});
    CSpecialEffectsWnd::ResetFirstShowFlags();
    std::ofstream(Win32UserDataDir() + "/camera.json") << R"({"camera": {"width": 1280, "height": 720, "fps": 15}})";
  }
  void SetUp() override {
    MasterWndTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(Panel(), nullptr);
    // No server answers the start's list refresh; it is ended so that it cannot rebuild a page later.
    window_->GetSystemInfo()->StopEffectListUpdate();
    driver_->Pump();
  }
  CSpecialEffectsWnd* Panel() { return window_->GetSpecialEffects(); }
  DuiLib::CControlUI* Inside(const wchar_t* name) {
    return window_->GetPaintManager().FindSubControlByName(Panel(), name);
  }
  void Press(DuiLib::CControlUI* control) {
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->Activate());
  }
  void ShowPage(const wchar_t* option, DuiLib::CControlUI* page) {
    Press(driver_->Find(L"optSpecialEffects"));
    ASSERT_TRUE(driver_->PumpUntil([&] { return Panel()->IsVisible(); }));
    Press(Inside(option));
    ASSERT_TRUE(driver_->PumpUntil([&] { return page->IsVisible(); }));
  }
  void OpenCamera() {
    PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, 1, 0);
    ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetStreams()->IsSourceActive(1); }, 60000));
  }
  // The shipped list of a category, item by item.
  std::vector<EffectItem> Items(EffectCategory category) {
    std::vector<EffectItem> items;
    CEffectLoaderXML* list = CEffectsDepository::GetInstance()->GetLoader(category);
    for (int i = 0; list && i < list->GetCount(); ++i) {
      EffectItem item{};
      if (list->GetItemByIndex(i, item)) items.push_back(item);
    }
    return items;
  }
  // A store cell shows the item's thumbnail.
  static bool ShowsThumbnail(COptionLayoutUI* cell, const EffectItem& item) {
    return cell &&
           std::wstring(cell->GetOption()->GetBkImage().GetData()).find(item.thumbnailPath) != std::wstring::npos;
  }
  // The scene or widget page, with a cell showing its thumbnail for each of the list's three items.
  void ShowStorePage(const wchar_t* option, CCamStoreTab* page, EffectCategory category) {
    ASSERT_NE(page, nullptr);
    ShowPage(option, page);
    const std::vector<EffectItem> items = Items(category);
    ASSERT_EQ(items.size(), 3u);
    for (const EffectItem& item : items)
      EXPECT_TRUE(ShowsThumbnail(page->FindCell(item.name), item)) << WideToUtf8(item.name);
  }
  // The colour most of a movie's first frame shows where the movie host draws it opaque: a scene's
  // or a widget's art. 0 when the host plays nothing.
  static uint32_t ArtColourOfMovie(const std::string& path) {
    struct Kept : ISwfPixelSink {
      std::vector<uint8_t> pixels;
      bool Upload(unsigned, const uint8_t* p, int w, int h) override {
        pixels.assign(p, p + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        return true;
      }
    } kept;
    ISwfhost* host = CreateSwfhost();
    int w = 0, h = 0;
    const bool drawn = host->Play(Utf8ToWide(path).c_str(), 0, 0) && host->RenderToTexture(1, &w, &h, &kept);
    DeleteSwfhost(host);
    std::map<uint32_t, int> counts;
    for (size_t i = 0; drawn && i + 3 < kept.pixels.size(); i += 4) {
      if (kept.pixels[i + 3] == 255)
        ++counts[uint32_t{kept.pixels[i + 2]} << 16 | kept.pixels[i + 1] << 8 | kept.pixels[i]];
    }
    uint32_t best = 0;
    int most = 0;
    for (const auto& [colour, n] : counts) {
      if (n > most) most = n, best = colour;
    }
    return best;
  }
  // The colour an item shows: a movie's art, a picture's at its centre.
  static uint32_t ColourOf(const EffectItem& item) {
    const std::string package = WideToUtf8(item.effectPath);
    if (const uint32_t movie = ArtColourOfMovie(package)) return movie;
    CImage picture;
    if (picture.Load(package.c_str()) != S_OK) return 0;
    const auto* p =
        static_cast<const uint8_t*>(picture.GetPixelAddress(picture.GetWidth() / 2, picture.GetHeight() / 2));
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
  }
  // A few of the output's pixels, for a failure's message.
  std::string Sample() {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!ReadEngineOutput(&pixels, &w, &h)) return "no output";
    std::string text = std::to_string(w) + "x" + std::to_string(h) + ":";
    char hex[16];
    for (int y = h / 8; y < h; y += h / 4) {
      for (int x = w / 8; x < w; x += w / 4) {
        std::snprintf(hex, sizeof hex, " %06x", pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF);
        text += hex;
      }
    }
    return text;
  }
  Box Find(uint32_t colour, int* width = nullptr, int* height = nullptr) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!ReadEngineOutput(&pixels, &w, &h)) return Box{};
    if (width) *width = w;
    if (height) *height = h;
    return FindIn(pixels, w, colour, Box{0, 0, w, h, 0});
  }
  // Where the pixels of one colour lie inside an area of the output's pixels (w wide).
  static Box FindIn(const std::vector<uint32_t>& pixels, int w, uint32_t colour, const Box& area) {
    Box box;
    box.left = area.right;
    box.top = area.bottom;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        if (!Near(pixels[static_cast<size_t>(y) * w + x], colour)) continue;
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
        ++box.count;
      }
    }
    return box;
  }
  // The output as it is now, kept under screenshots/content beside the test program for a reviewer.
  void KeepOutput(const std::string& name) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (ReadEngineOutput(&pixels, &w, &h)) SaveScreenPicture(pixels, w, h, "content", name);
  }
  // The output's colours at points given as fractions of its size; empty without output.
  std::vector<uint32_t> At(const std::vector<std::pair<double, double>>& points) {
    std::vector<uint32_t> pixels, out;
    int w = 0, h = 0;
    if (!ReadEngineOutput(&pixels, &w, &h)) return out;
    for (const auto& [fx, fy] : points)
      out.push_back(pixels[static_cast<size_t>(fy * h) * w + static_cast<size_t>(fx * w)] & 0xFFFFFF);
    return out;
  }
  // The camera's four quarters (red, green, blue and white) in the output, away from its moving bar
  // and from the edges, as the retouching leaves them; seen: the colours there.
  bool ShowsCamera(std::vector<uint32_t>* seen = nullptr) {
    const std::vector<uint32_t> at = At({{0.375, 0.25}, {0.625, 0.25}, {0.375, 0.75}, {0.625, 0.75}});
    if (seen) *seen = at;
    const uint32_t quarters[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    for (size_t i = 0; i < at.size(); ++i) {
      if (!NearCamera(at[i], quarters[i])) return false;
    }
    return at.size() == 4;
  }
  static bool NearCamera(uint32_t pixel, uint32_t colour) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>((pixel >> shift) & 255) - static_cast<int>((colour >> shift) & 255)) > 48)
        return false;
    }
    return true;
  }
  // The colour at the output's centre.
  uint32_t Centre() {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!ReadEngineOutput(&pixels, &w, &h)) return 0;
    return pixels[static_cast<size_t>(h / 2) * w + w / 2] & 0xFFFFFF;
  }
  // A pressed dress or gesture cell puts its bundle on the face, which the kit sees in the middle of
  // the picture: a disc centred there in one colour, as wide against its height as the bundle's
  // picture. The engine's own colour adjustments may shift the colour itself, so the disc is found
  // by the colour that took the centre's place (`before`, the centre until then). Its box, or an
  // empty one.
  Box OnTheFace(const EffectItem& item, uint32_t before) {
    CImage bundle;
    if (bundle.Load(WideToUtf8(item.effectPath).c_str()) != S_OK) return Box{};
    const double aspect = static_cast<double>(bundle.GetWidth()) / bundle.GetHeight();
    Box box;
    int w = 0, h = 0;
    const bool shown = driver_->PumpUntil([&] {
      const uint32_t centre = Centre();
      if (Near(centre, before)) return false;
      box = Find(centre, &w, &h);
      return box.count > 200 && std::abs(box.CentreX() - w / 2) <= 3 && std::abs(box.CentreY() - h / 2) <= 3 &&
             std::abs(static_cast<double>(box.Width()) / box.Height() - aspect) < 0.1 * aspect;
    });
    if (!shown) {
      ADD_FAILURE() << WideToUtf8(item.name) << ": box " << box.left << "," << box.top << "-" << box.right << ","
                    << box.bottom << " of " << w << "x" << h << ", " << Sample();
      return Box{};
    }
    return box;
  }
};

// A scene frames the picture: its art along every edge of the output, the camera's picture still in
// the middle.
TEST_F(SeededContentTest, AShippedSceneFramesTheCamerasPicture) {
  ASSERT_NO_FATAL_FAILURE(OpenCamera());
  CCamSceneTab* scenes = Panel()->GetSceneTab();
  ASSERT_NO_FATAL_FAILURE(ShowStorePage(L"optScene", scenes, kCategoryScenes));
  const std::vector<EffectItem> items = Items(kCategoryScenes);
  std::vector<uint32_t> seen;
  ASSERT_TRUE(driver_->PumpUntil([&] { return ShowsCamera(&seen); })) << Sample();

  for (const EffectItem* item : {&items[1], &items[0]}) {
    SCOPED_TRACE(WideToUtf8(item->name));
    const uint32_t art = ColourOf(*item);
    ASSERT_NE(art, 0u);
    Press(scenes->FindCell(item->name)->GetOption());
    // Half of a band a sixteenth of the output wide along each edge shows the art.
    auto framed = [&] {
      std::vector<uint32_t> pixels;
      int w = 0, h = 0;
      if (!ReadEngineOutput(&pixels, &w, &h)) return false;
      const int band = std::min(w, h) / 16;
      int edges[4] = {0, 0, 0, 0}, all[4] = {0, 0, 0, 0};
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const int side = x < band ? 0 : x >= w - band ? 1 : y < band ? 2 : y >= h - band ? 3 : -1;
          if (side < 0) continue;
          ++all[side];
          edges[side] += Near(pixels[static_cast<size_t>(y) * w + x], art);
        }
      }
      for (int side = 0; side < 4; ++side) {
        if (edges[side] * 2 < all[side]) return false;
      }
      return true;
    };
    EXPECT_TRUE(driver_->PumpUntil(framed)) << std::hex << art << " " << Sample();
    KeepOutput(WideToUtf8(item->name));
    EXPECT_TRUE(ShowsCamera(&seen)) << "the scene hides the camera's picture: " << Sample();
  }
  // A second click takes the scene off: the edges show the camera again.
  const uint32_t art = ColourOf(items[0]);
  Press(scenes->FindCell(items[0].name)->GetOption());
  EXPECT_TRUE(driver_->PumpUntil([&] {
    const std::vector<uint32_t> edge = At({{0.01, 0.25}, {0.99, 0.75}});
    return edge.size() == 2 && !Near(edge[0], art) && !Near(edge[1], art);
  })) << Sample();
}

TEST_F(SeededContentTest, AShippedWidgetShowsItsColourAtItsPlaceAndMoves) {
  CCamWidgetTab* widgets = Panel()->GetWidgetTab();
  ASSERT_NO_FATAL_FAILURE(ShowStorePage(L"optWidget", widgets, kCategoryWidgets));
  const std::vector<EffectItem> items = Items(kCategoryWidgets);

  const EffectItem& widget = items[0];
  Press(widgets->FindCell(widget.name)->GetOption());
  Box at;
  int w = 0, h = 0;
  ASSERT_TRUE(driver_->PumpUntil([&] {
    at = Find(ColourOf(widget), &w, &h);
    return at.count > 100;
  })) << at.count
      << " " << Sample();
  EXPECT_LT(at.count, w * h / 4) << "a widget is a small patch, not a cover";
  KeepOutput(WideToUtf8(widget.name));
  // A shape with clear surroundings: what lies around it in its box still shows.
  EXPECT_LT(at.count, at.Width() * at.Height() * 4 / 5) << "the widget is a block";
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(ReadEngineOutput(&pixels, &w, &h));
  for (const auto& [x, y] :
       {std::pair{at.left, at.top}, {at.right - 1, at.top}, {at.left, at.bottom - 1}, {at.right - 1, at.bottom - 1}}) {
    EXPECT_FALSE(Near(pixels[static_cast<size_t>(y) * w + x], ColourOf(widget))) << "corner " << x << "," << y;
  }

  // Moved, the same stage shows at its new place.
  const POINT to{at.left > 150 ? 20 : 200, at.top > 150 ? 20 : 200};
  window_->GetStreams()->SetFlairtextBasePt(widget.name, to.x, to.y);
  Box moved;
  ASSERT_TRUE(driver_->PumpUntil([&] {
    moved = Find(ColourOf(widget));
    return moved.count > 100 && moved.left != at.left && moved.top != at.top;
  })) << at.left
      << "," << at.top;
  EXPECT_NEAR(moved.Width(), at.Width(), 2);
  EXPECT_NEAR(moved.Height(), at.Height(), 2);
  EXPECT_NEAR(moved.count, at.count, at.count / 20);
}

class SeededDressTest : public SeededContentTest {
 protected:
  void SetUp() override {
    SeededContentTest::SetUp();
    if (HasFatalFailure()) return;
    tab_ = Panel()->GetVirtualDressTab();
    ASSERT_NE(tab_, nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenCamera());
    ASSERT_NO_FATAL_FAILURE(ShowPage(L"optVirtualDress", tab_));
  }
  COptionLayoutUI* Cell(EffectCategory category, const wchar_t* name) {
    DuiLib::CContainerUI* list = tab_->GetPartList(category);
    for (int i = 0; list && i < list->GetCount(); ++i) {
      if (list->GetItemAt(i)->GetName() == name) return static_cast<COptionLayoutUI*>(list->GetItemAt(i));
    }
    return nullptr;
  }
  // Every item of the part's list has its cell with its thumbnail; the first is chosen.
  void Choose(EffectCategory category, const wchar_t* page, const EffectItem& item) {
    if (page) {
      ASSERT_TRUE(driver_->Click(page));
    }
    for (const EffectItem& listed : Items(category)) {
      EXPECT_TRUE(ShowsThumbnail(Cell(category, listed.name), listed)) << WideToUtf8(listed.name);
    }
    COptionLayoutUI* cell = Cell(category, item.name);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(
        driver_->PumpUntil([&] { return cell->GetOption()->GetPos().right > cell->GetOption()->GetPos().left; }));
    const RECT r = cell->GetOption()->GetPos();
    ASSERT_TRUE(driver_->ClickAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
  }
  CVirtualDressTab* tab_ = nullptr;
};

TEST_F(SeededDressTest, AShippedSuiteIsDrawnCentredOnTheFace) {
  const std::vector<EffectItem> suites = Items(kCategorySuite);
  ASSERT_GE(suites.size(), 2u);
  // Every dress list has a cell with its thumbnail for each item, the mouth's too.
  for (EffectCategory category = kCategorySuite; category <= kCategoryMouth; ++category) {
    const std::vector<EffectItem> items = Items(category);
    EXPECT_EQ(items.size(), 3u) << category;
    for (const EffectItem& item : items)
      EXPECT_TRUE(ShowsThumbnail(Cell(category, item.name), item)) << WideToUtf8(item.name);
  }
  const uint32_t before = Centre();
  ASSERT_NO_FATAL_FAILURE(Choose(kCategorySuite, nullptr, suites[1]));
  EXPECT_GT(OnTheFace(suites[1], before).count, 0);
}

TEST_F(SeededDressTest, AShippedDressPartIsDrawnCentredOnTheFaceAndAnotherReplacesIt) {
  const std::vector<EffectItem> headwear = Items(kCategoryHeadwear);
  ASSERT_GE(headwear.size(), 2u);
  const uint32_t bare = Centre();
  ASSERT_NO_FATAL_FAILURE(Choose(kCategoryHeadwear, L"optVirtualDressHeadwear", headwear[0]));
  const Box first = OnTheFace(headwear[0], bare);
  ASSERT_GT(first.count, 0);
  // The second is another size: it takes the first one's place.
  ASSERT_NO_FATAL_FAILURE(Choose(kCategoryHeadwear, nullptr, headwear[1]));
  Box second;
  ASSERT_TRUE(driver_->PumpUntil([&] {
    second = Find(Centre());
    return second.count > 200 && second.Width() < first.Width() - 4;
  })) << first.Width()
      << " then " << second.Width();
  CImage a, b;
  ASSERT_EQ(a.Load(WideToUtf8(headwear[0].effectPath).c_str()), S_OK);
  ASSERT_EQ(b.Load(WideToUtf8(headwear[1].effectPath).c_str()), S_OK);
  EXPECT_NEAR(static_cast<double>(second.Width()) / first.Width(), static_cast<double>(b.GetWidth()) / a.GetWidth(),
              0.05);
}

TEST_F(SeededContentTest, AShippedGestureIsDrawnCentredOnTheFace) {
  ASSERT_NO_FATAL_FAILURE(OpenCamera());
  DuiLib::CControlUI* page = Inside(L"GestureTab");
  ASSERT_NO_FATAL_FAILURE(ShowPage(L"optGesture", page));
  const std::vector<EffectItem> gestures = Items(kCategoryGesture);
  ASSERT_EQ(gestures.size(), 3u);
  for (size_t i = 0; i < gestures.size(); ++i) {
    auto* option = static_cast<DuiLib::COptionUI*>(Inside((L"optGesture" + std::to_wstring(i)).c_str()));
    ASSERT_NE(option, nullptr);
    EXPECT_NE(std::wstring(option->GetBkImage().GetData()).find(gestures[i].thumbnailPath), std::wstring::npos);
  }
  const uint32_t before = Centre();
  Press(Inside(L"optGesture2"));
  EXPECT_GT(OnTheFace(gestures[2], before).count, 0);
}

TEST_F(SeededContentTest, AShippedGameBackgroundShowsBehindTheGameLayout) {
  ASSERT_TRUE(driver_->Click(L"GameOpt"));
  CBrameGameWnd* game = window_->GetGameWnd();
  ASSERT_NE(game, nullptr);
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->IsGameLive() && IsWindowVisible(game->GetHWND()); }));
  DuiLib::CUITestDriver gameDriver(&game->GetPaintManager());
  const std::vector<EffectItem> backgrounds = Items(kCategoryGame);
  ASSERT_EQ(backgrounds.size(), 3u);
  auto cell = [&](const EffectItem& item) { return dynamic_cast<COptionLayoutUI*>(gameDriver.Find(item.name)); };
  for (const EffectItem& item : backgrounds) EXPECT_TRUE(ShowsThumbnail(cell(item), item)) << WideToUtf8(item.name);

  for (const EffectItem* item : {&backgrounds[2], &backgrounds[1]}) {
    SCOPED_TRACE(WideToUtf8(item->name));
    ASSERT_NE(cell(*item), nullptr);
    Press(cell(*item)->GetOption());
    int w = 0, h = 0;
    Box box;
    EXPECT_TRUE(driver_->PumpUntil([&] {
      box = Find(ColourOf(*item), &w, &h);
      return box.count > w * h / 10;
    })) << box.count
        << " of " << w * h << " pixels";
  }
}

// The single-line subtitle typed before the start, still, in the plain template with a text colour of
// its own.
class SeededSubtitleTest : public SeededContentTest {
 protected:
  static constexpr uint32_t kPlainText = 0xC020C0;
  void BeforeCreate() override {
    SeededContentTest::BeforeCreate();
    SubtitleSettings record{};
    CSettings::GetInstance()->GetSubtitle(&record);
    record.enableOpenSubtitle = true;
    std::wcscpy(record.edittext, L"Live Live Live");
    record.isRolling = 0;
    record.fontColor = kPlainText;
    record.subtitleFontSize = 24;
    CSettings::GetInstance()->SetSubtitle(&record);
  }
  // Where the subtitle's text shows: the box of the pixels of its colour, those inside the box of
  // the template's bar where it has one.
  Box Text(uint32_t text, uint32_t bar) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!ReadEngineOutput(&pixels, &w, &h)) return Box{};
    Box area{0, 0, w, h, 0};
    if (bar != 0) {
      area = FindIn(pixels, w, bar, area);
      if (area.count < 200) return Box{};
    }
    return FindIn(pixels, w, text, area);
  }
};

// Each shipped template shows the typed text within a few seconds, standing at the start of its
// line, and rolling in from the right and moving on.
TEST_F(SeededSubtitleTest, EachShippedTemplateShowsTheTextRollingAndStill) {
  ASSERT_TRUE(driver_->Click(L"optSubtitleType"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return driver_->IsVisible(L"selectTemplateBtn"); }));
  ASSERT_TRUE(driver_->Click(L"selectTemplateBtn"));
  CSubtitleTemplateWnd* templates = window_->GetSubtitleTab()->GetTemplateWnd();
  ASSERT_NE(templates, nullptr);
  ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(templates->GetHWND()) != FALSE; }));
  DuiLib::CUITestDriver templateDriver(&templates->GetPaintManager());
  const std::vector<EffectItem> items = Items(kCategorySubtitle);
  ASSERT_EQ(items.size(), 3u);
  for (const EffectItem& item : items) {
    auto* cell = dynamic_cast<COptionLayoutUI*>(templateDriver.Find(item.name));
    ASSERT_NE(cell, nullptr) << WideToUtf8(item.name);
    EXPECT_NE(std::wstring(cell->GetOption()->GetForeImage().GetData()).find(item.thumbnailPath), std::wstring::npos);
  }
  int w = 0, h = 0;
  {
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(ReadEngineOutput(&pixels, &w, &h));
  }
  // Still text stands at the start of its line, on the left.
  auto still = [&](uint32_t text, uint32_t bar, const std::string& name) {
    Box box;
    EXPECT_TRUE(driver_->PumpUntil([&] {
      box = Text(text, bar);
      return box.count > 40 && box.left < w / 4;
    })) << "no still text: "
        << box.count << " pixels from " << box.left << " " << Sample();
    KeepOutput("subtitle-" + name + "-still");
  };
  // Rolling text enters from the right and moves left.
  auto rolling = [&](uint32_t text, uint32_t bar, const std::string& name) {
    Box first, now;
    EXPECT_TRUE(driver_->PumpUntil([&] {
      first = Text(text, bar);
      return first.count > 40 && first.left > w / 2;
    })) << "no rolling text "
        << Sample();
    EXPECT_TRUE(driver_->PumpUntil([&] {
      now = Text(text, bar);
      return now.count > 40 && now.left <= first.left - 3;
    })) << "the text stands at "
        << first.left << ": " << now.left;
    KeepOutput("subtitle-" + name + "-rolling");
  };
  auto choose = [&](const EffectItem& item) {
    Press(dynamic_cast<COptionLayoutUI*>(templateDriver.Find(item.name))->GetOption());
  };
  // Each check follows a state that cannot pass it: another colour, another place, or standing.
  {
    SCOPED_TRACE("plain, still, then rolling");
    still(kPlainText, 0, "putong");
    ASSERT_TRUE(driver_->Click(L"subtitleRollOpt"));
    rolling(kPlainText, 0, "putong");
  }
  {
    SCOPED_TRACE("ocean: white on blue, rolling, then still");
    choose(items[1]);
    rolling(0xFFFFFF, 0x1460A0, "ocean");
    ASSERT_TRUE(driver_->Click(L"subtitleStandstillOpt"));
    still(0xFFFFFF, 0x1460A0, "ocean");
  }
  {
    SCOPED_TRACE("sunny: brown on yellow, still, then rolling");
    choose(items[2]);
    still(0x302010, 0xF0C030, "sunny");
    ASSERT_TRUE(driver_->Click(L"subtitleRollOpt"));
    rolling(0x302010, 0xF0C030, "sunny");
  }
  SubtitleSettings record{};
  CSettings::GetInstance()->GetSubtitle(&record);
  EXPECT_EQ(std::wstring(record.selectedTemplate), std::wstring(items[2].name));
  EXPECT_EQ(record.isRolling, 1);
}

// The live-effect board and its panel as the main window's button opens them, with the engine's
// sound going to SDL's disk driver so that what plays can be read back.
class SeededLiveEffectTest : public SeededContentTest {
 protected:
  void BeforeCreate() override {
    SeededContentTest::BeforeCreate();
    audiotest::UseDiskAudio(device_ / "device.raw");
    MediaVolumeSettings volumes{};
    CSettings::GetInstance()->GetMediaVolumes(&volumes);
    volumes.liveEffectVolume = 100;
    volumes.isEnableLiveEffectVolume = true;
    CSettings::GetInstance()->SetMediaVolumes(&volumes);
  }
  void OpenBoard() {
    ASSERT_TRUE(driver_->Click(L"specialEffBtn"));
    board_ = window_->GetLiveEffectBoard();
    ASSERT_NE(board_, nullptr);
    ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(board_->GetHWND()) != FALSE; }));
    boardDriver_ = std::make_unique<DuiLib::CUITestDriver>(&board_->GetPaintManager());
  }
  void OpenPanel(const wchar_t* tab) {
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    ASSERT_TRUE(boardDriver_->Click(L"btn_selection_open"));
    panel_ = board_->GetPanel();
    ASSERT_NE(panel_, nullptr);
    ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(panel_->GetHWND()) != FALSE; }));
    panelDriver_ = std::make_unique<DuiLib::CUITestDriver>(&panel_->GetPaintManager());
    ASSERT_TRUE(panelDriver_->Click(tab));
  }
  // A click on the panel's cell of the item, once it is laid out; every cell of the list shows its
  // thumbnail.
  void PlayFromPanel(EffectCategory category, const EffectItem& item) {
    for (const EffectItem& listed : Items(category)) {
      CButtonLayoutUI* cell = panel_->FindCell(category, listed.name);
      ASSERT_NE(cell, nullptr) << WideToUtf8(listed.name);
      // Animations show their thumbnails, sounds their names.
      if (category == kCategoryAiranimation) {
        EXPECT_NE(std::wstring(cell->GetButton()->GetNormalImage().GetData()).find(listed.thumbnailPath),
                  std::wstring::npos)
            << WideToUtf8(listed.name);
      } else {
        EXPECT_EQ(std::wstring(cell->GetButton()->GetText().GetData()), std::wstring(listed.showName));
      }
    }
    CButtonLayoutUI* cell = panel_->FindCell(category, item.name);
    ASSERT_TRUE(panelDriver_->PumpUntil([&] {
      const RECT r = cell->GetButton()->GetPos();
      return cell->GetButton()->IsVisible() && r.right > r.left;
    }));
    const RECT r = cell->GetButton()->GetPos();
    ASSERT_TRUE(panelDriver_->ClickAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
  }
  // The device plays the frequency (Hz) of the item's first note at a clear level.
  bool Plays(double hz) {
    return driver_->PumpUntil([&] {
      const std::vector<int16_t> played = audiotest::ReadS16Stereo(device_ / "device.raw").left;
      for (size_t at = 0; at + 4410 <= played.size(); at += 2205) {
        if (audiotest::ToneAmplitude(played, at, 4410, hz) > 2000) return true;
      }
      return false;
    });
  }
  void TearDown() override {
    panelDriver_.reset();
    boardDriver_.reset();
    SeededContentTest::TearDown();
  }
  TempFolder device_;
  CLiveEffectHotKeyWnd* board_ = nullptr;
  CLiveEffectWnd* panel_ = nullptr;
  std::unique_ptr<DuiLib::CUITestDriver> boardDriver_, panelDriver_;
};

TEST_F(SeededLiveEffectTest, TheBoardsFirstUseShowsCommonsItemsInOrder) {
  ASSERT_NO_FATAL_FAILURE(OpenBoard());
  const std::vector<EffectItem> common = Items(kCategoryCommon);
  ASSERT_GE(common.size(), 3u);
  for (int i = 0; i < CLiveEffectHotKeyWnd::kKeyCount; ++i) {
    CButtonLayoutUI* key = board_->GetKey(i);
    ASSERT_NE(key, nullptr);
    const LPCTSTR name = key->GetCustomAttribute(L"key_name");
    EXPECT_EQ(std::wstring(name ? name : L""),
              i < static_cast<int>(common.size()) ? std::wstring(common[static_cast<size_t>(i)].name) : L"")
        << "key " << i;
  }
}

// Every shipped animation, from the library or from a board key (the board's first keys hold
// Common's animations after its sounds, each played from its own folder beside its archive), is an
// animation over the camera's picture: its art stands in different places in different frames, the
// camera's picture shows around and between its pictures, and once it has ended nothing of it is
// left. The animations take the CPU and the GPU drawing paths in turn.
TEST_F(SeededLiveEffectTest, EveryShippedAnimationMovesOverTheCamerasPictureAndLeavesNothing) {
  ASSERT_NO_FATAL_FAILURE(OpenCamera());
  ASSERT_TRUE(driver_->PumpUntil([&] { return ShowsCamera(); })) << Sample();
  ASSERT_NO_FATAL_FAILURE(OpenPanel(L"opt_flash_effect"));
  struct Fired {
    EffectItem item;
    std::function<void()> fire;
  };
  std::vector<Fired> fired;
  for (const EffectItem& item : Items(kCategoryAiranimation))
    fired.push_back({item, [this, item] { ASSERT_NO_FATAL_FAILURE(PlayFromPanel(kCategoryAiranimation, item)); }});
  const std::vector<EffectItem> common = Items(kCategoryCommon);
  for (size_t key = 0; key < common.size(); ++key) {
    if (!std::wstring(common[key].effectPath).ends_with(L".zip")) continue;
    ASSERT_LT(key, static_cast<size_t>(CLiveEffectHotKeyWnd::kKeyCount));
    fired.push_back({common[key], [this, key] { board_->FireKey(static_cast<int>(key)); }});
  }
  ASSERT_EQ(fired.size(), 5u);
  const wchar_t* element = GetFlashElementName(kCategoryAiranimation);
  auto playing = [&] {
    SubtitleItem item{};
    unsigned count = 1;
    return window_->GetStreams()->GetFlairtextItems(element, &item, &count) && count > 0;
  };
  const uint32_t camera[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000};
  for (size_t i = 0; i < fired.size(); ++i) {
    const EffectItem& item = fired[i].item;
    const bool gpu = i % 2 == 1;
    SCOPED_TRACE(WideToUtf8(item.name) + (gpu ? " on the GPU path" : " on the CPU path"));
    window_->GetStreams()->SetAcceleration(gpu);
    ASSERT_NO_FATAL_FAILURE(fired[i].fire());
    // The archive is unpacked beside itself, into a folder of the item's name.
    const std::string archive = WideToUtf8(item.effectPath);
    const std::string movie = archive.substr(0, archive.size() - 4) + "/" + WideToUtf8(item.name) + ".swf";
    uint32_t art = 0;
    std::vector<uint8_t> first;  // the art's pixels in the first frame that shows it
    int firstCount = 0;
    double leastKept = 1.0, mostCamera = 0.0;
    const bool seen = driver_->PumpUntil(
        [&] {
          if (!art) art = ArtColourOfMovie(movie);
          std::vector<uint32_t> pixels;
          int w = 0, h = 0;
          if (!art || !ReadEngineOutput(&pixels, &w, &h)) return false;
          std::vector<uint8_t> ink(pixels.size(), 0);
          Box box;
          box.left = w, box.top = h;
          for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
              const size_t at = static_cast<size_t>(y) * w + x;
              if (!Near(pixels[at], art)) continue;
              ink[at] = 1;
              ++box.count;
              box.left = std::min(box.left, x), box.right = std::max(box.right, x + 1);
              box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y + 1);
            }
          }
          if (box.count < 150) return false;
          if (first.empty()) {
            first = ink;
            firstCount = box.count;
          } else {
            // How much of the first frame's art still stands where it stood.
            int kept = 0;
            for (size_t at = 0; at < ink.size(); ++at) kept += ink[at] & first[at];
            leastKept = std::min(leastKept, static_cast<double>(kept) / firstCount);
          }
          // The camera's picture among the art, inside the box the art spans.
          int cameraPixels = 0;
          for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) {
              const uint32_t p = pixels[static_cast<size_t>(y) * w + x];
              cameraPixels +=
                  std::any_of(std::begin(camera), std::end(camera), [&](uint32_t c) { return NearCamera(p, c); });
            }
          }
          mostCamera = std::max(mostCamera, static_cast<double>(cameraPixels) / (box.Width() * box.Height()));
          if (leastKept >= 0.5 || mostCamera <= 0.25) return false;
          KeepOutput(WideToUtf8(item.name));
          return true;
        },
        20000);
    EXPECT_TRUE(seen) << "art " << std::hex << art << std::dec << ": at least " << leastKept
                      << " of the first frame's art stayed in place; the camera showed in at most " << mostCamera
                      << " of its box";
    EXPECT_TRUE(driver_->PumpUntil([&] { return !playing() && Find(art).count < 20 && ShowsCamera(); }, 20000))
        << "the animation left " << Find(art).count << " pixels of its art: " << Sample();
  }
}

TEST_F(SeededLiveEffectTest, AShippedSoundPlaysIntoTheMix) {
  ASSERT_NO_FATAL_FAILURE(OpenPanel(L"opt_audio_effect"));
  const std::vector<EffectItem> sounds = Items(kCategoryAmbience);
  ASSERT_EQ(sounds.size(), 3u);
  ASSERT_NO_FATAL_FAILURE(PlayFromPanel(kCategoryAmbience, sounds[0]));
  EXPECT_TRUE(Plays(110));  // its low hum
}

TEST_F(SeededLiveEffectTest, AShippedMusicPlaysIntoTheMix) {
  ASSERT_NO_FATAL_FAILURE(OpenPanel(L"opt_audio_effect"));
  ASSERT_TRUE(panelDriver_->Click(L"optMusic"));
  const std::vector<EffectItem> music = Items(kCategoryMusic);
  ASSERT_EQ(music.size(), 3u);
  ASSERT_NO_FATAL_FAILURE(PlayFromPanel(kCategoryMusic, music[2]));
  EXPECT_TRUE(Plays(392));  // the march's first note
}

}  // namespace
