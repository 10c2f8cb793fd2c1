// The device page of the main window with the real engine and synthetic cameras: the combos list the
// cameras and their formats and turn a user's pick into one camera command; a camera arriving
// refreshes the lists without touching the running camera; the orientation options follow the
// settings at start and give way to a game while it runs; the page's buttons and the size the
// format matching asks for.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MasterWndFixture.h"
#include "SystemTestSupport.h"
#include "capture/capture.h"
#include "devices/CCaptureArea.h"
#include "devices/CCaptureFrame.h"
#include "devices/CDevManagerTab.h"
#include "duilib/CComboUI.h"
#include "duilib/COptionUI.h"
#include "models/CPeripheralsManager.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "protocol/QueueMessages.h"
#include "protocol/WindowMessages.h"
#include "quorel/quorel.h"

namespace {

constexpr int kSentinelBase = 1000;
cap::SyntheticCameraSpec Camera(const wchar_t* name) {
  cap::SyntheticCameraSpec spec;
  spec.name = name;
  spec.id = std::wstring(L"synthetic:") + name;
  spec.formats = {{L"MJPEG", 640, 480, 30}, {L"MJPEG", 1280, 720, 30}, {L"YUY2", 640, 480, 30}};
  return spec;
}

class DevManagerTabTest : public MasterWndTest {
 protected:
  void BeforeCreate() override {
    cap::set_synthetic_cameras({Camera(L"Cam A"), Camera(L"Cam B")});
    FlipSettings flip{1, 0, 1};
    CSettings::GetInstance()->SetFlip(&flip);
    int rotation = 90;
    CSettings::GetInstance()->SetRotateCamera(&rotation);
  }
  void TearDown() override {
    MasterWndTest::TearDown();
    FlipSettings flip{0, 0, 0};
    CSettings::GetInstance()->SetFlip(&flip);
    int rotation = 0;
    CSettings::GetInstance()->SetRotateCamera(&rotation);
  }

  CDevManagerTab* Tab() { return window_->GetDevTab(); }
  DuiLib::CComboUI* Combo(const wchar_t* name) { return driver_->FindAs<DuiLib::CComboUI>(name, L"Combo"); }
  bool CameraOpen() { return window_->GetStreams()->IsSourceActive(1); }
  bool OpenCamera() {
    PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, 1, 0);
    return driver_->PumpUntil([&] { return CameraOpen(); }, 60000);
  }
  // Every message posted so far, and every camera command handed to the worker so far, has run: a
  // command of no meaning goes the same way and the worker runs commands in order.
  void Drain() {
    static int sentinel = kSentinelBase;
    const int mine = ++sentinel;
    PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, static_cast<WPARAM>(mine), 0);
    ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetLastCommand() == mine; }, 60000));
    EXPECT_TRUE(NoQuitPending());
  }
  std::vector<WPARAM> Commands() {
    std::vector<WPARAM> commands;
    for (WPARAM c : Seen()[UWM_CAMERA_COMMAND])
      if (c < kSentinelBase) commands.push_back(c);
    return commands;
  }
  bool Selected(const wchar_t* name) { return driver_->IsSelected(name); }
  bool Enabled(const wchar_t* name) { return driver_->IsEnabled(name); }
};

