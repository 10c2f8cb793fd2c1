// Game live, the partner game window, the guidance PK's recording, the rebroadcast layout and the
// source-state reactions, with the real main window, engine and RTMP server: what the user sees in
// the windows, what the settings keep and what the engine does.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MasterWndFixture.h"
#include "capture/capture.h"
#include "devices/CBrameGameWnd.h"
#include "devices/CCancelGameWnd.h"
#include "devices/CFullScreenCaptureWnd.h"
#include "devices/CSpecificGameScreenCaptureWnd.h"
#include "devices/CSpecificWndScreenCaptureWnd.h"
#include "duilib/CEditUI.h"
#include "foreign_process.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "protocol/QueueMessages.h"
#include "protocol/WindowMessages.h"
#include "quorel/quorel.h"
#include "shell/CLiveEffectErrorWnd.h"
#include "shell/CShowRecordTimer.h"
#include "shell/CamTakePhotoWnd.h"
#include "test_media_probe.h"
#include "win32/base.h"
#include "win32/screen.h"
#include "win32/system_figures.h"
// After gtest: Xlib's macros would collide with gtest's names.
#include "foreign_window.h"

namespace {

using DuiLib::CUITestDriver;

void WriteCameraJson(int width, int height) {
  std::ofstream(std::filesystem::path(Win32UserDataDir()) / "camera.json")
      << R"({"camera": {"width": )" << width << R"(, "height": )" << height << R"(, "fps": 15}})";
}

BrameGameSettings StoredGame() {
  BrameGameSettings game{};
  CSettings::GetInstance()->GetBrameGame(&game);
  return game;
}

int StoredQrMode() {
  QrCodeSettings qr{};
  CSettings::GetInstance()->GetQrCode(&qr);
  return qr.gameQrCodeMode;
}

// The main window in landscape output, where game live belongs.
class GameLiveTest : public MasterWndTest {
 protected:
  void BeforeCreate() override {
    WriteCameraJson(1280, 720);
    BrameGameSettings game{};
    CSettings::GetInstance()->GetBrameGame(&game);
    game.hasAudio = 0;
    game.hasDelay = 1;
    game.brameGameLayoutMode = 1;
    std::wcscpy(game.brameGameSubtitle, L"Hello game");
    CSettings::GetInstance()->SetBrameGame(&game);
    QrCodeSettings qr{};
    CSettings::GetInstance()->GetQrCode(&qr);
    qr.gameQrCodeMode = 0;
    CSettings::GetInstance()->SetQrCode(&qr);
  }
  CBrameGameWnd* Game() { return window_->GetGameWnd(); }
  HWND GameHwnd() { return Game()->GetHWND(); }
  int LayoutMode() { return window_->GetStreams()->GetLayoutMode(); }
  int Port() { return static_cast<int>(window_->GetStreams()->GetRtmpServerPort()); }
  // Whether a tenth of the output picture or more is the colour (within a little blur).
  static bool OutputShows(uint32_t colour) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!ReadEngineOutput(&pixels, &w, &h)) return false;
    size_t near = 0;
    for (uint32_t p : pixels) {
      int distance = 0;
      for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF);
        distance += d * d;
      }
      near += distance < 300;
    }
    return near > pixels.size() / 10;
  }
  void EnterGameLive() {
    ASSERT_NE(Game(), nullptr);
    ASSERT_TRUE(driver_->Click(L"GameOpt"));
    ASSERT_TRUE(driver_->PumpUntil([&] { return window_->IsGameLive() && IsWindowVisible(GameHwnd()); }));
  }
};

