// The main window's own controls and pages, its camera worker and camera buttons, with the real
// engine and the synthetic cameras, driven through the toolkit's test driver (real X input where a
// pointer matters).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "MasterWndFixture.h"
#include "ShmFrameHeader.h"
#include "capture/capture.h"
#include "duilib/COptionUI.h"
#include "edition.h"
#include "effects/CLiveEffectHotKeyWnd.h"
#include "kit/MasterWndMessages.h"
#include "models/CPeripheralsManager.h"
#include "nama/NamaTestControl.h"
#include "partner_streams/ELayoutMode.h"
#include "protocol/WindowMessages.h"
#include "shell/CDisplayManager.h"
#include "shell/CMasterVideoWnd.h"
#include "win32/base.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  }
  return true;
}

// The synthetic camera's four coloured quarters, away from the band its bar moves in.
bool ShowsPattern(const std::function<uint32_t(int, int)>& at, int width, int height) {
  return Near(at(width / 4, height / 5), kRed, 48) && Near(at(width * 3 / 4, height / 5), kGreen, 48) &&
         Near(at(width / 4, height * 4 / 5), kBlue, 48) && Near(at(width * 3 / 4, height * 4 / 5), kWhite, 48);
}

cap::SyntheticCameraSpec Camera(const wchar_t* name, int openDelayMs = 0) {
  cap::SyntheticCameraSpec spec;
  spec.name = name;
  spec.id = std::wstring(L"synthetic:") + name;
  spec.formats = {{L"MJPEG", 640, 480, 30}, {L"MJPEG", 1280, 720, 30}, {L"YUY2", 640, 480, 30}};
  spec.openDelayMs = openDelayMs;
  return spec;
}

class MasterWndControls : public MasterWndTest {
 protected:
  void BeforeCreate() override {
    cap::set_synthetic_cameras(cameras_);
    // The face kit renders once its data files are there.
    const std::filesystem::path assets = Win32UserDataDir() + "/Effects/Assets-6-0";
    std::filesystem::create_directories(assets);
    for (const char* bundle : {"v3.bundle", "face_beautification.bundle", "face_makeup.bundle"})
      std::ofstream(assets / bundle, std::ios::binary) << "bundle data";
    const std::filesystem::path oldAssets = Win32UserDataDir() + "/Effects/Assets";
    std::filesystem::create_directories(oldAssets);
    std::ofstream(oldAssets / "face_beautification.bundle", std::ios::binary) << "bundle data";
  }
  void TearDown() override {
    MasterWndTest::TearDown();
    cap::set_synthetic_camera_lost(L"Cam A", false);
  }

  bool CameraOpen() { return window_->GetStreams()->IsSourceActive(1); }
  bool WaitCamera(bool open) {
    return driver_->PumpUntil([&] { return CameraOpen() == open; }, 60000);
  }
  bool ClickReal(const wchar_t* name) {
    DuiLib::CUITestDriver pointer(&window_->GetPaintManager(), DuiLib::CUITestDriver::Input::kXTest);
    return pointer.IsReady() && pointer.Click(name);
  }
  bool OutputShowsPattern() {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!ReadEngineOutput(&pixels, &width, &height)) return false;
    return ShowsPattern([&](int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }, width, height);
  }
  bool PreviewShowsPattern() {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!driver_->Screenshot(window_->GetPreview()->GetHWND(), &pixels, &width, &height)) return false;
    return ShowsPattern([&](int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }, width, height);
  }

  std::vector<cap::SyntheticCameraSpec> cameras_ = {Camera(L"Cam A"), Camera(L"Cam B")};
};

