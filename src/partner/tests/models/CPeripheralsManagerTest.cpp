#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture.h"
#include "dshow/FilterRegistry.h"
#include "edition.h"
#include "models/CPeripheralsManager.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "partner_streams/ELayoutMode.h"
#include "win32/windows.h"

namespace {

constexpr wchar_t kLabel[] = L" 推荐使用";

// A manager of the test's own (the program's one instance would keep its tables between tests).
class TestPeripherals : public CPeripheralsManager {};

// The real engine over two windows of the test's own, made once for the program; each test installs
// the synthetic cameras it needs and puts the library's back afterwards.
class CPeripheralsManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = L"PeripheralsTestWindow";
    RegisterClassExW(&wc);
    s_main = CreateWindowExW(0, L"PeripheralsTestWindow", L"main", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                             nullptr);
    s_preview = CreateWindowExW(0, L"PeripheralsTestWindow", L"preview", WS_CHILD, 0, 0, 160, 120, s_main, nullptr,
                                nullptr, nullptr);
    s_engine = CSorvelStreamsFactory::Create(s_main, s_preview);
  }
  static void TearDownTestSuite() {
    CSorvelStreamsFactory::Destroy(s_engine);
    s_engine = nullptr;
    DestroyWindow(s_main);
  }

  void SetUp() override {
    ASSERT_NE(s_engine, nullptr);
    saved_ = cap::get_synthetic_cameras();
    s_engine->SetLayoutMode(kNoLayoutMode);
  }
  void TearDown() override { cap::set_synthetic_cameras(saved_); }

  static cap::SyntheticCameraSpec Camera(const wchar_t* name, std::vector<cap::SyntheticFormat> formats) {
    cap::SyntheticCameraSpec camera;
    camera.name = name;
    camera.id = std::wstring(L"synthetic:") + name;
    camera.formats = std::move(formats);
    return camera;
  }

  // A manager over the engine with one synthetic camera of these formats made current, at this
  // output size and rate.
  std::unique_ptr<TestPeripherals> ManagerFor(std::vector<cap::SyntheticFormat> formats, int width = 640,
                                              int height = 480, int fps = 15) {
    cap::set_synthetic_cameras({Camera(L"Format Cam", std::move(formats))});
    auto manager = std::make_unique<TestPeripherals>();
    manager->SetStreams(s_engine);
    manager->Init();
    manager->SelectCamera(manager->FindCamera(L"synthetic:Format Cam"));
    manager->SetOutputSize(width, height, fps);
    return manager;
  }

  static std::vector<std::wstring> Entries(CPeripheralsManager& m) {
    std::vector<std::wstring> texts;
    for (int i = 0; i < m.GetFormatCount(); ++i) texts.push_back(m.GetFormatText(i));
    return texts;
  }

  static ISorvelStreams* s_engine;
  static HWND s_main, s_preview;

 private:
  std::vector<cap::SyntheticCameraSpec> saved_;
};

ISorvelStreams* CPeripheralsManagerTest::s_engine = nullptr;
HWND CPeripheralsManagerTest::s_main = nullptr;
HWND CPeripheralsManagerTest::s_preview = nullptr;

