// The face-effects adapter over the real face kit module of this build: binding by path, set-up and
// its failure messages, parameters reaching the kit and the pixels, the settle wait, item files,
// the AR queue under concurrent producers, face data, refused paths and the stand-alone form.
#include <gtest/gtest.h>
// After gtest: Xlib defines macros that gtest's own names would collide with.
#include <GL/glew.h>
#include <GL/glx.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shadeworks/CProcessorFactory.h"
#include "shadeworks/FaceKitCodes.h"
#include "src/NamaBinding.h"
#include "tests/NamaTestSupport.h"

namespace {

using namespace namatest;
using shadetest::LogCapture;

constexpr int kW = 64, kH = 48;

int BoundOperations() {
  const NamaFunctions& f = Nama();
  const void* all[] = {reinterpret_cast<const void*>(f.fuCreateTexForItem),
                       reinterpret_cast<const void*>(f.fuItemSetParams),
                       reinterpret_cast<const void*>(f.fuItemSetParamd),
                       reinterpret_cast<const void*>(f.fuItemSetParamdv),
                       reinterpret_cast<const void*>(f.fuGetVersion),
                       reinterpret_cast<const void*>(f.fuSetup),
                       reinterpret_cast<const void*>(f.fuGetSystemError),
                       reinterpret_cast<const void*>(f.fuGetSystemErrorString),
                       reinterpret_cast<const void*>(f.fuCreateItemFromPackage),
                       reinterpret_cast<const void*>(f.fuDestroyAllItems),
                       reinterpret_cast<const void*>(f.fuDestroyItem),
                       reinterpret_cast<const void*>(f.fuDestroyLibData),
                       reinterpret_cast<const void*>(f.fuRenderItems),
                       reinterpret_cast<const void*>(f.fuGetFaceInfo),
                       reinterpret_cast<const void*>(f.fuIsTracking),
                       reinterpret_cast<const void*>(f.fuOnDeviceLost),
                       reinterpret_cast<const void*>(f.fuRenderItemsEx)};
  return static_cast<int>(std::count_if(std::begin(all), std::end(all), [](const void* p) { return p != nullptr; }));
}

TEST(NamaBindingTest, OnlyACompleteKitAtAnAbsolutePathIsBound) {
  LogCapture log;
  struct Case {
    std::string path;
    bool loads;
  };
  const Case cases[] = {
      {"nama-6-0.so", false},         // a bare name: the search path would pick the library
      {"bin/../nama-6-0.so", false},  // relative to whatever the current folder is
      {KitPath("no-such-kit.so"), false},
      {KitPath("nama-partial.so"), false},  // lacks fuRenderItemsEx
      {KitPath("nama-6-0.dll"), true},      // the name callers write, the module beside it
      {KitPath("nama.so"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    UnloadNama();
    EXPECT_EQ(LoadNama(c.path.c_str()), c.loads);
    EXPECT_EQ(BoundOperations(), c.loads ? 17 : 0);
  }
  // A failed load keeps the binding there was.
  ASSERT_TRUE(LoadNama(KitPath().c_str()));
  const FuRenderItemsExFn bound = Nama().fuRenderItemsEx;
  EXPECT_FALSE(LoadNama(KitPath("nama-partial.so").c_str()));
  EXPECT_EQ(Nama().fuRenderItemsEx, bound);
  EXPECT_EQ(BoundOperations(), 17);
  UnloadNama();
  EXPECT_EQ(BoundOperations(), 0);
  bool logged = false;
  for (const std::string& line : log.Lines()) logged |= line.find("lacks fuRenderItemsEx") != std::string::npos;
  EXPECT_TRUE(logged);
}

class NamaAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kit.ok()) << "face kit module not found beside the test program";
    kit.Reset();
    TakeShadeworksMessages();
  }
  void TearDown() override {
    adapter.TearDown();
    TakeShadeworksMessages();
  }
  // Without an old-beauty bundle the handles are: beauty 1, makeup 2 (new kit only), then items.
  void Ready(const char* module = "nama-6-0.so", bool oldBeauty = false) {
    GivePaths(&adapter, files, module);
    if (oldBeauty) adapter.SetOldBeautyPath(Wide(files.oldBeauty).c_str());
    adapter.SetUp();
    ASSERT_TRUE(adapter.IsReady());
  }
  bool Render(int width = kW, int height = kH) {
    frame = Frame(width, height);
    return adapter.Transform(frame.data(), width, height);
  }

  NamaKitControl kit{KitPath()};
  KitFiles files;
  CNamaColorEffects adapter{nullptr};
  std::vector<uint8_t> frame;
};

TEST_F(NamaAdapterTest, AnIncompleteKitLeavesTheAdapterNotReadyAndFramesUntouched) {
  adapter.SetPaths(nullptr, Wide(KitPath("nama-partial.so")).c_str(), nullptr, nullptr);
  adapter.SetUp();
  EXPECT_FALSE(adapter.IsReady());
  adapter.SetBeautyParam(3, 100);
  EXPECT_TRUE(Render());
  EXPECT_EQ(frame, Frame(kW, kH));
  int out = 0;
  EXPECT_TRUE(adapter.Render(&out, 7, kW, kH));
  EXPECT_EQ(out, 7);
}

