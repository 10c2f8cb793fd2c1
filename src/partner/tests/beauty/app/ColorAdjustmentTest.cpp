// The picture-quality page in the real main window with the real engine: what each control sends
// through the engine's interface (a recorder in front of the real engine writes the calls down and
// passes them on), what it stores, the send divisors of the start load, the values after a restart,
// and the output picture the colour stage changes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BeautyPageFixture.h"
#include "beauty/CBeautify.h"
#include "beauty/ColorAdjustmentWnd.h"
#include "capture/capture.h"
#include "core/SeedDataFolder.h"
#include "duilib/COptionUI.h"
#include "duilib/CSliderUI.h"

namespace {

using Calls = std::vector<RecordingStreams::Call>;
using R = RecordingStreams;

struct Row {
  const wchar_t* slider;
  const wchar_t* minus;
  const wchar_t* plus;
  const wchar_t* reset;
  const wchar_t* label;
  R::Colour op;
  int32_t BeautificationSettings::*field;
  int scaledDivisor;
};

const Row kRows[] = {
    {L"redSlider", L"minusRedBtn", L"addRedBtn", L"redBtn", L"redValueLabel", R::kRed,
     &BeautificationSettings::redColorValue, 5},
    {L"greenSilder", L"minusGreenBtn", L"addGreenBtn", L"greenBtn", L"greenValueLabel", R::kGreen,
     &BeautificationSettings::greenColorValue, 5},
    {L"blueSilder", L"minusBlueBtn", L"addBlueBtn", L"blueBtn", L"blueValueLabel", R::kBlue,
     &BeautificationSettings::blueColorValue, 5},
    {L"brightnessSlider", L"minusBrightnessBtn", L"addBrightnessBtn", L"brightnessBtn", L"brightnessValueLabel",
     R::kLuminance, &BeautificationSettings::brightnessValue, 2},
    {L"saturationSlider", L"minusSaturationBtn", L"addSaturationBtn", L"saturationBtn", L"saturationValueLabel",
     R::kSaturation, &BeautificationSettings::saturationValue, 2},
    {L"hueSlider", L"minusHueBtn", L"addHueBtn", L"hueBtn", L"hueValueLabel", R::kHue,
     &BeautificationSettings::hueValue, 2},
    {L"contrastSlider", L"minusContrastBtn", L"addContrastBtn", L"contrastBtn", L"contrastValueLabel", R::kContrast,
     &BeautificationSettings::contrastValue, 2},
    {L"gamaSlider", L"minusGamaBtn", L"addGamaBtn", L"gamaBtn", L"gameValueLabel", R::kGamma,
     &BeautificationSettings::gammaValue, 2},
    {L"whiteBalanceSlider", L"minusWhiteBalanceBtn", L"addWhiteBalanceBtn", L"whiteBalanceBtn",
     L"whiteBalanceValueLabel", R::kTemperature, &BeautificationSettings::temperatureValue, 2},
};

std::string Narrow(const wchar_t* text) { return std::string(text, text + std::wcslen(text)); }

BeautificationSettings Stored() {
  BeautificationSettings settings{};
  CSettings::GetInstance()->GetBeautification(&settings);
  return settings;
}

// What the start load sends for these stored values (red, green, blue, swap, then the six others).
Calls StartLoad(const int (&values)[9], bool swapped, int channelDivisor, int otherDivisor) {
  Calls out;
  for (int i = 0; i < 3; ++i) out.push_back({kRows[i].op, values[i] / channelDivisor});
  out.push_back({R::kSwap, swapped ? 1 : 0});
  for (int i = 3; i < 9; ++i) out.push_back({kRows[i].op, values[i] / otherDivisor});
  return out;
}

constexpr int kRecommended[9] = {5, 0, 0, 13, 11, 0, 15, 30, 8};

class ColorAdjustmentTest : public BeautyPageTest {
 protected:
  ColorAdjustmentTest()
      : BeautyPageTest(L"optPictureQuality",
                       [](CBeautify* panel) -> DuiLib::CControlUI* { return panel->GetColorAdjustment(); }) {}