TEST_F(GameLiveTest, EnteringAppliesTheStoredSettingsAndStartsTheGameServerLeavingUndoesIt) {
  EnterGameLive();
  CUITestDriver game(&Game()->GetPaintManager());
  // The stored screen mode (1: side by side), sound off, smooth mode, the subtitle.
  EXPECT_EQ(LayoutMode(), LAYOUT_GAME_CAMERA2);
  EXPECT_TRUE(game.IsSelected(L"optScreenMode2"));
  EXPECT_TRUE(game.IsVisible(L"btnOpenBrameGameAudio"));
  EXPECT_FALSE(game.IsVisible(L"btnCloseBrameGameAudio"));
  EXPECT_TRUE(game.IsVisible(L"btnCloseBrameGameDelay"));
  EXPECT_FALSE(game.IsVisible(L"btnOpenBrameGameDelay"));
  EXPECT_EQ(game.GetText(L"editBrameGameSubtitle"), L"Hello game");
  EXPECT_TRUE(game.IsSelected(L"wifiQrcodeOpt"));
  EXPECT_FALSE(game.IsVisible(L"usbConnectedLabel"));
  // The main window: the option's text, the phone and layout buttons without mouse input, the game
  // window 325 px left of it at its top.
  EXPECT_EQ(driver_->GetText(L"GameOpt"), L"关闭游戏直播");
  EXPECT_FALSE(driver_->Find(L"qrcodeBtn")->IsMouseEnabled());
  EXPECT_FALSE(driver_->Find(L"frameManagerBtn")->IsMouseEnabled());
  EXPECT_TRUE(driver_->IsVisible(L"hideGameBtn"));
  RECT main{}, gameRect{};
  GetWindowRect(Hwnd(), &main);
  GetWindowRect(GameHwnd(), &gameRect);
  EXPECT_EQ(gameRect.left, main.left - 325);
  EXPECT_EQ(gameRect.top, main.top);
  // The phone-game server listens and its QR picture (number 0) was written and is shown.
  EXPECT_TRUE(window_->IsPhoneServerStarted());
  EXPECT_GT(Port(), 0);
  EXPECT_EQ(window_->GetGameQrNumber(), 1);
  EXPECT_TRUE(std::filesystem::exists(WideToUtf8(CBrameGameWnd::QrPicturePath(0))));
  EXPECT_TRUE(game.IsVisible(L"lableBrameGameQrCode"));
  EXPECT_FALSE(game.IsVisible(L"lableBrameGameConnected"));

  // The phone's stream began: the connected note for five ticks, then the QR picture again.
  PostMessageW(Hwnd(), UWM_GAME_QR_SHOW, 0, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return game.IsVisible(L"lableBrameGameConnected"); }));
  EXPECT_FALSE(game.IsVisible(L"lableBrameGameQrCode"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return game.IsVisible(L"lableBrameGameQrCode"); }));

  // Clicking the option again asks first; the option stays selected.
  ASSERT_TRUE(driver_->Click(L"GameOpt"));
  const HWND confirm = window_->GetCancelGameWnd()->GetHWND();
  ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(confirm) != FALSE; }));
  EXPECT_TRUE(window_->IsGameLive());
  EXPECT_TRUE(driver_->IsSelected(L"GameOpt"));
  CUITestDriver confirmDriver(&window_->GetCancelGameWnd()->GetPaintManager());
  EXPECT_EQ(confirmDriver.GetText(L"CloseGameLabel"), L"是否退出游戏直播？");
  ASSERT_TRUE(confirmDriver.Click(L"closeGameBtnCue"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !window_->IsGameLive(); }));
  EXPECT_EQ(LayoutMode(), LAYOUT_FULL);
  EXPECT_FALSE(IsWindowVisible(GameHwnd()));
  EXPECT_FALSE(window_->IsPhoneServerStarted());
  EXPECT_LE(Port(), 0);
  EXPECT_EQ(driver_->GetText(L"GameOpt"), L"游戏直播");
  EXPECT_FALSE(driver_->IsSelected(L"GameOpt"));
  EXPECT_TRUE(driver_->Find(L"qrcodeBtn")->IsMouseEnabled());
  EXPECT_FALSE(driver_->IsVisible(L"hideGameBtn"));
  EXPECT_FALSE(driver_->IsVisible(L"showGameBtn"));
}

