// The engine with a camera, end to end on the X server (Xvfb, Mesa): the synthetic camera opened as the
// main camera, the threads started in the application's order, the picture retouched by the face kit
// module of this build on the GPU and the CPU path and read by another process, the red-cyan picture
// of the 3D channel, the window that follows the face in portrait output, and cameras bound to
// custom-layout elements.
#include <algorithm>
#include <cwchar>
#include <set>

#include "capture/capture.h"
#include "edition.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/StreamsMessages.h"
#include "protocol/QueueMessages.h"
#include "tests/engine/engine_camera_support.h"

using namespace engine_test;
using preview_test::Near;

namespace {

const std::wstring kChannel = L"SHM_PARTNER_LENSFEED_DATA_" EDITION_WIDE(EDITION_WORD_UPPER);
const std::wstring k3DChannel = kChannel + L"_3D";

// Pixels between the red and the green quarter (rows 60 to 200, columns 150 to 420) that are neither:
// the width of the edge, which smoothing widens.
int Mixed(const std::function<uint32_t(int, int)>& at) {
  int n = 0;
  for (int y = 60; y < 200; y += 20) {
    for (int x = 150; x < 420; ++x) {
      const uint32_t c = at(x, y);
      const int r = int(c >> 16), g = int((c >> 8) & 255);
      n += (r > 40 && r < 215) || (g > 40 && g < 215);
    }
  }
  return n;
}

class EngineCamera : public CameraEngineFixture {
 protected:
  // The 640 x 480 camera over the whole portrait output, retouched, with the threads started and its
  // picture shown.
  void StartPortraitCamera() {
    SetFaceKitPaths();
    // The camera configuration makes the output portrait (the last one applied lives for the
    // process, so a landscape one goes first).
    engine_->SetLayoutMode(LAYOUT_FULL);
    engine_->ApplyCameraConfig(L"", 960, 540, 15);
    engine_->ApplyCameraConfig(L"", 540, 960, 15);
    const CameraConfigs config = camera_test::Config(L"Cam A", 640, 480, L"YUY2");
    engine_->OpenCamera(&config);
    ASSERT_TRUE(CameraOpened());
    ASSERT_NO_FATAL_FAILURE(StartThreads());
    ASSERT_TRUE(OutputShows([](const Output& o) { return ShowsPattern(o); }));
  }
};

TEST_F(EngineCamera, LiveCameraFramesAreRetouchedOnBothPathsAndReachAnotherProcess) {
  SetFaceKitPaths();
  engine_->SetLayoutMode(LAYOUT_FULL);
  const CameraConfigs config = camera_test::Config(L"Cam A", 640, 480, L"YUY2");
  engine_->OpenCamera(&config);
  ASSERT_TRUE(CameraOpened());
  CameraConfigs stored{};
  ASSERT_TRUE(engine_->GetCameraStreamInfo(StreamTypeCamera, &stored));
  EXPECT_STREQ(stored.name, L"Cam A");
  ChannelWatch watch3D(k3DChannel);
  ASSERT_TRUE(watch3D.ok());
  const uint64_t tick3D = watch3D.Tick();

  // Before the beauty thread runs the main camera is not retouched, and the output shows the
  // camera's error picture in its place.
  EXPECT_FALSE(engine_->HasFirstFrame());
  engine_->StartOutputThread();
  ASSERT_TRUE(WaitLong([&] { return engine_->HasFirstFrame(); }));
  EXPECT_TRUE(OutputShows([](const Output& o) { return Near(o.At(270, 100), kCameraError, 12); }));
  engine_->StartComposeThread();
  engine_->StartQueueReceiveThread();
  ASSERT_TRUE(OutputShows([](const Output& o) { return ShowsPattern(o); }));

  // Another process reads live camera frames: the bar moves through the middle band.
  ChannelFrame first;
  ASSERT_TRUE(ReadInOtherProcess(kChannel, &first));
  ASSERT_EQ(first.header.width, kOutW);
  ASSERT_EQ(first.header.height, kOutH);
  EXPECT_TRUE(ShowsPattern([&](int x, int y) { return first.At(x, y); }));
  // The bar crosses the camera's window now and then (every five seconds at 15 frames a second):
  // the reader sees it at more than one place.
  auto bar = [](const ChannelFrame& f) {
    for (int x = 0; x < kOutW; ++x) {
      if (f.At(x, 420) == 0 || Near(f.At(x, 420), 0, 60)) return x;
    }
    return -1;
  };
  std::set<int> places{bar(first)};
  for (int i = 0; i < 60 && places.size() < 3; ++i) {
    ChannelFrame later;
    ASSERT_TRUE(ReadInOtherProcess(kChannel, &later));
    places.insert(bar(later));
  }
  EXPECT_GE(places.size(), 3u) << "the camera picture stands still";

  // The kit's smoothing (beauty parameter 3) blurs the edge between the top quarters, on both paths;
  // at 0 the edge is sharp again. The 3D channel is left alone all the while.
  for (const bool gpu : {true, false}) {
    SCOPED_TRACE(gpu ? "GPU path" : "CPU path");
    engine_->SetAcceleration(gpu);
    auto edge = [](const Output& o) { return Mixed([&](int x, int y) { return o.At(x, y); }); };
    ASSERT_TRUE(OutputShows([&](const Output& o) { return edge(o) < 28 && ShowsPattern(o); }));
    engine_->SetBeautyParam(3, 255);
    EXPECT_TRUE(OutputShows([&](const Output& o) { return edge(o) > 45; }));
    ChannelFrame retouched;
    ASSERT_TRUE(ReadInOtherProcess(kChannel, &retouched));
    EXPECT_GT(Mixed([&](int x, int y) { return retouched.At(x, y); }), 45);
    engine_->SetBeautyParam(3, 0);
    EXPECT_TRUE(OutputShows([&](const Output& o) { return edge(o) < 28; }));
  }
  // (Engines of other test runs on this machine may write the channel too.)
  EXPECT_FALSE(watch3D.Tick() != tick3D && watch3D.Producer() == static_cast<uint64_t>(getpid()))
      << "the 3D channel was written without the assistant's request";
}

// A beauty pass that cannot process the main camera at all leaves it unprocessed: the output composes
// the live camera picture, on either path, instead of the camera's error picture.
TEST_F(EngineCamera, AMainCameraThatTheBeautyPassCannotProcessIsComposedUnprocessed) {
  const struct {
    const char* name;
    bool gpu;
    bool kitFound;
  } cases[] = {{"no face kit, GPU path", true, false},
               {"no face kit, CPU path", false, false},
               {"the kit's set-up fails, GPU path", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) {  // a fresh engine for each case
      CSorvelStreamsFactory::Destroy(engine_);
      kit_.Reset();
      engine_ = CSorvelStreamsFactory::Create(windows_->main(), windows_->preview());
      ASSERT_NE(engine_, nullptr);
    }
    if (c.kitFound) {
      SetFaceKitPaths();
      kit_.SetSetupResult(0);
    } else {
      const std::wstring missing = Utf8ToWide(folder_ / "no-such-kit.so");
      engine_->SetFaceKitPaths(nullptr, missing.c_str(), nullptr, nullptr);
    }
    engine_->SetAcceleration(c.gpu);
    engine_->SetLayoutMode(LAYOUT_FULL);
    const CameraConfigs config = camera_test::Config(L"Cam A", 640, 480, L"YUY2");
    engine_->OpenCamera(&config);
    ASSERT_TRUE(CameraOpened());
    ASSERT_NO_FATAL_FAILURE(StartThreads());
    EXPECT_TRUE(OutputShows([](const Output& o) { return ShowsPattern(o); }));
  }
}

TEST_F(EngineCamera, TheThreeDChannelGetsRedCyanFramesWhileTheAssistantAsksForThem) {
  SetFaceKitPaths();
  const CameraConfigs config = camera_test::Config(L"Cam A", 640, 480, L"MJPEG");
  engine_->OpenCamera(&config);
  ASSERT_TRUE(CameraOpened());
  ASSERT_NO_FATAL_FAILURE(StartThreads());
  ASSERT_TRUE(OutputShows([](const Output& o) { return ShowsPattern(o); }));

  // The assistant asks for the 3D stream through the application's queue.
  engine_->Set3DOutput(true);
  const int32_t on = 1;
  ASSERT_EQ(engine_->SendQueueMessage(nullptr, MSG_ASSISTANT_3D_STREAM, 0, &on, sizeof on), 0);
  ASSERT_TRUE(WaitLong([&] { return engine_->Is3DOutputActive(); }));
  engine_->Set3DParams(100, 0);
  ChannelWatch watch3D(k3DChannel);
  ASSERT_TRUE(watch3D.ok());
  ASSERT_TRUE(watch3D.WaitWrites(2));

  // Blue and green from column c, red from column c + 100, the columns stretched over the width.
  ChannelFrame red3D;
  ASSERT_TRUE(ReadInOtherProcess(k3DChannel, &red3D));
  ASSERT_EQ(red3D.header.width, kOutW);
  ASSERT_EQ(red3D.header.height, kOutH);
  const Output plain = Read();
  int wrong = 0, fringe = 0;
  for (int x = 0; x < kOutW; ++x) {
    const int c = (kOutW - 100) * x / kOutW;
    const uint32_t expected = (plain.At(c + 100, 100) & 0xFF0000) | (plain.At(c, 100) & 0x00FFFF);
    wrong += !Near(red3D.At(x, 100), expected, 24);
    fringe += std::abs(int(red3D.At(x, 100) >> 16) - int(plain.At(x, 100) >> 16)) > 100;
  }
  EXPECT_LT(wrong, 12);
  EXPECT_GT(fringe, 40) << "no red-cyan fringe";

  // Shifts outside the picture are kept inside it: the frames go on.
  engine_->Set3DParams(1 << 30, -(1 << 30));
  EXPECT_TRUE(watch3D.WaitWrites(3));
  engine_->Set3DParams(-7, 5000);
  EXPECT_TRUE(watch3D.WaitWrites(3));

  // The assistant's stream ends: the channel keeps its last picture.
  const int32_t off = 0;
  ASSERT_EQ(engine_->SendQueueMessage(nullptr, MSG_ASSISTANT_3D_STREAM, 0, &off, sizeof off), 0);
  ASSERT_TRUE(WaitLong([&] { return !engine_->Is3DOutputActive(); }));
  watch3D.WaitWrites(1);  // at most the pass in progress
  const uint64_t last = watch3D.Tick();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(watch3D.Tick(), last);
}

// In portrait output the camera's window (a 264-pixel-wide crop of the 640-pixel picture) moves
// toward the face while it is near an edge of the retouched picture: to the picture's right end (the
// top all green) for a face at the left, to its left end (all red) for a face at the right; the
// mirror reverses the direction, and without face-follow the window is centred again.
TEST_F(EngineCamera, ThePortraitWindowFollowsTheFace) {
  ASSERT_NO_FATAL_FAILURE(StartPortraitCamera());

  auto top = [](uint32_t colour) {
    return [colour](const Output& o) { return Near(o.At(20, 100), colour, 40) && Near(o.At(520, 100), colour, 40); };
  };
  // The kit only looks for the face while it retouches something.
  engine_->SetBeautyParam(3, 16);
  kit_.SetFaceBox(0.0, 0.3, 0.08, 0.6);
  EXPECT_TRUE(OutputShows(top(kGreen)));
  kit_.SetFaceBox(0.92, 0.3, 1.0, 0.6);
  EXPECT_TRUE(OutputShows(top(kRed)));
  engine_->SetMirror(true, false);
  EXPECT_TRUE(OutputShows(top(kGreen)));
  // The face in the middle stops the window where it is.
  kit_.ResetFaceBox();
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(top(kGreen)(Read()));
  engine_->SetComposeEnabled(false);
  // Mirrored and centred: green on the left, red on the right.
  EXPECT_TRUE(
      OutputShows([](const Output& o) { return Near(o.At(20, 100), kGreen, 40) && Near(o.At(520, 100), kRed, 40); }));
}

// The face rectangle is in pixels of the retouched picture, which is as wide as the camera's place:
// the margins it is compared with are a tenth of that width, wherever the place lies. A face at the
// right edge of an element on the output's right half moves the window (a 128-pixel-wide crop) to the
// picture's left end: the element's top turns all red.
TEST_F(EngineCamera, AnElementsWindowFollowsAFaceAtTheElementsOwnEdge) {
  SetFaceKitPaths();
  engine_->ApplyCameraConfig(L"", 960, 540, 15);
  engine_->ApplyCameraConfig(L"", 540, 960, 15);
  engine_->SetLayoutMode(LAYOUT_CUSTOM);
  const CameraConfigs config = camera_test::Config(L"Cam A", 640, 480, L"YUY2");
  const unsigned element = engine_->GenItemID();
  const RECT rightHalf{kOutW / 2, 0, kOutW, kOutH};
  engine_->BindCameraToRect(element, &rightHalf, &config);
  ASSERT_TRUE(CameraOpened());
  ASSERT_TRUE(engine_->SelectRect(element));
  engine_->SetRectFlag(element, true);
  ASSERT_NO_FATAL_FAILURE(StartThreads());
  // The kit only looks for the face while it retouches something.
  engine_->SetBeautyParam(3, 16);
  auto top = [](uint32_t left, uint32_t right) {
    return [=](const Output& o) { return Near(o.At(290, 100), left, 40) && Near(o.At(520, 100), right, 40); };
  };
  ASSERT_TRUE(OutputShows(top(kRed, kGreen))) << "the window starts at the picture's middle";
  kit_.SetFaceBox(0.92, 0.3, 1.0, 0.6);
  EXPECT_TRUE(OutputShows(top(kRed, kRed)));
}

// In portrait output with face-follow on (the face in the middle: the window stays where it is put),
// a window of another width starts at the centre again. A quarter turn and game live's small camera
// each widen the window to the whole 640-pixel picture; back from either, the 264-pixel window shows
// the camera's middle in the output's middle, not the picture's left end, where the wide window was
// pushed to.
TEST_F(EngineCamera, AWindowOfAnotherWidthStartsAtTheCentre) {
  ASSERT_NO_FATAL_FAILURE(StartPortraitCamera());
  // The quarters, and their edge in the middle: red just left of it, green just right.
  auto centred = [](const Output& o) {
    return ShowsPattern(o) && Near(o.At(230, 100), kRed, 40) && Near(o.At(310, 100), kGreen, 40);
  };
  ASSERT_TRUE(OutputShows(centred));
  ChannelWatch watch(kChannel);
  ASSERT_TRUE(watch.ok());
  struct Change {
    const char* name;
    std::function<void()> away, back;
  };
  const Change changes[] = {
      {"a quarter turn", [&] { engine_->SetCameraRotation(90); }, [&] { engine_->SetCameraRotation(0); }},
      {"game live's arrangement", [&] { engine_->SetLayoutMode(LAYOUT_GAME_CAMERA); },
       [&] { engine_->SetLayoutMode(LAYOUT_FULL); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    change.away();
    // Each change shows at once; its window is read by the beauty passes of the frames after it (till
    // then the output may show the last frame processed before it, game live's centred too).
    EXPECT_TRUE(OutputShows([&](const Output& o) { return !centred(o); }));
    EXPECT_TRUE(watch.WaitWrites(4));
    change.back();
    EXPECT_TRUE(watch.WaitWrites(4));
    EXPECT_TRUE(OutputShows(centred));
  }
}

TEST_F(EngineCamera, CamerasBoundToElementsShareStreamsAndCropToTheirRectangles) {
  SetFaceKitPaths();
  engine_->SetLayoutMode(LAYOUT_CUSTOM);
  const CameraConfigs a = camera_test::Config(L"Cam A", 640, 480, L"YUY2");
  const unsigned first = engine_->GenItemID();
  const RECT topHalf{0, 0, kOutW, kOutH / 2};
  // The outcome of an open arrives as the camera's message: the bind itself reports false.
  EXPECT_FALSE(engine_->BindCameraToRect(first, &topHalf, &a));
  EXPECT_FALSE(engine_->BindCameraToRect(0, &topHalf, &a));
  const unsigned stream = engine_->GetRectStreamId(first);
  EXPECT_GE(stream, 101u);
  EXPECT_EQ(engine_->GetRectType(first), StreamTypeCamera);
  ASSERT_TRUE(CameraOpened());
  ASSERT_TRUE(WaitLong([&] { return engine_->IsRectStreamActive(first); }));
  CameraConfigs stored{};
  ASSERT_TRUE(engine_->GetCameraStreamInfo(stream, &stored));
  EXPECT_STREQ(stored.name, L"Cam A");
  EXPECT_FALSE(engine_->GetCameraStreamInfo(stream, nullptr));

  // The same camera again on the same element only updates it: the rectangle stays.
  const RECT elsewhere{10, 10, 100, 100};
  engine_->BindCameraToRect(first, &elsewhere, &a);
  RECT rect{};
  engine_->GetRect(&rect, first);
  EXPECT_EQ(rect.bottom, kOutH / 2);
  EXPECT_EQ(engine_->GetRectStreamId(first), stream);

  // The selected element's camera is retouched and cropped to its element's aspect (540 x 480 from
  // the 640 x 480 picture): the four quarters fill the top half.
  ASSERT_TRUE(engine_->SelectRect(first));
  engine_->SetRectFlag(first, true);
  ASSERT_NO_FATAL_FAILURE(StartThreads());
  EXPECT_TRUE(OutputShows([](const Output& o) {
    return Near(o.At(20, 20), kRed, 40) && Near(o.At(520, 20), kGreen, 40) && Near(o.At(20, 460), kBlue, 40) &&
           Near(o.At(520, 460), kWhite, 40);
  }));

  // A second element showing the same camera shares its stream.
  const unsigned second = engine_->GenItemID();
  engine_->BindCameraToRect(second, nullptr, &a);
  EXPECT_EQ(engine_->GetRectStreamId(second), stream);
  EXPECT_EQ(engine_->GetRectType(second), StreamTypeCamera);

  // A camera that refuses to open reports its code; the output goes on.
  const CameraConfigs broken = camera_test::Config(L"Broken Cam", 640, 480, L"YUY2");
  engine_->OpenCamera(&broken);
  EXPECT_TRUE(WaitLong([&] {
    const auto errors = TakeMessages(windows_->main(), UWM_STREAMS_CAMERA_ERROR);
    return std::find(errors.begin(), errors.end(), WPARAM{2}) != errors.end();
  }));
  ChannelWatch watch(kChannel);
  EXPECT_TRUE(watch.ok() && watch.WaitWrites(2));
}

// Two elements showing one camera share its stream: the camera stays open and shown while either
// element is left, and closes with the last one.
TEST_F(EngineCamera, ASharedCameraStaysWhileAnyElementShowsItAndClosesWithTheLast) {
  SetFaceKitPaths();
  engine_->SetLayoutMode(LAYOUT_CUSTOM);
  const CameraConfigs a = camera_test::Config(L"Cam A", 640, 480, L"YUY2");
  const unsigned top = engine_->GenItemID(), bottom = engine_->GenItemID();
  const RECT topHalf{0, 0, kOutW, kOutH / 2}, bottomHalf{0, kOutH / 2, kOutW, kOutH};
  engine_->BindCameraToRect(top, &topHalf, &a);
  // The second element finds the camera's stream once the camera manager has opened it.
  ASSERT_TRUE(CameraOpened());
  engine_->BindCameraToRect(bottom, &bottomHalf, &a);
  const unsigned stream = engine_->GetRectStreamId(top);
  ASSERT_EQ(engine_->GetRectStreamId(bottom), stream);
  ASSERT_NO_FATAL_FAILURE(StartThreads());
  // The four quarters of the picture in the half that begins at row y0.
  auto halfShowsCamera = [](const Output& o, int y0) {
    return Near(o.At(20, y0 + 20), kRed, 40) && Near(o.At(520, y0 + 20), kGreen, 40) &&
           Near(o.At(20, y0 + 460), kBlue, 40) && Near(o.At(520, y0 + 460), kWhite, 40);
  };
  ASSERT_TRUE(OutputShows([&](const Output& o) { return halfShowsCamera(o, 0) && halfShowsCamera(o, kOutH / 2); }));
  auto listed = [&] {
    std::vector<std::pair<uint32_t, uint32_t>> streams;
    engine_->GetStreamList(&streams);
    return std::find(streams.begin(), streams.end(), std::make_pair(uint32_t{stream}, uint32_t{StreamTypeCamera})) !=
           streams.end();
  };

  // The top element goes. Its close runs on the camera manager's worker (a request every 33 ms):
  // after a few of its passes the camera is still open and the bottom element still shows it.
  ASSERT_TRUE(engine_->RemoveRect(top));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(engine_->IsSourceActive(stream));
  EXPECT_TRUE(listed());
  const auto early = TakeMessages(windows_->main(), UWM_STREAMS_CAMERA_STATE);
  EXPECT_EQ(std::find(early.begin(), early.end(), WPARAM{0}), early.end()) << "the camera closed";
  EXPECT_TRUE(halfShowsCamera(Read(), kOutH / 2));

  // The last element goes: the camera closes and its stream is gone.
  ASSERT_TRUE(engine_->RemoveRect(bottom));
  EXPECT_TRUE(WaitLong([&] {
    const auto states = TakeMessages(windows_->main(), UWM_STREAMS_CAMERA_STATE);
    return std::find(states.begin(), states.end(), WPARAM{0}) != states.end();
  })) << "the camera stayed open";
  EXPECT_FALSE(engine_->IsSourceActive(stream));
  EXPECT_FALSE(listed());
}

}  // namespace
