// The makeup page in the real main window with the real engine and the "6..." face kit stand-in,
// its makeup bundle and our twenty presets seeded as a first start seeds them: what each control
// sends through the engine's interface, what it stores, what a restart restores, hostile preset
// files, and the marks the kit draws for each part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BeautyPageFixture.h"
#include "beauty/CMakeupTab.h"
#include "capture/capture.h"
#include "core/SeedDataFolder.h"
#include "core/ShellUtilities.h"
#include "core/TextConvert.h"
#include "duilib/CSliderUI.h"
#include "nama/NamaTestControl.h"
#include "shadeworks/FaceKitCodes.h"

namespace {

using Makeup = RecordingStreams::Makeup;
using Sends = std::vector<Makeup>;

struct PartRow {
  int part;
  const wchar_t* stem;
  const wchar_t* presets[5];
};

const PartRow kParts[] = {
    {MAKEUP_LIP,
     L"lip",
     {L"mu_lip_17.json", L"mu_lip_21.json", L"mu_lip_02.json", L"mu_lip_01.json", L"mu_lip_10.json"}},
    {MAKEUP_BLUSH,
     L"blush",
     {L"mu_blush_04.png", L"mu_blush_06.png", L"mu_blush_10.png", L"mu_blush_11.png", L"mu_blush_13.png"}},
    {MAKEUP_EYEBROW,
     L"eyebrow",
     {L"mu_eyebrow_02.png", L"mu_eyebrow_04.png", L"mu_eyebrow_05.png", L"mu_eyebrow_06.png", L"mu_eyebrow_07.png"}},
    {MAKEUP_EYESHADOW,
     L"eyeshadow",
     {L"mu_eyeshadow_01.png", L"mu_eyeshadow_13.png", L"mu_eyeshadow_05.png", L"mu_eyeshadow_07.png",
      L"mu_eyeshadow_08.png"}},
};

std::wstring Folder() {
  std::wstring folder;
  GetAppDataFolder(folder);
  return folder + L"Effects/Makeup/";
}

// The colour a lip preset file holds, as the page reads it.
Makeup Lip(const wchar_t* preset, int strength, bool withPath) {
  std::ifstream in(WideToUtf8(Folder() + preset));
  Json::Value root;
  in >> root;
  Makeup call{MAKEUP_LIP, strength, true, {}, withPath, withPath ? Folder() + preset : L""};
  for (int i = 0; i < 4; ++i) call.rgba[i] = root["rgba"][i].asDouble();
  return call;
}

Makeup Picture(int part, const wchar_t* preset, int strength, bool withPath) {
  return Makeup{part, strength, false, {}, withPath, withPath ? Folder() + preset : L""};
}

Makeup Send(const PartRow& row, int preset, int strength, bool withPath) {
  return row.part == MAKEUP_LIP ? Lip(row.presets[preset], strength, withPath)
                                : Picture(row.part, row.presets[preset], strength, withPath);
}

MakeupInfo StoredPart(int part) {
  BeautificationSettings settings{};
  CSettings::GetInstance()->GetBeautification(&settings);
  return settings.makeupInfo[part - MAKEUP_LIP];
}

std::string Narrow(const std::wstring& text) { return WideToUtf8(text); }

class MakeupTabTest : public BeautyPageTest {
 protected:
  MakeupTabTest()
      : BeautyPageTest(L"optMakeup", [](CBeautify* panel) -> DuiLib::CControlUI* { return panel->GetMakeupTab(); }) {}
  void BeforeCreate() override {
    // The "6..." kit with its makeup bundle and the presets, as the program's first start seeds them.
    GeneralSettings general{};
    CSettings::GetInstance()->GetGeneral(&general);
    general.namaVersion = 6;
    CSettings::GetInstance()->SetGeneral(&general);
    SeedDataFolder(Win32ExecutableDir() + "/Content", Win32UserDataDir());
  }

