// The beauty panel in the real main window with the real engine: what the whitening and slimming page
// sends through the engine's interface for each control (a recorder in front of the real engine
// writes the calls down and passes them on), its view and edit modes, the face kits, the selected
// preset at start, and the camera-model preset.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "MasterWndFixture.h"
#include "RecordingStreams.h"
#include "beauty/CBeautify.h"
#include "beauty/CBeautyTipWnd.h"
#include "beauty/CSaveBeautifyTipWnd.h"
#include "beauty/CWhiteSlimTab.h"
#include "capture/capture.h"
#include "core/SeedDataFolder.h"
#include "core/ShellUtilities.h"
#include "duilib/COptionUI.h"
#include "duilib/CSliderUI.h"
#include "nama/NamaTestControl.h"
#include "shell/CMasterVideoWnd.h"

namespace {

using Calls = std::vector<RecordingStreams::Call>;
constexpr int kSlim = RecordingStreams::kSlim;

struct FamilyRow {
  const wchar_t* slider;
  const wchar_t* plus;
  int code;  // kSlim for the slimming level
  bool skin;
};

const FamilyRow kFamilies[] = {
    {L"whiteningSlider", L"addwhiteningBtn", 2, true},
    {L"blurSlider", L"addBlurBtn", 3, true},
    {L"redLevelSlider", L"addredLevelBtn", 11, true},
    {L"slimingSlider", L"addslimingBtn", kSlim, false},
    {L"cheekThinningSlider", L"addcheekThinningBtn", 4, false},
    {L"cheekThinningVSlider", L"addcheekThinningVBtn", 5, false},
    {L"cheekThinningNarrowSlider", L"addcheekThinningNarrowBtn", 6, false},
    {L"cheekThinningSmallSlider", L"addcheekThinningSmallBtn", 7, false},
    {L"cheekThinningOvalSlider", L"addcheekThinningOvalBtn", 8, false},
    {L"eyeEnlargingSlider", L"addeyeEnlargingBtn", 9, false},
    {L"foreheadSlider", L"addforeheadBtn", 13, false},
    {L"noseSlider", L"addnoseBtn", 15, false},
    {L"mouthSlider", L"addmouthBtn", 16, false},
    {L"chinSlider", L"addchinBtn", 14, false},
    {L"eyeBrightSlider", L"addeyeBrightBtn", 17, false},
    {L"toothWhitenSlider", L"addtoothWhitenBtn", 18, false},
};

class BeautyPanelTest : public MasterWndTest {
 protected:
  // The old kit unless a test says otherwise: its page offers both face-warp versions.
  void BeforeCreate() override { UseFaceKit(5); }
  void SetUp() override {
    MasterWndTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(window_->GetBeautify(), nullptr);
    ASSERT_NE(Tab(), nullptr);
    // The start's face-kit check runs once the kit has named its version.
    ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetBeautify()->IsFaceKitChecked(); }, 60000));
    // The page acts only while it is shown.
    driver_->FindAs<DuiLib::COptionUI>(L"optBeautify", L"Option")->Selected(true);
    ASSERT_TRUE(driver_->PumpUntil([&] { return Tab()->IsVisible(); }, 60000));
    recorder_ = std::make_unique<RecordingStreams>(window_->GetStreams());
    window_->GetBeautify()->SetStreams(recorder_.get());
  }
  void TearDown() override {
    if (window_ && window_->GetBeautify()) window_->GetBeautify()->SetStreams(window_->GetStreams());
    MasterWndTest::TearDown();
    recorder_.reset();
  }

  CWhiteSlimTab* Tab() { return window_->GetBeautify()->GetWhiteSlimTab(); }
  Calls& Sent() { return recorder_->Calls(); }
  int Value(const wchar_t* slider) { return driver_->GetValue(slider); }
  DuiLib::COptionUI* Option(const wchar_t* name) { return driver_->FindAs<DuiLib::COptionUI>(name, L"Option"); }
  void Edit(bool on) {
    Option(L"optEditBeautify")->Selected(on);
    driver_->Pump();
  }
  // The face group from code 4 on, as the page's sliders stand (or at rest).
  void FaceTail(Calls* out, bool on, bool newKit) {
    auto v = [&](const wchar_t* slider, int rest) { return on ? Value(slider) : rest; };
    out->push_back({4, v(L"cheekThinningSlider", 0)});
    if (newKit) {
      out->push_back({5, v(L"cheekThinningVSlider", 0)});
      out->push_back({6, v(L"cheekThinningNarrowSlider", 0)});
      out->push_back({7, v(L"cheekThinningSmallSlider", 0)});
      out->push_back({8, v(L"cheekThinningOvalSlider", 0)});
    }
    out->push_back({9, v(L"eyeEnlargingSlider", 0)});
    out->push_back({17, v(L"eyeBrightSlider", 0)});
    out->push_back({18, v(L"toothWhitenSlider", 0)});
    out->push_back({kSlim, v(L"slimingSlider", 0)});
    out->push_back({13, v(L"foreheadSlider", 50)});
    out->push_back({15, v(L"noseSlider", 0)});
    out->push_back({16, v(L"mouthSlider", 50)});
    out->push_back({14, v(L"chinSlider", 50)});
  }
  Calls Controls(bool on, int shape, bool newKit) {
    Calls out = {{22, 0},
                 {2, on ? Value(L"whiteningSlider") : 0},
                 {3, on ? Value(L"blurSlider") : 0},
                 {11, on ? Value(L"redLevelSlider") : 0},
                 {20, 0},
                 {21, on ? 1 : 0},
                 {19, 0},
                 {10, on ? 1 : 0},
                 {12, on ? shape : 0}};
    FaceTail(&out, on, newKit);
    return out;
  }
  Calls Settings(bool on, int shape, bool newKit) {
    Calls out = {{10, on ? 1 : 0}, {12, shape}};
    FaceTail(&out, on, newKit);
    return out;
  }

  std::unique_ptr<RecordingStreams> recorder_;
};