TEST_F(DevManagerTabTest, TheCombosListTheCamerasAndAMousePickOfAFormatReopensTheCameraOnce) {
  ASSERT_NE(Tab(), nullptr);
  CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
  DuiLib::CComboUI* cameras = Combo(L"selCamComb");
  DuiLib::CComboUI* formats = Combo(L"outputSizeComb");
  ASSERT_NE(cameras, nullptr);
  ASSERT_NE(formats, nullptr);
  ASSERT_EQ(cameras->GetCount(), 2);
  EXPECT_EQ(std::wstring(cameras->GetItemAt(0)->GetText().GetData()), L"<f 1>Cam A</f>");
  EXPECT_EQ(std::wstring(cameras->GetItemAt(1)->GetText().GetData()), L"<f 1>Cam B</f>");
  ASSERT_EQ(formats->GetCount(), devices->GetFormatCount());
  ASSERT_GE(formats->GetCount(), 2);
  EXPECT_EQ(formats->GetCurSel(), devices->GetCurrentFormatIndex());

  ASSERT_TRUE(OpenCamera());
  Drain();
  TapMessages();
  const int opens = cap::get_synthetic_opens_started(L"Cam A");
  const int pick = formats->GetCurSel() == 0 ? 1 : 0;
  DuiLib::CUITestDriver pointer(&window_->GetPaintManager(), DuiLib::CUITestDriver::Input::kXTest);
  ASSERT_TRUE(pointer.IsReady());
  ASSERT_TRUE(pointer.PickComboItem(L"outputSizeComb", pick));
  // The reopen runs on the worker with the picked format: the camera opens again and stays open.
  ASSERT_TRUE(driver_->PumpUntil([&] { return cap::get_synthetic_opens_started(L"Cam A") > opens; }, 60000));
  Drain();
  EXPECT_EQ(Commands(), std::vector<WPARAM>{3});
  EXPECT_EQ(devices->GetCurrentFormatIndex(), pick);
  CameraConfigs config{};
  ASSERT_TRUE(devices->GetCameraConfig(config));
  const std::wstring picked = devices->GetFormatText(pick);
  EXPECT_NE(picked.find(std::to_wstring(config.width) + L"x" + std::to_wstring(config.height)), std::wstring::npos)
      << WideToUtf8(picked);
  EXPECT_TRUE(driver_->PumpUntil([&] { return CameraOpen(); }, 60000));

  // Choosing the device page again re-selects both combos and asks the worker for nothing.
  driver_->FindAs<DuiLib::COptionUI>(L"optBeautify", L"Option")->Selected(true);
  driver_->FindAs<DuiLib::COptionUI>(L"optDevMgr", L"Option")->Selected(true);
  Drain();
  EXPECT_EQ(Commands(), std::vector<WPARAM>{3});
  EXPECT_EQ(formats->GetCurSel(), pick);
}

// Another camera picked: the worker is asked once to change the camera and the device tables follow
// the pick; the worker's format command then reopens the running camera as the picked one, and
// opens nothing while the camera is closed.
TEST_F(DevManagerTabTest, PickingAnotherCameraAsksTheWorkerToChangeItAndTheFormatCommandReopensOnlyARunningCamera) {
  CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
  ASSERT_TRUE(OpenCamera());
  Drain();
  TapMessages();
  const int opensB = cap::get_synthetic_opens_started(L"Cam B");
  DuiLib::CUITestDriver pointer(&window_->GetPaintManager(), DuiLib::CUITestDriver::Input::kXTest);
  ASSERT_TRUE(pointer.IsReady());
  ASSERT_TRUE(pointer.PickComboItem(L"selCamComb", 1));
  Drain();
  ASSERT_FALSE(Commands().empty());
  EXPECT_EQ(Commands().front(), 2u);
  wchar_t name[MAX_PATH] = {};
  ASSERT_TRUE(devices->GetCurrentCameraName(name));
  EXPECT_STREQ(name, L"Cam B");
  EXPECT_EQ(Combo(L"outputSizeComb")->GetCount(), devices->GetFormatCount());

  PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, 3, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return cap::get_synthetic_opens_started(L"Cam B") > opensB; }, 60000));
  EXPECT_TRUE(driver_->PumpUntil([&] { return CameraOpen(); }, 60000));

  PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, 0, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return !CameraOpen(); }, 60000));
  const int opensA = cap::get_synthetic_opens_started(L"Cam A"), opensNow = cap::get_synthetic_opens_started(L"Cam B");
  PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, 3, 0);
  Drain();
  EXPECT_FALSE(CameraOpen());
  EXPECT_EQ(cap::get_synthetic_opens_started(L"Cam A"), opensA);
  EXPECT_EQ(cap::get_synthetic_opens_started(L"Cam B"), opensNow);
  // The camera of the other tests again.
  ASSERT_TRUE(pointer.PickComboItem(L"selCamComb", 0));
  Drain();
}