TEST_F(GameLiveTest, TheGameWindowsSwitchesStoreTheirValuesAndReachTheEngine) {
  EnterGameLive();
  CUITestDriver game(&Game()->GetPaintManager());
  ASSERT_TRUE(game.Click(L"btnOpenBrameGameAudio"));
  EXPECT_EQ(StoredGame().hasAudio, 1);
  EXPECT_TRUE(game.IsVisible(L"btnCloseBrameGameAudio"));
  EXPECT_FALSE(game.IsVisible(L"btnOpenBrameGameAudio"));
  ASSERT_TRUE(game.Click(L"btnCloseBrameGameDelay"));
  EXPECT_EQ(StoredGame().hasDelay, 0);
  EXPECT_TRUE(game.IsVisible(L"btnOpenBrameGameDelay"));
  ASSERT_TRUE(game.Click(L"optScreenMode3"));
  EXPECT_EQ(LayoutMode(), LAYOUT_GAME_CAMERA);
  EXPECT_EQ(StoredGame().brameGameLayoutMode, 2);
  ASSERT_TRUE(game.Click(L"optScreenMode1"));
  EXPECT_EQ(LayoutMode(), LAYOUT_GAME);
  EXPECT_EQ(StoredGame().brameGameLayoutMode, 0);
  // Typed text is stored as it is; the typed placeholder counts as empty.
  auto* edit = game.FindAs<DuiLib::CEditUI>(L"editBrameGameSubtitle", L"Edit");
  ASSERT_NE(edit, nullptr);
  edit->SetText(L"New title");
  ASSERT_TRUE(game.Inject(L"editBrameGameSubtitle", DUI_MSGTYPE_TEXTCHANGED));
  EXPECT_EQ(std::wstring(StoredGame().brameGameSubtitle), L"New title");
  edit->SetText(L"想说点什么~！");
  ASSERT_TRUE(game.Inject(L"editBrameGameSubtitle", DUI_MSGTYPE_TEXTCHANGED));
  EXPECT_EQ(std::wstring(StoredGame().brameGameSubtitle), L"");
  // Left empty, the edit shows the placeholder in grey.
  edit->SetText(L"");
  ASSERT_TRUE(game.Inject(L"editBrameGameSubtitle", DUI_MSGTYPE_KILLFOCUS));
  EXPECT_EQ(game.GetText(L"editBrameGameSubtitle"), CBrameGameWnd::kSubtitlePlaceholder);
  EXPECT_EQ(edit->GetTextColor(), CBrameGameWnd::kPlaceholderColor);

  // USB with no phone: the label asks for one, the mode is stored and the server starts anew.
  const int before = window_->GetGameQrNumber();
  ASSERT_TRUE(game.Click(L"usbQrcodeOpt"));
  EXPECT_EQ(StoredQrMode(), 1);
  EXPECT_TRUE(game.IsVisible(L"usbConnectedLabel"));
  EXPECT_EQ(game.GetText(L"usbConnectedLabel"), L"请先连接USB设备");
  ASSERT_TRUE(
      driver_->PumpUntil([&] { return window_->GetGameQrNumber() > before && window_->IsPhoneServerStarted(); }));
  EXPECT_TRUE(Game()->IsAdbThreadRunning());
  EXPECT_TRUE(window_->IsGameLive());
  // Back to Wi-Fi: the worker has ended, the label is gone, the mode is stored.
  ASSERT_TRUE(game.Click(L"wifiQrcodeOpt"));
  EXPECT_FALSE(Game()->IsAdbThreadRunning());
  EXPECT_EQ(StoredQrMode(), 0);
  EXPECT_FALSE(game.IsVisible(L"usbConnectedLabel"));
  ASSERT_TRUE(
      driver_->PumpUntil([&] { return window_->GetGameQrNumber() > before + 1 && window_->IsPhoneServerStarted(); }));
}

TEST_F(GameLiveTest, AChosenMonitorBecomesThePrioritySourceAndItsCloseButtonReleasesIt) {
  EnterGameLive();
  CUITestDriver game(&Game()->GetPaintManager());
  ASSERT_TRUE(game.Click(L"btnFullScreenCapture"));
  const HWND picker = Game()->GetMonitorPicker()->GetHWND();
  ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(picker) != FALSE; }));
  // The picker's top-left corner is at the button's top-right corner.
  const RECT button = game.GetScreenRect(L"btnFullScreenCapture");
  RECT pickerRect{};
  GetWindowRect(picker, &pickerRect);
  EXPECT_EQ(pickerRect.left, button.right);
  EXPECT_EQ(pickerRect.top, button.top);
  CUITestDriver pickerDriver(&Game()->GetMonitorPicker()->GetPaintManager());
  ASSERT_TRUE(pickerDriver.Click(L"btnOK"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return game.IsVisible(L"btnCloseFullScreenCapture"); }));
  EXPECT_FALSE(game.IsVisible(L"btnFullScreenCapture"));
  EXPECT_TRUE(window_->GetStreams()->IsSourceActive(StreamTypeMonitorCapture));
  ASSERT_TRUE(game.Click(L"btnCloseFullScreenCapture"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !window_->GetStreams()->IsSourceActive(StreamTypeMonitorCapture); }));
  EXPECT_TRUE(game.IsVisible(L"btnFullScreenCapture"));
  EXPECT_FALSE(game.IsVisible(L"btnCloseFullScreenCapture"));
}