TEST_F(BeautyPanelTest, EachSliderFamilySendsItsWholeGroupWithTheNewValue) {
  // A fresh start shows the common preset in the new face-warp version: the face shape goes as 4.
  ASSERT_TRUE(driver_->IsVisible(L"switchOldBtn"));
  EXPECT_FALSE(driver_->IsEnabled(L"whiteningSlider")) << "view mode after start";
  EXPECT_FALSE(driver_->IsEnabled(L"addwhiteningBtn"));
  Edit(true);
  for (const FamilyRow& row : kFamilies) {
    SCOPED_TRACE(std::string(row.slider, row.slider + std::wcslen(row.slider)));
    const int before = Value(row.slider);
    Sent().clear();
    ASSERT_TRUE(driver_->Inject(row.plus, L"click"));
    EXPECT_EQ(Value(row.slider), before + 1);
    EXPECT_EQ(driver_->GetText((std::wstring(row.slider).substr(0, std::wcslen(row.slider) - 6) + L"Label").c_str()),
              std::to_wstring(before + 1));
    const Calls expected = row.skin ? Controls(true, 4, false) : Settings(true, 4, false);
    EXPECT_EQ(Sent(), expected);
    const bool fineCheek = row.code >= 5 && row.code <= 8;
    const bool found = std::count(Sent().begin(), Sent().end(), RecordingStreams::Call{row.code, before + 1}) == 1;
    EXPECT_EQ(found, !fineCheek) << "the old kit never gets the fine cheek codes";
  }
  // A drag sends the group on every intermediate value; the labels follow.
  Sent().clear();
  auto* slider = driver_->FindAs<DuiLib::CSliderUI>(L"blurSlider", L"Slider");
  slider->SetValue(3);
  ASSERT_TRUE(driver_->Inject(L"blurSlider", L"movevaluechanged"));
  EXPECT_EQ(Sent(), Controls(true, 4, false));
  EXPECT_EQ(driver_->GetText(L"blurLabel"), L"3") << "3 goes as 3; the engine treats it as 0";
  // Steps stop at the ends, and the unchanged value is still sent.
  slider->SetValue(100);
  Sent().clear();
  ASSERT_TRUE(driver_->Inject(L"addBlurBtn", L"click"));
  EXPECT_EQ(Value(L"blurSlider"), 100);
  EXPECT_EQ(Sent(), Controls(true, 4, false));
}

