// The virtual scene window reached from the settings window's button, with the real engine and the
// synthetic camera (its top-right quarter green) open: a picture chosen in the open dialog, a green
// key colour, threshold and smoothing make the engine replace the green quarter; the colour-match
// button toggles; an orientation change stops the key; stop restores the picture; a Flash file
// (".swf", exactly) also plays as a scene. The picture and the scene key on both paths, acceleration
// on and off.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would collide with gtest's own names.
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EffectCallStreams.h"
#include "MasterWndFixture.h"
#include "SwfFixture.h"
#include "duilib/CSliderUI.h"
#include "picture_probe.h"
#include "shell/UserDialogs.h"
#include "system/CSystemWnd.h"
#include "system/CVirtualSceneWnd.h"
#include "win32/file_dialog.h"

namespace {

constexpr uint32_t kGreen = 0x00FF00, kOrange = 0xFF8C00, kPlum = 0xC04090;

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  }
  return true;
}

// Samples of the output near the camera's green and near the scene's colour, on a grid over the
// whole frame (wherever the camera's picture lies in it).
bool CountOutput(uint32_t scene, int* green, int* inScene) {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  if (!ReadEngineOutput(&pixels, &width, &height)) return false;
  *green = *inScene = 0;
  for (int y = 0; y < height; y += 6) {
    for (int x = 0; x < width; x += 6) {
      const uint32_t c = pixels[static_cast<size_t>(y) * width + x];
      *green += Near(c, kGreen, 50);
      *inScene += Near(c, scene, 50);
    }
  }
  return true;
}

// The open dialog's answer: the folder and name the test chose.
struct DialogAnswer {
  std::wstring folder;
  std::wstring name;
  int asked = 0;
};
Win32FileDialogAnswer Answer(const Win32FileDialogCall& call, void* context) {
  auto* answer = static_cast<DialogAnswer*>(context);
  ++answer->asked;
  Win32FileDialogAnswer out;
  // The window offers pictures and Flash scenes.
  if (call.filters.size() != 2 || call.filters[0].second != L"*.png" || call.filters[1].second != L"*.swf") return out;
  out.chosen = true;
  out.folder = answer->folder;
  out.names = {answer->name};
  return out;
}

// The X server's stacking of top-level windows, top first.
std::vector<Window> XStacking() {
  std::vector<Window> order;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return order;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = count; i-- > 0;) order.push_back(children[i]);
    if (children) XFree(children);
  }
  XCloseDisplay(display);
  return order;
}

// Whether the X server shows window a right above window b: no mapped window of ours between them.
bool XRightAbove(HWND a, HWND b) {
  const std::vector<Window> order = XStacking();
  const Window xa = Win32GetXWindow(a), xb = Win32GetXWindow(b);
  auto ia = std::find(order.begin(), order.end(), xa), ib = std::find(order.begin(), order.end(), xb);
  if (ia == order.end() || ib == order.end() || ia >= ib) return false;
  for (auto it = ia + 1; it != ib; ++it)
    for (HWND h = GetWindow(a, GW_HWNDFIRST); h; h = GetWindow(h, GW_HWNDNEXT))
      if (Win32GetXWindow(h) == *it && IsWindowVisible(h)) return false;
  return true;
}