TEST_F(GameLiveTest, TheGameChosenInItsPickerIsCapturedIntoTheOutputAndItsCloseButtonReleasesIt) {
  constexpr uint32_t kGameColour = 0x3366CC;
  ForeignProcess hero("hero");
  ForeignWindow heroWindow(hero.pid(), "Hero", kGameColour);
  ASSERT_TRUE(driver_->PumpUntil([&] { return heroWindow.Mapped(); }));
  EnterGameLive();
  CUITestDriver game(&Game()->GetPaintManager());
  ASSERT_TRUE(game.Click(L"btnSpecificGameScreenCapture"));
  CSpecificGameScreenCaptureWnd* picker = Game()->GetGamePicker();
  ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(picker->GetHWND()) != FALSE; }));
  ASSERT_GE(PickListedWindow(picker, L"[hero]: Hero"), 0);
  CUITestDriver pickerDriver(&picker->GetPaintManager());
  ASSERT_TRUE(pickerDriver.Click(L"btnOK"));

  // The engine captures the game; the window offers to close it, and the output shows it.
  ISorvelStreams* engine = window_->GetStreams();
  ASSERT_TRUE(driver_->PumpUntil(
      [&] { return engine->IsSourceActive(StreamTypeGame) && game.IsVisible(L"btnCloseSpecificGameScreenCapture"); }));
  EXPECT_FALSE(game.IsVisible(L"btnSpecificGameScreenCapture"));
  EXPECT_TRUE(driver_->PumpUntil([&] { return OutputShows(kGameColour); })) << "the game's picture in the output";

  ASSERT_TRUE(game.Click(L"btnCloseSpecificGameScreenCapture"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !engine->IsSourceActive(StreamTypeGame); }));
  EXPECT_TRUE(game.IsVisible(L"btnSpecificGameScreenCapture"));
}

TEST_F(GameLiveTest, TheWindowChosenInItsPickerIsCapturedIntoTheOutputAndItsCloseButtonReleasesIt) {
  constexpr uint32_t kWindowColour = 0xCC6633;
  ForeignProcess other("notes");
  ForeignWindow notes(other.pid(), "Notes", kWindowColour);
  ASSERT_TRUE(driver_->PumpUntil([&] { return notes.Mapped(); }));
  EnterGameLive();
  CUITestDriver game(&Game()->GetPaintManager());
  ASSERT_TRUE(game.Click(L"btnSpecificWndScreenCapture"));
  const HWND picker = Game()->GetWindowPicker()->GetHWND();
  ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(picker) != FALSE; }));
  CUITestDriver pickerDriver(&Game()->GetWindowPicker()->GetPaintManager());
  const std::wstring row = std::to_wstring(reinterpret_cast<uintptr_t>(Win32ForeignWindow(notes.id())));
  ASSERT_TRUE(pickerDriver.PumpUntil([&] {
    if (!pickerDriver.Find(row.c_str())) pickerDriver.Inject(L"btnRefresh", DUI_MSGTYPE_CLICK);
    return pickerDriver.Find(row.c_str()) != nullptr;
  }));
  ASSERT_TRUE(pickerDriver.Inject(row.c_str(), DUI_MSGTYPE_ITEMCLICK));
  ASSERT_TRUE(pickerDriver.Inject(row.c_str(), DUI_MSGTYPE_DBCLICK));

  ISorvelStreams* engine = window_->GetStreams();
  ASSERT_TRUE(driver_->PumpUntil(
      [&] { return engine->IsSourceActive(StreamTypeWindow) && game.IsVisible(L"btnCloseSpecificWndScreenCapture"); }));
  EXPECT_TRUE(driver_->PumpUntil([&] { return OutputShows(kWindowColour); })) << "the window's picture in the output";
  ASSERT_TRUE(game.Click(L"btnCloseSpecificWndScreenCapture"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !engine->IsSourceActive(StreamTypeWindow); }));
  EXPECT_TRUE(game.IsVisible(L"btnSpecificWndScreenCapture"));
}