TEST_F(BeautyPanelTest, TheOldFaceWarpVersionSendsTheChosenShapeAndQuickPresetsSetTheirValues) {
  Edit(true);
  Sent().clear();
  ASSERT_TRUE(driver_->Inject(L"switchOldBtn", L"click"));
  EXPECT_TRUE(driver_->IsVisible(L"switchNewBtn"));
  EXPECT_FALSE(driver_->IsVisible(L"noseVerticalLayout"));
  EXPECT_EQ(Sent(), (Calls{{23, 0}, {12, 3}})) << "the first-run face shape is 3";
  Option(L"optFace1")->Selected(true);
  Sent().clear();
  ASSERT_TRUE(driver_->Inject(L"severewhitenBtn", L"click"));
  EXPECT_EQ(Value(L"whiteningSlider"), 45);
  EXPECT_EQ(Value(L"blurSlider"), 45);
  EXPECT_EQ(Value(L"redLevelSlider"), 25);
  EXPECT_EQ(Sent(), Controls(true, 1, false));
  for (const wchar_t* button : {L"reductionwhitenBtn", L"logitechwhitenBtn"}) {
    ASSERT_TRUE(driver_->Inject(button, L"click"));
    EXPECT_EQ(Value(L"whiteningSlider"), 30);
    EXPECT_EQ(Value(L"blurSlider"), 35);
    EXPECT_EQ(Value(L"redLevelSlider"), 15);
  }
  Sent().clear();
  ASSERT_TRUE(driver_->Inject(L"reductionfaceBtn", L"click"));
  EXPECT_TRUE(Option(L"optFace3")->IsSelected());
  EXPECT_EQ(Value(L"noseSlider"), 50);
  EXPECT_EQ(Value(L"slimingSlider"), 30);
  EXPECT_EQ(Sent(), Settings(true, 3, false));
  Sent().clear();
  ASSERT_TRUE(driver_->Inject(L"switchNewBtn", L"click"));
  EXPECT_EQ(Sent(), (Calls{{23, 1}, {12, 4}}));
  EXPECT_TRUE(driver_->IsEnabled(L"noseSlider")) << "newly shown sliders take the edit mode";
}

TEST_F(BeautyPanelTest, BeautyOffSendsTheNeutralSetStoresTheSwitchAndLocksTheSliders) {
  Edit(true);
  Sent().clear();
  Option(L"optUseWhitening")->Selected(false);
  const Calls neutral = {{22, 0}, {2, 0}, {3, 0},  {11, 0}, {20, 0},    {21, 0},  {19, 0}, {10, 0},  {12, 0},
                         {4, 0},  {9, 0}, {17, 0}, {18, 0}, {kSlim, 0}, {13, 50}, {15, 0}, {16, 50}, {14, 50}};
  EXPECT_EQ(Sent(), neutral);
  BeautificationSettings stored{};
  CSettings::GetInstance()->GetBeautification(&stored);
  EXPECT_EQ(stored.enableWhitenessEffects, 0);
  // A face slider's step sends the face part at rest: shape 4 in the new version, 0 in the old.
  Sent().clear();
  ASSERT_TRUE(driver_->Inject(L"addchinBtn", L"click"));
  EXPECT_EQ(Sent(), Settings(false, 4, false));
  ASSERT_TRUE(driver_->Inject(L"switchOldBtn", L"click"));
  Sent().clear();
  ASSERT_TRUE(driver_->Inject(L"addchinBtn", L"click"));
  EXPECT_EQ(Sent(), Settings(false, 0, false));
  // A face shape goes at once, whatever the switch.
  Sent().clear();
  Option(L"optFace2")->Selected(true);
  EXPECT_EQ(Sent(), (Calls{{12, 2}}));
  // Loaded again in view mode with beauty off, the preset's values show but cannot be dragged.
  Option(L"optEditBeautify")->Selected(false, false);
  window_->GetBeautify()->LoadBeautyPreset();
  EXPECT_FALSE(Option(L"optUseWhitening")->IsSelected());
  EXPECT_FALSE(driver_->Find(L"whiteningSlider")->IsMouseEnabled());
  EXPECT_EQ(Value(L"whiteningSlider"), 30);
}

