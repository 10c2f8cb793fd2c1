// The new-user guide: which tours are due (settings sections "guides" and "specialEffectsGuides"),
// the tour file reader, and the tours played over a main-window stand-in in the layered overlay,
// read back through the windows layer's last layered picture (Xvfb has no compositor).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MasterWndFixture.h"
#include "core/CSettings.h"
#include "duilib_testing/CUITestDriver.h"
#include "gdiplus/CImage.h"
#include "kit/GuideEvents.h"
#include "models/CEffectsDepository.h"
#include "models/GuideSchedule.h"
#include "protocol/WindowMessages.h"
#include "shell/CGuideFileReader.h"
#include "shell/CGuideManager.h"
#include "temp_folder.h"
#include "win32/windows.h"

using DuiLib::CUITestDriver;

namespace {

void ForgetShownGuides() {
  CSettings::GetInstance()->LoadSettings();
  GuideSettings none{};
  CSettings::GetInstance()->SetGuides(&none);
}

const int kV2[4] = {2, 0, 0, 0};

TEST(GuideEvents, NamesBitsAndMasksFollowTheTable) {
  EXPECT_EQ(GetGuideEventTable().size(), 28u);
  EXPECT_EQ(GetGuideEventBit(L"START_APP_VER"), 0x40u);
  EXPECT_EQ(GetGuideEventMask(L"START_APP_VER"), 0x41u);
  EXPECT_EQ(GetGuideEventMask(L"START_FUNNY"), 0x10000000u);
  EXPECT_STREQ(GetGuideEventName(0x80), L"START_SUBTITLE_VER");
  EXPECT_EQ(GetGuideEventName(0x3), nullptr);  // two bits name no event
  EXPECT_EQ(GetGuideEventBit(L"start_app"), 0u);
  EXPECT_EQ(GetGuideEventBit(nullptr), 0u);
  EXPECT_FALSE(IsEffectsGuideEvent(L"START_SUBTITLE"));
  EXPECT_TRUE(IsEffectsGuideEvent(L"START_SUBTITLE_TEMPLATE"));
  EXPECT_EQ(GetGuideEventCategory(L"START_HEADWEAR_VER"), 6);
  EXPECT_EQ(GetGuideEventCategory(L"START_BEAUTY"), 0);
  int n = 0;
  for (const GuideEventTable& row : GetGuideEventTable()) n += IsEffectsGuideEvent(row.name);
  EXPECT_EQ(n, 21);

  int v[4] = {7, 7, 7, 7};
  ParseVersion(L"2.1x.y", v);
  EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{2, 1, 0, 7}));  // a missing part is left alone
}

TEST(GuideEvents, GeneralToursShowOncePerEventAndAgainAfterAnUpgrade) {
  ForgetShownGuides();
  // First run: the stored version 0.0.0.0 is older, so the tour is due and the version recorded.
  EXPECT_TRUE(IsGuideDue(L"START_APP", kV2, nullptr));
  GuideSettings stored{};
  CSettings::GetInstance()->GetGuides(&stored);
  EXPECT_STREQ(stored.VersionNum, L"2.0.0.0");
  EXPECT_TRUE(IsGuideDue(L"START_APP", kV2, nullptr));  // not marked yet
  MarkGuideShown(L"START_APP", true, nullptr);
  EXPECT_FALSE(IsGuideDue(L"START_APP", kV2, nullptr));
  EXPECT_FALSE(IsGuideDue(L"START_APP_VER", kV2, nullptr));  // the other orientation counts as shown
  EXPECT_TRUE(IsGuideDue(L"START_BEAUTY", kV2, nullptr));
  MarkGuideShown(L"START_SUBTITLE_VER", true, nullptr);
  EXPECT_FALSE(IsGuideDue(L"START_SUBTITLE", kV2, nullptr));
  MarkGuideShown(L"START_SUBTITLE", false, nullptr);
  EXPECT_TRUE(IsGuideDue(L"START_SUBTITLE_VER", kV2, nullptr));

  // After an upgrade the first general tour asked for plays once more, then the version is current.
  const int v21[4] = {2, 1, 0, 0};
  EXPECT_TRUE(IsGuideDue(L"START_APP", v21, nullptr));
  EXPECT_FALSE(IsGuideDue(L"START_APP", v21, nullptr));
  // Every component is compared: a stored 2.1.0.0 counts as older than 1.5.0.0 (1 < 5).
  const int v15[4] = {1, 5, 0, 0};
  EXPECT_TRUE(IsGuideDue(L"START_APP", v15, nullptr));

  // What whole-program tests use so that no general tour covers the main window.
  ForgetShownGuides();
  MarkGeneralGuidesShown(kV2);
  for (const wchar_t* name : {L"START_APP", L"START_APP_VER", L"START_BEAUTY", L"START_HOR_GAME", L"START_VER_GAME",
                              L"START_SUBTITLE", L"START_SUBTITLE_VER"}) {
    EXPECT_FALSE(IsGuideDue(name, kV2, nullptr)) << std::wstring(name).size();
  }
}