// Each set-up failure posts its message to the thread of the adapter's window, not to the caller's.
TEST(NamaSetUpTest, FailuresArePostedToTheWindowsThread) {
  struct Case {
    const char* name;
    std::function<void(KitFiles&, NamaKitControl&)> spoil;
    UINT message;
    int itemsLeft;
  };
  const Case cases[] = {
      {"tracker data missing", [](KitFiles& f, NamaKitControl&) { std::filesystem::remove(f.tracker); },
       UWM_SHADEWORKS_BUNDLE_LOAD_FAILED, 0},
      {"set-up refused", [](KitFiles&, NamaKitControl& k) { k.SetSetupResult(0); }, UWM_SHADEWORKS_SETUP_FAILED, 0},
      {"beauty bundle missing", [](KitFiles& f, NamaKitControl&) { std::filesystem::remove(f.beauty); },
       UWM_SHADEWORKS_BEAUTY_ERROR, 1},
      {"makeup bundle missing", [](KitFiles& f, NamaKitControl&) { std::filesystem::remove(f.makeup); },
       UWM_SHADEWORKS_MAKEUP_LOAD_FAILED, 2},
  };
  NamaKitControl kit(KitPath());
  ASSERT_TRUE(kit.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit.Reset();
    KitFiles files;
    c.spoil(files, kit);
    WindowThread window;
    RecordingSink sink;
    CNamaColorEffects adapter(window.hwnd());
    adapter.SetEventHandler(&sink);
    GivePaths(&adapter, files);
    adapter.SetOldBeautyPath(Wide(files.oldBeauty).c_str());
    adapter.SetUp();
    EXPECT_FALSE(adapter.IsReady());
    EXPECT_EQ(kit.LiveItems(), c.itemsLeft) << "items made before the failure stay until the kit is unloaded";
    adapter.SetBeautyParam(2, 100);
    std::vector<uint8_t> frame = Frame(kW, kH);
    EXPECT_TRUE(adapter.Transform(frame.data(), kW, kH));
    EXPECT_EQ(frame, Frame(kW, kH));
    adapter.TearDown();
    window.Stop();
    const std::vector<MSG> messages = window.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, c.message);
    EXPECT_EQ(messages[0].wParam, 0u);
    EXPECT_EQ(messages[0].lParam, 0);
    EXPECT_TRUE(TakeShadeworksMessages().empty());
    if (c.message != UWM_SHADEWORKS_SETUP_FAILED) {
      const auto loads = sink.Events("load");
      EXPECT_TRUE(std::any_of(loads.begin(), loads.end(), [](const auto& e) { return e.number == 0; }));
    }
  }
}