TEST_F(BeautyPanelTest, LeavingEditModeWithChangesKeepsItAndWithoutChangesReturnsToViewMode) {
  EXPECT_TRUE(driver_->IsEnabled(L"importFileBtn"));
  Edit(true);
  EXPECT_TRUE(driver_->IsEnabled(L"whiteningSlider"));
  EXPECT_FALSE(driver_->IsEnabled(L"importFileBtn"));
  EXPECT_FALSE(driver_->IsEnabled(L"optBeautifyScene0")) << "the preset row waits while editing";
  Edit(false);
  EXPECT_FALSE(driver_->IsEnabled(L"whiteningSlider"));
  EXPECT_TRUE(driver_->IsEnabled(L"optBeautifyScene0"));
  Edit(true);
  ASSERT_TRUE(driver_->Inject(L"addnoseBtn", L"click"));
  Edit(false);
  EXPECT_TRUE(Option(L"optEditBeautify")->IsSelected()) << "unsaved changes keep the edit mode";
  EXPECT_TRUE(driver_->IsEnabled(L"noseSlider"));
}

// The newer face kit, whose version the engine may name only after a person began editing.
class BeautyNewKitTest : public BeautyPanelTest {
 protected:
  void BeforeCreate() override { UseFaceKit(6); }
};

TEST_F(BeautyNewKitTest, AKitVersionNamedWhileEditingKeepsTheSlidersAndSendsThem) {
  Edit(true);
  auto* slider = driver_->FindAs<DuiLib::CSliderUI>(L"whiteningSlider", L"Slider");
  ASSERT_NE(slider->GetValue(), 80);
  slider->SetValue(80);
  ASSERT_TRUE(driver_->Inject(L"whiteningSlider", L"valuechanged"));
  Sent().clear();
  // The start's check, as it runs when the kit is named late.
  Tab()->CheckFaceKitVersion();
  driver_->Pump();
  EXPECT_EQ(Value(L"whiteningSlider"), 80) << "the stored preset took the place of the slider's value";
  EXPECT_TRUE(Option(L"optEditBeautify")->IsSelected());
  EXPECT_FALSE(driver_->IsEnabled(L"optBeautifyScene0")) << "the preset row waits while editing";
  EXPECT_TRUE(driver_->IsVisible(L"cheekThinningVSlider")) << "the newer kit's rows";
  int whitening = -1;
  for (const RecordingStreams::Call& call : Sent())
    if (call.first == 2) whitening = call.second;
  EXPECT_EQ(whitening, 80) << "the engine was last told another whitening";
}

TEST_F(BeautyPanelTest, TheDiscardQuestionKeepsTheEditsOnCancelAndRestoresThePresetOnConfirm) {
  Edit(true);
  ASSERT_TRUE(driver_->Inject(L"addnoseBtn", L"click"));
  Edit(false);
  CBeautyTipWnd* tip = Tab()->GetTipWnd();
  ASSERT_NE(tip, nullptr);
  ASSERT_TRUE(driver_->WaitMapped(tip->GetHWND()));
  EXPECT_FALSE(IsWindowEnabled(Hwnd())) << "the question holds the main window";
  DuiLib::CUITestDriver tipDriver(&tip->GetPaintManager());
  ASSERT_TRUE(tipDriver.Click(L"concelBtn"));
  ASSERT_TRUE(driver_->WaitMapped(tip->GetHWND(), false));
  EXPECT_TRUE(NoQuitPending());
  EXPECT_TRUE(IsWindowEnabled(Hwnd()));
  EXPECT_TRUE(Option(L"optEditBeautify")->IsSelected());
  EXPECT_EQ(Value(L"noseSlider"), 1);
  Edit(false);
  ASSERT_TRUE(driver_->WaitMapped(tip->GetHWND()));
  Sent().clear();
  ASSERT_TRUE(tipDriver.Click(L"makeSureBtnCue"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !Option(L"optEditBeautify")->IsSelected(); }, 60000));
  EXPECT_EQ(Value(L"noseSlider"), 0) << "the preset's own value is back";
  EXPECT_FALSE(driver_->IsEnabled(L"noseSlider"));
  EXPECT_EQ(Sent(), Controls(true, 4, false));
}