TEST_F(DevManagerTabTest, ACameraArrivingRefreshesTheListsAndLeavesTheRunningCameraAlone) {
  ASSERT_TRUE(OpenCamera());
  Drain();
  TapMessages();
  const int opens = cap::get_synthetic_opens_started(L"Cam A");
  cap::set_synthetic_cameras({Camera(L"Cam A"), Camera(L"Cam B"), Camera(L"Cam C")});
  DuiLib::CComboUI* cameras = Combo(L"selCamComb");
  ASSERT_TRUE(driver_->PumpUntil([&] { return cameras->GetCount() == 3; }, 30000));
  EXPECT_EQ(std::wstring(cameras->GetItemAt(2)->GetText().GetData()), L"<f 1>Cam C</f>");
  EXPECT_EQ(Combo(L"outputSizeComb")->GetCount(), CPeripheralsManager::GetInstance()->GetFormatCount());
  Drain();
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(cap::get_synthetic_opens_started(L"Cam A"), opens);
  EXPECT_TRUE(CameraOpen());
  // The list changed, the current camera did not: the next format pick leaves the camera as it is
  // and clears the mark.
  EXPECT_TRUE(CPeripheralsManager::GetInstance()->IsListRefreshed());
  cap::set_synthetic_cameras({Camera(L"Cam A"), Camera(L"Cam B")});
  ASSERT_TRUE(driver_->PumpUntil([&] { return cameras->GetCount() == 2; }, 30000));
}

TEST_F(DevManagerTabTest, TheStoredOrientationIsAppliedAtStartAndAGameTakesItOverWithFaceReportsUntilItEnds) {
  // Stored: mirrored, not flipped, double mirror, turned by 90. The output is portrait, and the
  // engine's first output size reaches the page as an orientation change, which clears the double
  // mirror in the engine, the option and the settings.
  SIZE output{};
  window_->GetStreams()->GetOutputSize(&output);
  ASSERT_LT(output.cx, output.cy);
  auto flip = [] {
    FlipSettings f{};
    CSettings::GetInstance()->GetFlip(&f);
    return f;
  };
  ASSERT_TRUE(driver_->PumpUntil([&] { return flip().doubleMirrorFlip == 0; }, 30000));
  EXPECT_FALSE(Selected(L"optDoubleMirror"));
  EXPECT_TRUE(Selected(L"ratationOpt"));
  EXPECT_FALSE(Selected(L"verticalFlipBtn"));
  EXPECT_TRUE(Selected(L"optFlip90Degrees"));
  EXPECT_EQ(flip().horizontalFlip, 1);

  // The game's start reaches the engine's queue as the assistant sends it; while the game runs the
  // face-tracking data go to the assistant.
  system_test::QueueDump dump("CastHelper", 100000);
  const std::wstring ownQueue = Utf8ToWide(std::filesystem::read_symlink("/proc/self/exe").filename().string());
  ASSERT_EQ(QuorelSend(ownQueue.c_str(), MSG_ASSISTANT_COCOS_START, 0, nullptr, 0), 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return !Enabled(L"ratationOpt"); }, 30000));
  for (const wchar_t* option : {L"verticalFlipBtn", L"optDoubleMirror", L"optFlip90Degrees"})
    EXPECT_FALSE(Enabled(option)) << WideToUtf8(option);
  EXPECT_FALSE(Enabled(L"GameOpt"));
  std::vector<uint8_t> faceInfo;
  ASSERT_TRUE(driver_->PumpUntil(
      [&] {
        for (const auto& m : dump.Messages())
          if (m.id == MSG_PARTNER_FACE_INFO) faceInfo = m.payload;
        return !faceInfo.empty();
      },
      60000));
  ASSERT_EQ(faceInfo.size(), sizeof(PartnerFaceInfoRecord));
  PartnerFaceInfoRecord info;
  std::memcpy(&info, faceInfo.data(), sizeof(info));
  RECT main{};
  window_->GetStreams()->GetMainRect(&main, 0);
  EXPECT_EQ(info.width, main.right - main.left);
  EXPECT_EQ(info.height, main.bottom - main.top);
  EXPECT_EQ(flip().horizontalFlip, 1);
  int rotation = 0;
  CSettings::GetInstance()->GetRotateCamera(&rotation);
  EXPECT_EQ(rotation, 90);

  PostMessageW(Hwnd(), UWM_STREAMS_GAME_END, 0, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return Enabled(L"ratationOpt"); }, 30000));
  EXPECT_TRUE(Enabled(L"verticalFlipBtn"));
  EXPECT_TRUE(Enabled(L"optDoubleMirror"));
  EXPECT_FALSE(Enabled(L"optFlip90Degrees"));
  EXPECT_TRUE(Enabled(L"GameOpt"));
}