TEST_F(MasterWndControls, PageOptionsSelectTheirPageAndMoveTheMarker) {
  TapMessages();
  struct Page {
    const wchar_t* option;
    int page;
    int marker;
  };
  for (const Page& p : {Page{L"optBeautify", 1, 37}, Page{L"optSpecialEffects", 2, 65}, Page{L"optSubtitleType", 3, 88},
                        Page{L"optDevMgr", 0, 12}}) {
    SCOPED_TRACE(std::string(p.option, p.option + wcslen(p.option)));
    ASSERT_TRUE(ClickReal(p.option));
    EXPECT_EQ(driver_->GetCurSel(L"camMgrTab"), p.page);
    EXPECT_EQ(driver_->GetValue(L"camMgrTabSlider"), p.marker);
  }
  // The special effects page (on its dress page) and the subtitle page ask for their guides by the
  // output's orientation.
  SIZE output{};
  window_->GetStreams()->GetOutputSize(&output);
  driver_->Pump();
  const bool landscape = output.cx >= output.cy;
  EXPECT_EQ(Seen()[UWM_START_GUIDE], (std::vector<WPARAM>{landscape ? WPARAM{0x2000} : WPARAM{0x4000},
                                                          landscape ? WPARAM{0x10} : WPARAM{0x80}}));
  // "optDevMgr" brings page 0 back through its click too, without a selection change.
  driver_->FindAs<DuiLib::COptionUI>(L"optSpecialEffects", L"Option")->Selected(true);
  ASSERT_EQ(driver_->GetCurSel(L"camMgrTab"), 2);
  ASSERT_TRUE(driver_->Inject(L"optDevMgr", L"click"));
  EXPECT_EQ(driver_->GetCurSel(L"camMgrTab"), 0);
  EXPECT_EQ(driver_->GetValue(L"camMgrTabSlider"), 12);
}

// The window starts laid out for a portrait output: 收起 leaves its left side, 428 wide.
TEST_F(MasterWndControls, PanelButtonsResizeTheWindowAndMinimiseWorks) {
  ASSERT_TRUE(ClickReal(L"hideBtn"));
  EXPECT_EQ(ClientWidth(), 428);
  EXPECT_FALSE(driver_->IsVisible(L"hideBtn"));
  EXPECT_TRUE(driver_->IsVisible(L"showBtn"));
  ASSERT_TRUE(ClickReal(L"showBtn"));
  EXPECT_EQ(ClientWidth(), 753);
  EXPECT_TRUE(driver_->IsVisible(L"hideBtn"));
  EXPECT_FALSE(driver_->IsVisible(L"showBtn"));
  // The buttons whose windows come later leave the window as it is.
  for (const wchar_t* name : {L"takePhotoBtn", L"specialEffBtn", L"qrcodeBtn", L"GameOpt", L"screenCaptureBtn",
                              L"showGameBtn", L"hideGameBtn"}) {
    ASSERT_NE(driver_->Find(name), nullptr);
    driver_->Inject(name, L"click");
    driver_->Inject(name, L"selectchanged");
  }
  EXPECT_TRUE(NoQuitPending());
  EXPECT_TRUE(Visible());
  EXPECT_EQ(ClientWidth(), 753);
  ASSERT_TRUE(ClickReal(L"btnMin"));
  EXPECT_TRUE(driver_->PumpUntil([&] { return IsIconic(Hwnd()) != FALSE; }));
}

// "frameManagerBtn" shows the display-mode pop-up below a portrait preview, except in the game
// layouts and the custom layout pages; a focus loss, a click on the window and a caption drag hide it.
TEST_F(MasterWndControls, TheFrameButtonShowsTheDisplayModesOutsideGameAndCustomLayouts) {
  ISorvelStreams* engine = window_->GetStreams();
  const HWND popup = window_->GetDisplayManager()->GetHWND();
  for (int refused : {LAYOUT_GAME_CAMERA, LAYOUT_CUSTOM}) {
    SCOPED_TRACE(refused);
    engine->SetLayoutMode(refused);
    ASSERT_TRUE(driver_->Inject(L"frameManagerBtn", L"click"));
    EXPECT_FALSE(IsWindowVisible(popup));
  }
  engine->SetLayoutMode(LAYOUT_FULL);
  SIZE output{};
  engine->GetOutputSize(&output);
  ASSERT_LT(output.cx, output.cy);
  const auto hidesAfter = [&](const std::function<void()>& act) {
    if (!driver_->Inject(L"frameManagerBtn", L"click") || !IsWindowVisible(popup)) return false;
    act();
    return driver_->PumpUntil([&] { return IsWindowVisible(popup) == FALSE; });
  };
  ASSERT_TRUE(driver_->Inject(L"frameManagerBtn", L"click"));
  ASSERT_TRUE(IsWindowVisible(popup));
  RECT main{}, placed{};
  GetWindowRect(Hwnd(), &main);
  EXPECT_TRUE(driver_->PumpUntil([&] {
    GetWindowRect(popup, &placed);
    return placed.left == (main.left + main.right) / 2 - 495 && placed.top == (main.top + main.bottom) / 2 + 170;
  })) << placed.left
      << "," << placed.top;
  EXPECT_TRUE(hidesAfter([&] { driver_->Inject(L"frameManagerBtn", L"killfocus"); }));
  EXPECT_TRUE(hidesAfter([&] { SendMessageW(Hwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5)); }));
  EXPECT_TRUE(hidesAfter([&] { SendMessageW(Hwnd(), WM_SYSCOMMAND, 0xF012, 0); }));
}

