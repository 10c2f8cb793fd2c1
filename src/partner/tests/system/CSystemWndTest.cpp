// The settings window opened as the main window opens it, with the real engine and a small owner
// window of the test's own, driven by control name.
#include "system/CSystemWnd.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "SystemTestSupport.h"
#include "core/CSettings.h"
#include "duilib/CComboUI.h"
#include "duilib_testing/CUITestDriver.h"
#include "edition.h"
#include "kit/MasterWndMessages.h"
#include "models/CameraJsonFile.h"
#include "partner_streams/ELayoutMode.h"
#include "protocol/QueueMessages.h"
#include "shell/RecordingStreams.h"
#include "win32/file_version.h"
#include "win32/messages.h"
#include "win32/shell.h"
#include "win32/windows.h"

using namespace system_test;
using DuiLib::CUITestDriver;

namespace {

// What the settings window sent or posted to its owner, in order.
struct OwnerLog {
  struct Entry {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Entry> entries;
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<OwnerLog*>(Win32GetWindowUserData(hwnd));
    if (self && msg >= 0x400 && msg < 0x500) self->entries.push_back({msg, wParam, lParam});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  int Count(UINT msg) const {
    return static_cast<int>(
        std::count_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.msg == msg; }));
  }
};

std::string CameraJson() { return Win32UserDataDir() + "/camera.json"; }

void WriteCameraJson(const std::string& text) {
  Win32CreateDirectories(Win32UserDataDir());
  std::ofstream(CameraJson()) << text;
}

// camera.json's three numbers; -1 for each when the file cannot be read.
struct Stored {
  int width = -1, height = -1, fps = -1;
  bool operator==(const Stored&) const = default;
};
Stored ReadStored() {
  Stored s;
  const std::string text = ReadText(CameraJson());
  auto number = [&](const char* key) {
    const size_t at = text.find(std::string("\"") + key + "\"");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + text.find(':', at) + 1);
  };
  s.width = number("width");
  s.height = number("height");
  s.fps = number("fps");
  return s;
}

class CSystemWndTest : public EngineSuite {
 protected:
  static void SetUpTestSuite() {
    // The installed faces as fontconfig lists them, from a configuration of the test's own: three
    // fonts renamed at scan time, one of them under two names.
    system_test::UseFontConfig(R"(  <match target="scan"><test name="family"><string>DejaVu Sans</string></test>
    <edit name="family" mode="assign_replace"><string>SimSun</string></edit></match>
  <match target="scan"><test name="family"><string>DejaVu Serif</string></test>
    <edit name="family" mode="assign_replace"><string>SimHei</string></edit></match>
  <match target="scan"><test name="family"><string>DejaVu Sans Mono</string></test>
    <edit name="family" mode="assign_replace"><string>YouYuan</string><string>Microsoft YaHei</string></edit></match>
)");
    EngineSuite::SetUpTestSuite();
  }

  void SetUp() override {
    EngineSuite::SetUp();
    CSettings::GetInstance()->LoadSettings();
    owner_ = Win32CreateMessageTarget(&OwnerLog::Proc, &log_);
    s_engine->SetLayoutMode(kNoLayoutMode);
  }
  void TearDown() override {
    Close();
    DestroyWindow(owner_);
  }

  void Close() {
    if (!wnd_) return;
    driver_.reset();
    DestroyWindow(wnd_->GetHWND());
    Pump();
    delete wnd_;
    wnd_ = nullptr;
  }