class VirtualSceneWndTest : public MasterWndTest {
 protected:
  virtual bool Accelerated() const { return true; }
  void BeforeCreate() override {
    GeneralSettings general{};
    CSettings::GetInstance()->GetGeneral(&general);
    general.gpuAcceleration1 = Accelerated() ? 1 : 0;
    CSettings::GetInstance()->SetGeneral(&general);
    // The colour effects (the key among them) run behind the face kit.
    WriteFaceKitData();
    folder_ = Win32UserDataDir() + "/scenes";
    Win32CreateDirectories(folder_);
    ASSERT_TRUE(
        picture_test::WriteSolid(Utf8ToWide(folder_ + "/orange.png"), 8, 8, picture_test::Bgr{0x00, 0x8C, 0xFF}));
    answer_.folder = Utf8ToWide(folder_);
    Win32SetFileDialogAnswerer(&Answer, &answer_);
  }
  void SetUp() override {
    MasterWndTest::SetUp();
    if (HasFatalFailure()) return;
    // The camera, as the user opens it.
    DuiLib::CUITestDriver pointer(&window_->GetPaintManager(), DuiLib::CUITestDriver::Input::kXTest);
    ASSERT_TRUE(pointer.IsReady() && pointer.Click(L"openCamBtn"));
    ASSERT_TRUE(driver_->PumpUntil([&] { return Shows(kGreen); })) << "the camera's green quarter";
    // A retouching value keeps the kit, and the colour effects behind it, rendering.
    window_->GetStreams()->SetBeautyParam(3, 50);

    // The settings window's button opens the virtual scene window.
    ASSERT_TRUE(driver_->Click(L"btnSet"));
    CSystemWnd* settings = window_->GetSystemWnd();
    ASSERT_NE(settings, nullptr);
    settingsDriver_ = std::make_unique<DuiLib::CUITestDriver>(&settings->GetPaintManager());
    ASSERT_TRUE(settingsDriver_->Click(L"optLivingInfoSetting"));
    ASSERT_TRUE(settingsDriver_->PumpUntil([&] { return settingsDriver_->IsVisible(L"virtualSceneModeBtn"); }));
    ASSERT_TRUE(settingsDriver_->Click(L"virtualSceneModeBtn"));
    scene_ = settings->GetVirtualSceneWnd();
    ASSERT_NE(scene_, nullptr);
    ASSERT_TRUE(driver_->PumpUntil([&] { return IsWindowVisible(scene_->GetHWND()) != FALSE; }));
    EXPECT_FALSE(IsWindowVisible(settings->GetHWND()));
    streams_ = std::make_unique<EffectCallStreams>(window_->GetStreams());
    scene_->SetStreams(streams_.get());
    sceneDriver_ = std::make_unique<DuiLib::CUITestDriver>(&scene_->GetPaintManager());
  }
  void TearDown() override {
    sceneDriver_.reset();
    settingsDriver_.reset();
    if (scene_) scene_->SetStreams(window_ ? window_->GetStreams() : nullptr);
    MasterWndTest::TearDown();
    streams_.reset();
    Win32SetFileDialogAnswerer(nullptr, nullptr);
  }

  // The camera's green quarter as it is, or keyed out and the scene's colour (the orange picture
  // unless told otherwise) in its place.
  bool Shows(uint32_t colour) {
    int green = 0, scene = 0;
    if (!CountOutput(sceneColour_, &green, &scene)) return false;
    last_ = "green " + std::to_string(green) + ", scene " + std::to_string(scene);
    // A few samples where the camera's quarters meet may lie near the scene's colour.
    return colour == kGreen ? green >= 100 && scene < 10 : scene >= 100 && scene > 4 * green;
  }
  // Pure green as the key, with a threshold and some smoothing.
  void KeyGreen() {
    Drag(L"redSlider", 0);
    Drag(L"greenSilder", 100);
    Drag(L"blueSilder", 0);
    Drag(L"thresholdSilder", 40);
    Drag(L"smoothingSilder", 10);
  }
  void Choose(const wchar_t* name) {
    answer_.name = name;
    const int asked = answer_.asked;
    ASSERT_TRUE(sceneDriver_->Click(L"openVirtualScenePathBtn"));
    ASSERT_EQ(answer_.asked, asked + 1);
  }
  // Sets a slider as the user drags it; the value it took.
  int Drag(const wchar_t* slider, int value) {
    EXPECT_TRUE(sceneDriver_->DragSlider(slider, value));
    sceneDriver_->Pump();
    return sceneDriver_->GetValue(slider);
  }

