// The special-effects panel in the real main window with the real engine and a synthetic camera:
// colour filters of the three kinds seen in the output picture and restored at start, the colour
// styles reached through their option (the look scaled by one slider, the last page to send wins),
// and the applied-effects strip with its delete and clear buttons. A first start on this machine
// (GL drawn in software, so acceleration off) shows the filters and the hue slider in the picture
// through the CPU path, chosen with the X server's real pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../SettingsTestSupport.h"
#include "MasterWndFixture.h"
#include "RecordingStreams.h"
#include "beauty/CBeautify.h"
#include "beauty/ColorAdjustmentWnd.h"
#include "capture/capture.h"
#include "core/SeedDataFolder.h"
#include "core/ShellUtilities.h"
#include "duilib/COptionUI.h"
#include "duilib/CSliderUI.h"
#include "edition.h"
#include "effects/CCamFilterTab.h"
#include "effects/CCamStyleTab.h"
#include "effects/CCamWidgetTab.h"
#include "effects/CSpecialEffectsWnd.h"
#include "effects/CVirtualDressTab.h"
#include "kit/COptionLayoutUI.h"
#include "nama/NamaTestControl.h"

namespace {

struct Look {
  double saturation = 0;  // mean of max - min channel
  double warmth = 0;      // mean of red - blue
  double pink = 0;        // mean of (red + blue) / 2 - green
};

Look Measure(const std::vector<uint32_t>& pixels) {
  Look look;
  for (uint32_t p : pixels) {
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    look.saturation += std::max({r, g, b}) - std::min({r, g, b});
    look.warmth += r - b;
    look.pink += (r + b) / 2.0 - g;
  }
  if (!pixels.empty()) {
    look.saturation /= static_cast<double>(pixels.size());
    look.warmth /= static_cast<double>(pixels.size());
    look.pink /= static_cast<double>(pixels.size());
  }
  return look;
}

BeautificationSettings Stored() {
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  return record;
}

// The calls the colour pages make besides the beauty parameters, written down in order.
class ColourRecorder : public RecordingStreams {
 public:
  using RecordingStreams::RecordingStreams;
  struct Sent {
    std::string what;   // "style", "item", "makeup<part>"
    std::wstring text;  // the style's path, the item's name, the makeup's picture
    int value = 0;
    bool withTexture = false;
  };
  std::vector<Sent> sent;
  void SetColorStyle(const char* path, const char* filter) override {
    sent.push_back(
        {"style", path ? std::wstring(path, path + std::char_traits<char>::length(path)) : L"", filter ? 1 : 0});
    RecordingStreams::SetColorStyle(path, filter);
  }
  void LoadEffectItem(const wchar_t* name, unsigned kind, unsigned index) override {
    sent.push_back({"item", name ? name : L"", static_cast<int>(kind)});
    RecordingStreams::LoadEffectItem(name, kind, index);
  }
  void SetMakeup(int part, int value, const double rgba[4], const wchar_t* texture) override {
    sent.push_back({"makeup" + std::to_string(part), texture ? texture : L"", value, texture != nullptr});
    RecordingStreams::SetMakeup(part, value, rgba, texture);
  }
};

class SpecialEffectsTest : public MasterWndTest {
 protected:
  void BeforeCreate() override {
    GeneralSettings general{};
    CSettings::GetInstance()->GetGeneral(&general);
    general.namaVersion = 6;  // the kit with colour filters
    CSettings::GetInstance()->SetGeneral(&general);
    SeedDataFolder(Win32ExecutableDir() + "/Content", Win32UserDataDir());
    // Two gestures, packages of sizes of their own so the face kit's log tells them apart.
    const std::string gestures = Win32UserDataDir() + "/Effects/Gestures";
    Win32CreateDirectories(gestures);
    std::ofstream list(Win32UserDataDir() + "/EffectList/Gesture.json");
    list << R"({"config": {"version": "1"}, "Gesture": {"data": [)";
    for (int i = 1; i <= 2; ++i) {
      const std::string name = "g" + std::to_string(i);
      std::ofstream(gestures + "/" + name + ".bundle", std::ios::binary) << std::string(GestureBytes(i), 'g');
      list << (i > 1 ? ", " : "") << R"({"name": ")" << name << R"(", "showName": "show )" << name
           << R"(", "path": "Effects/Gestures/", "effect": ")" << name << R"(.bundle", "thumbnail": ")" << name
           << R"(.png"})";
    }
    list << "]}}";
    list.close();
    cap::SyntheticCameraSpec spec;
    spec.name = L"Cam A";
    spec.id = L"synthetic:Cam A";
    spec.formats = {{L"MJPEG", 640, 480, 30}};
    cap::set_synthetic_cameras({spec});
    CSpecialEffectsWnd::ResetFirstShowFlags();
    // A landscape output, where every page of the panel is offered.
    std::ofstream(Win32UserDataDir() + "/camera.json") << R"({"camera": {"width": 1280, "height": 720, "fps": 15}})";
  }
  void SetUp() override {
    MasterWndTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(Panel(), nullptr);
    ASSERT_NE(Panel()->GetFilterTab(), nullptr);
  }
  static int GestureBytes(int i) { return 3000 + i; }
  // "category:name" of every entry of the strip, in order.
  std::string Strip() {
    std::string text;
    for (int i = 0; i < Panel()->GetMyEffects().GetCount(); ++i) {
      MyEffectEntry at;
      Panel()->GetMyEffects().GetAt(i, at);
      text += (text.empty() ? "" : " ") + std::to_string(at.category) + ":" + WideToUtf8(at.name);
    }
    return text;
  }
  // The face kit made an item of the package of that size.
  static bool KitMadeItemOf(NamaKitControl& kit, int size) {
    return !kit.Calls("fuCreateItemFromPackage " + std::to_string(size) + " ").empty();
  }
  void TearDown() override {
    if (window_ && Panel()) Panel()->SetStreams(window_->GetStreams());
    MasterWndTest::TearDown();
    recorder_.reset();
  }
  CSpecialEffectsWnd* Panel() { return window_->GetSpecialEffects(); }
  DuiLib::COptionUI* Option(const std::wstring& name) {
    return driver_->FindAs<DuiLib::COptionUI>(name.c_str(), L"Option");
  }
  // A click as the toolkit delivers it: reported, then the option flips.
  // A control of the panel (the beauty panel's strip and buttons carry the same names).
  DuiLib::CControlUI* Inside(const std::wstring& name) {
    return window_->GetPaintManager().FindSubControlByName(Panel(), name.c_str());
  }
  void Press(const std::wstring& name) {
    DuiLib::CControlUI* control = name == L"optSpecialEffects" ? driver_->Find(name.c_str()) : Inside(name);
    ASSERT_NE(control, nullptr) << WideToUtf8(name);
    ASSERT_TRUE(control->Activate()) << WideToUtf8(name);
  }
  void OpenCamera() {
    PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, 1, 0);
    ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetStreams()->IsSourceActive(1); }, 60000));
  }
  void OpenPanel() {
    Press(L"optSpecialEffects");
    ASSERT_TRUE(driver_->PumpUntil([&] { return Panel()->IsVisible(); }));
  }
  void ShowPage(const wchar_t* option, DuiLib::CControlUI* page) {
    Press(option);
    ASSERT_TRUE(driver_->PumpUntil([&] { return page->IsVisible(); }));
  }
  bool Output(Look* look) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!ReadEngineOutput(&pixels, &w, &h)) return false;
    *look = Measure(pixels);
    return true;
  }
  // Waits for the camera's picture in the output (its red, green and blue quarters, not the picture
  // shown before its first frame) and measures it.
  bool CameraShown(Look* look) {
    return driver_->PumpUntil(
        [&] {
          std::vector<uint32_t> pixels;
          int w = 0, h = 0;
          if (!ReadEngineOutput(&pixels, &w, &h)) return false;
          int quarters[3] = {0, 0, 0};
          for (uint32_t p : pixels) {
            const int c[3] = {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
                              static_cast<int>(p & 255)};
            for (int k = 0; k < 3; ++k) quarters[k] += c[k] > 180 && c[(k + 1) % 3] < 100 && c[(k + 2) % 3] < 100;
          }
          *look = Measure(pixels);
          return std::min({quarters[0], quarters[1], quarters[2]}) > static_cast<int>(pixels.size() / 20);
        },
        60000);
  }
  bool OutputBecomes(const std::function<bool(const Look&)>& wanted, Look* last) {
    return driver_->PumpUntil([&] { return Output(last) && wanted(*last); }, 60000);
  }
  void Record() {
    recorder_ = std::make_unique<ColourRecorder>(window_->GetStreams());
    Panel()->SetStreams(recorder_.get());
  }
  // The display names of the strip's tags a person sees: each tag wholly inside the strip's view and
  // the window, in the strip's order.
  std::vector<std::wstring> TagsInView() {
    std::vector<std::wstring> names;
    auto* strip = static_cast<DuiLib::CContainerUI*>(Inside(L"titleLayoutMyEffect")->GetInterface(L"Container"));
    RECT client{};
    GetClientRect(Hwnd(), &client);
    const RECT view = strip->GetPos();
    for (int i = 0; i < strip->GetCount(); ++i) {
      auto* tag = static_cast<DuiLib::CContainerUI*>(strip->GetItemAt(i)->GetInterface(L"Container"));
      const RECT r = tag->GetPos();
      const bool inView = tag->IsVisible() && r.left >= view.left && r.right <= view.right && r.top >= view.top &&
                          r.bottom <= view.bottom && r.right <= client.right && r.bottom <= client.bottom;
      if (inView && tag->GetCount() > 0) names.push_back(tag->GetItemAt(0)->GetText().GetData());
    }
    return names;
  }
  // The display names of every entry of the list behind the strip.
  std::vector<std::wstring> Listed() {
    std::vector<std::wstring> names;
    for (int i = 0; i < Panel()->GetMyEffects().GetCount(); ++i) {
      MyEffectEntry at;
      Panel()->GetMyEffects().GetAt(i, at);
      names.push_back(at.text);
    }
    return names;
  }
  // Once the panel is laid out, every entry shows as a tag in view.
  bool StripShowsAll() {
    return driver_->PumpUntil([&] { return TagsInView() == Listed(); });
  }
  int HeaderTop() { return Inside(L"labelMyEffect")->GetPos().top; }
  // The window as the screen shows it, saved for a reviewer.
  void SaveWindow(const std::string& name) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (driver_->SettledScreenshot(Hwnd(), &pixels, &w, &h)) SaveScreenPicture(pixels, w, h, "special-effects", name);
  }

  std::unique_ptr<ColourRecorder> recorder_;
};