  // Creates the window as the main window does at start-up, then shows it as "btnSet" does.
  CUITestDriver& Open(HWND owner = nullptr, ISorvelStreams* engine = nullptr) {
    wnd_ = new CSystemWnd;
    wnd_->SetOwnerWindow(owner ? owner : owner_);
    wnd_->SetStreams(engine ? engine : s_engine);
    EXPECT_NE(wnd_->Create(nullptr, L"CSystemWnd", WS_POPUP, 0), nullptr) << wnd_->GetSkinError();
    wnd_->CenterWindow();
    wnd_->InitRunningSettings();
    wnd_->ShowWindow(true);
    driver_ = std::make_unique<CUITestDriver>(&wnd_->GetPaintManager());
    Pump();
    return *driver_;
  }

  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  bool EngineOutputIs(int width, int height, int fps) {
    return WaitFor([&] {
             SIZE size{};
             s_engine->GetOutputSize(&size);
             return size.cx == width && size.cy == height && s_engine->GetOutputFps() == fps;
           }) ||
           [&] {
             SIZE size{};
             s_engine->GetOutputSize(&size);
             ADD_FAILURE() << size.cx << "x" << size.cy << "@" << s_engine->GetOutputFps();
             return false;
           }();
  }

  static CameraConfigRecord Record(const QueueDump::Message& m) {
    CameraConfigRecord record;
    std::memcpy(&record, m.payload.data(), std::min(sizeof(record), m.payload.size()));
    return record;
  }

  GeneralSettings General() {
    GeneralSettings general{};
    CSettings::GetInstance()->GetGeneral(&general);
    return general;
  }

  HWND owner_ = nullptr;
  OwnerLog log_;
  CSystemWnd* wnd_ = nullptr;
  std::unique_ptr<CUITestDriver> driver_;
};

TEST_F(CSystemWndTest, OutputChoicesChangeTheEngineTheFileAndTheAssistant) {
  unlink(CameraJson().c_str());
  CUITestDriver& ui = Open();
  EXPECT_EQ(ReadStored(), (Stored{540, 960, 15})) << "recreated when missing";
  QueueDump dump("CastHelper", 2);

  ASSERT_TRUE(ui.Click(L"optLivingInfoSetting"));
  EXPECT_EQ(ui.GetCurSel(L"systemMgrTab"), 1);
  EXPECT_TRUE(ui.IsSelected(L"optFPS15"));
  EXPECT_EQ(ui.GetCurSel(L"cmboResolution"), 0);
  EXPECT_NE(ui.GetText(L"cmboResolution").find(L"竖屏      540 x 960"), std::wstring::npos);

  // The same shape at another size: no size-change message to the owner.
  ASSERT_TRUE(ui.PickComboItem(L"cmboResolution", 1));
  EXPECT_EQ(ReadStored(), (Stored{720, 1280, 15}));
  EXPECT_TRUE(EngineOutputIs(720, 1280, 15));
  ASSERT_TRUE(ui.Click(L"optFPS30"));
  EXPECT_EQ(ReadStored(), (Stored{720, 1280, 30}));
  EXPECT_TRUE(EngineOutputIs(720, 1280, 30));
  EXPECT_EQ(General().displayMode, 1);
  Pump();
  EXPECT_EQ(log_.Count(UWM_OUTPUT_SIZE_CHANGED), 0);

  ASSERT_TRUE(dump.WaitCount(2));
  const auto messages = dump.Messages();
  for (const auto& m : messages) {
    EXPECT_EQ(m.id, MSG_ASSISTANT_CAMERA_CONFIG);
    EXPECT_EQ(m.length, 528);
  }
  EXPECT_EQ(Record(messages[0]).width, 720);
  EXPECT_EQ(Record(messages[0]).height, 1280);
  EXPECT_EQ(Record(messages[0]).fps, 15);
  EXPECT_EQ(Record(messages[1]).fps, 30) << "only the option chosen applies its rate";
}