TEST(GuideEvents, AnEffectsTourWithoutItsListIsNeverDue) {
  ForgetShownGuides();
  // The effect lists' own checks come with the depository's tests; without a list nothing is due
  // and nothing is stored.
  EXPECT_FALSE(IsEffectsGuideDue(L"START_SCENES", nullptr));
  SpecialEffectsGuideSettings seen{};
  CSettings::GetInstance()->GetSpecialEffectsGuides(&seen);
  EXPECT_STREQ(seen.scenesVersion, L"");
}

class GuideFileTest : public ::testing::Test {
 protected:
  GuideList Read(const std::string& json, bool* ok) {
    const std::string path = dir_.Write("guide.json", json);
    GuideList list;
    list[L"OLD"] = GuideRecord{};
    *ok = CGuideFileReader().Load(Utf8ToWide(path).c_str(), &list);
    return list;
  }
  TempFolder dir_;
};

TEST_F(GuideFileTest, ReadsToursStepsAndTheirClickAreas) {
  bool ok = false;
  GuideList list = Read(R"({"Path": "guide/img/", "Guides": [
      {"EventName": "START_BEAUTY", "LeastVersion4Dis": "1.0.0.0", "Steps": [{"ClassName": "CMasterWnd"}]},
      {"EventName": "START_APP", "LeastVersion4Dis": "3.2.1.0", "Steps": [
         {"ClassName": "CMasterWnd", "Img": "a.png", "PosX": 10, "PosY": 20,
          "ClickRectX": 5, "ClickRectY": 6, "ClickRectW": 30, "ClickRectH": 40},
         {"ClassName": 7, "PosX": "12", "ClickRectW": 8}]},
      {"EventName": "START_BEAUTY", "LeastVersion4Dis": "2.0.0.0", "Steps": "none"}]})",
                        &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(list.size(), 2u);  // the list was emptied first
  const GuideRecord& app = list.at(L"START_APP");
  EXPECT_EQ(app.leastVersion, L"3.2.1.0");
  ASSERT_EQ(app.steps.size(), 2u);
  EXPECT_EQ(app.steps[0].className, L"CMasterWnd");
  EXPECT_EQ(app.steps[0].posX, 10);
  EXPECT_EQ(app.steps[0].posY, 20);
  EXPECT_EQ(app.steps[0].clickRect.left, 5);
  EXPECT_EQ(app.steps[0].clickRect.right, 35);
  EXPECT_EQ(app.steps[0].clickRect.bottom, 46);
  const std::wstring path = app.steps[0].picturePath;
  EXPECT_EQ(path.substr(path.size() - std::wstring(L"guide/img/a.png").size()), L"guide/img/a.png");
  // Fields of another type are left as they start.
  EXPECT_EQ(app.steps[1].className, L"");
  EXPECT_EQ(app.steps[1].posX, 0);
  EXPECT_EQ(app.steps[1].clickRect.right, 8);
  // The later tour of the same event is the one kept.
  EXPECT_EQ(list.at(L"START_BEAUTY").leastVersion, L"2.0.0.0");
  EXPECT_TRUE(list.at(L"START_BEAUTY").steps.empty());
}