// Quitting in edit mode, changed or not, waits for the save prompt.
TEST_F(BeautyPanelTest, EditModeHoldsUpQuittingUntilThePromptIsAnswered) {
  Edit(true);
  CSaveBeautifyTipWnd* prompt = Tab()->GetSaveTipWnd();
  ASSERT_NE(prompt, nullptr);
  DuiLib::CUITestDriver promptDriver(&prompt->GetPaintManager());
  PostMessageW(Hwnd(), UWM_EXIT_APP, 0, 0);
  ASSERT_TRUE(driver_->WaitMapped(prompt->GetHWND()));
  EXPECT_EQ(promptDriver.GetText(L"saveBeautify1Label"), L"是否将更改保存到通用效果中");
  ASSERT_TRUE(promptDriver.Click(L"concelBtn"));
  ASSERT_TRUE(driver_->WaitMapped(prompt->GetHWND(), false));
  EXPECT_TRUE(NoQuitPending()) << "cancel keeps the program running";
  EXPECT_TRUE(IsWindowEnabled(Hwnd()));
  // Save: the changed value lands in the preset, then the quit goes on.
  ASSERT_TRUE(driver_->Inject(L"addnoseBtn", L"click"));
  PostMessageW(Hwnd(), UWM_EXIT_APP, 0, 0);
  ASSERT_TRUE(driver_->WaitMapped(prompt->GetHWND()));
  // A click pumps the loop, which would take the quit: the button's notification goes directly.
  ASSERT_TRUE(promptDriver.Inject(L"saveBtn", L"click"));
  EXPECT_TRUE(QuitArrives());
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  BeautificationSettings preset{};
  ASSERT_TRUE(CSettings::GetInstance()->GetBeautificationSettings(&preset, scenes.sceneInfo[0].scenePath));
  EXPECT_EQ(preset.nose, 1);
}

TEST_F(BeautyPanelTest, DontSaveGoesOnQuittingAndKeepsThePresetAsItWas) {
  Edit(true);
  ASSERT_TRUE(driver_->Inject(L"addnoseBtn", L"click"));
  CSaveBeautifyTipWnd* prompt = Tab()->GetSaveTipWnd();
  DuiLib::CUITestDriver promptDriver(&prompt->GetPaintManager());
  PostMessageW(Hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(driver_->WaitMapped(prompt->GetHWND()));
  ASSERT_TRUE(promptDriver.Inject(L"noSaveBtn", L"click"));
  EXPECT_TRUE(QuitArrives());
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  BeautificationSettings preset{};
  ASSERT_TRUE(CSettings::GetInstance()->GetBeautificationSettings(&preset, scenes.sceneInfo[0].scenePath));
  EXPECT_EQ(preset.nose, 0);
}

TEST_F(BeautyPanelTest, TheCommonPresetIsCreatedShownAndSentAtStart) {
  std::wstring folder;
  GetAppDataFolder(folder);
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  ASSERT_EQ(scenes.count, 1);
  EXPECT_STREQ(scenes.sceneInfo[0].sceneName, L"通用效果");
  EXPECT_STREQ(scenes.selectedName, L"通用效果");
  EXPECT_EQ(std::wstring(scenes.sceneInfo[0].scenePath), folder + L"通用效果.json");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(WideToUtf8(scenes.sceneInfo[0].scenePath))));
  EXPECT_TRUE(Option(L"optBeautifyScene0")->IsSelected());
  EXPECT_EQ(Value(L"whiteningSlider"), 30);
  EXPECT_EQ(Value(L"blurSlider"), 35);
  // A full load sends both groups and the face-warp version, in that order.
  Sent().clear();
  window_->GetBeautify()->ReloadAll();
  Calls expected = Controls(true, 4, false);
  const Calls face = Settings(true, 4, false);
  expected.insert(expected.end(), face.begin(), face.end());
  expected.push_back({23, 1});
  expected.push_back({12, 4});
  EXPECT_EQ(Sent(), expected);
}

// The kit stand-ins: "nama.so" announces a "5..." kit, "nama-6-0.so" a "6..." one.
class BeautyFaceKitTest : public BeautyPanelTest, public ::testing::WithParamInterface<int> {
 protected:
  void BeforeCreate() override { UseFaceKit(GetParam()); }
};