TEST_F(CSystemWndTest, StoredOutputSurvivesOpeningAndAnotherShapeIsAnnounced) {
  // A stored second size and rate are not replaced by the lists' first entries while they fill.
  WriteCameraJson(R"({"camera": {"width": 720, "height": 1280, "fps": 30}})");
  CUITestDriver& ui = Open();
  EXPECT_EQ(ReadStored(), (Stored{720, 1280, 30}));
  ASSERT_TRUE(ui.Click(L"optLivingInfoSetting"));
  EXPECT_EQ(ui.GetCurSel(L"cmboResolution"), 1);
  EXPECT_TRUE(ui.IsSelected(L"optFPS30"));
  Close();

  // A landscape size stored by the assistant, then a portrait choice during a game broadcast.
  WriteCameraJson(R"({"camera": {"width": 1280, "height": 720, "fps": 30}})");
  s_engine->SetLayoutMode(LAYOUT_GAME);
  CUITestDriver& again = Open();
  ASSERT_TRUE(again.Click(L"optLivingInfoSetting"));
  EXPECT_TRUE(again.PickComboItem(L"cmboResolution", 1));
  ASSERT_TRUE(again.PickComboItem(L"cmboResolution", 0));
  Pump();
  ASSERT_GE(log_.Count(UWM_OUTPUT_SIZE_CHANGED), 1);
  const auto first = std::find_if(log_.entries.begin(), log_.entries.end(),
                                  [](const OwnerLog::Entry& e) { return e.msg == UWM_OUTPUT_SIZE_CHANGED; });
  EXPECT_EQ(first->wParam, 720u) << "the first choice changed the shape";
  EXPECT_EQ(log_.Count(UWM_LEAVE_GAME_LIVE), log_.Count(UWM_OUTPUT_SIZE_CHANGED));
  EXPECT_EQ(General().displayMode, 1);
  EXPECT_EQ(ReadStored(), (Stored{540, 960, 30}));
}

TEST_F(CSystemWndTest, UnusableStoredSizeFallsBackInMemoryOnly) {
  GeneralSettings general = General();
  general.displayMode = 0;
  CSettings::GetInstance()->SetGeneral(&general);
  const std::string text = R"({"camera": {"width": 0, "height": 0, "fps": 30}})";
  WriteCameraJson(text);
  CSystemWnd wnd;
  wnd.SetOwnerWindow(owner_);
  wnd.SetStreams(s_engine);
  wnd.GetCameraJsonPath();
  EXPECT_EQ(wnd.GetCameraWidth(), 640);
  EXPECT_EQ(wnd.GetCameraHeight(), 480);
  EXPECT_EQ(wnd.GetFps(), 30);
  EXPECT_EQ(ReadText(CameraJson()), text);
  // Unreadable (broken, nested past the parser's limit): the first size in memory, and the file is
  // left as it is, for whoever wrote it.
  for (const std::string& bad :
       {std::string("{\"camera\": "), "{\"camera\": " + std::string(5000, '[') + std::string(5000, ']') + "}"}) {
    WriteCameraJson(bad);
    EXPECT_EQ(wnd.GetCameraSize().cx, 540);
    EXPECT_EQ(wnd.GetCameraHeight(), 960);
    EXPECT_EQ(wnd.GetFps(), 15);
    EXPECT_EQ(ReadText(CameraJson()), bad);
  }
}

// The start-up and the settings window read one file alike: any number that fits, nothing else.
TEST_F(CSystemWndTest, StartUpAndWindowReadTheSameNumbersFromCameraJson) {
  GeneralSettings general = General();
  general.displayMode = 1;
  CSettings::GetInstance()->SetGeneral(&general);
  const struct {
    const char* text;
    int width, height, fps;
  } cases[] = {
      {R"({"camera": {"width": 720, "height": 1280, "fps": 30}})", 720, 1280, 30},
      {R"({"camera": {"width": 720.0, "height": 1280.5, "fps": 25}})", 720, 1280, 25},
      {R"({"camera": {"width": "720", "height": 1280, "fps": true}})", 540, 960, 0},
      {R"({"camera": {"width": 1e12, "height": 1280, "fps": 30}})", 540, 960, 30},
      {R"({"camera": [720, 1280, 30]})", 540, 960, 0},
  };
  CSystemWnd wnd;
  wnd.SetOwnerWindow(owner_);
  wnd.SetStreams(s_engine);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteCameraJson(c.text);
    const CameraJsonValues start = ReadCameraJson();
    EXPECT_EQ(start.width, c.width);
    EXPECT_EQ(start.height, c.height);
    EXPECT_EQ(start.fps, c.fps);
    wnd.GetCameraJsonPath();
    EXPECT_EQ(wnd.GetCameraWidth(), c.width);
    EXPECT_EQ(wnd.GetCameraHeight(), c.height);
    EXPECT_EQ(wnd.GetFps(), c.fps);
    EXPECT_EQ(ReadText(CameraJson()), c.text);
  }
}