TEST_F(SpecialEffectsTest, FiltersOfTheThreeKindsGoOnAndOffInTheOutputAndComeBackAtStart) {
  OpenCamera();
  OpenPanel();
  // The first showing of the panel opens the dress page; the filter page is one click away.
  EXPECT_EQ(driver_->GetCurSel(L"SpecialEffectsWndTab"), 3);
  ShowPage(L"optCamFilter", Panel()->GetFilterTab());
  Look plain, now;
  ASSERT_TRUE(CameraShown(&plain));

  // A lookup picture: the grey one.
  Press(L"optColorFilter2");
  ASSERT_TRUE(OutputBecomes([](const Look& l) { return l.saturation < 3; }, &now)) << now.saturation;
  EXPECT_EQ(Stored().filterNum, 2);
  EXPECT_STREQ(Stored().filterName, L"mono");
  ASSERT_EQ(Panel()->GetMyEffects().GetCount(), 1);
  EXPECT_NE(Inside(L"btnDelMyEffect0"), nullptr) << "the strip shows the filter";
  // A second click takes it off.
  Press(L"optColorFilter2");
  ASSERT_TRUE(OutputBecomes([&](const Look& l) { return l.saturation > plain.saturation * 0.8; }, &now))
      << now.saturation;
  EXPECT_EQ(Stored().filterNum, -1);
  EXPECT_EQ(Panel()->GetMyEffects().GetCount(), 0);

  // The shader filter warms the picture.
  Press(L"optColorFilter3");
  ASSERT_TRUE(OutputBecomes([&](const Look& l) { return l.warmth > plain.warmth + 8; }, &now))
      << now.warmth << " against " << plain.warmth;
  // The face kit's filter replaces it (the shader filter goes) at the row's strength, 50.
  Record();
  Press(L"optColorFilter4");
  EXPECT_FALSE(Option(L"optColorFilter3")->IsSelected());
  ASSERT_TRUE(OutputBecomes([&](const Look& l) { return std::abs(l.warmth - plain.warmth) < 5; }, &now)) << now.warmth;
  ASSERT_GE(recorder_->sent.size(), 2u);
  EXPECT_EQ(recorder_->sent[0].what, "style");
  EXPECT_EQ(recorder_->sent[0].value, 0) << "the colour style goes";
  EXPECT_EQ(recorder_->sent[1].text, L"fennen1");
  ASSERT_EQ(Panel()->GetMyEffects().GetCount(), 1) << "one filter entry, replaced";
  // Its strength is the kit's filter level, sent (also by minus and plus) and stored.
  recorder_->Calls().clear();
  auto* slider = driver_->FindAs<DuiLib::CSliderUI>(L"sliderColorFilter4", L"Slider");
  slider->SetValue(99);
  ASSERT_TRUE(driver_->Inject(L"sliderColorFilter4", L"movevaluechanged"));
  Press(L"addColorFilter4");
  Press(L"addColorFilter4");
  EXPECT_EQ(recorder_->Calls(), (std::vector<RecordingStreams::Call>{{1, 99}, {1, 100}, {1, 100}}));
  EXPECT_EQ(Stored().filterValue[4], 100);
  EXPECT_EQ(driver_->GetText(L"valueColorFilter4"), L"100");

  // The next start applies the stored filter (at the built strength, 50) and shows the stored one.
  TearDown();
  SetUp();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(driver_->PumpUntil([&] { return Panel()->GetMyEffects().GetCount() == 1; }));
  MyEffectEntry entry;
  ASSERT_TRUE(Panel()->GetMyEffects().GetAt(0, entry));
  EXPECT_EQ(entry.category, kCategoryColorFilters);
  EXPECT_EQ(entry.name, L"fennen");
  EXPECT_EQ(driver_->GetValue(L"sliderColorFilter4"), 100);
  EXPECT_TRUE(Option(L"optColorFilter4")->IsSelected());
  EXPECT_TRUE(driver_->IsEnabled(L"sliderColorFilter4"));
  EXPECT_FALSE(driver_->IsEnabled(L"sliderColorFilter3"));
}