  ColorAdjustmentWnd* Page() { return window_->GetBeautify()->GetColorAdjustment(); }
  Calls& Sent() { return recorder_->ColourCalls(); }
  DuiLib::CSliderUI* Slider(const wchar_t* name) { return driver_->FindAs<DuiLib::CSliderUI>(name, L"Slider"); }
  DuiLib::COptionUI* Swap() { return driver_->FindAs<DuiLib::COptionUI>(L"swapColorOpt", L"Option"); }
  void ExpectShown(const int (&values)[9]) {
    for (int i = 0; i < 9; ++i) {
      SCOPED_TRACE(Narrow(kRows[i].slider));
      EXPECT_EQ(driver_->GetValue(kRows[i].slider), values[i]);
      EXPECT_EQ(driver_->GetText(kRows[i].label), std::to_wstring(values[i]));
    }
  }
  void ExpectStored(const int (&values)[9], int redToBlue) {
    const BeautificationSettings stored = Stored();
    for (int i = 0; i < 9; ++i) EXPECT_EQ(stored.*kRows[i].field, values[i]) << Narrow(kRows[i].slider);
    EXPECT_EQ(stored.redToBlue, redToBlue);
  }
};

// A fresh settings file holds the recommended values; green, blue and hue are 0 there, so the start
// load switched to the scaled divisors.
TEST_F(ColorAdjustmentTest, AFreshStartShowsTheRecommendedValuesAndSendsThemScaled) {
  ExpectShown(kRecommended);
  EXPECT_FALSE(Swap()->IsSelected());
  window_->GetBeautify()->ReloadAll();
  EXPECT_EQ(Sent(), StartLoad(kRecommended, false, 5, 2));
  EXPECT_EQ(Sent(), (Calls{{R::kRed, 1},
                           {R::kGreen, 0},
                           {R::kBlue, 0},
                           {R::kSwap, 0},
                           {R::kLuminance, 6},
                           {R::kSaturation, 5},
                           {R::kHue, 0},
                           {R::kContrast, 7},
                           {R::kGamma, 15},
                           {R::kTemperature, 4}}));
}

TEST_F(ColorAdjustmentTest, StepsDragsAndResetsSendTheDividedValueAndStoreTheWholeOne) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(Narrow(row.slider));
    const int before = driver_->GetValue(row.slider);
    Sent().clear();
    ASSERT_TRUE(driver_->Inject(row.plus, L"click"));
    EXPECT_EQ(driver_->GetValue(row.slider), before + 1);
    EXPECT_EQ(Sent(), (Calls{{row.op, (before + 1) / row.scaledDivisor}}));
    EXPECT_EQ(Stored().*row.field, before + 1);
    EXPECT_EQ(driver_->GetText(row.label), std::to_wstring(before + 1));
    // A drag sends and stores every intermediate value; negative values divide toward zero.
    Sent().clear();
    Slider(row.slider)->SetValue(-13);
    ASSERT_TRUE(driver_->Inject(row.slider, L"movevaluechanged"));
    EXPECT_EQ(Sent(), (Calls{{row.op, -13 / row.scaledDivisor}}));
    EXPECT_EQ(row.scaledDivisor == 2 ? -6 : -2, -13 / row.scaledDivisor);
    EXPECT_EQ(Stored().*row.field, -13);
    EXPECT_EQ(driver_->GetText(row.label), L"-13");
    // At the bounds a step leaves the value and sends and stores it again.
    Slider(row.slider)->SetValue(-100);
    Sent().clear();
    ASSERT_TRUE(driver_->Inject(row.minus, L"click"));
    EXPECT_EQ(driver_->GetValue(row.slider), -100);
    EXPECT_EQ(Sent(), (Calls{{row.op, -100 / row.scaledDivisor}}));
    EXPECT_EQ(Stored().*row.field, -100);
    Slider(row.slider)->SetValue(100);
    Sent().clear();
    ASSERT_TRUE(driver_->Inject(row.plus, L"click"));
    EXPECT_EQ(driver_->GetValue(row.slider), 100);
    EXPECT_EQ(Sent(), (Calls{{row.op, 100 / row.scaledDivisor}}));
    // The reset puts the value at 0, sends 0 and stores 0.
    Sent().clear();
    ASSERT_TRUE(driver_->Inject(row.reset, L"click"));
    EXPECT_EQ(driver_->GetValue(row.slider), 0);
    EXPECT_EQ(Sent(), (Calls{{row.op, 0}}));
    EXPECT_EQ(Stored().*row.field, 0);
    EXPECT_EQ(driver_->GetText(row.label), L"0");
  }
}