// A frame-rate click stores the orientation of the size in use, and nothing older over it.
TEST_F(CSystemWndTest, AFrameRateClickKeepsTheOrientationOfTheStoredSize) {
  GeneralSettings general = General();
  general.displayMode = 1;
  CSettings::GetInstance()->SetGeneral(&general);
  WriteCameraJson(R"({"camera": {"width": 1280, "height": 720, "fps": 15}})");  // landscape, from the assistant
  CUITestDriver& ui = Open();
  ASSERT_TRUE(ui.Click(L"optLivingInfoSetting"));
  ASSERT_TRUE(ui.Click(L"optFPS30"));
  EXPECT_EQ(ReadStored(), (Stored{1280, 720, 30}));
  EXPECT_EQ(General().displayMode, 0);
}

TEST_F(CSystemWndTest, RunningOptionsStoreTheGeneralSettingsAndSwitchAutostart) {
  CUITestDriver& ui = Open();
  const char* config = getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  const std::string entry = std::string(config) + "/autostart/" EDITION_PROGRAM_NAME ".desktop";

  ASSERT_TRUE(ui.Click(L"optAutoStart"));
  EXPECT_EQ(General().autorun, 1);
  EXPECT_NE(ReadText(entry).find("Exec="), std::string::npos);
  ASSERT_TRUE(ui.Click(L"optAutoStart"));
  EXPECT_EQ(General().autorun, 0);
  EXPECT_NE(access(entry.c_str(), F_OK), 0);

  const bool hidden = ui.IsSelected(L"optHideExe");
  ASSERT_TRUE(ui.Click(hidden ? L"optExitExe" : L"optHideExe"));
  ASSERT_TRUE(ui.Click(hidden ? L"optHideExe" : L"optExitExe"));
  EXPECT_EQ(General().hideToNoteBar, hidden ? 1 : 0);
  ASSERT_TRUE(ui.Click(L"optExitExe"));
  EXPECT_EQ(General().hideToNoteBar, 0);
  EXPECT_FALSE(ui.IsEnabled(L"optExitExe"));
  EXPECT_TRUE(ui.IsEnabled(L"optHideExe"));
  EXPECT_FALSE(ui.IsSelected(L"optHideExe"));
  ASSERT_TRUE(ui.Click(L"optHideExe"));
  EXPECT_EQ(General().hideToNoteBar, 1);
  EXPECT_FALSE(ui.IsEnabled(L"optHideExe"));
  EXPECT_TRUE(ui.IsEnabled(L"optExitExe"));

  ASSERT_TRUE(ui.Click(L"optNamaVersion"));
  const int nama = General().namaVersion;
  EXPECT_TRUE(nama == 5 || nama == 6);
  EXPECT_EQ(ui.IsSelected(L"optNamaVersion"), nama == 6);
  ASSERT_TRUE(ui.Click(L"optAceleratorSet"));
  EXPECT_EQ(General().gpuAcceleration1 == 1, ui.IsSelected(L"optAceleratorSet"));
  EXPECT_EQ(s_engine->IsAccelerationEnabled(), ui.IsSelected(L"optAceleratorSet"));
}