TEST_F(GameLiveTest, AnOrientationChangeEndsGameLiveAndReleasesItsCaptures) {
  EnterGameLive();
  ASSERT_TRUE(window_->GetStreams()->OpenMonitorCapture(0));
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetStreams()->IsSourceActive(StreamTypeMonitorCapture); }));
  const int changes = window_->GetOrientationChanges();
  WriteCameraJson(540, 960);
  PostMessageW(Hwnd(), UWM_STREAMS_ORIENTATION_CHANGED, 0, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetOrientationChanges() > changes; }));
  EXPECT_FALSE(window_->IsGameLive());
  EXPECT_FALSE(IsWindowVisible(GameHwnd()));
  EXPECT_FALSE(window_->GetStreams()->IsSourceActive(StreamTypeMonitorCapture));
  EXPECT_EQ(LayoutMode(), LAYOUT_FULL);
  EXPECT_LE(Port(), 0);
  EXPECT_EQ(driver_->GetText(L"GameOpt"), L"游戏直播");
  EXPECT_EQ(ClientWidth(), 753);
}

// ---- source states, tips, rebroadcast and the guidance PK, in the default (portrait) output ----

using SourceStatesTest = MasterWndTest;

TEST_F(SourceStatesTest, CameraErrorsShowTheirTextsAndCodeZeroShowsNothing) {
  const HWND tip = window_->GetErrorTip()->GetHWND();
  // The engine's graphics (llvmpipe, OpenGL 4.5) raised no tip at start.
  EXPECT_FALSE(IsWindowVisible(tip));
  CUITestDriver tipDriver(&window_->GetErrorTip()->GetPaintManager());
  struct Case {
    int code;
    const wchar_t* text;
  };
  const Case cases[] = {
      {1, L"摄像头被占用，请关闭使用该摄像头的软件后再打开!"}, {2, L"摄像头被安全类软件拦截，请点击允许按钮后再打开!"},
      {7, L"摄像头被安全类软件拦截，请点击允许按钮后再打开!"}, {3, L"打开摄像头操作异常，请联系运维人员解决!"},
      {14, L"打开摄像头操作异常，请联系运维人员解决!"},        {20, L"***打开摄像头操作异常，请联系运维人员解决!"},
      {-1, L"***打开摄像头操作异常，请联系运维人员解决!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ShowWindow(tip, SW_HIDE);
    SendMessageW(Hwnd(), UWM_STREAMS_CAMERA_ERROR, static_cast<WPARAM>(c.code), 0);
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_NE(tipDriver.GetText(L"liveEffectErrorLabel").find(c.text), std::wstring::npos);
    EXPECT_NE(tipDriver.GetText(L"liveEffectErrorCodeLabel").find(L" errorCode：" + std::to_wstring(c.code)),
              std::wstring::npos);
  }
  ShowWindow(tip, SW_HIDE);
  SendMessageW(Hwnd(), UWM_STREAMS_CAMERA_ERROR, 0, 0);
  EXPECT_FALSE(IsWindowVisible(tip));
  // OpenGL 3.1 is enough for beautification.
  SendMessageW(Hwnd(), UWM_SHADEWORKS_GL_VERSION, 310, 0);
  EXPECT_FALSE(IsWindowVisible(tip));
}

TEST_F(SourceStatesTest, ACameraThatFailsToOpenShowsItsTipAndOneThatOpensChangesTheButton) {
  const HWND tip = window_->GetErrorTip()->GetHWND();
  CUITestDriver tipDriver(&window_->GetErrorTip()->GetPaintManager());
  const std::wstring camera = cap::get_synthetic_cameras().at(0).name;
  cap::set_synthetic_open_error(camera.c_str(), 2);
  PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, 1, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(tip) != FALSE; }));
  EXPECT_NE(tipDriver.GetText(L"liveEffectErrorLabel").find(L"安全类软件"), std::wstring::npos);
  EXPECT_EQ(driver_->GetText(L"openCamBtn"), L"打开摄像头");
  cap::set_synthetic_open_error(camera.c_str(), 0);
  PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, 1, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return driver_->GetText(L"openCamBtn") == L"关闭摄像头"; }));
  EXPECT_TRUE(window_->GetStreams()->IsSourceActive(StreamTypeCamera));
  // The engine's report of a camera that stopped.
  SendMessageW(Hwnd(), UWM_STREAMS_CAMERA_STATE, 0, 0);
  EXPECT_EQ(driver_->GetText(L"openCamBtn"), L"打开摄像头");
}