TEST_F(ColorAdjustmentTest, ZeroRecommendedSwapAndStoreButtonsDoWhatTheySay) {
  Swap()->Activate();
  EXPECT_TRUE(Swap()->IsSelected());
  EXPECT_EQ(Sent(), (Calls{{R::kSwap, 1}}));
  EXPECT_EQ(Stored().redToBlue, 1);
  // Zero: every value 0, the swap off, all ten keys stored.
  Sent().clear();
  ASSERT_TRUE(driver_->Inject(L"reductionColorBtn", L"click"));
  const int zeros[9] = {};
  EXPECT_EQ(Sent(), StartLoad(zeros, false, 5, 2));
  EXPECT_FALSE(Swap()->IsSelected());
  ExpectShown(zeros);
  ExpectStored(zeros, 0);
  // Recommended: the table's values, sent divided, stored whole.
  Swap()->Activate();
  Sent().clear();
  ASSERT_TRUE(driver_->Inject(L"recommendedColorBtn", L"click"));
  EXPECT_EQ(Sent(), StartLoad(kRecommended, false, 5, 2));
  EXPECT_FALSE(Swap()->IsSelected());
  ExpectShown(kRecommended);
  ExpectStored(kRecommended, 0);
  // The store button keeps the three channel sliders as they stand and sends nothing.
  Slider(L"redSlider")->SetValue(40);
  Slider(L"blueSilder")->SetValue(-7);
  Sent().clear();
  ASSERT_TRUE(driver_->Inject(L"determineColorBtn", L"click"));
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(Stored().redColorValue, 40);
  EXPECT_EQ(Stored().blueColorValue, -7);
  EXPECT_EQ(driver_->GetText(L"redValueLabel"), L"40");
  // Clicked again, the swap goes off.
  Swap()->Activate();
  Sent().clear();
  Swap()->Activate();
  EXPECT_EQ(Sent(), (Calls{{R::kSwap, 0}}));
  EXPECT_EQ(Stored().redToBlue, 0);
}

// The values live in the settings file: a new start shows them and sends them again, divided as
// long as one of the nine is 0.
TEST_F(ColorAdjustmentTest, ValuesPersistAcrossARestartAndTheStartLoadSendsThemAgain) {
  Slider(L"brightnessSlider")->SetValue(20);
  ASSERT_TRUE(driver_->Inject(L"brightnessSlider", L"valuechanged"));
  Swap()->Activate();
  ASSERT_TRUE(driver_->Inject(L"minusHueBtn", L"click"));
  EXPECT_EQ(Sent(), (Calls{{R::kLuminance, 10}, {R::kSwap, 1}, {R::kHue, 0}})) << "-1 / 2 is 0";
  ASSERT_NO_FATAL_FAILURE(Restart());
  const int values[9] = {5, 0, 0, 20, 11, -1, 15, 30, 8};
  ExpectShown(values);
  EXPECT_TRUE(Swap()->IsSelected());
  window_->GetBeautify()->ReloadAll();
  EXPECT_EQ(Sent(), StartLoad(values, true, 5, 2));
}

// A settings file whose nine values are all non-zero keeps the divisors at 1 until a reload finds a 0.
class ColorAdjustmentNonZeroTest : public ColorAdjustmentTest {
 protected:
  void BeforeCreate() override {
    BeautificationSettings settings = Stored();
    for (int i = 0; i < 9; ++i) settings.*kRows[i].field = kValues[i];
    settings.redToBlue = 7;  // neither 0 nor 1: not swapped
    CSettings::GetInstance()->SetBeautification(&settings);
  }
  static constexpr int kValues[9] = {5, 3, -2, 13, 11, 4, 15, 30, 8};
};