// Where GL is drawn in software the acceleration option says so (and names nothing the CPU path
// leaves out: it leaves nothing out); with a graphics card it has no tip. An empty renderer variable
// probes this machine (Xvfb: software).
TEST_F(CSystemWndTest, TheAccelerationTipTellsOfSoftwareGl) {
  for (const char* renderer : {"", "Test hardware renderer"}) {
    SCOPED_TRACE(renderer);
    const char* kept = std::getenv("LIVECOMPANION_GL_RENDERER");
    const std::string before = kept ? kept : "";
    setenv("LIVECOMPANION_GL_RENDERER", renderer, 1);
    CUITestDriver& ui = Open();
    const std::wstring tip = ui.Find(L"optAceleratorSet")->GetToolTip().GetData();
    setenv("LIVECOMPANION_GL_RENDERER", before.c_str(), 1);
    if (*renderer == 0) {
      EXPECT_NE(tip.find(L"软件"), std::wstring::npos);
      for (const wchar_t* part : {L"虚拟场景", L"色相", L"色温", L"色调"})
        EXPECT_EQ(tip.find(part), std::wstring::npos) << WideToUtf8(part);
    } else {
      EXPECT_TRUE(tip.empty());
    }
    Close();
  }
}

// A frame-rate click after a shape was chosen (the size in camera.json, stored by the assistant or an
// earlier session, while the settings file still names the other shape) leaves the chosen shape in
// the settings file: landscape for a wider size, portrait for a higher one. The settings read before
// the click must not be written back over it.
TEST_F(CSystemWndTest, FrameRateClickLeavesTheChosenShapeInTheSettingsFile) {
  struct Case {
    const char* camera;
    int displayMode;
  };
  const Case cases[] = {{R"({"camera": {"width": 1280, "height": 720, "fps": 30}})", 0},
                        {R"({"camera": {"width": 720, "height": 1280, "fps": 30}})", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camera);
    GeneralSettings general = General();
    general.displayMode = 1 - c.displayMode;
    CSettings::GetInstance()->SetGeneral(&general);
    WriteCameraJson(c.camera);
    CUITestDriver& ui = Open();
    ASSERT_TRUE(ui.Click(L"optLivingInfoSetting"));
    ASSERT_TRUE(ui.Click(L"optFPS15"));
    CSettings::GetInstance()->LoadSettings();
    EXPECT_EQ(General().displayMode, c.displayMode);
    Close();
  }
}

// The camera-move option sends its own state to the engine, and the settings keep it.
TEST_F(CSystemWndTest, CameraMoveOptionSendsItsStateToTheEngine) {
  RecordingStreams engine(s_engine);
  CUITestDriver& ui = Open(nullptr, &engine);
  ASSERT_TRUE(ui.Click(L"optLivingInfoSetting"));
  engine.ComposeCalls().clear();
  const bool before = ui.IsSelected(L"optCameraMove");
  ASSERT_TRUE(ui.Click(L"optCameraMove"));
  ASSERT_TRUE(ui.Click(L"optCameraMove"));
  EXPECT_EQ(engine.ComposeCalls(), (std::vector<bool>{!before, before}));
  EXPECT_EQ(General().isCameraMove, before ? 1 : 0);
  Close();
}

TEST_F(CSystemWndTest, GuidanceOffReloadsTheSourcesBeforeSwitchingTheModeOff) {
  GeneralSettings general = General();
  general.isGuidanceMode = 0;
  CSettings::GetInstance()->SetGeneral(&general);
  CUITestDriver& ui = Open();
  ASSERT_TRUE(ui.Click(L"optLivingInfoSetting"));
  Pump();
  log_.entries.clear();
  ASSERT_TRUE(ui.Click(L"optGuidanceSet"));
  EXPECT_EQ(General().isGuidanceMode, 1);
  ASSERT_TRUE(ui.Click(L"optGuidanceSet"));
  EXPECT_EQ(General().isGuidanceMode, 0);
  Pump();
  std::vector<std::pair<UINT, WPARAM>> seen;
  for (const auto& e : log_.entries) seen.emplace_back(e.msg, e.wParam);
  EXPECT_EQ(seen, (std::vector<std::pair<UINT, WPARAM>>{
                      {UWM_GUIDANCE_MODE, 1}, {UWM_GUIDANCE_RELOAD, 0}, {UWM_GUIDANCE_MODE, 0}}));
}