// The second style's own look: its face-kit filter and makeup pictures, and at full strength the
// maxima of its row.
TEST_F(SpecialEffectsTest, TheSecondStyleSendsItsOwnFilterPicturesAndMaxima) {
  OpenPanel();
  ShowPage(L"optCamStyle", Panel()->GetStyleTab());
  Record();
  Press(L"optColorStyle1");
  ASSERT_GE(recorder_->sent.size(), 6u);
  EXPECT_EQ(recorder_->sent[1].text, L"bailiang");
  std::wstring data;
  GetAppDataFolder(data);
  const std::wstring makeup = data + L"Effects/Makeup/";
  const std::vector<std::pair<std::string, std::wstring>> pictures = {{"makeup1", makeup + L"mu_lip_19.json"},
                                                                      {"makeup2", makeup + L"mu_blush_21.png"},
                                                                      {"makeup3", makeup + L"mu_eyebrow_17.png"},
                                                                      {"makeup4", makeup + L"mu_eyeshadow_19.png"}};
  for (size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_EQ(recorder_->sent[i + 2].what, pictures[i].first);
    EXPECT_EQ(recorder_->sent[i + 2].text, pictures[i].second);
  }
  EXPECT_EQ(Stored().styleNum, 1);
  EXPECT_STREQ(Stored().styleName, L"naiyouzhuang");

  recorder_->sent.clear();
  recorder_->Calls().clear();
  driver_->FindAs<DuiLib::CSliderUI>(L"sliderColorStyle1", L"Slider")->SetValue(100);
  ASSERT_TRUE(driver_->Inject(L"sliderColorStyle1", L"valuechanged"));
  EXPECT_EQ(recorder_->Calls(), (std::vector<RecordingStreams::Call>{{1, 75}}));
  std::vector<int> strengths;
  for (const auto& sent : recorder_->sent)
    if (sent.what.rfind("makeup", 0) == 0) strengths.push_back(sent.value);
  EXPECT_EQ(strengths, (std::vector<int>{75, 100, 50, 95}));
  EXPECT_EQ(Stored().styleValue, 100);
}