TEST_F(GuideFileTest, DamagedFilesAndEntries) {
  bool ok = true;
  // A damaged entry ends the reading; the tours before it are kept.
  GuideList list = Read(R"({"Path": "p/", "Guides": [
      {"EventName": "START_APP", "LeastVersion4Dis": "1.0.0.0"},
      {"EventName": "START_BEAUTY"},
      {"EventName": "START_SUBTITLE", "LeastVersion4Dis": "1.0.0.0"}]})",
                        &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_TRUE(list.count(L"START_APP"));
  // A click area whose far edge overflows is as damaged.
  for (const char* step :
       {R"("ClickRectX": 2147483000, "ClickRectW": 1000)", R"("ClickRectY": -2147483000, "ClickRectH": -1000)"}) {
    list = Read(std::string(R"({"Path": "p/", "Guides": [
        {"EventName": "START_APP", "LeastVersion4Dis": "1.0.0.0"},
        {"EventName": "START_BEAUTY", "LeastVersion4Dis": "1.0.0.0", "Steps": [{)") +
                    step + "}]}]}",
                &ok);
    EXPECT_FALSE(ok) << step;
    EXPECT_EQ(list.size(), 1u) << step;
  }
  // No "Guides": an empty list, and a good reading.
  list = Read(R"({"Path": "p/"})", &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(list.empty());
  // "Path" must be a string.
  list = Read(R"({"Path": 3, "Guides": []})", &ok);
  EXPECT_FALSE(ok);
  // Not JSON (or with comments): the list is left as it was.
  const std::string deep = "{\"Path\": \"p/\", \"x\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
  for (const std::string& bad : {std::string("{\"Path\": \"p/\","), std::string("// c\n{\"Path\": \"p/\"}"), deep}) {
    list = Read(bad, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(list.count(L"OLD"));
  }
  GuideList untouched;
  EXPECT_FALSE(CGuideFileReader().Load(Utf8ToWide(dir_ / "missing.json").c_str(), &untouched));
}

// A visible stand-in for the main window that keeps what is posted to it.
class MainStandIn {
 public:
  MainStandIn() {
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &MainStandIn::Proc;
      wc.lpszClassName = L"GuideMainStandIn";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    hwnd_ = CreateWindowExW(0, L"GuideMainStandIn", L"main", WS_POPUP | WS_VISIBLE, 200, 150, 800, 500, nullptr,
                            nullptr, nullptr, this);
  }
  ~MainStandIn() { DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  std::vector<UINT> posted;

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<MainStandIn*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg >= 0x400 && msg < 0x500) self->posted.push_back(msg);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  HWND hwnd_ = nullptr;
};

class GuideWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetShownGuides();
    manager_ = std::make_unique<CGuideManager>(main_.hwnd());
    manager_->Init();  // the tours shipped beside the program
    manager_->SetProgramVersion(kV2);
    driver_ = std::make_unique<CUITestDriver>(&manager_->GetGuideWnd().GetPaintManager());
    ASSERT_TRUE(driver_->IsReady());
  }
  HWND Guide() { return manager_->GetGuideWnd().GetHWND(); }
  // The overlay's last picture, 0xAARRGGBB at a client point.
  uint32_t LayeredAt(int x, int y) {
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    if (!Win32GetLayeredBuffer(Guide(), &argb, &w, &h) || x >= w || y >= h) return 0;
    return argb[size_t(y) * w + x];
  }
  // A click at a client point of the overlay, as the windows layer delivers it.
  bool ClickGuide(POINT p) { return driver_->ClickAt(p); }

  MainStandIn main_;
  std::unique_ptr<CGuideManager> manager_;
  std::unique_ptr<CUITestDriver> driver_;
};

TEST_F(GuideWindowTest, StartTourCoversTheMainWindowAndEndsWithTheDevicePage) {
  ASSERT_TRUE(manager_->GetGuides().count(L"START_APP")) << "the shipped tour file has the start tour";
  EXPECT_FALSE(manager_->IsGuideVisible());
  ASSERT_TRUE(manager_->StartGuide(L"START_APP"));
  EXPECT_TRUE(manager_->IsGuideVisible());
  RECT over{}, mainRect{};
  GetWindowRect(Guide(), &over);
  GetWindowRect(main_.hwnd(), &mainRect);
  EXPECT_EQ(over.left, mainRect.left);
  EXPECT_EQ(over.top, mainRect.top);
  EXPECT_EQ(over.right, mainRect.right);
  EXPECT_EQ(over.bottom, mainRect.bottom);
  // The dimming background (black at 60 %) everywhere, the step's card where the tour puts it.
  EXPECT_EQ(LayeredAt(5, 5), 0x99000000u);
  const GuideStep& first = manager_->GetGuides().at(L"START_APP").steps[0];
  const uint32_t card = LayeredAt(first.posX + 100, first.posY + 100);
  EXPECT_GE(card >> 24, 0xF0u);
  EXPECT_GT(card & 0xFF, 0xE0u);  // the card is light

  const RECT click = manager_->GetGuideWnd().GetClickRect();
  // A click outside the click area leaves the tour where it is.
  ASSERT_TRUE(ClickGuide(POINT{5, 5}));
  EXPECT_EQ(manager_->GetGuideWnd().GetCurrentStep(), 0);
  ASSERT_TRUE(ClickGuide(POINT{(click.left + click.right) / 2, (click.top + click.bottom) / 2}));
  ASSERT_TRUE(driver_->PumpUntil([&] { return manager_->GetGuideWnd().GetCurrentStep() == 1; }));
  driver_->Pump();
  EXPECT_TRUE(main_.posted.empty()) << "the device page is asked for only at the end";
  const RECT second = manager_->GetGuideWnd().GetClickRect();
  ASSERT_TRUE(ClickGuide(POINT{(second.left + second.right) / 2, (second.top + second.bottom) / 2}));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !manager_->IsGuideVisible(); }));
  driver_->Pump();
  EXPECT_EQ(main_.posted, (std::vector<UINT>{UWM_SHOW_DEVICE_PAGE}));
  EXPECT_EQ(manager_->GetGuideWnd().GetCurrentStep(), -1);

  // Shown once per event and version: neither orientation plays again...
  EXPECT_FALSE(manager_->StartGuide(L"START_APP"));
  EXPECT_FALSE(manager_->StartGuide(L"START_APP_VER"));
  // ...until the program's version rises.
  const int v21[4] = {2, 1, 0, 0};
  manager_->SetProgramVersion(v21);
  EXPECT_TRUE(manager_->StartGuide(L"START_APP"));
  EXPECT_FALSE(manager_->StartGuide(L"NO_SUCH_TOUR"));
  EXPECT_FALSE(manager_->StartGuide(L""));
}