TEST_F(CSystemWndTest, FontListHoldsEveryInstalledFamilyNameOfTheTableAndStoresTheChoice) {
  CUITestDriver& ui = Open();
  ASSERT_TRUE(ui.Click(L"optSetFont"));
  auto* combo = ui.FindAs<DuiLib::CComboUI>(L"cmboFonts", L"Combo");
  ASSERT_NE(combo, nullptr);
  std::vector<std::wstring> names;
  for (int i = 0; i < combo->GetCount(); ++i) names.push_back(combo->GetItemAt(i)->GetName());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Microsoft YaHei", L"SimSun", L"SimHei", L"YouYuan"}));

  // No stored face is listed: "宋体" is not either, so "SimSun" is shown.
  EXPECT_EQ(ui.GetCurSel(L"cmboFonts"), 1);
  ASSERT_TRUE(ui.PickComboItem(L"cmboFonts", 2));
  ASSERT_TRUE(ui.PickComboItem(L"cmboFonts", 1));
  wchar_t font[kSettingsTextChars] = {};
  CSettings::GetInstance()->GetFont(font);
  EXPECT_STREQ(font, L"SimSun");
  Pump();
  ASSERT_EQ(log_.Count(UWM_SET_UI_FONT), 2);
  EXPECT_EQ(reinterpret_cast<const wchar_t*>(log_.entries.back().lParam), CSystemWnd::kFonts[5]);
}

// The preview timer runs at the output's frame period less 5 ms, never under 15 ms: 28 ms at 30 frames
// a second, 15 ms at 60 (11 raised; the engine offers no such rate, so the rule is asked directly).
// The window arms it on the owner at the engine's rate in the start timer's place, and acceleration
// stops it.
TEST_F(CSystemWndTest, PreviewTimerFollowsTheFrameRateAndNeverRunsUnder15Ms) {
  struct Rule {
    int fps, interval;
  };
  for (const Rule& r : {Rule{30, 28}, Rule{60, 15}, Rule{50, 15}, Rule{51, 15}, Rule{15, 61}, Rule{0, 995}})
    EXPECT_EQ(CSystemWnd::PreviewTimerInterval(r.fps), r.interval) << r.fps;

  GeneralSettings general = General();
  general.gpuAcceleration1 = 0;
  CSettings::GetInstance()->SetGeneral(&general);
  CUITestDriver& ui = Open();
  ASSERT_FALSE(ui.IsSelected(L"optAceleratorSet"));
  for (const Rule& r : {Rule{30, 28}, Rule{15, 61}}) {
    SCOPED_TRACE(r.fps);
    ASSERT_TRUE((s_engine->ApplyCameraConfig(L"", 640, 480, r.fps), EngineOutputIs(640, 480, r.fps)));
    ASSERT_TRUE(SetTimer(owner_, kTimerPreviewStart, 1000, nullptr));
    wnd_->StartPreviewTimer();
    EXPECT_EQ(Win32GetTimerPeriod(owner_, kTimerPreviewRender), static_cast<UINT>(r.interval));
    EXPECT_EQ(Win32GetTimerPeriod(owner_, kTimerPreviewStart), 0u) << "the start timer is killed";
  }
  ASSERT_TRUE(ui.Click(L"optAceleratorSet"));
  EXPECT_EQ(Win32GetTimerPeriod(owner_, kTimerPreviewRender), 0u) << "acceleration stops the preview timer";
  ASSERT_TRUE(ui.Click(L"optAceleratorSet"));
  EXPECT_EQ(Win32GetTimerPeriod(owner_, kTimerPreviewRender), 61u) << "and its end starts it again";
}