TEST_F(DevManagerTabTest, TheOrientationOptionsToggleTheStoredSettings) {
  struct Case {
    const wchar_t* option;
    std::function<int()> stored;
  };
  auto flip = [] {
    FlipSettings f{};
    CSettings::GetInstance()->GetFlip(&f);
    return f;
  };
  auto rotation = [] {
    int r = 0;
    CSettings::GetInstance()->GetRotateCamera(&r);
    return r;
  };
  for (const Case& c : {Case{L"ratationOpt", [&] { return flip().horizontalFlip; }},
                        Case{L"verticalFlipBtn", [&] { return flip().verticallyFlip; }},
                        Case{L"optDoubleMirror", [&] { return flip().doubleMirrorFlip; }},
                        Case{L"optFlip90Degrees", [&] { return rotation(); }}}) {
    SCOPED_TRACE(WideToUtf8(c.option));
    const int first = c.stored();
    auto* option = driver_->FindAs<DuiLib::COptionUI>(c.option, L"Option");
    ASSERT_NE(option, nullptr);
    option->Selected(!option->IsSelected());
    EXPECT_TRUE(driver_->PumpUntil([&] { return c.stored() != first; }));
    option->Selected(!option->IsSelected());
    EXPECT_TRUE(driver_->PumpUntil([&] { return c.stored() == first; }));
  }
  // A stored turn other than 0 and 90 becomes 90.
  int odd = 45;
  CSettings::GetInstance()->SetRotateCamera(&odd);
  auto* turn = driver_->FindAs<DuiLib::COptionUI>(L"optFlip90Degrees", L"Option");
  turn->Selected(!turn->IsSelected());
  EXPECT_TRUE(driver_->PumpUntil([&] { return rotation() == 90; }));
}