// The live-effect button makes the hot-key board with its panel at the first click and shows or
// hides it afterwards; the panel's hide request reaches it through this window.
TEST_F(MasterWndControls, TheLiveEffectButtonTogglesTheHotKeyBoard) {
  EXPECT_EQ(window_->GetLiveEffectBoard(), nullptr);
  ASSERT_TRUE(driver_->Inject(L"specialEffBtn", L"click"));
  CLiveEffectHotKeyWnd* board = window_->GetLiveEffectBoard();
  ASSERT_NE(board, nullptr);
  EXPECT_NE(board->GetPanel(), nullptr);
  EXPECT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(board->GetHWND()) != FALSE; }));
  ASSERT_TRUE(driver_->Inject(L"specialEffBtn", L"click"));
  EXPECT_FALSE(IsWindowVisible(board->GetHWND()));
  ASSERT_TRUE(driver_->Inject(L"specialEffBtn", L"click"));
  EXPECT_TRUE(IsWindowVisible(board->GetHWND()));
  PostMessageW(Hwnd(), UWM_HIDE_LIVE_EFFECT_BOARD, 0, 0);
  EXPECT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(board->GetHWND()) == FALSE; }));
  EXPECT_EQ(window_->GetLiveEffectBoard(), board);
}

// A change of the output's orientation lays the window out again: its width, the caption buttons
// and the seven function buttons (a row over a landscape preview, a column beside a portrait one),
// each at its place inside its own area; 收起 and 展开 left of the caption buttons, on the side that
// stays, 收起 leaving the left side's width and 展开 bringing the orientation's back.
TEST_F(MasterWndControls, TheOrientationPlacesTheCaptionAndFunctionButtons) {
  struct Layout {
    const char* camera;
    int clientWidth;
    int leftWidth;
    int captionLeft;
    std::vector<POINT> functions;  // GameOpt, takePhotoBtn, openCamBtn, specialEffBtn, screenCaptureBtn,
                                   // frameManagerBtn, qrcodeBtn
  };
  const Layout layouts[] = {{R"({"camera": {"width": 540, "height": 960, "fps": 15}})",
                             753,
                             428,
                             368,
                             {{17, 500}, {35, 25}, {23, 101}, {29, 260}, {29, 340}, {24, 420}, {23, 178}}},
                            {R"({"camera": {"width": 1280, "height": 720, "fps": 15}})",
                             965,
                             640,
                             580,
                             {{36, 25}, {159, 25}, {246, 25}, {350, 25}, {450, 25}, {540, 25}, {0, 0}}}};
  const wchar_t* const functionNames[] = {L"GameOpt",          L"takePhotoBtn",    L"openCamBtn", L"specialEffBtn",
                                          L"screenCaptureBtn", L"frameManagerBtn", L"qrcodeBtn"};
  // Where a control sits inside its parent, as drawn.
  auto placed = [&](const wchar_t* name) {
    DuiLib::CControlUI* control = driver_->Find(name);
    if (!control || !control->GetParent()) return POINT{-1, -1};
    const RECT own = control->GetPos(), parent = control->GetParent()->GetPos();
    return POINT{own.left - parent.left, own.top - parent.top};
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.camera);
    std::ofstream(Win32UserDataDir() + "/camera.json") << layout.camera;
    PostMessageW(Hwnd(), UWM_STREAMS_ORIENTATION_CHANGED, 0, 0);
    ASSERT_TRUE(driver_->PumpUntil([&] { return ClientWidth() == layout.clientWidth; }));
    const wchar_t* const captions[] = {L"btnSet", L"btnMin", L"btnClose"};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(WideToUtf8(captions[i]));
      EXPECT_TRUE(driver_->PumpUntil([&] {
        const POINT p = placed(captions[i]);
        return p.x == layout.captionLeft + 20 * i && p.y == 10;
      })) << placed(captions[i]).x
          << "," << placed(captions[i]).y;
    }
    // The QR code button belongs to the portrait layout only.
    const bool portrait = layout.clientWidth == 753;
    EXPECT_EQ(driver_->IsVisible(L"qrcodeBtn"), portrait);
    for (size_t i = 0; i < layout.functions.size(); ++i) {
      if (!portrait && i == 6) continue;
      SCOPED_TRACE(WideToUtf8(functionNames[i]));
      const POINT want = layout.functions[i];
      EXPECT_TRUE(driver_->PumpUntil([&] {
        const POINT p = placed(functionNames[i]);
        return p.x == want.x && p.y == want.y;
      })) << placed(functionNames[i]).x
          << "," << placed(functionNames[i]).y;
    }
    EXPECT_TRUE(driver_->PumpUntil([&] {
      const POINT p = placed(L"hideBtn");
      return p.x == layout.captionLeft - 56 && p.y == 6;
    })) << placed(L"hideBtn").x
        << "," << placed(L"hideBtn").y;
    ASSERT_TRUE(ClickReal(L"hideBtn"));
    EXPECT_EQ(ClientWidth(), layout.leftWidth);
    const POINT show = placed(L"showBtn");
    EXPECT_TRUE(show.x == layout.captionLeft - 56 && show.y == 6) << show.x << "," << show.y;
    ASSERT_TRUE(ClickReal(L"showBtn"));
    EXPECT_EQ(ClientWidth(), layout.clientWidth);
  }
}