// The folder buttons make the folder and have the desktop's file manager show it, maximised. The
// snapshots folder follows the output's shape, so without an engine only the recordings button acts.
TEST_F(CSystemWndTest, FoldersFollowTheOutputShapeAndAreMadeAndShownWhenOpened) {
  struct Shell {
    std::vector<Win32ShellCall> calls;
    Shell() {
      Win32SetShellRecorder(
          [](const Win32ShellCall& call, void* self) -> intptr_t {
            static_cast<Shell*>(self)->calls.push_back(call);
            return SE_OK;
          },
          this);
    }
    ~Shell() { Win32SetShellRecorder(nullptr, nullptr); }
    std::string Last() const { return calls.empty() ? "" : WideToUtf8(calls.back().file); }
  } shell;
  ASSERT_TRUE((s_engine->ApplyCameraConfig(L"", 540, 960, 15), EngineOutputIs(540, 960, 15)));
  CUITestDriver& ui = Open();
  const std::string data = Win32UserDataDir();
  EXPECT_EQ(WideToUtf8(ui.GetText(L"myVideoSavePathLabe")), " " + data + "/Records/Videos");
  EXPECT_EQ(WideToUtf8(ui.GetText(L"myPhotoSavePathLabe")), " " + data + "/Records/ImagesV");
  ASSERT_TRUE(ui.Click(L"optFilesPath"));
  ASSERT_TRUE(ui.Click(L"openSavePhotoPathBtn"));
  EXPECT_EQ(access((data + "/Records/ImagesV").c_str(), F_OK), 0);
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0].operation, L"explore");
  EXPECT_EQ(shell.Last(), data + "/Records/ImagesV");
  EXPECT_EQ(shell.calls[0].show, SW_SHOWMAXIMIZED);
  ASSERT_TRUE(ui.Click(L"openSaveVideoPathBtn"));
  EXPECT_EQ(access((data + "/Records/Videos").c_str(), F_OK), 0);
  EXPECT_EQ(shell.Last(), data + "/Records/Videos");

  ASSERT_TRUE((s_engine->ApplyCameraConfig(L"", 640, 480, 15), EngineOutputIs(640, 480, 15)));
  wnd_->ShowRecordFolders();
  EXPECT_EQ(WideToUtf8(ui.GetText(L"myPhotoSavePathLabe")), " " + data + "/Records/ImagesH");
  ASSERT_TRUE(ui.Click(L"openSavePhotoPathBtn"));
  EXPECT_EQ(shell.Last(), data + "/Records/ImagesH");

  wnd_->SetStreams(nullptr);
  const size_t calls = shell.calls.size();
  ASSERT_TRUE(ui.Click(L"openSavePhotoPathBtn"));
  EXPECT_EQ(shell.calls.size(), calls);
  ASSERT_TRUE(ui.Click(L"openSaveVideoPathBtn"));
  EXPECT_EQ(shell.calls.size(), calls + 1);
  wnd_->SetStreams(s_engine);

  ASSERT_TRUE(ui.Click(L"optVersionInfos"));
  EXPECT_EQ(WideToUtf8(ui.GetText(L"labelData")), __DATE__);
  // The running program's version (this test program carries one).
  uint64_t version = 0;
  ASSERT_TRUE(Win32GetFileVersion(Win32ExecutablePath().c_str(), &version));
  char text[32] = {};
  Win32FormatFileVersion(version, text, sizeof text);
  EXPECT_EQ(WideToUtf8(ui.GetText(L"labelVersion")), text);
  ASSERT_TRUE(ui.Click(L"closeBtn"));
  EXPECT_FALSE(IsWindowVisible(wnd_->GetHWND()));
}

// The main window disables itself while the settings window is up: the close button hands it back its
// input, puts it above the windows that covered it and gives it the keyboard.
TEST_F(CSystemWndTest, CloseButtonGivesTheOwnerBackItsInputAndRaisesIt) {
  EnableWindow(s_main, FALSE);
  SetFocus(nullptr);
  CUITestDriver& ui = Open(s_main);
  ASSERT_NE(GetWindow(s_main, GW_HWNDFIRST), s_main);
  ASSERT_TRUE(ui.Click(L"closeBtn"));
  Pump();
  EXPECT_FALSE(IsWindowVisible(wnd_->GetHWND()));
  EXPECT_TRUE(IsWindowEnabled(s_main));
  EXPECT_EQ(GetWindow(s_main, GW_HWNDFIRST), s_main);
  EXPECT_EQ(GetFocus(), s_main);
  EnableWindow(s_main, TRUE);
}

}  // namespace