  std::string folder_;
  std::string last_;  // the last counts Shows saw
  uint32_t sceneColour_ = kOrange;
  DialogAnswer answer_;
  CVirtualSceneWnd* scene_ = nullptr;
  std::unique_ptr<EffectCallStreams> streams_;
  std::unique_ptr<DuiLib::CUITestDriver> settingsDriver_;
  std::unique_ptr<DuiLib::CUITestDriver> sceneDriver_;
};

// The same window with acceleration on (the GPU path) and off (the CPU path).
class VirtualSceneWndPathTest : public VirtualSceneWndTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Accelerated() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(BothPaths, VirtualSceneWndPathTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Gpu" : "Cpu"; });

TEST_P(VirtualSceneWndPathTest, AGreenKeyReplacesTheGreenQuarterUntilStoppedOrTurned) {
  ASSERT_EQ(window_->GetStreams()->IsAccelerationEnabled(), GetParam());
  // Nothing starts before a file was chosen.
  EXPECT_FALSE(sceneDriver_->IsEnabled(L"startBtn"));
  EXPECT_FALSE(sceneDriver_->IsEnabled(L"bigGreenBtn"));
  EXPECT_FALSE(sceneDriver_->IsEnabled(L"greenSilder"));
  Choose(L"orange.png");
  EXPECT_TRUE(sceneDriver_->IsEnabled(L"startBtn"));
  EXPECT_TRUE(sceneDriver_->IsEnabled(L"greenSilder"));
  EXPECT_EQ(sceneDriver_->GetText(L"showVirtualSceneLabe"), L"orange.png");
  EXPECT_EQ(scene_->GetScenePath(), Utf8ToWide(folder_ + "/orange.png"));

  // Pure green, a threshold and some smoothing; each value shows beside its slider.
  Drag(L"redSlider", 0);
  EXPECT_EQ(Drag(L"greenSilder", 100), 100);
  Drag(L"blueSilder", 0);
  const int threshold = Drag(L"thresholdSilder", 40);
  Drag(L"smoothingSilder", 10);
  EXPECT_EQ(sceneDriver_->GetText(L"thresholdValueLabel"), std::to_wstring(threshold));
  ASSERT_FALSE(streams_->Values("threshold").empty());
  EXPECT_FLOAT_EQ(streams_->Values("threshold").back(), threshold / 100.0f);

  ASSERT_TRUE(sceneDriver_->Click(L"startBtn"));
  EXPECT_TRUE(driver_->PumpUntil([&] { return Shows(kOrange); })) << "the picture over the green quarter: " << last_;
  EXPECT_FALSE(sceneDriver_->IsEnabled(L"startBtn"));
  EXPECT_FALSE(sceneDriver_->IsEnabled(L"openVirtualScenePathBtn"));
  EXPECT_TRUE(streams_->Values("play").empty()) << "a picture plays no scene";

  // The colour-match button toggles: 1, then 0.
  ASSERT_TRUE(sceneDriver_->Click(L"bigGreenBtn"));
  ASSERT_TRUE(sceneDriver_->Click(L"bigGreenBtn"));
  EXPECT_EQ(streams_->Values("match"), (std::vector<float>{1.0f, 0.0f}));
  EXPECT_FALSE(CVirtualSceneWnd::IsColorMatchOn());

  // Another landscape size keeps the key; portrait stops it and the camera's green comes back.
  CSystemWnd* settings = window_->GetSystemWnd();
  settings->ForwardToVirtualScene(1920, 1080);
  EXPECT_TRUE(sceneDriver_->IsEnabled(L"stopBtn"));
  EXPECT_EQ(streams_->Values("enable"), std::vector<float>{1.0f});
  settings->ForwardToVirtualScene(1080, 1920);
  EXPECT_EQ(streams_->Values("enable"), (std::vector<float>{1.0f, 0.0f}));
  EXPECT_TRUE(sceneDriver_->IsEnabled(L"startBtn"));
  EXPECT_TRUE(driver_->PumpUntil([&] { return Shows(kGreen); }));

  // Started again, the stop button restores the picture.
  ASSERT_TRUE(sceneDriver_->Click(L"startBtn"));
  EXPECT_TRUE(driver_->PumpUntil([&] { return Shows(kOrange); }));
  ASSERT_TRUE(sceneDriver_->Click(L"stopBtn"));
  EXPECT_TRUE(driver_->PumpUntil([&] { return Shows(kGreen); }));
  EXPECT_FALSE(sceneDriver_->IsEnabled(L"stopBtn"));
  EXPECT_FALSE(sceneDriver_->IsEnabled(L"bigGreenBtn"));
  EXPECT_TRUE(sceneDriver_->IsEnabled(L"openVirtualScenePathBtn"));
}

// The open dialog answered by the program's own chooser, which the window owns: the chooser shows in
// front of the window (a topmost tool window) and of the main window, and stays right above the
// window when that is raised, on the X server too.
TEST_F(VirtualSceneWndTest, TheChooserOpensInFrontOfTheWindowAndStaysThereWhenItIsRaised) {
  Win32SetFileDialogAnswerer(&AnswerFileDialogWithChooser, nullptr);
  const HWND sceneWindow = scene_->GetHWND(), mainWindow = Hwnd();
  struct Seen {
    bool opened = false, rightAbove = false, aboveMain = false, xRightAbove = false;
  };
  Seen shown, raised;
  // A user beside the modal chooser: looks, raises the window under it, looks again, then cancels.
  std::thread user([&] {
    HWND chooser = nullptr;
    auto waitUntil = [](const std::function<bool()>& done) {
      for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
           !done() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return done();
    };
    auto look = [&](Seen* seen) {
      seen->opened = true;
      seen->rightAbove = GetWindow(sceneWindow, GW_HWNDPREV) == chooser;
      bool mainBelow = false;
      for (HWND h = GetWindow(chooser, GW_HWNDNEXT); h && !mainBelow; h = GetWindow(h, GW_HWNDNEXT))
        mainBelow = h == mainWindow;
      seen->aboveMain = mainBelow;
      seen->xRightAbove = waitUntil([&] { return XRightAbove(chooser, sceneWindow); });
    };
    if (waitUntil([&] {
          chooser = FindWindowW(L"CFileChooserWnd", nullptr);
          return chooser && IsWindowVisible(chooser);
        })) {
      look(&shown);
      SetWindowPos(sceneWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      look(&raised);
    }
    if (chooser) PostMessageW(chooser, 0x0100, 0x1B, 0);  // WM_KEYDOWN of Escape
  });
  const bool clicked = sceneDriver_->Click(L"openVirtualScenePathBtn");
  user.join();
  Win32SetFileDialogAnswerer(&Answer, &answer_);
  ASSERT_TRUE(clicked);
  for (const auto& [when, seen] : {std::pair<const char*, Seen>{"opened", shown}, {"owner raised", raised}}) {
    SCOPED_TRACE(when);
    ASSERT_TRUE(seen.opened) << "no chooser showed";
    EXPECT_TRUE(seen.rightAbove) << "the chooser is not right above the virtual scene window";
    EXPECT_TRUE(seen.aboveMain) << "the chooser is not in front of the main window";
    EXPECT_TRUE(seen.xRightAbove) << "the X server does not show the chooser right above the window";
  }
  EXPECT_FALSE(sceneDriver_->IsEnabled(L"startBtn")) << "a cancelled chooser picks nothing";
}

// Each of the five sliders shows its handle, at the values the window opens with (both ends and
// between them): as the X server shows the window, the track's pixels beside the handle, in the
// handle's rows, stand out from the handle's.
TEST_F(VirtualSceneWndTest, EverySliderShowsItsHandleAgainstItsTrack) {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  ASSERT_TRUE(sceneDriver_->SettledScreenshot(scene_->GetHWND(), &pixels, &width, &height));
  SaveScreenPicture(pixels, width, height, "skins", "virtual-scene-window");
  const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; };
  for (const wchar_t* name : {L"redSlider", L"greenSilder", L"blueSilder", L"thresholdSilder", L"smoothingSilder"}) {
    SCOPED_TRACE(WideToUtf8(name));
    auto* slider = sceneDriver_->FindAs<DuiLib::CSliderUI>(name, L"Slider");
    ASSERT_NE(slider, nullptr);
    const RECT pos = slider->GetPos();
    ASSERT_TRUE(pos.left >= 0 && pos.top >= 0 && pos.right <= width && pos.bottom <= height);
    // Where the toolkit draws the handle for the slider's value.
    const SIZE thumb = slider->GetThumbSize();
    const double share = static_cast<double>(slider->GetValue() - slider->GetMinValue()) /
                         (slider->GetMaxValue() - slider->GetMinValue());
    const int left = pos.left + static_cast<int>((pos.right - pos.left - thumb.cx) * share);
    const int top = (pos.top + pos.bottom - thumb.cy) / 2;
    const uint32_t handle = at(left + thumb.cx / 2, top + thumb.cy / 2);
    int beside = 0, alike = 0;
    for (int y = top; y < top + thumb.cy; ++y) {
      for (int x = pos.left; x < pos.right; ++x) {
        if (x >= left - 2 && x < left + thumb.cx + 2) continue;  // the handle and its edges
        ++beside;
        alike += Near(at(x, y), handle, 48);
      }
    }
    EXPECT_GT(beside, 0);
    EXPECT_EQ(alike, 0) << "of " << beside << " track pixels beside the handle (colour " << std::hex << handle
                        << ") look like it";
  }
}

TEST_F(VirtualSceneWndTest, OnlyALowerCaseSwfPlaysAsAScene) {
  struct Case {
    const wchar_t* name;
    bool plays;
  };
  for (const Case& c : {Case{L"scene.SWF", false}, Case{L"scene.swf", true}}) {
    SCOPED_TRACE(WideToUtf8(c.name));
    streams_->keyCalls.clear();
    Choose(c.name);
    ASSERT_TRUE(sceneDriver_->Click(L"startBtn"));
    const std::wstring path = Utf8ToWide(folder_) + L"/" + c.name;
    ASSERT_FALSE(streams_->keyCalls.empty());
    EXPECT_EQ(streams_->keyCalls.front().op, "background");
    EXPECT_EQ(streams_->keyCalls.front().text, path);
    std::vector<std::wstring> played;
    for (const auto& call : streams_->keyCalls)
      if (call.op == "play") played.push_back(call.text);
    EXPECT_EQ(played, c.plays ? std::vector<std::wstring>{path} : std::vector<std::wstring>{});
    ASSERT_TRUE(sceneDriver_->Click(L"stopBtn"));
    EXPECT_EQ(streams_->Values("stopScene").size(), 1u);
  }
}

// A Flash scene: the movie's picture (its background colour) takes the green's place while it plays,
// stop brings the camera's green back, and a second start plays it again.
TEST_P(VirtualSceneWndPathTest, AFlashSceneShowsItsPictureOverTheKeyColourUntilStopped) {
  ASSERT_EQ(window_->GetStreams()->IsAccelerationEnabled(), GetParam());
  swftest::WriteFile(folder_ + "/plum.swf", swftest::Movie('F', 64, 48, 30 * 256, 30, kPlum));
  sceneColour_ = kPlum;
  ASSERT_TRUE(driver_->PumpUntil([&] { return Shows(kGreen); })) << last_;
  Choose(L"plum.swf");
  KeyGreen();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("start " + std::to_string(round + 1));
    ASSERT_TRUE(sceneDriver_->Click(L"startBtn"));
    EXPECT_TRUE(driver_->PumpUntil([&] { return Shows(kPlum); })) << "the movie over the green quarter: " << last_;
    ASSERT_TRUE(sceneDriver_->Click(L"stopBtn"));
    EXPECT_TRUE(driver_->PumpUntil([&] { return Shows(kGreen); })) << "the camera's picture back: " << last_;
  }
}

}  // namespace