TEST_P(BeautyFaceKitTest, OnlyTheNewKitGetsTheFineCheekCodesAndLosesTheSwitch) {
  const bool newKit = GetParam() >= 6;
  ASSERT_EQ(window_->GetStreams()->GetFaceKitVersion()[0], newKit ? '6' : '5');
  EXPECT_EQ(Tab()->HasNewFaceKit(), newKit);
  EXPECT_EQ(driver_->IsVisible(L"switchNewBtn") || driver_->IsVisible(L"switchOldBtn"), !newKit);
  EXPECT_EQ(driver_->IsVisible(L"cheekThinningVVerticalLayout"), newKit);
  Edit(true);
  Sent().clear();
  ASSERT_TRUE(driver_->Inject(L"addcheekThinningVBtn", L"click"));
  EXPECT_EQ(Sent(), Settings(true, 4, newKit));
  Sent().clear();
  Option(L"optUseWhitening")->Selected(false);
  EXPECT_EQ(Sent(), Controls(false, 0, newKit));
}

INSTANTIATE_TEST_SUITE_P(Kits, BeautyFaceKitTest, ::testing::Values(5, 6));

// A fresh installation whose camera's name holds a model word takes the model's skin values into the
// common preset the first load creates.
class BeautyCameraModelTest : public BeautyPanelTest {
 protected:
  void BeforeCreate() override {
    BeautyPanelTest::BeforeCreate();
    cap::SyntheticCameraSpec spec;
    spec.name = L"Notebook Cam";
    spec.id = L"synthetic:notebook";
    spec.formats = {{L"MJPEG", 640, 480, 30}};
    cap::set_synthetic_cameras({spec});
  }
};

TEST_F(BeautyCameraModelTest, TheModelValuesAreShownSentAndKeptInTheCommonPreset) {
  EXPECT_EQ(Value(L"whiteningSlider"), 10);
  EXPECT_EQ(Value(L"blurSlider"), 20);
  EXPECT_EQ(Value(L"redLevelSlider"), 10);
  BeautificationSceneSettings scenes{};
  CSettings::GetInstance()->GetBeautificationScene(&scenes);
  BeautificationSettings preset{};
  ASSERT_TRUE(CSettings::GetInstance()->GetBeautificationSettings(&preset, scenes.sceneInfo[0].scenePath));
  EXPECT_EQ(preset.colorLevel, 10);
  // Once the skin values are not the first-run ones, the model preset changes nothing.
  Sent().clear();
  window_->GetBeautify()->ApplyCameraModelPreset();
  EXPECT_TRUE(Sent().empty());
}

}  // namespace