TEST_F(CPeripheralsManagerTest, TheFormatListLabelsThePreferredSizeOfTheWinningFormat) {
  struct Case {
    const char* what;
    std::vector<cap::SyntheticFormat> formats;
    int width, height, fps;
    std::vector<std::wstring> entries;
    int current;
    const wchar_t* configFormat;
    int configWidth, configHeight, configFps;
  };
  const std::wstring yuy2Label = std::wstring(L"YUY2 640x480") + kLabel;
  const Case cases[] = {
      {"YUY2 at a preferred size beats an MJPEG candidate of another group",
       {{L"MJPEG", 1280, 720, 30}, {L"YUY2", 640, 480, 30}},
       640,
       480,
       15,
       {L"MJPEG 1280x720", yuy2Label},
       1,
       L"YUY2",
       640,
       480,
       30},
      {"the size class orders the sizes tried: 1280x960 tries 1920x1080 first",
       {{L"YUY2", 1280, 720, 30}, {L"YUY2", 1920, 1080, 30}, {L"MJPEG", 1920, 1080, 30}},
       1280,
       960,
       15,
       {L"MJPEG 1920x1080", L"YUY2 1280x720", std::wstring(L"YUY2 1920x1080") + kLabel},
       2,
       L"YUY2",
       1920,
       1080,
       30},
      {"the same camera at 640x480 tries 1280x720 before 1920x1080",
       {{L"YUY2", 1280, 720, 30}, {L"YUY2", 1920, 1080, 30}, {L"MJPEG", 1920, 1080, 30}},
       640,
       480,
       15,
       {L"MJPEG 1920x1080", std::wstring(L"YUY2 1280x720") + kLabel, L"YUY2 1920x1080"},
       1,
       L"YUY2",
       1280,
       720,
       30},
      {"RGB24 wins over I420 when neither YUY2 nor MJPEG has a preferred size",
       {{L"I420", 640, 480, 15}, {L"RGB24", 800, 600, 15}, {L"MJPEG", 1024, 768, 15}},
       640,
       480,
       15,
       {L"I420 640x480", L"MJPEG 1024x768", std::wstring(L"RGB24 800x600") + kLabel},
       2,
       L"RGB24",
       800,
       600,
       15},
      {"no preferred size: the first entry is current and nothing is labelled",
       {{L"MJPEG", 1024, 768, 30}, {L"YUY2", 1600, 1200, 15}},
       640,
       480,
       15,
       {L"MJPEG 1024x768", L"YUY2 1600x1200"},
       0,
       L"MJPEG",
       1024,
       768,
       30},
      {"at 30 frames a second only the formats of 30 or more are listed",
       {{L"MJPEG", 1280, 720, 30}, {L"YUY2", 640, 480, 15}},
       640,
       480,
       30,
       {std::wstring(L"MJPEG 1280x720") + kLabel},
       0,
       L"MJPEG",
       1280,
       720,
       30},
      {"at 30 frames a second a camera without such formats falls back to the whole table",
       {{L"YUY2", 640, 480, 15}},
       640,
       480,
       30,
       {yuy2Label},
       0,
       L"YUY2",
       640,
       480,
       15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto manager = ManagerFor(c.formats, c.width, c.height, c.fps);
    EXPECT_EQ(Entries(*manager), c.entries);
    EXPECT_EQ(manager->GetCurrentFormatIndex(), c.current);
    CameraConfigs config{};
    ASSERT_TRUE(manager->GetCameraConfig(config));
    EXPECT_STREQ(config.name, L"Format Cam");
    EXPECT_STREQ(config.format, c.configFormat);
    EXPECT_EQ(config.width, c.configWidth);
    EXPECT_EQ(config.height, c.configHeight);
    EXPECT_EQ(config.fps, c.configFps);
  }
}

TEST_F(CPeripheralsManagerTest, ChooseFormatTakesMjpegAtAnySizeNotAboveTheBestAndMovesTheLabel) {
  // Listed as I420 1920x1080, MJPEG 1280x720, YUY2 640x480 with the label.
  auto manager = ManagerFor({{L"I420", 1920, 1080, 30}, {L"MJPEG", 1280, 720, 30}, {L"YUY2", 640, 480, 30}});
  ASSERT_EQ(Entries(*manager),
            (std::vector<std::wstring>{L"I420 1920x1080", L"MJPEG 1280x720", std::wstring(L"YUY2 640x480") + kLabel}));
  // Larger than every entry: nothing fits and no text changes.
  EXPECT_EQ(manager->ChooseFormat(3840, 2160), -1);
  EXPECT_EQ(manager->GetFormatText(2), std::wstring(L"YUY2 640x480") + kLabel);

  EXPECT_EQ(manager->ChooseFormat(640, 480), 1);
  EXPECT_EQ(Entries(*manager),
            (std::vector<std::wstring>{L"I420 1920x1080", std::wstring(L"MJPEG 1280x720") + kLabel, L"YUY2 640x480 "}));
  // Asked again, the labelled entry is the chosen one: nothing moves.
  EXPECT_EQ(manager->ChooseFormat(640, 480), 1);
  EXPECT_EQ(manager->GetFormatText(1), std::wstring(L"MJPEG 1280x720") + kLabel);
}

TEST_F(CPeripheralsManagerTest, MjpegAt864x480GivesWayTo800x600OnlyInLayoutModeOne) {
  for (int mode : {kNoLayoutMode, static_cast<int>(LAYOUT_FULL)}) {
    SCOPED_TRACE(mode);
    s_engine->SetLayoutMode(mode);
    ASSERT_EQ(s_engine->GetLayoutMode(), mode);
    auto manager = ManagerFor({{L"MJPEG", 864, 480, 30}, {L"MJPEG", 800, 600, 30}});
    EXPECT_EQ(manager->ChooseFormat(640, 480), mode == LAYOUT_FULL ? 1 : 0);
  }
}

TEST_F(CPeripheralsManagerTest, ReEnumerationFollowsTheRememberedCameraAndMarksItGone) {
  cap::set_synthetic_cameras(
      {Camera(L"Cam A", {{L"YUY2", 640, 480, 30}}), Camera(L"Cam B", {{L"MJPEG", 1280, 720, 30}})});
  TestPeripherals manager;
  manager.SetStreams(s_engine);
  manager.Init();
  const int countWithBoth = manager.GetCameraCount();
  const int rowB = manager.FindCamera(L"synthetic:Cam B");
  ASSERT_GE(rowB, 0);
  manager.SelectCamera(rowB);
  manager.UpdateCurrentCameraId();
  EXPECT_FALSE(manager.IsCameraChanged());

  // B moves up a row when A goes: the count changed, the current camera follows B.
  cap::set_synthetic_cameras({Camera(L"Cam B", {{L"MJPEG", 1280, 720, 30}})});
  EXPECT_TRUE(manager.CameraListChanged());
  EXPECT_FALSE(manager.IsCameraGone());
  manager.RefreshCameras();
  EXPECT_EQ(manager.GetCameraCount(), countWithBoth - 1);
  EXPECT_EQ(manager.GetCameraName(manager.GetCurrentCameraIndex()), L"Cam B");
  EXPECT_TRUE(manager.IsRememberedCameraPresent());

  // B unplugged, A back: marked gone, and row 0 becomes current.
  cap::set_synthetic_cameras({Camera(L"Cam A", {{L"YUY2", 640, 480, 30}})});
  EXPECT_FALSE(manager.CameraListChanged()) << "the count is the same";
  EXPECT_TRUE(manager.IsCameraGone());
  manager.RefreshCameras();
  EXPECT_EQ(manager.GetCurrentCameraIndex(), 0);
  EXPECT_FALSE(manager.IsRememberedCameraPresent());
  EXPECT_TRUE(manager.IsCameraChanged());
}

// An installed system has registered its own camera devices (the assistant's and the desktop
// application's outputs, listed before the machine's cameras): the camera a fresh start takes is the
// machine's, and the list offers none of them, as a camera showing the program's own output feeds
// the picture back into itself. The assistant still finds them by name.
TEST_F(CPeripheralsManagerTest, TheDefaultCameraIsNeverOneOfTheSystemsOwnCameraDevices) {
  const std::string bin = Win32ExecutableDir();
  const std::vector<std::string> modules = {bin + "/Lenspipe.so", bin + "/x64/Lenspipe64.so",
                                            bin + "/x64/Lensfeed64.so"};
  for (const std::string& module : modules) ASSERT_EQ(DShowRegisterModule(module, false), S_OK) << module;
  const std::vector<std::wstring> own = {EDITION_WIDE(EDITION_ASSIST_CAMERA_TITLE),
                                         EDITION_WIDE(EDITION_COMPANION_CAMERA_TITLE)};
  cap::set_synthetic_cameras({Camera(L"Desk Cam", {{L"MJPEG", 640, 480, 30}})});

  std::vector<std::wstring> enumerated;
  for (const cap::DeviceInfo& device : cap::DeviceEnumerator(0).get_devices(false)) enumerated.push_back(device.name);
  for (const std::wstring& name : own)
    EXPECT_NE(std::find(enumerated.begin(), enumerated.end(), name), enumerated.end()) << WideToUtf8(name);

  TestPeripherals manager;
  manager.SetStreams(s_engine);
  manager.Init();
  wchar_t current[MAX_PATH] = {};
  ASSERT_TRUE(manager.GetCurrentCameraName(current));
  EXPECT_STREQ(current, L"Desk Cam");
  for (int row = 0; row < manager.GetCameraCount(); ++row)
    for (const std::wstring& name : own) EXPECT_NE(manager.GetCameraName(row), name) << "row " << row;

  // The two builds of the assistant's device share one registration: the second finds it gone.
  for (const std::string& module : modules) DShowRegisterModule(module, true);
}

TEST_F(CPeripheralsManagerTest, WithoutCamerasOrEngineNothingIsListedAndTheConfigFails) {
  // No engine at all, and an engine whose only camera offers nothing of a usable size.
  TestPeripherals detached;
  detached.Init();
  auto filtered = ManagerFor({{L"YUY2", 320, 240, 30}});
  for (CPeripheralsManager* m :
       {static_cast<CPeripheralsManager*>(&detached), static_cast<CPeripheralsManager*>(filtered.get())}) {
    EXPECT_EQ(m->GetFormatCount(), 0);
    EXPECT_EQ(m->ChooseFormat(640, 480), -1);
    CameraConfigs config;
    std::memset(&config, 0x5A, sizeof(config));  // what a worker's stack may hold
    EXPECT_FALSE(m->GetCameraConfig(config));
    EXPECT_EQ(config.number, -1);
    EXPECT_EQ(config.name[0], L'\0') << "the record is cleared, never left with old values";
    EXPECT_EQ(config.format[0], L'\0');
    EXPECT_EQ(config.width, 0);
    wchar_t name[MAX_PATH];
    EXPECT_FALSE(m->GetCurrentCameraName(name));
  }
  EXPECT_EQ(detached.GetCameraCount(), 0);
  EXPECT_EQ(detached.GetCurrentCameraIndex(), 0) << "an empty table still leaves row 0 current";
}

}  // namespace