TEST_F(NamaAdapterTest, OlderKitsSetUpThroughTheShimWithoutMakeup) {
  NamaKitControl oldKit(KitPath("nama.so"));
  ASSERT_TRUE(oldKit.ok());
  oldKit.Reset();
  std::filesystem::remove(files.makeup);  // an older kit has no makeup bundle to read
  Ready("nama.so", true);
  EXPECT_EQ(adapter.GetVersion()[0], '5');
  EXPECT_EQ(oldKit.Calls("fuSetup legacy data").size(), 1u);
  const double red[4] = {1, 0, 0, 1};
  adapter.SetMakeup(MAKEUP_LIP, 80, red, L"");
  adapter.SetBeautyParam(2, 50);
  EXPECT_TRUE(Render());
  EXPECT_EQ(LastSlots(oldKit), (std::vector<int>{0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
      << "the beauty item only: with an older kit the old-beauty item is no skin item, and there is "
         "no makeup item";
  EXPECT_TRUE(Pushes(oldKit, "makeup").empty());
  EXPECT_EQ(CountLines(oldKit, "fuItemSetParamd 2 color_level 1"), 1);
  adapter.TearDown();
  EXPECT_EQ(oldKit.Calls("fuDestroyAllItems").size(), 1u);
  EXPECT_TRUE(oldKit.Calls("fuDestroyLibData").empty());

  WriteFile(files.makeup, "makeup bundle");
  Ready();
  adapter.TearDown();
  EXPECT_EQ(kit.Calls("fuDestroyLibData").size(), 1u);
}

TEST_F(NamaAdapterTest, BeautyParametersShowInThePixelsAndZeroLeavesTheFrame) {
  Ready();
  const std::vector<uint8_t> original = Frame(kW, kH);
  struct Case {
    unsigned code;
    int value;
  };
  for (const Case c : {Case{3, 100}, Case{2, 100}, Case{11, 100}}) {
    SCOPED_TRACE(c.code);
    adapter.SetBeautyParam(c.code, c.value);
    ASSERT_TRUE(Render());
    if (c.code == 3) {
      EXPECT_LT(Detail(frame, kW, kH), Detail(original, kW, kH) / 4) << "smoothing";
    } else if (c.code == 2) {
      EXPECT_GT(frame[1], original[1] + 10) << "whitening";
    } else {
      EXPECT_GT(frame[2], original[2] + 10) << "rosiness: more red";
      EXPECT_LT(frame[0], original[0]) << "and less blue";
    }
    adapter.SetBeautyParam(c.code, 0);
    EXPECT_EQ(adapter.GetRenderBits(), 0u);
    ASSERT_TRUE(Render());
    EXPECT_EQ(frame, original);
  }
}

TEST_F(NamaAdapterTest, RenderErrorsArePostedOnceAndReportedEveryTime) {
  RecordingSink sink;
  adapter.SetEventHandler(&sink);
  Ready();
  adapter.SetFaceTracking(true);
  kit.SetRenderError(77);
  Render();
  Render();
  const std::vector<MSG> messages = TakeShadeworksMessages();
  ASSERT_EQ(messages.size(), 1u) << "with no window, to the queue of the thread that renders";
  EXPECT_EQ(messages[0].message, UWM_SHADEWORKS_BEAUTY_ERROR);
  EXPECT_EQ(messages[0].wParam, 77u);
  const auto errors = sink.Events("error");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].number, 77);
  EXPECT_EQ(errors[0].text, "kit error 77");
  float x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  adapter.GetFaceRect(&x0, &y0, &x1, &y1);
  EXPECT_EQ(x1, 0.0f) << "no face data is taken from a render that failed";
  kit.SetRenderError(0);
  Render();
  adapter.GetFaceRect(&x0, &y0, &x1, &y1);
  EXPECT_EQ(x1, kW * 3 / 4);
  EXPECT_TRUE(TakeShadeworksMessages().empty());
}

// Slider values, render bits and what reaches the kit at the next render.
TEST_F(NamaAdapterTest, ParametersAreScaledAndOnlyChangesArePushed) {
  Ready();
  adapter.SetFaceTracking(true);
  Render();
  kit.ClearCallLog();
  auto bits = [&] { return adapter.GetRenderBits() & ~CNamaColorEffects::kBitTracking; };
  auto pushed = [&](const std::string& key) {
    std::vector<std::string> lines = Pushes(kit, key);
    return lines.empty() ? std::string("none") : lines.back().substr(lines.back().rfind(' ') + 1);
  };
  struct Case {
    unsigned code;
    int value;
    const char* key;
    const char* value_pushed;
    uint32_t bits;
  };
  const Case cases[] = {
      {1, 4, "filter_level", "none", 0},  // 4 counts as 0: nothing changed
      {1, 5, "filter_level", "0.05", CNamaColorEffects::kBitFilter},
      {1, 96, "filter_level", "1", CNamaColorEffects::kBitFilter},
      {1, 0, "filter_level", "0", 0},
      {3, 15, "blur_level", "0", 0},  // whole sixteenths
      {3, 16, "blur_level", "1", CNamaColorEffects::kBitBlur},
      {3, 100, "blur_level", "6", CNamaColorEffects::kBitBlur},
      {3, 0, "blur_level", "0", 0},
      {5, 50, "cheek_v", "0.5", CNamaColorEffects::kBitFaceShape},
      {5, 0, "cheek_v", "0", 0},
      {14, 80, "intensity_chin", "0.8", CNamaColorEffects::kBitFaceShape},
      {14, 50, "intensity_chin", "0.5", 0},
      {12, -1, "face_shape", "none", 0},
      {12, 2, "face_shape", "2", 0},
      {12, 9, "face_shape", "9", 0},  // outside the factor table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " = " + std::to_string(c.value));
    kit.ClearCallLog();
    adapter.SetBeautyParam(c.code, c.value);
    EXPECT_EQ(bits(), c.bits);
    Render();
    EXPECT_EQ(pushed(c.key), c.value_pushed);
  }
  // Code 10 switches face shaping off whatever the cheek values are.
  adapter.SetBeautyParam(4, 60);
  EXPECT_EQ(bits(), CNamaColorEffects::kBitFaceShape);
  adapter.SetBeautyParam(10, 0);
  EXPECT_EQ(bits(), 0u);
  // Two changes between renders reach the kit once, with the last value; a change below 0.01 never.
  kit.ClearCallLog();
  adapter.SetBeautyParam(19, 30);
  adapter.SetBeautyParam(19, 40);
  adapter.SetFaceTracking(true);
  Render();
  EXPECT_EQ(Pushes(kit, "blur_blend_ratio").size(), 1u);
  EXPECT_EQ(pushed("blur_blend_ratio"), "0.4");
  // An empty filter name after a named one: "origin", and the colour level back to 0.
  adapter.SetBeautyParam(2, 50);
  adapter.SetItemFile(L"pink", ITEM_KIND_FILTER, 0);
  Render();
  kit.ClearCallLog();
  adapter.SetItemFile(L"", ITEM_KIND_FILTER, 0);
  EXPECT_EQ(bits() & CNamaColorEffects::kBitFilter, 0u);
  Render();
  EXPECT_EQ(pushed("filter_name"), "origin");
  EXPECT_EQ(pushed("color_level"), "0");
  EXPECT_EQ(bits() & CNamaColorEffects::kBitColor, 0u);
}

// Every code reaches the kit under the kit's own key, on its item and scaled, both as a change and in
// the full push after a refresh.
TEST_F(NamaAdapterTest, EachCodeReachesTheKitUnderItsKey) {
  Ready("nama-6-0.so", true);  // old beauty 1 (the skin item of the new kit), beauty 2, makeup 3
  adapter.SetFaceTracking(true);
  ASSERT_TRUE(Render());
  struct Case {
    unsigned code;
    int value;
    const char* push;
  };
  const Case cases[] = {
      {1, 60, "fuItemSetParamd 1 filter_level 0.6"},
      {2, 40, "fuItemSetParamd 1 color_level 0.8"},
      {3, 50, "fuItemSetParamd 1 blur_level 3"},
      {4, 40, "fuItemSetParamd 2 cheek_thinning 0.6"},
      {5, 41, "fuItemSetParamd 2 cheek_v 0.41"},
      {6, 42, "fuItemSetParamd 2 cheek_narrow 0.42"},
      {7, 43, "fuItemSetParamd 2 cheek_small 0.43"},
      {8, 44, "fuItemSetParamd 2 cheek_oval 0.44"},
      {9, 45, "fuItemSetParamd 2 eye_enlarging 0.45"},
      {10, 1, "fuItemSetParamd 2 face_shape_level 1"},
      {11, 40, "fuItemSetParamd 1 red_level 1.6"},
      {12, 2, "fuItemSetParamd 2 face_shape 2"},
      {13, 60, "fuItemSetParamd 2 intensity_forehead 0.6"},
      {14, 61, "fuItemSetParamd 2 intensity_chin 0.61"},
      {15, 62, "fuItemSetParamd 2 intensity_nose 0.62"},
      {16, 63, "fuItemSetParamd 2 intensity_mouth 0.63"},
      {17, 64, "fuItemSetParamd 2 eye_bright 0.64"},
      {18, 65, "fuItemSetParamd 2 tooth_whiten 0.65"},
      {19, 66, "fuItemSetParamd 2 blur_blend_ratio 0.66"},
      {20, 7, "fuItemSetParamd 2 heavy_blur 1.5"},
      {21, 7, "fuItemSetParamd 2 skin_detect 1"},
      {22, 67, "fuItemSetParamd 2 nonshin_blur_scale 0.67"},
      {23, 0, "fuItemSetParamd 2 facewarp_version 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.push);
    kit.ClearCallLog();
    adapter.SetBeautyParam(c.code, c.value);
    ASSERT_TRUE(Render());
    EXPECT_EQ(CountLines(kit, c.push), 1);
  }
  // With a filter named the full push sends its level beside the name, on the skin item.
  adapter.SetItemFile(L"pink", ITEM_KIND_FILTER, 0);
  ASSERT_TRUE(Render());
  adapter.RefreshSettings();
  kit.ClearCallLog();
  EXPECT_FALSE(Render());
  ASSERT_EQ(kit.Calls("fuOnDeviceLost").size(), 1u);
  for (const Case& c : cases) EXPECT_EQ(CountLines(kit, c.push), 1) << c.push << " in the full push";
}

TEST_F(NamaAdapterTest, WithTheNewKitTheOldBeautyItemDrawsTheSkinEffects) {
  Ready("nama-6-0.so", true);  // old beauty 1, beauty 2, makeup 3
  adapter.SetBeautyParam(2, 50);
  adapter.SetBeautyParam(5, 50);
  kit.ClearCallLog();
  Render();
  EXPECT_EQ(LastSlots(kit), (std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 3}));
  EXPECT_EQ(CountLines(kit, "fuItemSetParamd 1 color_level 1"), 1) << "skin effects on the old-beauty item";
  EXPECT_EQ(CountLines(kit, "fuItemSetParamd 2 cheek_v 0.5"), 1) << "face shape on the beauty item";
  // And neither item draws the other's effects.
  EXPECT_EQ(CountLines(kit, "fuItemSetParamd 2 color_level 0"), 1);
  EXPECT_EQ(CountLines(kit, "fuItemSetParamd 1 cheek_v 0"), 1);
}

// Set-up gives the kit a neutral nose of 0, as the adapter's pushed copy says: a later 0 after
// another value is pushed, and nothing is pushed while the two agree.
TEST_F(NamaAdapterTest, NeutralNoseAgreesBetweenSetUpAndTheAdapter) {
  Ready();
  EXPECT_EQ(CountLines(kit, "fuItemSetParamd 1 intensity_nose 0"), 1);
  EXPECT_EQ(CountLines(kit, "fuItemSetParamd 1 intensity_nose 0.5"), 0);
  adapter.SetFaceTracking(true);
  kit.ClearCallLog();
  Render();
  EXPECT_TRUE(Pushes(kit, "intensity_nose").empty());
  adapter.SetBeautyParam(15, 40);
  Render();
  adapter.SetBeautyParam(15, 0);
  kit.ClearCallLog();
  Render();
  EXPECT_EQ(CountLines(kit, "fuItemSetParamd 1 intensity_nose 0"), 1);
}

// After a size change: rejected for at least 400 ms, the kit told its device was lost and given every
// setting once, then accepted once it tracks a face for more than 100 ms; at most 2000 ms without one.
// The adapter counts from the last frame it accepted, so the times are taken around that frame and
// around the accepting one: however long the test thread waits between its steps, the adapter's
// count lies between the shortest and the longest span they give.
TEST_F(NamaAdapterTest, ASizeChangeSettlesBeforeFramesAreAcceptedAgain) {
  Ready();
  adapter.SetBeautyParam(2, 60);
  long before = ClockMs();
  ASSERT_TRUE(Render(kW, kH));
  long after = ClockMs();
  for (bool tracking : {true, false}) {
    SCOPED_TRACE(tracking ? "tracking" : "no face");
    kit.SetTracking(tracking);
    kit.ClearCallLog();
    const int w = tracking ? kW / 2 : kW, h = tracking ? kH / 2 : kH;
    long callStart = 0, accepted = 0;
    while (ClockMs() - after < 10000) {
      callStart = ClockMs();
      if (Render(w, h)) {
        accepted = ClockMs();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(accepted, 0) << "never accepted";
    const long longest = accepted - before, shortest = callStart - after;
    if (tracking) {
      EXPECT_GT(longest, 500);
      EXPECT_LT(shortest, 2000) << "accepted on the face, before the give-up";
    } else {
      EXPECT_GT(longest, 2000);
    }
    EXPECT_EQ(kit.Calls("fuOnDeviceLost").size(), 1u);
    EXPECT_EQ(Pushes(kit, "tooth_whiten").size(), 1u) << "one full push";
    before = ClockMs();
    EXPECT_TRUE(Render(w, h)) << "the new size is the accepted one";
    after = ClockMs();
  }
}

// RefreshSettings runs the same sequence, and so does a size change long after the last frame.
TEST_F(NamaAdapterTest, RefreshAndLatePausesStillPushEverythingOnce) {
  Ready();
  adapter.SetFaceTracking(true);
  ASSERT_TRUE(Render());
  kit.ClearCallLog();
  adapter.RefreshSettings();
  EXPECT_FALSE(Render()) << "same size, but a refresh was asked";
  EXPECT_EQ(kit.Calls("fuOnDeviceLost").size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_TRUE(Render());
  EXPECT_EQ(kit.Calls("fuOnDeviceLost").size(), 1u);

  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  kit.ClearCallLog();
  EXPECT_FALSE(Render(kW / 2, kH / 2)) << "waits for the tracking";
  EXPECT_EQ(kit.Calls("fuOnDeviceLost").size(), 1u) << "even more than 400 ms after the last frame";
  EXPECT_EQ(Pushes(kit, "cheek_oval").size(), 1u);
}

// A sequence leaves nothing behind for the next, whichever accepted frame ends it: a frame of the
// size accepted before (the size changed and changed back) or the give-up. The next one tells the
// kit its device was lost, pushes every setting, and waits its own 100 ms for the face: a wait that
// began in the sequence before does not let its first frame with a face through.
// A render more than 2000 ms after the last accepted frame is accepted by the give-up whatever came
// before, so an attempt that a busy machine made that late tells nothing and is made again.
TEST_F(NamaAdapterTest, EverySequenceTellsTheKitAndWaitsForTheFaceAfresh) {
  Ready();
  adapter.SetBeautyParam(2, 60);
  struct Size {
    int w, h;
  };
  const Size big{kW, kH}, small{kW / 2, kH / 2};
  long acceptStart = 0, acceptEnd = 0;  // around the call that accepted the last frame
  auto renderUntilAccepted = [&](Size size) {
    for (const long give = ClockMs() + 10000; ClockMs() < give;) {
      const long start = ClockMs();
      if (Render(size.w, size.h)) {
        acceptStart = start;
        acceptEnd = ClockMs();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  // A render with the face found, past the 400 ms the kit is given after the last accepted frame.
  // tellsNothing: it may have come after the give-up's 2000 ms.
  auto renderWithTheFace = [&](Size size, bool* tellsNothing) {
    std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                  std::chrono::milliseconds(std::max(0L, acceptEnd + 450 - ClockMs())));
    kit.SetTracking(true);
    const bool accepted = Render(size.w, size.h);
    *tellsNothing = ClockMs() - acceptStart >= 2000;
    return accepted;
  };
  const struct {
    const char* name;
    bool giveUp;
  } endings[] = {{"ended by a frame of the size accepted before", false}, {"ended by the give-up", true}};
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.name);
    bool told = false;
    for (int attempt = 0; attempt < 5 && !told; ++attempt) {
      kit.SetTracking(true);
      ASSERT_TRUE(renderUntilAccepted(big));
      bool late = false;
      const bool first = renderWithTheFace(small, &late);
      if (late) continue;
      ASSERT_FALSE(first) << "the first frame with a face begins the wait";
      kit.SetTracking(false);
      Size next = big;
      if (ending.giveUp) {
        ASSERT_TRUE(renderUntilAccepted(small));
      } else {
        acceptStart = ClockMs();
        ASSERT_TRUE(Render(big.w, big.h)) << "the size accepted before is taken at once";
        acceptEnd = ClockMs();
        next = small;
      }
      kit.ClearCallLog();
      const bool accepted = renderWithTheFace(next, &late);
      if (late) continue;
      told = true;
      EXPECT_FALSE(accepted) << "the wait for the face began in the sequence before";
      EXPECT_EQ(kit.Calls("fuOnDeviceLost").size(), 1u);
      EXPECT_EQ(Pushes(kit, "tooth_whiten").size(), 1u) << "one full push";
    }
    ASSERT_TRUE(told) << "every attempt came after the give-up's time";
  }
}

TEST_F(NamaAdapterTest, StickerAndPropsTakeTheirSlots) {
  const std::string sticker = files.dir / "sticker.bundle", hat = files.dir / "hat.bundle",
                    glasses = files.dir / "glasses.bundle";
  WriteFile(sticker, "sticker");
  WriteFile(hat, "hat");
  WriteFile(glasses, "glasses");
  Ready();
  adapter.SetItemFile(Wide(sticker).c_str(), ITEM_KIND_STICKER, 0);
  adapter.SetItemFile(Wide(hat).c_str(), ITEM_KIND_PROP, 2);
  adapter.SetItemFile(Wide(glasses).c_str(), ITEM_KIND_PROP, 5);
  adapter.SetItemFile(Wide(glasses).c_str(), ITEM_KIND_PROP, 9);  // no slot: kept, never drawn
  Render();
  // Handles from 1: beauty, makeup, then the items as first drawn.
  EXPECT_EQ(LastSlots(kit), (std::vector<int>{0, 0, 3, 0, 0, 4, 0, 5, 0, 0, 2}));
  adapter.SetItemFile(L"", ITEM_KIND_PROP, 2);
  adapter.SetItemFile(L"", ITEM_KIND_STICKER, 0);
  EXPECT_NE(adapter.GetRenderBits() & CNamaColorEffects::kBitProps, 0u);
  Render();
  EXPECT_EQ(LastSlots(kit), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 2}));
  EXPECT_EQ(kit.LiveItems(), 5) << "items stay in the kit and the cache until tear-down";
  adapter.TearDown();
  EXPECT_EQ(kit.LiveItems(), 0);
}

std::string ArFile(KitFiles& files, const std::string& name) {
  const std::string path = files.dir / name;
  WriteFile(path, name);
  return path;
}

TEST_F(NamaAdapterTest, ArItemsPlayByPriorityForTheirDurationsWhilePropsWait) {
  RecordingSink sink;
  adapter.SetEventHandler(&sink);
  Ready();
  const std::string prop = ArFile(files, "prop.bundle");
  adapter.SetItemFile(Wide(prop).c_str(), ITEM_KIND_PROP, 1);
  const struct {
    const char* name;
    int priority;
  } items[] = {{"p1", 1}, {"p3a", 3}, {"p3b", 3}, {"p2", 2}};
  for (const auto& item : items) {
    adapter.AddARItem(Wide(ArFile(files, item.name)).c_str(), 60, item.priority);
  }
  adapter.AddARItem(L"/no/such/gift.bundle", 30, 0);
  bool propsDuringAr = false;
  // When each render that started an item began: the item's turn began no earlier (the step runs
  // inside the render), while its start event comes later by as long as making the item took.
  std::vector<long> startRenders;
  const long start = ClockMs();
  while ((adapter.GetRenderBits() & CNamaColorEffects::kBitAR) && ClockMs() - start < 60000) {
    const long renderBegin = ClockMs();
    const size_t startsBefore = sink.Events("start").size();
    Render();
    if (sink.Events("start").size() > startsBefore) startRenders.push_back(renderBegin);
    const std::vector<int> slots = LastSlots(kit);
    if (slots.size() == 11 && slots[9] != 0 && slots[3] != 0) propsDuringAr = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(adapter.GetRenderBits() & CNamaColorEffects::kBitAR, 0u);
  EXPECT_FALSE(propsDuringAr);
  const auto starts = sink.Events("start");
  ASSERT_EQ(starts.size(), 5u);
  ASSERT_EQ(startRenders.size(), 5u);
  const char* order[] = {"p3a", "p3b", "p2", "p1", "gift.bundle"};
  for (size_t i = 0; i < starts.size(); ++i) {
    EXPECT_NE(starts[i].text.find(order[i]), std::string::npos) << i;
    EXPECT_EQ(starts[i].number, static_cast<int>(4 - i)) << "items still queued";
    if (i > 0) {
      EXPECT_GE(starts[i].at - startRenders[i - 1], 60) << "each plays its duration";
    }
  }
  const auto stops = sink.Events("stop");
  EXPECT_EQ(stops.size(), 4u) << "the missing file takes its turn, with no item to stop";
  EXPECT_EQ(kit.Calls("fuDestroyItem").size(), 4u);
  Render();
  EXPECT_NE(LastSlots(kit)[9], 0) << "the prop comes back once the queue is done";
}

TEST_F(NamaAdapterTest, StopCurrentArEndsThePlayingItemAtTheNextRender) {
  RecordingSink sink;
  adapter.SetEventHandler(&sink);
  Ready();
  adapter.AddARItem(Wide(ArFile(files, "long.bundle")).c_str(), 60000, 0);
  Render();
  ASSERT_EQ(sink.Events("start").size(), 1u);
  EXPECT_EQ(adapter.StopCurrentAR(), 0);
  // Duration 0: over at the first render at least a millisecond after the start.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  Render();
  EXPECT_EQ(sink.Events("stop").size(), 1u);
  EXPECT_EQ(adapter.GetRenderBits() & CNamaColorEffects::kBitAR, 0u);
  EXPECT_EQ(adapter.StopCurrentAR(), 0) << "with nothing playing it changes nothing";
  Render();
  EXPECT_EQ(sink.Events("stop").size(), 1u);
}

// Gifts queued from several threads while the rendering thread works through the queue: none lost.
TEST_F(NamaAdapterTest, ArItemsFromConcurrentProducersAreAllPlayed) {
  RecordingSink sink;
  adapter.SetEventHandler(&sink);
  Ready();
  const std::string gift = ArFile(files, "gift.bundle");
  constexpr int kProducers = 4, kEach = 40;
  std::atomic<int> producing{kProducers};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        adapter.AddARItem(Wide(gift).c_str(), 0, (p + i) % 3);
        if (i % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      producing.fetch_sub(1);
    });
  }
  const long start = ClockMs();
  while ((producing.load() > 0 || (adapter.GetRenderBits() & CNamaColorEffects::kBitAR)) && ClockMs() - start < 10000) {
    Render();
  }
  for (auto& producer : producers) producer.join();
  EXPECT_EQ(sink.Events("start").size(), static_cast<size_t>(kProducers * kEach));
  EXPECT_EQ(sink.Events("stop").size(), static_cast<size_t>(kProducers * kEach));
  EXPECT_EQ(adapter.GetRenderBits() & CNamaColorEffects::kBitAR, 0u);
}

TEST_F(NamaAdapterTest, MakeupReachesTheKitOnlyFromTheRenderingThread) {
  Ready();
  const std::string blusher = files.dir / "blusher.png";
  ASSERT_TRUE(shadetest::WritePicture(blusher, 4, 2, 32, [](int, int) {
    return std::vector<uint8_t>{10, 20, 30, 40};
  }));
  // Makeup alone sets no render bit; tracking keeps the renders going.
  adapter.SetFaceTracking(true);
  Render();
  kit.ClearCallLog();
  const double rose[4] = {0.9, 0.2, 0.3, 1.0};
  adapter.SetMakeup(MAKEUP_LIP, 70, rose, L"");
  adapter.SetMakeup(MAKEUP_BLUSH, 50, nullptr, Wide(blusher).c_str());
  adapter.SetMakeup(MAKEUP_LIP, 70, nullptr, L"");  // a null colour keeps the stored one
  EXPECT_TRUE(kit.CallLog().empty()) << "nothing is pushed on the caller's thread";
  Render();
  EXPECT_EQ(CountLines(kit, "fuItemSetParamdv 2 makeup_lip_color 0.9 0.2 0.3 1"), 1);
  EXPECT_EQ(CountLines(kit, "fuCreateTexForItem 2 tex_blusher 4 2"), 1);
  EXPECT_EQ(CountLines(kit, "fuItemSetParamd 2 makeup_intensity_lip 0.7"), 1);
  EXPECT_EQ(CountLines(kit, "fuItemSetParamd 2 makeup_intensity_blusher 0.5"), 1);
  adapter.TearDown();
  kit.ClearCallLog();
  adapter.SetMakeup(MAKEUP_LIP, 20, rose, L"");
  EXPECT_TRUE(kit.CallLog().empty()) << "after tear-down the kit is not called";
}

TEST_F(NamaAdapterTest, PathsThatDoNotFitAreRefusedWholeNeverCut) {
  LogCapture log;
  const std::string sticker = files.dir / "sticker.bundle";
  WriteFile(sticker, "sticker");
  // 300 bytes: the first 259 of them name a file that exists.
  const std::string longName = sticker.substr(0, sticker.size() - 1) + std::string(300 - sticker.size() + 1, 'x');
  WriteFile(longName.substr(0, 259), "another file");
  Ready();
  adapter.SetItemFile(Wide(sticker).c_str(), ITEM_KIND_STICKER, 0);
  adapter.SetItemFile(Wide(longName).c_str(), ITEM_KIND_STICKER, 0);
  adapter.SetItemFile(Wide(longName).c_str(), ITEM_KIND_PROP, 1);
  EXPECT_EQ(adapter.AddARItem(Wide(longName).c_str(), 100, 1), 0);
  EXPECT_EQ(adapter.GetRenderBits() & (CNamaColorEffects::kBitProps | CNamaColorEffects::kBitAR), 0u);
  Render();
  EXPECT_EQ(LastSlots(kit)[2], 3) << "the sticker set before stays";
  EXPECT_EQ(kit.Calls("fuCreateItemFromPackage 7 ").size(), 1u);
  EXPECT_TRUE(kit.Calls("fuCreateItemFromPackage 12 ").empty()) << "the cut name's file is never read";
  // A kit path that does not fit keeps the one there was.
  adapter.TearDown();
  adapter.SetPaths(nullptr, Wide("/" + std::string(300, 'k') + ".so").c_str(), nullptr, nullptr);
  adapter.SetUp();
  EXPECT_TRUE(adapter.IsReady());
  int refused = 0;
  for (const std::string& line : log.Lines()) {
    refused += line.find("[ERROR]") != std::string::npos && line.find("refused") != std::string::npos;
  }
  EXPECT_EQ(refused, 4);
}

class NamaFaceDataTest : public shadetest::GLTest {
 protected:
  void SetUp() override {
    shadetest::GLTest::SetUp();
    ASSERT_TRUE(kit.ok());
    kit.Reset();
  }
  void TearDown() override {
    adapter.TearDown();
    shadetest::GLTest::TearDown();
  }
  NamaKitControl kit{KitPath()};
  KitFiles files;
  CNamaColorEffects adapter{nullptr};
};

// The render thread captures face data of alternating frame sizes while other threads read it: every
// read is the rectangle of one capture, never a mix of two.
TEST_F(NamaFaceDataTest, ReadsAreConsistentSnapshots) {
  GivePaths(&adapter, files);
  adapter.SetUp();
  ASSERT_TRUE(adapter.IsReady());
  float a = 1, b = 1, c = 1;
  adapter.GetHeadRotation(&a, &b, &c);
  EXPECT_EQ(a + b + c, 0.0f) << "no capture yet";
  adapter.SetFaceTracking(true);
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0}, reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        float x0, y0, x1, y1;
        adapter.GetFaceRect(&x0, &y0, &x1, &y1);
        const bool none = x0 == 0 && y0 == 0 && x1 == 0 && y1 == 0;
        const bool large = x0 == 32 && y0 == 24 && x1 == 96 && y1 == 72;
        const bool small = x0 == 8 && y0 == 6 && x1 == 24 && y1 == 18;
        if (!none && !large && !small) mixed.fetch_add(1);
        reads.fetch_add(1);
      }
    });
  }
  // Captures go on until the readers have had their turns too: on a busy machine they may not run
  // at all during the first few hundred.
  for (int i = 0; i < 300 || reads.load() < 100; ++i) {
    const int w = i % 2 ? 128 : 32, h = i % 2 ? 96 : 24;
    std::vector<uint8_t> frame = Frame(w, h);
    adapter.Transform(frame.data(), w, h);
  }
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_GT(reads.load(), 0);
  adapter.GetHeadRotation(&a, &b, &c);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(c, 0.0f);

  // Landmarks come from the texture render only: the 18 points from float 92 of the kit's 150.
  float landmarks[36] = {};
  adapter.GetLandmarks(landmarks);
  EXPECT_EQ(landmarks[0] + landmarks[35], 0.0f);
  const GLuint texture = shadetest::MakeTexture(Frame(64, 48), 64, 48);
  int out = 0;
  adapter.Render(&out, static_cast<int>(texture), 64, 48);
  EXPECT_NE(out, static_cast<int>(texture));
  adapter.GetLandmarks(landmarks);
  // Point 46 of 75 on the ellipse inside the face rectangle (16, 12) - (48, 36).
  const double angle = 2.0 * M_PI * 46 / 75.0;
  EXPECT_NEAR(landmarks[0], 16 + 32 * (0.5 + 0.5 * std::cos(angle)), 1e-3);
  EXPECT_NEAR(landmarks[1], 12 + 24 * (0.5 + 0.5 * std::sin(angle)), 1e-3);
  glDeleteTextures(1, &texture);
}

