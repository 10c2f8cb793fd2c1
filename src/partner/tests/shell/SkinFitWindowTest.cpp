// The main window with its real pages as a first start's content fills them, in each output
// orientation at the size that orientation gives it and with either face kit, and the settings
// window with its pages: each page a user can switch to fits what a person sees (the check of
// SkinFit.h) as the window starts, once the user has chosen effects, and in guidance mode with a
// recording made; so do the pop-ups with what the program builds in them. None of it writes a line
// of a picture that cannot be read or of a skin control that is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../SettingsTestSupport.h"
#include "../SkinFit.h"
#include "MasterWndFixture.h"
#include "beauty/CBeautify.h"
#include "core/SeedDataFolder.h"
#include "devices/CBrameGameWnd.h"
#include "duilib/CSliderUI.h"
#include "effects/CCamSceneTab.h"
#include "effects/CDrawingBoardWnd.h"
#include "effects/CLiveEffectHotKeyWnd.h"
#include "effects/CLiveEffectWnd.h"
#include "effects/CSpecialEffectsWnd.h"
#include "effects/CSubtitleTab.h"
#include "effects/CSubtitleTemplateWnd.h"
#include "effects/CVirtualDressTab.h"
#include "kit/COptionLayoutUI.h"
#include "shell/CShowRecordTimer.h"
#include "system/CSystemInfoManager.h"
#include "system/CSystemWnd.h"

namespace {

struct Case {
  int cameraWidth, cameraHeight;
  int clientWidth;
  int faceKit;  // 5: the older kit, 6: the newer one, whose rows the beauty page adds
};

// Each page laid out is saved beside the test program for a reviewer.
std::string Pictures() { return Win32ExecutableDir() + "/screenshots/skins"; }

void ExpectFits(DuiLib::CPaintManagerUI* manager, int width, int height, const std::string& where) {
  for (const std::string& fault : skinfit::FindFaults(manager, width, height, where, Pictures()))
    ADD_FAILURE() << fault;
}

// A pop-up as it shows, at its window's size.
template <typename Window>
void ExpectPopupFits(Window* window, const std::string& where) {
  ASSERT_NE(window, nullptr) << where;
  RECT client{};
  GetClientRect(window->GetHWND(), &client);
  ExpectFits(&window->GetPaintManager(), client.right, client.bottom, where);
}

class SkinFitTest : public MasterWndTest {
 protected:
  // The first start's lists and pictures, so that the pages build their rows; the face kit's data,
  // so that the kit names its version. The log is read from here on.
  void SeedContent(int faceKit) {
    log_ = std::make_unique<settings_test::LogCapture>();
    SeedDataFolder(Win32ExecutableDir() + "/Content", Win32UserDataDir());
    UseFaceKit(faceKit);
    CSpecialEffectsWnd::ResetFirstShowFlags();
  }
  void SetUp() override {
    MasterWndTest::SetUp();
    if (HasFatalFailure()) return;
    // No server answers the start's list refresh; it is ended so that it cannot rebuild a page later.
    window_->GetSystemInfo()->StopEffectListUpdate();
    // The beauty page adds the newer kit's rows once the kit has named its version, a second after
    // the window shows; the check waits for that, so that it lays out the kit the case names and not
    // whichever state the page is in when it happens to look.
    ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetBeautify()->IsFaceKitChecked(); }, 60000));
  }
  void TearDown() override {
    MasterWndTest::TearDown();
    log_.reset();
  }
  // Nothing the window showed named a picture that cannot be read or looked a skin control up
  // that is not there.
  void ExpectCleanLog() {
    EXPECT_FALSE(log_->Contains("cannot be read"));
    EXPECT_FALSE(log_->Contains(": missing"));
  }
  CSpecialEffectsWnd* Effects() { return window_->GetSpecialEffects(); }
  DuiLib::CControlUI* InEffects(const std::wstring& name) {
    return window_->GetPaintManager().FindSubControlByName(Effects(), name.c_str());
  }
  void Press(DuiLib::CControlUI* control) {
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->Activate());
    driver_->Pump();
  }
  // The special-effects page, and its sub-page of the option.
  void ShowEffectsPage(const wchar_t* option) {
    Press(driver_->Find(L"optSpecialEffects"));
    ASSERT_TRUE(driver_->PumpUntil([&] { return Effects()->IsVisible(); }));
    Press(InEffects(option));
  }
  // A chosen row's slider dragged to its end, as a user sets full strength.
  void FullStrength(const std::wstring& slider) {
    ASSERT_TRUE(driver_->PumpUntil([&] { return InEffects(slider) && InEffects(slider)->GetWidth() > 0; }));
    ASSERT_TRUE(driver_->DragSlider(slider.c_str(), 100));
    ASSERT_EQ(driver_->GetValue(slider.c_str()), 100);
  }
  // The first cell of a store page's list, pressed once it is laid out.
  void PressFirstCell(DuiLib::CContainerUI* list) {
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->GetCount(), 0);
    auto* cell = dynamic_cast<COptionLayoutUI*>(list->GetItemAt(0));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(driver_->PumpUntil([&] { return cell->GetOption()->GetWidth() > 0; }));
    Press(cell->GetOption());
  }
  bool Offered(const wchar_t* option) { return InEffects(option) && InEffects(option)->IsVisible(); }
  // A style at full strength: its own option shows the style page in place of the others, until
  // the option is pressed again.
  void ChooseStyle() {
    ASSERT_NO_FATAL_FAILURE(ShowEffectsPage(L"optCamStyle"));
    Press(InEffects(L"optColorStyle0"));
    ASSERT_NO_FATAL_FAILURE(FullStrength(L"sliderColorStyle0"));
    EXPECT_EQ(driver_->GetText(L"valueColorStyle0"), L"100");
  }
  void CloseStyles() { Press(InEffects(L"optCamStyle")); }
  // A filter (the newer kit has them) at full strength, a scene (a landscape output has them), a
  // suite of virtual dress and a gesture: each shows in its page and in the my-effects strip.
  void ChooseEffects() {
    if (Offered(L"optCamFilter")) {
      ASSERT_NO_FATAL_FAILURE(ShowEffectsPage(L"optCamFilter"));
      Press(InEffects(L"optColorFilter0"));
      ASSERT_NO_FATAL_FAILURE(FullStrength(L"sliderColorFilter0"));
      EXPECT_EQ(driver_->GetText(L"valueColorFilter0"), L"100");
    }
    if (Offered(L"optScene")) {
      ASSERT_NO_FATAL_FAILURE(ShowEffectsPage(L"optScene"));
      ASSERT_NO_FATAL_FAILURE(PressFirstCell(dynamic_cast<DuiLib::CContainerUI*>(InEffects(L"titleLayoutScene"))));
    }
    ASSERT_NO_FATAL_FAILURE(ShowEffectsPage(L"optVirtualDress"));
    ASSERT_NO_FATAL_FAILURE(PressFirstCell(Effects()->GetVirtualDressTab()->GetPartList(kCategorySuite)));
    ASSERT_NO_FATAL_FAILURE(ShowEffectsPage(L"optGesture"));
    Press(InEffects(L"optGesture0"));
    EXPECT_GE(Effects()->GetMyEffects().GetCount(), 2);
    // The gesture page is lower than the others: back on another page, as the check shows the pages
    // without the clicks that size them.
    ASSERT_NO_FATAL_FAILURE(ShowEffectsPage(L"optVirtualDress"));
  }

  std::unique_ptr<settings_test::LogCapture> log_;
};