TEST_F(GuideWindowTest, VersionLimitsAndStepsWithoutAWindow) {
  const int v25[4] = {2, 5, 0, 0};
  manager_->SetProgramVersion(v25);
  EXPECT_FALSE(manager_->IsVersionAllowed(L"3.0.0.0"));  // 0 < 5 in the second component
  manager_->SetProgramVersion(kV2);
  EXPECT_FALSE(manager_->IsVersionAllowed(L"1.9.9.9"));
  EXPECT_TRUE(manager_->IsVersionAllowed(L"2.0.0.0"));
  EXPECT_TRUE(manager_->IsVersionAllowed(L"2.0.0.0.9"));

  TempFolder dir;
  const std::string path = dir.Write("guide.json", R"({"Path": "guide/img/", "Guides": [
      {"EventName": "START_BEAUTY", "LeastVersion4Dis": "1.9.9.9", "Steps": [{"ClassName": "CMasterWnd"}]},
      {"EventName": "START_SUBTITLE", "LeastVersion4Dis": "2.0.0.0", "Steps": [
         {"ClassName": "NoWindowOfThisClass", "Img": "start_subtitle_1.png", "PosX": 0, "PosY": 0,
          "ClickRectX": 0, "ClickRectY": 0, "ClickRectW": 50, "ClickRectH": 50}]},
      {"EventName": "START_HOR_GAME", "LeastVersion4Dis": "2.0.0.0", "Steps": []}]})");
  manager_->LoadGuides(Utf8ToWide(path).c_str());
  EXPECT_FALSE(manager_->StartGuide(L"START_BEAUTY"));
  // A refused tour is not marked: with a limit that allows it, it is still due.
  EXPECT_TRUE(IsGuideDue(L"START_BEAUTY", kV2, nullptr));
  // A step whose window is not open stays over the main window, still owned by it.
  ASSERT_TRUE(manager_->StartGuide(L"START_SUBTITLE"));
  EXPECT_EQ(GetParent(Guide()), main_.hwnd());
  RECT over{}, mainRect{};
  GetWindowRect(Guide(), &over);
  GetWindowRect(main_.hwnd(), &mainRect);
  EXPECT_EQ(over.left, mainRect.left);
  EXPECT_EQ(over.right, mainRect.right);
  ASSERT_TRUE(ClickGuide(POINT{25, 25}));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !manager_->IsGuideVisible(); }));
  driver_->Pump();
  EXPECT_TRUE(main_.posted.empty());  // not the start tour
  // A tour without steps shows and hides at once and asks for nothing.
  EXPECT_TRUE(manager_->StartGuide(L"START_HOR_GAME"));
  EXPECT_FALSE(manager_->IsGuideVisible());
  driver_->Pump();
  EXPECT_TRUE(main_.posted.empty());
}