namespace {

// Mean of red minus blue: rosiness raises it.
double Warmth(const std::vector<uint32_t>& pixels) {
  double sum = 0;
  for (uint32_t p : pixels) sum += static_cast<double>((p >> 16) & 255) - static_cast<double>(p & 255);
  return pixels.empty() ? 0 : sum / static_cast<double>(pixels.size());
}

class BeautyRetouchTest : public BeautyPanelTest {
 protected:
  void BeforeCreate() override {
    BeautyPanelTest::BeforeCreate();
    // The face kit's bundles come with the first-start content, as the program seeds it.
    SeedDataFolder(Win32ExecutableDir() + "/Content", Win32UserDataDir());
    cap::SyntheticCameraSpec spec;
    spec.name = L"Cam A";
    spec.id = L"synthetic:Cam A";
    spec.formats = {{L"MJPEG", 640, 480, 30}};
    cap::set_synthetic_cameras({spec});
  }
  double OutputWarmth() {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    return ReadEngineOutput(&pixels, &w, &h) ? Warmth(pixels) : 0;
  }
  double PreviewWarmth() {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    EXPECT_TRUE(driver_->SettledScreenshot(window_->GetPreview()->GetHWND(), &pixels, &w, &h));
    return Warmth(pixels);
  }
};

TEST_F(BeautyRetouchTest, TheOpenedCameraShowsRetouchedAndCompareShowsThePlainPictureInThePreviewOnly) {
  PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, 1, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetStreams()->IsSourceActive(1); }, 60000));
  Edit(true);
  // Beauty off: the plain picture, in the channel and in the preview. The synthetic camera's
  // pattern is colour-balanced, so the plain picture is the one whose warmth is about 0.
  Option(L"optUseWhitening")->Selected(false);
  ASSERT_TRUE(driver_->PumpUntil([&] { return std::abs(OutputWarmth()) < 3; }, 60000)) << OutputWarmth();
  ASSERT_TRUE(driver_->PumpUntil([&] { return std::abs(PreviewWarmth()) < 3; }, 60000)) << PreviewWarmth();
  // On again with full rosiness: the channel and the preview turn warmer.
  Option(L"optUseWhitening")->Selected(true);
  driver_->FindAs<DuiLib::CSliderUI>(L"redLevelSlider", L"Slider")->SetValue(100);
  ASSERT_TRUE(driver_->Inject(L"redLevelSlider", L"valuechanged"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return OutputWarmth() > 10; }, 60000)) << OutputWarmth();
  ASSERT_TRUE(driver_->PumpUntil([&] { return PreviewWarmth() > 10; }, 60000)) << PreviewWarmth();
  // Held, the compare button puts the camera's own picture in the preview; the channel stays retouched.
  Sent().clear();
  ASSERT_TRUE(driver_->Inject(L"compareBtn", L"buttondown"));
  EXPECT_EQ(Sent(), (Calls{{RecordingStreams::kCompare, 1}}));
  ASSERT_TRUE(driver_->PumpUntil([&] { return std::abs(PreviewWarmth()) < 3; }, 60000)) << PreviewWarmth();
  EXPECT_GT(OutputWarmth(), 10);
  ASSERT_TRUE(driver_->Inject(L"compareBtn", L"buttonup"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return PreviewWarmth() > 10; }, 60000)) << PreviewWarmth();
}

// From the page's sliders through the engine and the face-effects adapter to the face kit: each
// value reaches the kit under the kit's own key, scaled as the kit takes it.
class BeautyKitKeysTest : public BeautyRetouchTest {
 protected:
  void BeforeCreate() override {
    BeautyRetouchTest::BeforeCreate();
    UseFaceKit(6);  // every face slider takes part
  }
};

TEST_F(BeautyKitKeysTest, EachSliderReachesTheKitUnderItsKey) {
  NamaKitControl kit(Win32ExecutableDir() + "/nama-6-0.so");
  ASSERT_TRUE(kit.ok());
  PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, 1, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetStreams()->IsSourceActive(1); }, 60000));
  Edit(true);
  struct Case {
    const wchar_t* slider;
    int value;
    const char* push;  // the end of the kit's line, after the item
  };
  const Case cases[] = {
      {L"whiteningSlider", 40, " color_level 0.8"},
      {L"blurSlider", 50, " blur_level 3"},
      {L"redLevelSlider", 40, " red_level 1.6"},
      {L"cheekThinningSlider", 40, " cheek_thinning 0.6"},
      {L"cheekThinningVSlider", 41, " cheek_v 0.41"},
      {L"cheekThinningNarrowSlider", 42, " cheek_narrow 0.42"},
      {L"cheekThinningSmallSlider", 43, " cheek_small 0.43"},
      {L"cheekThinningOvalSlider", 44, " cheek_oval 0.44"},
      {L"eyeEnlargingSlider", 45, " eye_enlarging 0.45"},
      {L"foreheadSlider", 60, " intensity_forehead 0.6"},
      {L"chinSlider", 61, " intensity_chin 0.61"},
      {L"noseSlider", 62, " intensity_nose 0.62"},
      {L"mouthSlider", 63, " intensity_mouth 0.63"},
      {L"eyeBrightSlider", 64, " eye_bright 0.64"},
      {L"toothWhitenSlider", 65, " tooth_whiten 0.65"},
  };
  auto pushed = [&](const std::string& end) {
    for (const std::string& line : kit.Calls("fuItemSetParamd "))
      if (line.size() > end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0) return true;
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.push);
    kit.ClearCallLog();
    driver_->FindAs<DuiLib::CSliderUI>(c.slider, L"Slider")->SetValue(c.value);
    ASSERT_TRUE(driver_->Inject(c.slider, L"valuechanged"));
    EXPECT_TRUE(driver_->PumpUntil([&] { return pushed(c.push); }, 60000));
  }
}

}  // namespace