class SkinFitWindow : public SkinFitTest, public ::testing::WithParamInterface<Case> {
 protected:
  void BeforeCreate() override {
    std::ofstream(std::filesystem::path(Win32UserDataDir()) / "camera.json")
        << R"({"camera": {"width": )" << GetParam().cameraWidth << R"(, "height": )" << GetParam().cameraHeight
        << R"(, "fps": 15}})";
    SeedContent(GetParam().faceKit);
  }
  void SetUp() override {
    SkinFitTest::SetUp();
    if (HasFatalFailure()) return;
    const char* version = window_->GetStreams()->GetFaceKitVersion();
    ASSERT_TRUE(version && version[0] == '0' + GetParam().faceKit) << (version ? version : "no kit");
  }
  // Every page of the main window as it stands now.
  void ExpectEveryPageFits(const std::string& state) {
    ASSERT_TRUE(driver_->PumpUntil([&] { return ClientWidth() == GetParam().clientWidth; }));
    RECT client{};
    GetClientRect(Hwnd(), &client);
    ASSERT_EQ(client.bottom, 660);
    ExpectFits(&window_->GetPaintManager(), client.right, client.bottom,
               "main window " + std::to_string(client.right) + " x " + std::to_string(client.bottom) + " kit " +
                   std::to_string(GetParam().faceKit) + " " + state);
  }
};