TEST_F(SourceStatesTest, TheRebroadcastOpensTheRegionInLayoutSevenAndItsEndReleasesIt) {
  const std::wstring ownQueue = Utf8ToWide(std::filesystem::read_symlink("/proc/self/exe").filename().string());
  const RECT region{100, 100, 420, 340};
  ASSERT_EQ(QuorelSend(ownQueue.c_str(), MSG_GAME_REBROADCAST_START, 0, &region, sizeof(region)), 0);
  ISorvelStreams* engine = window_->GetStreams();
  ASSERT_TRUE(driver_->PumpUntil([&] { return engine->GetLayoutMode() == LAYOUT_SCREEN_PIP; }));
  EXPECT_TRUE(engine->IsSourceActive(StreamTypeDesktopRegion));
  ASSERT_EQ(QuorelSend(ownQueue.c_str(), MSG_GAME_REBROADCAST_STOP, 0, nullptr, 0), 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return engine->GetLayoutMode() == LAYOUT_FULL; }));
  EXPECT_FALSE(engine->IsSourceActive(StreamTypeDesktopRegion));
}

TEST_F(SourceStatesTest, TheGuidancePkRecordsAReadableFileAndAnOrientationChangeStopsIt) {
  PostMessageW(Hwnd(), UWM_GUIDANCE_PK_ON, 0, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->IsGuidancePk(); }));
  ASSERT_TRUE(window_->IsRecordingRunning());
  // The recording-time overlay: a child of the main window ending where (326, 80) and 60 px wide
  // would end in portrait output, as wide as its text needs.
  const HWND overlay = window_->GetRecordTimer()->GetHWND();
  EXPECT_TRUE(IsWindowVisible(overlay));
  RECT overlayRect{};
  GetWindowRect(overlay, &overlayRect);
  POINT corner{overlayRect.left, overlayRect.top};
  ScreenToClient(Hwnd(), &corner);
  EXPECT_EQ(corner.x + (overlayRect.right - overlayRect.left), 386);
  EXPECT_EQ(corner.y, 80);
  EXPECT_EQ(overlayRect.right - overlayRect.left, window_->GetRecordTimer()->FittingWidth(60));
  // A few seconds of the composed output, then the PK ends.
  const std::filesystem::path videos = std::filesystem::path(Win32UserDataDir()) / "Records" / "Videos";
  CUITestDriver timer(&window_->GetRecordTimer()->GetPaintManager());
  ASSERT_TRUE(
      driver_->PumpUntil([&] { return timer.GetText(L"labelTimerShow").find(L"00:00:02") != std::wstring::npos; }));
  PostMessageW(Hwnd(), UWM_GUIDANCE_PK_OFF, 0, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return !window_->IsGuidancePk(); }));
  EXPECT_FALSE(IsWindowVisible(overlay));
  std::string video;
  for (const auto& entry : std::filesystem::directory_iterator(videos))
    if (entry.path().extension() == ".flv") video = entry.path().string();
  ASSERT_FALSE(video.empty());
  const auto probed = mediatest::Probe(video, "stream=codec_type,width,height", "v:0");
  EXPECT_EQ(probed.count("codec_type"), 1u) << video;
  EXPECT_GT(mediatest::Number(probed, "width"), 0);

  // A second PK is ended by an orientation change.
  PostMessageW(Hwnd(), UWM_GUIDANCE_PK_ON, 0, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->IsRecordingRunning(); }));
  const int changes = window_->GetOrientationChanges();
  WriteCameraJson(1280, 720);
  PostMessageW(Hwnd(), UWM_STREAMS_ORIENTATION_CHANGED, 1, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetOrientationChanges() > changes; }));
  EXPECT_FALSE(window_->IsGuidancePk());
  EXPECT_FALSE(window_->IsRecordingRunning());
  EXPECT_FALSE(IsWindowVisible(overlay));
}

// Lowers this process's file-size limit (the soft one) while it lives: a write that would make a
// file longer fails as on a full disk (the process ignores SIGXFSZ, as the program does).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Set() const { return set_; }

 private:
  rlimit saved_{};
  bool set_ = false;
};