TEST_F(GuideWindowTest, EffectsToursFollowTheVersionsOfTheirLists) {
  SpecialEffectsGuideSettings none{};
  CSettings::GetInstance()->SetSpecialEffectsGuides(&none);
  TempFolder dir;
  const std::string tours = dir.Write("guide.json", R"({"Path": "guide/img/", "Guides": [
      {"EventName": "START_SCENES", "LeastVersion4Dis": "1.0.0.0", "Steps": [
         {"ClassName": "CMasterWnd", "Img": "start_subtitle_1.png", "PosX": 0, "PosY": 0,
          "ClickRectX": 0, "ClickRectY": 0, "ClickRectW": 50, "ClickRectH": 50}]}]})");
  manager_->LoadGuides(Utf8ToWide(tours).c_str());
  const std::filesystem::path lists = std::filesystem::path(Win32UserDataDir()) / "EffectList";
  std::filesystem::create_directories(lists);
  auto writeScenes = [&](const char* version) {
    std::ofstream(lists / "Scenes.json", std::ios::trunc)
        << R"({"config": {"version": ")" << version << R"("}, "Scenes": {"data": []}})";
  };
  auto storedVersion = [] {
    SpecialEffectsGuideSettings seen{};
    CSettings::GetInstance()->GetSpecialEffectsGuides(&seen);
    return std::wstring(seen.scenesVersion);
  };

  // The lists are read once per run, so each "run" here is a depository of its own.
  writeScenes("1.2.0.0");
  {
    CEffectsDepository run;
    run.Load();
    manager_->SetDepository(&run);
    // The first sight of a list only records its version.
    EXPECT_FALSE(manager_->StartGuide(L"START_SCENES"));
    EXPECT_EQ(storedVersion(), L"1.2.0.0");
    EXPECT_FALSE(manager_->StartGuide(L"START_SCENES"));
    EXPECT_FALSE(manager_->IsGuideVisible());
  }
  writeScenes("1.2.0.0");  // the same version next run: still nothing
  {
    CEffectsDepository run;
    run.Load();
    manager_->SetDepository(&run);
    EXPECT_FALSE(manager_->StartGuide(L"START_SCENES"));
  }
  writeScenes("1.3.0.0");  // a newer list: the tour plays once
  {
    CEffectsDepository run;
    run.Load();
    manager_->SetDepository(&run);
    ASSERT_TRUE(manager_->StartGuide(L"START_SCENES"));
    EXPECT_TRUE(manager_->IsGuideVisible());
    EXPECT_EQ(storedVersion(), L"1.3.0.0");
    ASSERT_TRUE(ClickGuide(POINT{25, 25}));
    ASSERT_TRUE(driver_->PumpUntil([&] { return !manager_->IsGuideVisible(); }));
    EXPECT_FALSE(manager_->StartGuide(L"START_SCENES"));
    EXPECT_FALSE(manager_->IsGuideVisible());
  }
  manager_->SetDepository(nullptr);
  std::filesystem::remove(lists / "Scenes.json");
}