  Sends& Sent() { return recorder_->MakeupCalls(); }
  DuiLib::COptionUI* Preset(const PartRow& row, int i) {
    return driver_->FindAs<DuiLib::COptionUI>(row.presets[i], L"Option");
  }
  // A user's click on an option: the click is reported, then the option toggles.
  void Choose(const PartRow& row, int i) { ASSERT_TRUE(Preset(row, i)->Activate()) << Narrow(row.presets[i]); }
  std::wstring Name(const PartRow& row, const wchar_t* prefix, const wchar_t* suffix) {
    return prefix + std::wstring(row.stem) + suffix;
  }
  DuiLib::CSliderUI* Slider(const PartRow& row) {
    return driver_->FindAs<DuiLib::CSliderUI>(Name(row, L"", L"Slider").c_str(), L"Slider");
  }
  void Drag(const PartRow& row, int value) {
    Slider(row)->SetValue(value);
    ASSERT_TRUE(driver_->Inject(Name(row, L"", L"Slider").c_str(), L"valuechanged"));
  }
  bool Click(const PartRow& row, const wchar_t* prefix) {
    return driver_->Inject(Name(row, prefix, L"Btn").c_str(), L"click");
  }
  bool StepsEnabled(const PartRow& row) {
    return driver_->IsEnabled(Name(row, L"min", L"Btn").c_str()) &&
           driver_->IsEnabled(Name(row, L"add", L"Btn").c_str());
  }
  std::wstring Label(const PartRow& row) { return driver_->GetText(Name(row, L"", L"valueLabel").c_str()); }
};

TEST_F(MakeupTabTest, OurTwentyPresetsAreSeededAndAFreshStartShowsNoMakeup) {
  for (const PartRow& row : kParts)
    for (const wchar_t* preset : row.presets)
      EXPECT_TRUE(std::filesystem::is_regular_file(WideToUtf8(Folder() + preset))) << Narrow(preset);
  window_->GetBeautify()->ApplyMakeup();
  EXPECT_TRUE(Sent().empty());
  for (const PartRow& row : kParts) {
    SCOPED_TRACE(Narrow(row.stem));
    EXPECT_EQ(StoredPart(row.part).index, -1);
    EXPECT_FALSE(StepsEnabled(row));
    EXPECT_EQ(Label(row), L"0");
  }
}

TEST_F(MakeupTabTest, PresetsAndStrengthsReachTheEngineAndTheSettings) {
  for (const PartRow& row : kParts) {
    SCOPED_TRACE(Narrow(row.stem));
    // The first choice takes the preset's remembered strength, 0, and sends the file.
    Sent().clear();
    Choose(row, 0);
    EXPECT_TRUE(Preset(row, 0)->IsSelected());
    EXPECT_TRUE(StepsEnabled(row));
    EXPECT_EQ(Sent(), (Sends{Send(row, 0, 0, true)}));
    EXPECT_EQ(StoredPart(row.part).index, 0);
    // Steps and drags send the strength without the file; the label follows.
    Sent().clear();
    ASSERT_TRUE(Click(row, L"min"));
    EXPECT_TRUE(Sent().empty()) << "minus at 0 sends nothing";
    ASSERT_TRUE(Click(row, L"add"));
    ASSERT_NO_FATAL_FAILURE(Drag(row, 60));
    EXPECT_EQ(Sent(), (Sends{Send(row, 0, 1, false), Send(row, 0, 60, false)}));
    EXPECT_EQ(Label(row), L"60");
    EXPECT_EQ(StoredPart(row.part).value[0], 60);
    // Another preset of the part: sent with its own strength; the first is only deselected.
    Sent().clear();
    Choose(row, 3);
    EXPECT_FALSE(Preset(row, 0)->IsSelected());
    EXPECT_EQ(driver_->GetValue(Name(row, L"", L"Slider").c_str()), 0);
    EXPECT_EQ(Sent(), (Sends{Send(row, 3, 0, true)}));
    // Clicked again it goes off with strength 0; the stored strengths stay for the next choice.
    Sent().clear();
    Choose(row, 3);
    EXPECT_EQ(Sent(), (Sends{Send(row, 3, 0, false)}));
    EXPECT_FALSE(StepsEnabled(row));
    EXPECT_EQ(StoredPart(row.part).index, -1);
    EXPECT_EQ(StoredPart(row.part).value[0], 60);
    Sent().clear();
    Choose(row, 0);
    EXPECT_EQ(Sent(), (Sends{Send(row, 0, 60, true)}));
  }
  // One removal sends every chosen part off; a second one sends them off again.
  for (int round = 0; round < 2; ++round) {
    Sent().clear();
    ASSERT_TRUE(driver_->Inject(L"unloadMakeupBtn", L"click"));
    Sends off;
    for (const PartRow& row : kParts) off.push_back(Send(row, 0, 0, false));
    EXPECT_EQ(Sent(), off);
    for (const PartRow& row : kParts) {
      EXPECT_EQ(StoredPart(row.part).index, -1);
      EXPECT_FALSE(StepsEnabled(row));
      EXPECT_FALSE(Preset(row, 0)->IsSelected());
    }
  }
}

TEST_F(MakeupTabTest, TheChosenMakeupPersistsAcrossARestartAndIsSentAgain) {
  for (const PartRow& row : kParts) {
    Choose(row, row.part);  // a different preset index for each part
    ASSERT_NO_FATAL_FAILURE(Drag(row, 10 * row.part));
  }
  ASSERT_NO_FATAL_FAILURE(Restart());
  Sends expected;
  for (const PartRow& row : kParts) {
    SCOPED_TRACE(Narrow(row.stem));
    EXPECT_TRUE(Preset(row, row.part)->IsSelected());
    EXPECT_EQ(driver_->GetValue(Name(row, L"", L"Slider").c_str()), 10 * row.part);
    EXPECT_EQ(Label(row), std::to_wstring(10 * row.part));
    expected.push_back(Send(row, row.part, 10 * row.part, true));
  }
  // The start load and the camera's opening send the stored makeup with its files.
  window_->GetBeautify()->ReloadAll();
  EXPECT_EQ(Sent(), expected);
  Sent().clear();
  ASSERT_TRUE(driver_->Inject(L"openCamBtn", L"click"));
  EXPECT_EQ(Sent(), expected);
}

// Hostile or broken preset data sends nothing; the page keeps the preset as chosen.
TEST_F(MakeupTabTest, BrokenLipFilesAndOverLongPathsAreRefused) {
  const PartRow& lip = kParts[0];
  const std::string file = WideToUtf8(Folder() + lip.presets[0]);
  struct Case {
    const char* what;
    const char* content;  // nullptr: no file
  };
  const Case cases[] = {{"missing", nullptr},
                        {"no JSON", "{\"rgba\": [1, 0,"},
                        {"three numbers", "{\"rgba\": [0.9, 0.1, 0.2]}"},
                        {"no array", "{\"rgba\": 0.5}"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(file);
    if (c.content) std::ofstream(file) << c.content;
    Sent().clear();
    Choose(lip, 0);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Preset(lip, 0)->IsSelected());
    EXPECT_TRUE(StepsEnabled(lip));
    EXPECT_EQ(StoredPart(1).index, 0);
    ASSERT_TRUE(Click(lip, L"add"));
    EXPECT_TRUE(Sent().empty());
    Choose(lip, 0);  // off again
  }
  // A preset whose full path would not fit in 260 characters is refused, not cut.
  const PartRow& blush = kParts[1];
  const std::wstring longName = std::wstring(300 - Folder().size(), L'x') + L".png";
  DuiLib::COptionUI* renamed = Preset(blush, 2);
  renamed->SetName(longName.c_str());
  Sent().clear();
  ASSERT_TRUE(renamed->Activate());
  EXPECT_TRUE(renamed->IsSelected());
  EXPECT_TRUE(Sent().empty());
  // One that fits still goes.
  Choose(blush, 1);
  EXPECT_EQ(Sent(), (Sends{Send(blush, 1, 0, true)}));
}

// The kit draws what the page sends: each part shows its mark on the tracked face once its strength
// is above the first choice's 0, and goes again at 0.
class MakeupMarksTest : public MakeupTabTest {
 protected:
  void BeforeCreate() override {
    MakeupTabTest::BeforeCreate();
    cap::SyntheticCameraSpec spec;
    spec.name = L"Cam A";
    spec.id = L"synthetic:Cam A";
    spec.formats = {{L"MJPEG", 640, 480, 30}};
    cap::set_synthetic_cameras({spec});
  }
  static int Diff(uint32_t a, uint32_t b) {
    int diff = 0;
    for (int s = 0; s < 24; s += 8)
      diff += std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255));
    return diff;
  }
  // The picture without makeup, and the rows that change from frame to frame on their own (the
  // camera pattern's moving bar and its time stamp), learnt from frames as they come.
  bool LearnBase(int frames) {
    std::vector<uint32_t> now;
    int w = 0, h = 0, seen = 0;
    return driver_->PumpUntil(
        [&] {
          if (!ReadEngineOutput(&now, &w, &h)) return false;
          if (base_.size() != now.size()) {
            base_ = now;
            width_ = w;
            noisy_.assign(static_cast<size_t>(h), false);
            return false;
          }
          bool changed = false;
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              const size_t i = static_cast<size_t>(y) * w + x;
              if (now[i] != base_[i]) changed = true;
              if (Diff(now[i], base_[i]) > 60) noisy_[static_cast<size_t>(y)] = true;
            }
          if (changed) ++seen;
          return seen >= frames;
        },
        60000);
  }
  // Pixels outside the noisy rows that differ clearly from the base picture.
  int Changed() {
    std::vector<uint32_t> now;
    int w = 0, h = 0;
    if (!ReadEngineOutput(&now, &w, &h) || now.size() != base_.size()) return -1;
    int changed = 0;
    for (int y = 0; y < h; ++y) {
      if (noisy_[static_cast<size_t>(y)]) continue;
      for (int x = 0; x < w; ++x)
        if (Diff(now[static_cast<size_t>(y) * w + x], base_[static_cast<size_t>(y) * w + x]) > 60) ++changed;
    }
    return changed;
  }

  std::vector<uint32_t> base_;
  std::vector<bool> noisy_;
  int width_ = 0;
};