// The PK's recording whose file stops taking bytes (a file-size limit here) ends as a recording that
// fails to start: the cue, the PK cleared, the overlay hidden; the file keeps what it took, with
// the duration of that.
TEST_F(SourceStatesTest, APkRecordingWhoseFileRefusesAWriteEndsWithTheCue) {
  PostMessageW(Hwnd(), UWM_GUIDANCE_PK_ON, 0, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return window_->IsRecordingRunning(); }));
  const HWND overlay = window_->GetRecordTimer()->GetHWND();
  EXPECT_TRUE(IsWindowVisible(overlay));
  std::string video;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(Win32UserDataDir()) / "Records" / "Videos"))
    if (entry.path().extension() == ".flv") video = entry.path().string();
  ASSERT_FALSE(video.empty());
  {
    // A little more than the recording holds now.
    FileSizeLimit limit(std::filesystem::file_size(video) + 16 * 1024);
    ASSERT_TRUE(limit.Set());
    ASSERT_TRUE(driver_->PumpUntil([&] { return !window_->IsGuidancePk(); }));
  }
  EXPECT_FALSE(window_->IsRecordingRunning());
  EXPECT_FALSE(IsWindowVisible(overlay));
  EXPECT_TRUE(IsWindowVisible(window_->GetCue()->GetHWND()));
  CUITestDriver cueDriver(&window_->GetCue()->GetPaintManager());
  EXPECT_EQ(cueDriver.GetText(L"camOpenCueLabel"), L"录制失败，请联系客服人员。");
  const double frames = mediatest::Number(mediatest::Probe(video, "stream=nb_read_frames", "v:0"), "nb_read_frames");
  EXPECT_GT(frames, 0);
  EXPECT_NEAR(mediatest::FlvHeaderDuration(video), frames / window_->GetStreams()->GetOutputFps(), 0.15);
}

TEST_F(SourceStatesTest, AFailedPkRecordingShowsTheCueAndClearsThePk) {
  // A file where the video folder should be: the recording cannot be written.
  const std::filesystem::path records = std::filesystem::path(Win32UserDataDir()) / "Records";
  std::filesystem::remove_all(records / "Videos");
  std::filesystem::create_directories(records);
  std::ofstream(records / "Videos") << "not a folder";
  PostMessageW(Hwnd(), UWM_GUIDANCE_PK_ON, 0, 0);
  const HWND cue = window_->GetCue()->GetHWND();
  ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(cue) != FALSE; }));
  EXPECT_FALSE(window_->IsGuidancePk());
  EXPECT_FALSE(window_->IsRecordingRunning());
  EXPECT_FALSE(IsWindowVisible(window_->GetRecordTimer()->GetHWND()));
  CUITestDriver cueDriver(&window_->GetCue()->GetPaintManager());
  EXPECT_EQ(cueDriver.GetText(L"camOpenCueLabel"), L"录制失败，请联系客服人员。");
}

// The disk watch looks at the recordings' disk as the PK's recording starts: with little room left it
// warns and the recording goes on; with too little it ends the recording with its own cue.
TEST_F(SourceStatesTest, TheDiskWatchWarnsOfLittleRoomAndEndsThePkRecordingWhenTooLittleIsLeft) {
  const std::string videos = Win32UserDataDir() + "/Records/Videos";
  Win32CreateDirectories(videos);
  struct Case {
    uint64_t freeMB;
    const wchar_t* cue;
    bool recordingGoesOn;
  };
  const Case cases[] = {
      {300, L"磁盘剩余空间过小，导致系统运行缓慢，请酌情录制!", true},
      {50, L"磁盘剩余空间不足，已经停止录制视频!", false},
  };
  const HWND cue = window_->GetCue()->GetHWND();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeMB);
    Win32SetDiskFiguresForTesting(videos, c.freeMB << 20, uint64_t{4096} << 20);
    ::ShowWindow(cue, SW_HIDE);
    PostMessageW(Hwnd(), UWM_GUIDANCE_PK_ON, 0, 0);
    ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(cue) != FALSE; }));
    CUITestDriver cueDriver(&window_->GetCue()->GetPaintManager());
    EXPECT_EQ(cueDriver.GetText(L"camOpenCueLabel"), c.cue);
    EXPECT_EQ(window_->IsRecordingRunning(), c.recordingGoesOn);
    EXPECT_EQ(window_->IsGuidancePk(), c.recordingGoesOn);
    if (c.recordingGoesOn) {
      PostMessageW(Hwnd(), UWM_GUIDANCE_PK_OFF, 0, 0);
      ASSERT_TRUE(driver_->PumpUntil([&] { return !window_->IsRecordingRunning(); }));
    }
  }
  Win32SetDiskFiguresForTesting("", 0, 0);
}

}  // namespace