TEST_F(MasterWndControls, CameraCommandsRunOnTheWorkerInTheOrderPosted) {
  TapMessages();
  ASSERT_FALSE(CameraOpen());
  const int before = window_->GetCommandsRun();
  for (WPARAM command : {1, 0, 1}) PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, command, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetCommandsRun() == before + 3; }, 60000));
  EXPECT_EQ(window_->GetLastCommandThread(), window_->GetWorkerThreadId());
  EXPECT_NE(window_->GetLastCommandThread(), GetCurrentThreadId());
  // The engine ends with the last command's state: two opens with a close between them.
  EXPECT_TRUE(WaitCamera(true));
  EXPECT_TRUE(driver_->PumpUntil([&] { return cap::get_synthetic_opens_started(L"Cam A") == 2; }, 60000));
  // Each open asked for the face effects to be refreshed; a close does not.
  EXPECT_TRUE(driver_->PumpUntil([&] { return Seen()[UWM_REFRESH_FACE_EFFECTS].size() == 2; }));
  // A reopen with no camera open does nothing.
  for (WPARAM command : {0, 3}) PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, command, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetCommandsRun() == before + 5; }, 60000));
  EXPECT_TRUE(WaitCamera(false));
  EXPECT_TRUE(NoQuitPending());
  EXPECT_EQ(Seen()[UWM_REFRESH_FACE_EFFECTS].size(), 2u);
  EXPECT_EQ(cap::get_synthetic_opens_started(L"Cam A"), 2);
}