TEST_F(MakeupMarksTest, EachPartShowsItsMarkOnTheFaceAboveStrengthZero) {
  NamaKitControl kit(Win32ExecutableDir() + "/nama-6-0.so");
  ASSERT_TRUE(kit.ok());
  // The face in the top part of the picture, clear of the pattern's moving bar.
  kit.SetFaceBox(0.1, 0.05, 0.9, 0.3);
  PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, 1, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetStreams()->IsSourceActive(1); }, 60000));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !kit.Calls("fuCreateItemFromPackage").empty(); }, 60000));
  ASSERT_TRUE(driver_->PumpUntil([&] { return OutputShowsCamera(); }, 60000));
  for (const PartRow& row : kParts) Choose(row, 0);
  ASSERT_TRUE(LearnBase(30));
  ASSERT_LT(std::count(noisy_.begin(), noisy_.end(), true), static_cast<long>(noisy_.size() / 2));
  const char* const kStrengthKeys[] = {"makeup_intensity_lip", "makeup_intensity_blusher", "makeup_intensity_eyeBrow",
                                       "makeup_intensity_eye"};
  for (const PartRow& row : kParts) {
    SCOPED_TRACE(Narrow(row.stem));
    kit.ClearCallLog();
    ASSERT_NO_FATAL_FAILURE(Drag(row, 100));
    ASSERT_TRUE(driver_->PumpUntil([&] { return Changed() > 200; }, 60000)) << Changed();
    bool strengthReached = false;
    for (const std::string& line : kit.Calls("fuItemSetParamd"))
      strengthReached = strengthReached || (line.find(kStrengthKeys[row.part - 1]) != std::string::npos &&
                                            line.substr(line.size() - 2) == " 1");
    EXPECT_TRUE(strengthReached);
    ASSERT_NO_FATAL_FAILURE(Drag(row, 0));
    ASSERT_TRUE(driver_->PumpUntil([&] { return Changed() >= 0 && Changed() < 20; }, 60000)) << Changed();
  }
}

}  // namespace