// The stand-alone form: made by the factory with no window, set up with its own hidden window on
// the thread that renders, twice, and released.
TEST(NamaStandAloneTest, InitTwiceOnTheRenderingThreadThenUninit) {
  NamaKitControl kit(KitPath());
  ASSERT_TRUE(kit.ok());
  kit.Reset();
  KitFiles files;
  std::filesystem::remove(files.makeup);
  std::thread([&] {
    RecordingSink sink;
    INamaEffects* adapter = CProcessorFactory::CreateNamaEffects();
    ASSERT_NE(adapter, nullptr);
    adapter->SetEventHandler(&sink);
    GivePaths(adapter, files);
    adapter->SetBeautyParam(3, 100);
    adapter->Init();
    std::vector<MSG> messages = TakeShadeworksMessages();
    ASSERT_EQ(messages.size(), 1u) << "to the thread that runs Init";
    EXPECT_EQ(messages[0].message, UWM_SHADEWORKS_MAKEUP_LOAD_FAILED);
    std::vector<uint8_t> frame = Frame(kW, kH);
    EXPECT_TRUE(adapter->Transform(frame.data(), kW, kH));
    EXPECT_EQ(frame, Frame(kW, kH)) << "not ready: the frame is left alone";

    WriteFile(files.makeup, "makeup bundle");
    adapter->Init();
    EXPECT_NE(glXGetCurrentContext(), nullptr) << "the hidden window's context is current here";
    EXPECT_EQ(kit.Calls("fuDestroyAllItems").size(), 0u) << "the first set-up never became ready";
    EXPECT_TRUE(adapter->Transform(frame.data(), kW, kH));
    EXPECT_LT(Detail(frame, kW, kH), Detail(Frame(kW, kH), kW, kH) / 4);
    adapter->Init();
    EXPECT_EQ(kit.Calls("fuDestroyAllItems").size(), 1u);
    EXPECT_EQ(kit.Calls("fuDestroyLibData").size(), 1u);
    frame = Frame(kW, kH);
    EXPECT_TRUE(adapter->Transform(frame.data(), kW, kH));
    EXPECT_NE(frame, Frame(kW, kH));

    adapter->Uninit();
    EXPECT_EQ(glXGetCurrentContext(), nullptr) << "the window and its context are gone";
    EXPECT_EQ(kit.Calls("fuDestroyAllItems").size(), 2u);
    frame = Frame(kW, kH);
    EXPECT_TRUE(adapter->Transform(frame.data(), kW, kH));
    EXPECT_EQ(frame, Frame(kW, kH));
    CProcessorFactory::DestroyNamaEffects(adapter);
    CProcessorFactory::DestroyNamaEffects(nullptr);
  }).join();
}

}  // namespace