TEST_F(MasterWndControls, OpenCameraButtonShowsTheCameraAndTheClosingMessagesTakeItOff) {
  // The engine set the face kit up for the frames; rendering them waits for a retouching value,
  // which the beauty panel gives.
  NamaKitControl kit(Win32ExecutableDir() + "/nama-6-0.so");
  ASSERT_TRUE(kit.ok());
  // The engine sets the kit up on its own thread once the window is there.
  EXPECT_TRUE(driver_->PumpUntil([&] { return !kit.Calls("fuSetup").empty(); }, 60000));
  struct Closing {
    const char* name;
    UINT msg;
    WPARAM wParam;
  };
  for (const Closing& c : {Closing{"UWM_CAMERA_CLOSED", UWM_CAMERA_CLOSED, 0},
                           Closing{"UWM_STREAMS_RELEASE_SOURCE", UWM_STREAMS_RELEASE_SOURCE, 1}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ClickReal(L"openCamBtn"));
    ASSERT_TRUE(WaitCamera(true));
    EXPECT_TRUE(driver_->PumpUntil([&] { return OutputShowsPattern(); }, 60000)) << "the frame channel";
    EXPECT_TRUE(driver_->PumpUntil([&] { return PreviewShowsPattern(); }, 60000)) << "the preview";
    PostMessageW(Hwnd(), c.msg, c.wParam, 0);
    EXPECT_TRUE(WaitCamera(false));
    EXPECT_TRUE(driver_->PumpUntil([&] { return !OutputShowsPattern(); }, 60000));
  }
}

TEST_F(MasterWndControls, LosingTheOpenCameraLeavesTheOtherToOpen) {
  CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
  devices->SelectCamera(0);
  ASSERT_EQ(devices->GetCameraName(0), L"Cam A");
  ASSERT_TRUE(ClickReal(L"openCamBtn"));
  ASSERT_TRUE(WaitCamera(true));
  ASSERT_EQ(cap::get_synthetic_opens_started(L"Cam A"), 1);

  // The camera is pulled out: it stops and leaves the list, which tells the main window.
  cap::set_synthetic_camera_lost(L"Cam A", true);
  cap::set_synthetic_cameras({Camera(L"Cam B")});
  ASSERT_TRUE(driver_->PumpUntil(
      [&] {
        return devices->GetCameraCount() >= 1 && devices->GetCameraName(0) == L"Cam B" &&
               devices->GetCurrentCameraIndex() == 0;
      },
      30000));
  const int commandsBefore = window_->GetCommandsRun();
  // The engine lets the gone camera go; one press opens the one that is left.
  ASSERT_TRUE(WaitCamera(false));
  ASSERT_TRUE(ClickReal(L"openCamBtn"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetCommandsRun() > commandsBefore && CameraOpen(); }, 60000));
  EXPECT_EQ(cap::get_synthetic_opens_started(L"Cam B"), 1);
  EXPECT_TRUE(driver_->PumpUntil([&] { return OutputShowsPattern(); }, 60000));
}

class MasterWndSlowCamera : public MasterWndControls {
 protected:
  void BeforeCreate() override {
    cameras_ = {Camera(L"Slow Cam", 10000)};
    MasterWndControls::BeforeCreate();
  }
};

TEST_F(MasterWndSlowCamera, TheWindowAnswersWhileTheCameraOpensAndAQuitWithCommandsQueuedEndsCleanly) {
  for (WPARAM command : {1, 0, 1}) PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, command, 0);
  // The close and the second open follow on the worker as soon as the first open is over, so a busy
  // machine may show the second open already.
  ASSERT_TRUE(driver_->PumpUntil([&] { return cap::get_synthetic_opens_started(L"Slow Cam") >= 1; }, 30000));
  // The camera takes its time to open; the window answers meanwhile and its pages change.
  EXPECT_EQ(SendMessageW(Hwnd(), WM_POWERBROADCAST_MSG, PBT_APMSUSPEND, 0), 1);
  EXPECT_EQ(SendMessageW(Hwnd(), WM_POWERBROADCAST_MSG, PBT_APMRESUMEAUTOMATIC, 0), 1);
  driver_->FindAs<DuiLib::COptionUI>(L"optBeautify", L"Option")->Selected(true);
  EXPECT_EQ(driver_->GetCurSel(L"camMgrTab"), 1);
  // Commands still waiting for the worker when the window goes: the worker ends, the engine after it.
  for (WPARAM command : {1, 3, 0, 1}) PostThreadMessageW(window_->GetWorkerThreadId(), UWM_CAMERA_COMMAND, command, 0);
  driver_.reset();
  window_.reset();
  int exitInformation = 0;
  CSettings::GetInstance()->GetPartnerExitInformation(&exitInformation);
  EXPECT_EQ(exitInformation, -1);
}

}  // namespace