namespace {

// The worker thread reads the configuration while the interface thread rebuilds the tables.
TEST_F(CPeripheralsManagerTest, TheWorkersConfigReadsNeverSeeAHalfBuiltTable) {
  auto manager = ManagerFor({{L"MJPEG", 1280, 720, 30}, {L"YUY2", 640, 480, 30}, {L"YUY2", 1920, 1080, 30}});
  std::atomic<bool> stop{false};
  std::thread ui([&] {
    for (int i = 0; i < 300; ++i) {
      manager->SetOutputSize(i % 2 ? 640 : 1280, i % 2 ? 480 : 960, 15);
      manager->RefreshCameras();
    }
    stop = true;
  });
  // Every read, however it interleaves with the rebuilds, is an entry of the list as it was built.
  std::wstring wrong;
  do {
    CameraConfigs config{};
    const bool ok = manager->GetCameraConfig(config);
    const std::wstring format = config.format;
    if (!ok || (format != L"MJPEG" && format != L"YUY2") || config.width < 640) {
      wrong = L"ok " + std::to_wstring(ok) + L", format '" + format + L"', width " + std::to_wstring(config.width);
    }
  } while (!stop && wrong.empty());
  ui.join();
  EXPECT_EQ(wrong, L"");
}

}  // namespace