TEST_P(SkinFitWindow, EveryPageFitsAsStartedWithEffectsChosenAndInGuidanceModeWithARecording) {
  ASSERT_NO_FATAL_FAILURE(ExpectEveryPageFits("at start"));

  ASSERT_NO_FATAL_FAILURE(ChooseStyle());
  ASSERT_NO_FATAL_FAILURE(ExpectEveryPageFits("with a style chosen"));
  ASSERT_NO_FATAL_FAILURE(CloseStyles());
  ASSERT_NO_FATAL_FAILURE(ChooseEffects());
  ASSERT_NO_FATAL_FAILURE(ExpectEveryPageFits("with effects chosen"));

  // Guidance mode: the device page's rows of co-host places, each with its edit button; then a PK
  // recording, whose tile the video page lists once it ends.
  PostMessageW(Hwnd(), UWM_GUIDANCE_MODE, 1, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return driver_->Find(L"GuidanceBtnAddPKSource3") != nullptr; }));
  PostMessageW(Hwnd(), UWM_GUIDANCE_PK_ON, 0, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->IsRecordingRunning(); }));
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetRecordTimer()->GetSeconds() >= 2; }));
  PostMessageW(Hwnd(), UWM_GUIDANCE_PK_OFF, 0, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return !window_->IsRecordingRunning(); }));
  ASSERT_NO_FATAL_FAILURE(ExpectEveryPageFits("in guidance mode with a recording"));

  CSystemWnd* settings = window_->GetSystemWnd();
  ASSERT_NE(settings, nullptr);
  const SIZE size = settings->GetPaintManager().GetInitSize();
  ExpectFits(&settings->GetPaintManager(), size.cx, size.cy, "settings window");
  ExpectCleanLog();
}

INSTANTIATE_TEST_SUITE_P(Orientations, SkinFitWindow,
                         ::testing::Values(Case{1280, 720, 965, 6}, Case{1280, 720, 965, 5}, Case{540, 960, 753, 6},
                                           Case{540, 960, 753, 5}),
                         [](const auto& info) {
                           return std::string(info.param.clientWidth == 965 ? "Landscape" : "Portrait") + "Kit" +
                                  std::to_string(info.param.faceKit);
                         });

// The pop-ups with what the program builds in them: the live-effect board's keys and its panel's
// lists, the recording overlay with its time, the subtitle templates, the colour palette and the
// game window's backgrounds.
class SkinFitPopups : public SkinFitTest {
 protected:
  void BeforeCreate() override { SeedContent(6); }
};

TEST_F(SkinFitPopups, EveryPopupFitsWithWhatTheProgramBuildsInIt) {
  ASSERT_TRUE(driver_->Click(L"specialEffBtn"));
  CLiveEffectHotKeyWnd* board = window_->GetLiveEffectBoard();
  ASSERT_NE(board, nullptr);
  ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(board->GetHWND()) != FALSE; }));
  ExpectPopupFits(board, "live-effect board");
  DuiLib::CUITestDriver boardDriver(&board->GetPaintManager());
  ASSERT_TRUE(boardDriver.Click(L"btn_selection_open"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(board->GetPanel()->GetHWND()) != FALSE; }));
  ExpectPopupFits(board->GetPanel(), "live-effect panel");

  // The recording overlay with the longest time it shows in a day.
  PostMessageW(Hwnd(), UWM_GUIDANCE_PK_ON, 0, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->IsRecordingRunning(); }));
  CShowRecordTimer* overlay = window_->GetRecordTimer();
  for (int i = 0; i < 86399; ++i) overlay->Tick();
  DuiLib::CUITestDriver overlayDriver(&overlay->GetPaintManager());
  EXPECT_EQ(overlayDriver.GetText(L"labelTimerShow").rfind(L"正在录制:23:59:5", 0), 0u);
  ExpectPopupFits(overlay, "recording overlay");
  PostMessageW(Hwnd(), UWM_GUIDANCE_PK_OFF, 0, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return !window_->IsRecordingRunning(); }));

  ASSERT_TRUE(driver_->Click(L"optSubtitleType"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return driver_->IsVisible(L"selectTemplateBtn"); }));
  ASSERT_TRUE(driver_->Click(L"selectTemplateBtn"));
  CSubtitleTemplateWnd* templates = window_->GetSubtitleTab()->GetTemplateWnd();
  ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(templates->GetHWND()) != FALSE; }));
  ExpectPopupFits(templates, "subtitle templates");
  ShowWindow(templates->GetHWND(), SW_HIDE);
  ASSERT_TRUE(driver_->Click(L"fontBkColorBtn"));
  CDrawingBoardWnd* palette = window_->GetSubtitleTab()->GetDrawingBoard();
  ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(palette->GetHWND()) != FALSE; }));
  ExpectPopupFits(palette, "colour palette");
  ShowWindow(palette->GetHWND(), SW_HIDE);

  ASSERT_TRUE(driver_->Click(L"GameOpt"));
  CBrameGameWnd* game = window_->GetGameWnd();
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->IsGameLive() && IsWindowVisible(game->GetHWND()); }));
  ExpectPopupFits(game, "game window");

  ExpectCleanLog();
}

}  // namespace