TEST_F(SpecialEffectsTest, AStyleSendsItsFilterAndFourMakeupPartsScaledByItsSliderAndTheLastPageWins) {
  OpenPanel();
  ShowPage(L"optCamStyle", Panel()->GetStyleTab());
  EXPECT_FALSE(Panel()->GetFilterTab()->IsVisible()) << "the styles take the pages' place";
  Record();
  // The first click sends style 0 with its pictures at slider value 0.
  Press(L"optColorStyle0");
  ASSERT_GE(recorder_->sent.size(), 6u);
  EXPECT_EQ(recorder_->sent[0].what, "style");
  EXPECT_EQ(recorder_->sent[1].text, L"fennen3");
  for (size_t i = 2; i < 6; ++i) {
    EXPECT_EQ(recorder_->sent[i].value, 0);
    EXPECT_TRUE(recorder_->sent[i].withTexture) << recorder_->sent[i].what;
  }
  EXPECT_EQ(Stored().styleNum, 0);
  EXPECT_STREQ(Stored().styleName, L"taohuazhuang");
  EXPECT_EQ(Panel()->GetMyEffects().GetCount(), 0) << "styles are not listed";

  // At 50 the strengths of the table: filter 50, lip 45, blush 45, eyebrow 25, eyeshadow 45; no pictures.
  recorder_->sent.clear();
  recorder_->Calls().clear();
  driver_->FindAs<DuiLib::CSliderUI>(L"sliderColorStyle0", L"Slider")->SetValue(50);
  ASSERT_TRUE(driver_->Inject(L"sliderColorStyle0", L"valuechanged"));
  EXPECT_EQ(recorder_->Calls(), (std::vector<RecordingStreams::Call>{{1, 50}}));
  std::vector<int> makeup;
  for (const auto& s : recorder_->sent) {
    if (s.what.rfind("makeup", 0) == 0) {
      makeup.push_back(s.value);
      EXPECT_FALSE(s.withTexture);
    }
  }
  EXPECT_EQ(makeup, (std::vector<int>{45, 45, 25, 45}));
  EXPECT_EQ(Stored().styleValue, 50);

  // The fourth style of the list applies the fourth look.
  recorder_->sent.clear();
  Press(L"optColorStyle3");
  EXPECT_FALSE(Option(L"optColorStyle0")->IsSelected());
  ASSERT_GE(recorder_->sent.size(), 2u);
  EXPECT_EQ(recorder_->sent[1].text, L"nuansediao1");

  // A lip file without four numbers is refused, as the makeup page refuses it: no zeros go out.
  const auto first = std::find_if(std::begin(CCamStyleTab::kColorStyleTable), std::end(CCamStyleTab::kColorStyleTable),
                                  [](const ColorStyleRecord& r) { return std::wstring(r.filter) == L"fennen3"; });
  ASSERT_NE(first, std::end(CCamStyleTab::kColorStyleTable));
  std::ofstream(Win32UserDataDir() + "/Effects/Makeup/" + WideToUtf8(first->lipFile) + ".json")
      << R"({"rgba": [0.5, 0.2, 0.1]})";
  recorder_->sent.clear();
  Press(L"optColorStyle0");
  ASSERT_GE(recorder_->sent.size(), 2u);
  EXPECT_EQ(recorder_->sent[1].text, L"fennen3");
  for (const auto& sent : recorder_->sent) EXPECT_NE(sent.what.rfind("makeup", 0), 0u) << sent.what;
  Press(L"optColorStyle3");

  // A filter chosen afterwards replaces the style's face-kit filter; the style page keeps its choice.
  Press(L"optCamFilter");
  ASSERT_TRUE(driver_->PumpUntil([&] { return Panel()->GetFilterTab()->IsVisible(); }));
  EXPECT_FALSE(Panel()->GetStyleTab()->IsVisible());
  recorder_->sent.clear();
  Press(L"optColorFilter0");
  ASSERT_EQ(recorder_->sent.size(), 2u);
  EXPECT_EQ(recorder_->sent[0].what, "style");
  EXPECT_NE(recorder_->sent[0].text.find(L"warm.png"), std::wstring::npos);
  EXPECT_EQ(recorder_->sent[1].what, "item");
  EXPECT_EQ(recorder_->sent[1].text, L"") << "the face-kit filter of the style goes";
  EXPECT_EQ(Stored().styleNum, 3);
}