TEST_F(DevManagerTabTest, ThePageButtonsPostTheirMessagesAndTheObsInputKeepsItsElement) {
  TapMessages();
  // The PK buttons live on the guidance PK page, which guidance mode shows.
  DuiLib::CControlUI* pkPage = driver_->Find(L"GuidancePKTab");
  ASSERT_NE(pkPage, nullptr);
  pkPage->SetVisible(true);
  ASSERT_TRUE(driver_->Inject(L"recorderVideoBtn", DUI_MSGTYPE_CLICK));
  EXPECT_FALSE(driver_->IsVisible(L"recorderVideoBtn"));
  EXPECT_TRUE(driver_->IsVisible(L"StopRecVideoBtn"));
  ASSERT_TRUE(driver_->Inject(L"StopRecVideoBtn", DUI_MSGTYPE_CLICK));
  EXPECT_TRUE(driver_->IsVisible(L"recorderVideoBtn"));
  EXPECT_FALSE(driver_->IsVisible(L"StopRecVideoBtn"));
  pkPage->SetVisible(false);
  ASSERT_TRUE(driver_->PumpUntil([&] { return Seen()[UWM_GUIDANCE_PK_OFF].size() == 1; }));
  EXPECT_EQ(Seen()[UWM_GUIDANCE_PK_ON].size(), 1u);

  // The OBS input is an element of the custom layout.
  ISorvelStreams* engine = window_->GetStreams();
  const int mode = engine->GetLayoutMode();
  engine->SetLayoutMode(LAYOUT_CUSTOM);
  ASSERT_TRUE(driver_->PumpUntil([&] { return engine->GetLayoutMode() == LAYOUT_CUSTOM; }));
  ASSERT_TRUE(driver_->Click(L"startObsBtn"));
  const unsigned element = Tab()->GetObsElementId();
  EXPECT_NE(element, 0u);
  EXPECT_FALSE(driver_->IsVisible(L"startObsBtn"));
  // A second start without a stop reopens the same element.
  Tab()->StartObsInput();
  EXPECT_EQ(Tab()->GetObsElementId(), element);
  ASSERT_TRUE(driver_->Click(L"stopObsBtn"));
  EXPECT_EQ(Tab()->GetObsElementId(), 0u);
  EXPECT_TRUE(driver_->IsVisible(L"startObsBtn"));
  engine->SetLayoutMode(mode);
}

TEST_F(DevManagerTabTest, TheRegionCaptureOptionShowsTheVeilConfirmsTheAreaASecondLaterAndEndsIt) {
  auto* option = driver_->FindAs<DuiLib::COptionUI>(L"screenCaptureBtn", L"Option");
  ASSERT_NE(option, nullptr);
  ASSERT_NE(Tab()->GetFrameWnd(), nullptr);
  option->Selected(true);
  EXPECT_TRUE(Tab()->IsAreaCaptureActive());
  EXPECT_EQ(std::wstring(option->GetText().GetData()), L"关闭捕捉");
  EXPECT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(Tab()->GetFrameWnd()->GetHWND()) != FALSE; }));
  // The main window's one-shot timer turns the area's reports on.
  EXPECT_TRUE(driver_->PumpUntil([&] { return Tab()->GetAreaWnd()->IsConfirmed(); }, 30000));
  option->Selected(false);
  EXPECT_FALSE(Tab()->IsAreaCaptureActive());
  EXPECT_EQ(std::wstring(option->GetText().GetData()), L"屏幕捕捉");
  EXPECT_FALSE(Tab()->GetAreaWnd()->IsConfirmed());
  EXPECT_FALSE(Tab()->IsAreaWindowAlive());
  EXPECT_FALSE(window_->GetStreams()->IsSourceActive(StreamTypeDesktopRegion));
}

TEST_F(DevManagerTabTest, FormatMatchingAsksForTheMainRectangleOrTheGuidanceSquareWidenedBySlimming) {
  ISorvelStreams* engine = window_->GetStreams();
  const int mode = engine->GetLayoutMode();
  RECT main{};
  engine->GetMainRect(&main, 0);
  const SIZE plain = Tab()->WantedFormatSize(0);
  EXPECT_EQ(plain.cx, (main.right - main.left) & ~1);
  EXPECT_EQ(plain.cy, (main.bottom - main.top) & ~1);
  engine->SetLayoutMode(LAYOUT_GAME_CAMERA);
  ASSERT_TRUE(driver_->PumpUntil([&] { return engine->GetLayoutMode() == LAYOUT_GAME_CAMERA; }));
  for (const auto& [slim, width] : std::vector<std::pair<int, int>>{{0, 400}, {40, 440}, {20, 420}}) {
    const SIZE wanted = Tab()->WantedFormatSize(slim);
    EXPECT_EQ(wanted.cx, width) << slim;
    EXPECT_EQ(wanted.cy, 400) << slim;
  }
  engine->SetLayoutMode(mode);
}

}  // namespace