// The dark pixels (words) of the guide's picture inside a card, whose button is the click area.
int WordPixelsOnCard(const std::vector<uint32_t>& argb, int width, int height, const RECT& click) {
  const int left = click.left - 150, top = click.top - 110;
  int count = 0;
  for (int y = std::max(0, top); y < std::min(height, top + 160); ++y)
    for (int x = std::max(0, left); x < std::min(width, left + 300); ++x) {
      const uint32_t p = argb[size_t(y) * width + x];
      if ((p >> 24) > 0xF0 && ((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80) ++count;
    }
  return count;
}

// The guide's picture as the window composes it, saved beside the test program for a reviewer.
void SaveGuidePicture(const std::vector<uint32_t>& argb, int width, int height, const std::string& name) {
  CImage picture;
  if (!picture.Create(width, height, 32)) return;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      *static_cast<uint32_t*>(picture.GetPixelAddress(x, y)) = argb[size_t(y) * width + x];
  const std::string folder = Win32ExecutableDir() + "/screenshots/guide";
  Win32CreateDirectories(folder);
  picture.Save(Utf8ToWide(folder + "/" + name + ".png").c_str());
}

// The real main window on a fresh start: its first show asks for the start tour, which covers it
// until the user has clicked through, and it cannot be minimised meanwhile.
class MasterWndGuideTest : public MasterWndTest {
 protected:
  void BeforeCreate() override { ForgetShownGuides(); }
  CGuideManager* Guide() const { return window_->GetGuideManager(); }
  bool TourShown() const { return Guide() && Guide()->IsGuideVisible(); }
};

TEST_F(MasterWndGuideTest, AFreshStartShowsTheStartTourOnceAndTheRealPointerClicksThroughIt) {
  ASSERT_TRUE(driver_->PumpUntil([&] { return TourShown(); }, 60000));
  CGuideWnd& overlay = Guide()->GetGuideWnd();
  const HWND over = overlay.GetHWND();
  EXPECT_EQ(GetParent(over), Hwnd());
  RECT o{}, m{};
  GetWindowRect(over, &o);
  GetWindowRect(Hwnd(), &m);
  EXPECT_EQ(o.left, m.left);
  EXPECT_EQ(o.top, m.top);
  EXPECT_EQ(o.right, m.right);
  EXPECT_EQ(o.bottom, m.bottom);
  std::vector<uint32_t> argb;
  int w = 0, h = 0;
  ASSERT_TRUE(Win32GetLayeredBuffer(over, &argb, &w, &h));
  EXPECT_EQ(argb[size_t(5) * w + 5], 0x99000000u);  // the dimming background

  // No minimising under a tour, and the tour is not asked for twice.
  SendMessageW(Hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(IsIconic(Hwnd()));
  EXPECT_FALSE(window_->StartGuide(GetGuideEventBit(L"START_APP"), 0));
  EXPECT_FALSE(window_->StartGuide(GetGuideEventBit(L"START_APP_VER"), 0));
  EXPECT_FALSE(window_->StartGuide(0x3, 0));  // two bits name no event

  // The X server's pointer clicks outside the click area (nothing), then on each step's area.
  CUITestDriver pointer(&overlay.GetPaintManager(), CUITestDriver::Input::kXTest);
  ASSERT_TRUE(pointer.IsReady());
  ASSERT_TRUE(pointer.WaitMapped(over, true, 60000));
  TapMessages();
  ASSERT_TRUE(pointer.ClickAt(POINT{5, 5}));
  EXPECT_EQ(overlay.GetCurrentStep(), 0);
  const RECT first = overlay.GetClickRect();
  // Each step's card carries its words (title, text and the button's label).
  ASSERT_TRUE(Win32GetLayeredBuffer(over, &argb, &w, &h));
  SaveGuidePicture(argb, w, h, "start_step_1");
  EXPECT_GT(WordPixelsOnCard(argb, w, h, first), 200);
  ASSERT_TRUE(pointer.ClickAt(POINT{(first.left + first.right) / 2, (first.top + first.bottom) / 2}));
  ASSERT_TRUE(driver_->PumpUntil([&] { return overlay.GetCurrentStep() == 1; }, 60000));
  EXPECT_TRUE(TourShown());
  const RECT second = overlay.GetClickRect();
  ASSERT_TRUE(Win32GetLayeredBuffer(over, &argb, &w, &h));
  SaveGuidePicture(argb, w, h, "start_step_2");
  EXPECT_GT(WordPixelsOnCard(argb, w, h, second), 200);
  ASSERT_TRUE(pointer.ClickAt(POINT{(second.left + second.right) / 2, (second.top + second.bottom) / 2}));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !TourShown() && Seen().count(UWM_SHOW_DEVICE_PAGE); }, 60000));
  EXPECT_EQ(overlay.GetCurrentStep(), -1);

  // With the tour gone the window minimises again.
  SendMessageW(Hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(Hwnd()));
}

}  // namespace