TEST_F(SpecialEffectsTest, TheStripDeletesOneEntryAndTheClearButtonEmptiesIt) {
  OpenPanel();
  ShowPage(L"optCamFilter", Panel()->GetFilterTab());
  Press(L"optColorFilter1");
  ASSERT_EQ(Panel()->GetMyEffects().GetCount(), 1);
  ASSERT_EQ(Stored().filterNum, 1);
  // The tag's delete button takes the filter off and unselects its option.
  Press(L"btnDelMyEffect0");
  EXPECT_EQ(Panel()->GetMyEffects().GetCount(), 0);
  EXPECT_EQ(Stored().filterNum, -1);
  EXPECT_FALSE(Option(L"optColorFilter1")->IsSelected());
  EXPECT_EQ(Inside(L"btnDelMyEffect0"), nullptr);
  EXPECT_FALSE(driver_->IsEnabled(L"minColorFilter1"));
  EXPECT_FALSE(driver_->IsEnabled(L"addColorFilter1"));

  // The clear button: everything goes, the option stays as the user left it.
  Press(L"optColorFilter0");
  ASSERT_EQ(Panel()->GetMyEffects().GetCount(), 1);
  Press(L"clearEffectBtn");
  EXPECT_EQ(Panel()->GetMyEffects().GetCount(), 0);
  EXPECT_EQ(Stored().filterNum, -1);
  EXPECT_EQ(Inside(L"btnDelMyEffect0"), nullptr);
}

TEST_F(SpecialEffectsTest, ThePanelPostsTheGuideOfEachPageAndTheDressGuideOnce) {
  TapMessages();
  OpenPanel();
  // The first showing starts the dress guide; a second showing starts nothing more.
  Press(L"optScene");
  Press(L"optCamFilter");
  Press(L"optWidget");
  ASSERT_TRUE(driver_->PumpUntil([&] { return Seen()[UWM_START_GUIDE].size() >= 3; }));
  const std::vector<WPARAM> expected = {CSpecialEffectsWnd::kGuideSuite, CSpecialEffectsWnd::kGuideScenes,
                                        CSpecialEffectsWnd::kGuideWidgets};
  std::vector<WPARAM> seen(Seen()[UWM_START_GUIDE].end() - 3, Seen()[UWM_START_GUIDE].end());
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(driver_->GetCurSel(L"SpecialEffectsWndTab"), 2);
}

TEST_F(SpecialEffectsTest, AChosenGestureIsOnWithItsStripEntryAndComesBackAtTheNextStart) {
  NamaKitControl kit(Win32ExecutableDir() + "/nama-6-0.so");
  ASSERT_TRUE(kit.ok());
  OpenCamera();
  OpenPanel();
  ShowPage(L"optGesture", Inside(L"GestureTab"));
  ASSERT_NE(Option(L"optGesture1"), nullptr);
  Press(L"optGesture1");
  EXPECT_EQ(Strip(), "11:g2");
  EXPECT_STREQ(Stored().gesture, L"g2");
  EXPECT_TRUE(Option(L"optGesture1")->IsSelected());
  ASSERT_TRUE(driver_->PumpUntil([&] { return KitMadeItemOf(kit, GestureBytes(2)); }, 60000));

  // The next start puts it on again: the kit's bundle, the strip's entry and the chosen cell.
  kit.ClearCallLog();
  TearDown();
  SetUp();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Strip(), "11:g2");
  EXPECT_TRUE(Option(L"optGesture1")->IsSelected());
  EXPECT_FALSE(Option(L"optGesture0")->IsSelected());
  OpenCamera();
  ASSERT_TRUE(driver_->PumpUntil([&] { return KitMadeItemOf(kit, GestureBytes(2)); }, 60000));
  EXPECT_FALSE(KitMadeItemOf(kit, GestureBytes(1)));

  // Cleared, it stays off at the start after.
  OpenPanel();
  ShowPage(L"optGesture", Inside(L"GestureTab"));
  Press(L"clearEffectBtn");
  EXPECT_FALSE(Option(L"optGesture1")->IsSelected());
  EXPECT_EQ(Strip(), "");
  EXPECT_STREQ(Stored().gesture, L"");
  TearDown();
  SetUp();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Strip(), "");
  EXPECT_FALSE(Option(L"optGesture1")->IsSelected());

  // The strip's delete button takes it off as well: the cell unchosen, and not back at the next start.
  OpenCamera();
  OpenPanel();
  ShowPage(L"optGesture", Inside(L"GestureTab"));
  Press(L"optGesture0");
  ASSERT_EQ(Strip(), "11:g1");
  ASSERT_TRUE(driver_->PumpUntil([&] { return KitMadeItemOf(kit, GestureBytes(1)); }, 60000));
  Press(L"btnDelMyEffect0");
  EXPECT_EQ(Strip(), "");
  EXPECT_FALSE(Option(L"optGesture0")->IsSelected());
  EXPECT_STREQ(Stored().gesture, L"");
  TearDown();
  SetUp();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Strip(), "");
  EXPECT_FALSE(Option(L"optGesture0")->IsSelected());
}