TEST_F(ColorAdjustmentNonZeroTest, ValuesGoUndividedUntilAReloadFindsAZero) {
  ExpectShown(kValues);
  EXPECT_FALSE(Swap()->IsSelected());
  window_->GetBeautify()->ReloadAll();
  EXPECT_EQ(Sent(), StartLoad(kValues, false, 1, 1));
  Sent().clear();
  ASSERT_TRUE(driver_->Inject(L"addBrightnessBtn", L"click"));
  EXPECT_EQ(Sent(), (Calls{{R::kLuminance, 14}}));
  // Once a value is 0, the next load scales, and the scaling stays for the page's life.
  ASSERT_TRUE(driver_->Inject(L"greenBtn", L"click"));
  Sent().clear();
  window_->GetBeautify()->ReloadAll();
  const int now[9] = {5, 0, -2, 14, 11, 4, 15, 30, 8};
  EXPECT_EQ(Sent(), StartLoad(now, false, 5, 2));
  ASSERT_TRUE(driver_->Inject(L"addGreenBtn", L"click"));
  Sent().clear();
  window_->GetBeautify()->ReloadAll();
  const int later[9] = {5, 1, -2, 14, 11, 4, 15, 30, 8};
  EXPECT_EQ(Sent(), StartLoad(later, false, 5, 2)) << "no stored 0 any more, still scaled";
}

// Mean of red minus blue over the picture.
double Warmth(const std::vector<uint32_t>& pixels) {
  double sum = 0;
  for (uint32_t p : pixels) sum += static_cast<double>((p >> 16) & 255) - static_cast<double>(p & 255);
  return pixels.empty() ? 0 : sum / static_cast<double>(pixels.size());
}

class ColorAdjustmentPictureTest : public ColorAdjustmentTest {
 protected:
  void BeforeCreate() override {
    // The colour stage works on what the face kit hands on: the kit's bundles come with the
    // first-start content, as the program seeds it.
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
  // Warmth of the picture's top half less that of its bottom half.
  double TopOverBottomWarmth() {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!ReadEngineOutput(&pixels, &w, &h)) return 0;
    const auto middle = pixels.begin() + static_cast<long>(w) * (h / 2);
    return Warmth(std::vector<uint32_t>(pixels.begin(), middle)) - Warmth(std::vector<uint32_t>(middle, pixels.end()));
  }
};

TEST_F(ColorAdjustmentPictureTest, TheChannelOffsetsAndTheSwapChangeTheOutputPicture) {
  PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, 1, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetStreams()->IsSourceActive(1); }, 60000));
  // All values 0: the camera's picture as the beauty pass leaves it.
  ASSERT_TRUE(driver_->Inject(L"reductionColorBtn", L"click"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return OutputShowsCamera(); }, 60000));
  const double plain = OutputWarmth();
  // Full red (sent as 20 under the scaled divisor): warmer; back at 0, as before.
  Slider(L"redSlider")->SetValue(100);
  ASSERT_TRUE(driver_->Inject(L"redSlider", L"valuechanged"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return OutputWarmth() > plain + 15; }, 60000)) << OutputWarmth() << " " << plain;
  ASSERT_TRUE(driver_->Inject(L"reductionColorBtn", L"click"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return std::abs(OutputWarmth() - plain) < 4; }, 60000)) << OutputWarmth();
  // The swap works where the processor swaps, on the CPU path: the pattern's red top and blue
  // bottom trade places.
  window_->GetStreams()->SetAcceleration(false);
  ASSERT_TRUE(driver_->PumpUntil([&] { return TopOverBottomWarmth() > 50; }, 60000)) << TopOverBottomWarmth();
  Swap()->Activate();
  ASSERT_TRUE(driver_->PumpUntil([&] { return TopOverBottomWarmth() < -50; }, 60000)) << TopOverBottomWarmth();
  Swap()->Activate();
  ASSERT_TRUE(driver_->PumpUntil([&] { return TopOverBottomWarmth() > 50; }, 60000)) << TopOverBottomWarmth();
}

}  // namespace