// The face kit's own filter in the output picture: its pink look at strength 100, none at 0 and none
// once the neutral filter replaces it; a style's face-kit filter the same by the style's slider.
TEST_F(SpecialEffectsTest, TheFaceKitFilterShowsByItsStrengthAndTheNeutralFilterTakesItOff) {
  NamaKitControl kit(Win32ExecutableDir() + "/nama-6-0.so");
  ASSERT_TRUE(kit.ok());
  // The style's makeup goes on a face too small to move the picture's means.
  kit.SetFaceBox(0.0, 0.0, 0.02, 0.02);
  OpenCamera();
  OpenPanel();
  ShowPage(L"optCamFilter", Panel()->GetFilterTab());
  Look plain, now;
  ASSERT_TRUE(CameraShown(&plain));
  auto asPlain = [&](const Look& l) {
    return std::abs(l.pink - plain.pink) < 4 && std::abs(l.saturation - plain.saturation) < 4;
  };
  auto pink = [&](const Look& l) { return l.pink > plain.pink + 15; };
  auto slide = [&](const wchar_t* slider, int value, const wchar_t* event) {
    driver_->FindAs<DuiLib::CSliderUI>(slider, L"Slider")->SetValue(value);
    ASSERT_TRUE(driver_->Inject(slider, event));
  };
  auto trace = [&] {
    return "pink " + std::to_string(now.pink) + " against " + std::to_string(plain.pink) + ", saturation " +
           std::to_string(now.saturation) + " against " + std::to_string(plain.saturation);
  };

  Press(L"optColorFilter4");
  slide(L"sliderColorFilter4", 100, L"movevaluechanged");
  ASSERT_TRUE(OutputBecomes(pink, &now)) << trace();
  slide(L"sliderColorFilter4", 0, L"movevaluechanged");
  ASSERT_TRUE(OutputBecomes(asPlain, &now)) << "strength 0: " << trace();
  slide(L"sliderColorFilter4", 100, L"movevaluechanged");
  ASSERT_TRUE(OutputBecomes(pink, &now)) << trace();
  // A second click sends the neutral filter.
  Press(L"optColorFilter4");
  ASSERT_TRUE(OutputBecomes(asPlain, &now)) << "the neutral filter: " << trace();

  // The first style: its first click applies it at slider value 0.
  ShowPage(L"optCamStyle", Panel()->GetStyleTab());
  Press(L"optColorStyle0");
  slide(L"sliderColorStyle0", 100, L"valuechanged");
  ASSERT_TRUE(OutputBecomes(pink, &now)) << "the style at 100: " << trace();
  slide(L"sliderColorStyle0", 0, L"valuechanged");
  ASSERT_TRUE(OutputBecomes(asPlain, &now)) << "the style at 0: " << trace();
  slide(L"sliderColorStyle0", 100, L"valuechanged");
  ASSERT_TRUE(OutputBecomes(pink, &now)) << trace();
  // A lookup filter chosen afterwards sends the neutral face-kit filter; taken off, the plain
  // picture is left.
  ShowPage(L"optCamFilter", Panel()->GetFilterTab());
  Press(L"optColorFilter2");
  ASSERT_TRUE(OutputBecomes([](const Look& l) { return l.saturation < 3; }, &now)) << trace();
  Press(L"optColorFilter2");
  ASSERT_TRUE(OutputBecomes(asPlain, &now)) << "the style's filter gone: " << trace();
}

// A page shown, then "风格", then the page's option again: the page comes back and only its option is
// marked chosen (the styles' option used to leave the page's option chosen, so the click changed
// nothing).
TEST_F(SpecialEffectsTest, ThePageOptionsTakeOverFromTheStyleOption) {
  OpenPanel();
  struct Case {
    const wchar_t* option;
    DuiLib::CControlUI* page;
  } cases[] = {{L"optCamFilter", Panel()->GetFilterTab()},
               {L"optWidget", Panel()->GetWidgetTab()},
               {L"optVirtualDress", Panel()->GetVirtualDressTab()},
               {L"optGesture", Inside(L"GestureTab")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.option));
    ASSERT_TRUE(driver_->Click(c.option));
    ASSERT_TRUE(driver_->PumpUntil([&] { return c.page->IsVisible(); }));
    ASSERT_TRUE(driver_->Click(L"optCamStyle"));
    ASSERT_TRUE(driver_->PumpUntil([&] { return Panel()->GetStyleTab()->IsVisible(); }));
    EXPECT_FALSE(c.page->IsVisible());
    EXPECT_TRUE(driver_->IsSelected(L"optCamStyle"));
    ASSERT_TRUE(driver_->Click(c.option));
    EXPECT_TRUE(driver_->PumpUntil([&] { return c.page->IsVisible(); })) << "the page did not come back";
    EXPECT_FALSE(Panel()->GetStyleTab()->IsVisible());
    EXPECT_TRUE(driver_->IsSelected(c.option));
    EXPECT_FALSE(driver_->IsSelected(L"optCamStyle")) << "both options marked chosen";
  }
}

// The strip shows every applied effect as soon as it is chosen, under a header that stays in its
// place on every page, and shows them all again after a restart, where they come back in another
// order (the widgets first).
TEST_F(SpecialEffectsTest, TheStripShowsEveryAppliedEffectAtOnceAndAfterARestart) {
  OpenPanel();
  const int header = HeaderTop();
  ShowPage(L"optCamFilter", Panel()->GetFilterTab());
  Press(L"optColorFilter1");
  ShowPage(L"optWidget", Panel()->GetWidgetTab());
  for (const wchar_t* widget : {L"widget_sun", L"widget_leaf"}) {
    COptionLayoutUI* cell = Panel()->GetWidgetTab()->FindCell(widget);
    ASSERT_NE(cell, nullptr) << WideToUtf8(widget);
    ASSERT_TRUE(cell->GetOption()->Activate());
    EXPECT_TRUE(StripShowsAll()) << WideToUtf8(widget);
  }
  ShowPage(L"optVirtualDress", Panel()->GetVirtualDressTab());
  DuiLib::CContainerUI* suites = Panel()->GetVirtualDressTab()->GetPartList(kCategorySuite);
  ASSERT_NE(suites, nullptr);
  auto* suite = static_cast<COptionLayoutUI*>(window_->GetPaintManager().FindSubControlByName(suites, L"suite_gold"));
  ASSERT_NE(suite, nullptr);
  ASSERT_TRUE(driver_->PumpUntil([&] { return suite->GetOption()->GetPos().right > 0; }));
  const RECT r = suite->GetOption()->GetPos();
  ASSERT_TRUE(driver_->ClickAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
  ASSERT_EQ(Strip(), "1:cool 3:widget_sun 3:widget_leaf 5:suite_gold");
  EXPECT_TRUE(StripShowsAll()) << "in view: " << TagsInView().size() << " of " << Listed().size();
  SaveWindow("strip");
  for (const wchar_t* option : {L"optCamFilter", L"optScene", L"optWidget", L"optGesture", L"optVirtualDress"}) {
    Press(option);
    driver_->Pump();
    EXPECT_EQ(HeaderTop(), header) << WideToUtf8(option);
  }

  TearDown();
  SetUp();
  ASSERT_FALSE(HasFatalFailure());
  OpenPanel();
  ASSERT_TRUE(driver_->PumpUntil([&] { return Panel()->GetMyEffects().GetCount() == 4; })) << Strip();
  for (const auto& [category, name] : std::vector<std::pair<EffectCategory, std::wstring>>{
           {kCategoryColorFilters, L"cool"}, {kCategorySuite, L"suite_gold"}})
    EXPECT_TRUE(Panel()->GetMyEffects().Contains(MyEffectEntry{category, -1, L"", name})) << Strip();
  EXPECT_TRUE(StripShowsAll()) << "in view: " << TagsInView().size() << " of " << Listed().size();
  SaveWindow("strip-after-restart");
}

// A first start: no settings file, and the renderer probed rather than named, so the start finds GL
// drawn in software (Xvfb) and takes acceleration off, as on a machine without a graphics card.
class FreshStartCpuPathTest : public SpecialEffectsTest {
 protected:
  void SetUp() override {
    std::remove((Win32UserDataDir() + "/" EDITION_PROGRAM_NAME ".json").c_str());
    const char* kept = std::getenv("LIVECOMPANION_GL_RENDERER");
    renderer_ = kept ? kept : "";
    setenv("LIVECOMPANION_GL_RENDERER", "", 1);
    SpecialEffectsTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(window_->GetStreams()->IsAccelerationEnabled()) << "the first start's choice";
    pointer_ =
        std::make_unique<DuiLib::CUITestDriver>(&window_->GetPaintManager(), DuiLib::CUITestDriver::Input::kXTest);
    ASSERT_TRUE(pointer_->IsReady());
  }
  void TearDown() override {
    pointer_.reset();
    SpecialEffectsTest::TearDown();
    setenv("LIVECOMPANION_GL_RENDERER", renderer_.c_str(), 1);
  }
  void BeforeCreate() override {
    GeneralSettings general{};
    CSettings::GetInstance()->GetGeneral(&general);
    EXPECT_EQ(general.gpuAcceleration1, 0) << "a first start where GL is drawn in software";
    SpecialEffectsTest::BeforeCreate();
  }
  // A click of the real pointer on the control, then the page it shows.
  void ClickUntil(const wchar_t* name, const std::function<bool()>& shown) {
    ASSERT_TRUE(pointer_->Click(name)) << WideToUtf8(name);
    ASSERT_TRUE(driver_->PumpUntil(shown)) << WideToUtf8(name);
  }
  void OpenCameraByPointer() {
    ClickUntil(L"openCamBtn", [&] { return window_->GetStreams()->IsSourceActive(1); });
  }

  std::unique_ptr<DuiLib::CUITestDriver> pointer_;
  std::string renderer_;
};

TEST_F(FreshStartCpuPathTest, TheLookupFilterTurnsThePictureGreyAndThePictureStyleTintsIt) {
  ASSERT_NO_FATAL_FAILURE(OpenCameraByPointer());
  ASSERT_NO_FATAL_FAILURE(ClickUntil(L"optSpecialEffects", [&] { return Panel()->IsVisible(); }));
  ASSERT_NO_FATAL_FAILURE(ClickUntil(L"optCamFilter", [&] { return Panel()->GetFilterTab()->IsVisible(); }));
  Look plain, now;
  ASSERT_TRUE(CameraShown(&plain));

  // "黑白", a lookup picture: grey.
  ASSERT_TRUE(pointer_->Click(L"optColorFilter2"));
  ASSERT_TRUE(OutputBecomes([](const Look& l) { return l.saturation < 3; }, &now)) << now.saturation;
  ASSERT_TRUE(pointer_->Click(L"optColorFilter2"));
  ASSERT_TRUE(OutputBecomes([&](const Look& l) { return l.saturation > plain.saturation * 0.8; }, &now))
      << now.saturation;
  // "胶片", a picture style: warmer.
  ASSERT_TRUE(pointer_->Click(L"optColorFilter3"));
  ASSERT_TRUE(OutputBecomes([&](const Look& l) { return l.warmth > plain.warmth + 8; }, &now))
      << now.warmth << " against " << plain.warmth;
  EXPECT_FALSE(window_->GetStreams()->IsAccelerationEnabled());
}

// Mean over the pixels of the channels' distance from the picture before, in byte steps.
double Moved(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
  if (before.empty() || before.size() != after.size()) return 0;
  double sum = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    for (int shift : {0, 8, 16})
      sum += std::abs(static_cast<int>((before[i] >> shift) & 255) - static_cast<int>((after[i] >> shift) & 255));
  }
  return sum / 3.0 / static_cast<double>(before.size());
}

TEST_F(FreshStartCpuPathTest, TheHueSliderTurnsThePicturesColours) {
  ASSERT_NO_FATAL_FAILURE(OpenCameraByPointer());
  Look look;
  ASSERT_TRUE(CameraShown(&look));
  ASSERT_NO_FATAL_FAILURE(ClickUntil(L"optBeautify", [&] { return window_->GetBeautify()->IsVisible(); }));
  ASSERT_NO_FATAL_FAILURE(
      ClickUntil(L"optPictureQuality", [&] { return window_->GetBeautify()->GetColorAdjustment()->IsVisible(); }));
  std::vector<uint32_t> plain, now;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadEngineOutput(&plain, &w, &h));
  // All the way: about a radian, so red turns orange-brown, green cyan and blue purple.
  ASSERT_TRUE(pointer_->DragSlider(L"hueSlider", 100));
  EXPECT_GT(driver_->GetValue(L"hueSlider"), 90);
  ASSERT_TRUE(driver_->PumpUntil([&] { return ReadEngineOutput(&now, &w, &h) && Moved(plain, now) > 25; }, 60000))
      << Moved(plain, now);
  // Back at 0, the picture as it was.
  ASSERT_TRUE(pointer_->DragSlider(L"hueSlider", 0));
  ASSERT_TRUE(driver_->PumpUntil([&] { return ReadEngineOutput(&now, &w, &h) && Moved(plain, now) < 4; }, 60000))
      << Moved(plain, now);
}

// A colour filter list shorter than the strengths stored for the rows: the rows it has show their
// strengths at start, and no row it lacks is looked for (a lookup of a missing control is logged
// as a fault of the skin).
class ShortFilterListTest : public SpecialEffectsTest {
 protected:
  void BeforeCreate() override {
    log_ = std::make_unique<settings_test::LogCapture>();
    SpecialEffectsTest::BeforeCreate();
    std::ofstream(Win32UserDataDir() + "/EffectList/ColorFilters.json")
        << R"({"config": {"version": "1"}, "ColorFilters": {"data": [)"
        << R"({"name": "warm", "showName": "暖阳", "type": "0", "path": "Effects\\ColorFilters\\", "effect": "warm.png"},)"
        << R"({"name": "cool", "showName": "冷调", "type": "0", "path": "Effects\\ColorFilters\\", "effect": "cool.png"})"
        << "]}}";
    BeautificationSettings record = Stored();
    record.filterNum = -1;  // none chosen
    record.filterName[0] = 0;
    record.filterValue[0] = 33;
    record.filterValue[1] = 66;
    record.filterValue[4] = 90;
    CSettings::GetInstance()->SetBeautification(&record);
  }
  std::unique_ptr<settings_test::LogCapture> log_;
};

TEST_F(ShortFilterListTest, TheRowsItHasShowTheirStrengthsAndNoOtherRowIsLookedFor) {
  OpenPanel();
  ShowPage(L"optCamFilter", Panel()->GetFilterTab());
  EXPECT_EQ(driver_->GetValue(L"sliderColorFilter0"), 33);
  EXPECT_EQ(driver_->GetText(L"valueColorFilter1"), L"66");
  EXPECT_FALSE(log_->Contains("ColorFilter2")) << "the list has two rows";
  EXPECT_FALSE(log_->Contains("ColorFilter4"));
}

}  // namespace
