// The camera manager on its worker thread: use-counted opens and closes by stream id, applied and
// re-applied configurations, failures reaching the main window's queue while the source registry
// draws the camera's fallback pictures, and destruction while the worker is inside a slow open.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/sources/CCameraManager.h"
#include "core/sources/CSourceStreamsManager.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/StreamsMessages.h"
#include "tests/test_camera_support.h"

using namespace camera_test;
using picture_test::MakeFrame;
using picture_test::Near;
using picture_test::PixelAt;
using picture_test::WaitFor;

namespace {

constexpr UINT kCameraError = 0x2C05;

class CameraManagerTest : public SyntheticCameraFixture {
 protected:
  // Waits (bounded) for `count` messages of `id` and returns them all.
  std::vector<WPARAM> TakeAtLeast(UINT id, size_t count) {
    std::vector<WPARAM> all;
    WaitFor([&] {
      for (WPARAM w : window.Take(id)) all.push_back(w);
      return all.size() >= count;
    });
    return all;
  }
  // The width of the stream's raw frame: the crop of its camera's current size (target 4:3).
  int RawWidth(CCameraManager& cameras, uint32_t id) {
    CFrameBuffer raw;
    cameras.GetRawFrame(id, &raw);
    return raw.width;
  }
};

TEST_F(CameraManagerTest, OpensAreCountedPerStreamAndCloseOnTheLastRelease) {
  CCameraManager cameras(window.hwnd());
  const CameraConfigs a = Config(L"Cam A", 320, 240);
  EXPECT_FALSE(cameras.QueueOpen(101, &a));
  EXPECT_FALSE(cameras.QueueOpen(101, &a));
  EXPECT_FALSE(cameras.QueueClose(101));
  EXPECT_EQ(TakeAtLeast(UWM_STREAMS_CAMERA_STATE, 1), (std::vector<WPARAM>{1}));
  // Both opens and the first close ran: one use is left.
  ASSERT_TRUE(WaitFor([&] {
    CameraConfigs stored{};
    return cameras.GetCameraConfig(101, &stored) && cameras.IsOpened(101);
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_TRUE(cameras.IsOpened(101));
  EXPECT_EQ(cameras.FindStream(L"Cam A"), 101u);
  EXPECT_EQ(cameras.FindStream(L"cam a"), 0u) << "names compare exactly";
  cameras.QueueClose(101);
  // The close and the camera's own end both report the closed state.
  EXPECT_EQ(TakeAtLeast(UWM_STREAMS_CAMERA_STATE, 2), (std::vector<WPARAM>{0, 0}));
  EXPECT_FALSE(cameras.IsOpened(101));
  EXPECT_EQ(cameras.FindStream(L"Cam A"), 0u);
  CameraConfigs kept{};
  EXPECT_TRUE(cameras.GetCameraConfig(101, &kept)) << "the configuration outlives the camera";

  // Stream 0 closes every camera.
  const CameraConfigs b = Config(L"Cam B", 160, 120, L"MJPEG");
  cameras.QueueOpen(102, &a);
  cameras.QueueOpen(103, &b);
  EXPECT_EQ(TakeAtLeast(UWM_STREAMS_CAMERA_STATE, 2), (std::vector<WPARAM>{1, 1}));
  cameras.QueueClose(0);
  EXPECT_EQ(TakeAtLeast(UWM_STREAMS_CAMERA_STATE, 4), (std::vector<WPARAM>{0, 0, 0, 0}));
  EXPECT_FALSE(cameras.IsOpened(102));
  EXPECT_FALSE(cameras.IsOpened(103));
}

TEST_F(CameraManagerTest, AppliedConfigurationIsNotStoredAndReopenUsesTheStoredOne) {
  CCameraManager cameras(window.hwnd());
  const CameraConfigs small = Config(L"Cam A", 320, 240), large = Config(L"Cam A", 640, 480);
  cameras.QueueOpen(101, &small);
  TakeAtLeast(UWM_STREAMS_CAMERA_STATE, 1);
  const RECT target{0, 0, 400, 300};
  cameras.SetTargetRect(101, &target);
  ASSERT_TRUE(WaitFor([&] { return cameras.HasNewFrame(101); }));
  EXPECT_EQ(RawWidth(cameras, 101), 320);

  cameras.QueueApplyConfig(101, &large);
  EXPECT_EQ(TakeAtLeast(UWM_STREAMS_CAMERA_STATE, 1), (std::vector<WPARAM>{1}));
  EXPECT_EQ(RawWidth(cameras, 101), 640);
  CameraConfigs stored{};
  ASSERT_TRUE(cameras.GetCameraConfig(101, &stored));
  EXPECT_EQ(stored.width, 320);

  cameras.QueueReopen(101);
  EXPECT_EQ(TakeAtLeast(UWM_STREAMS_CAMERA_STATE, 1), (std::vector<WPARAM>{1}));
  EXPECT_EQ(RawWidth(cameras, 101), 320);
  // A stream without camera: nothing happens and nothing is posted.
  cameras.QueueApplyConfig(555, &large);
  cameras.QueueReopen(556);
  cameras.QueueClose(557);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_TRUE(window.Take(UWM_STREAMS_CAMERA_STATE).empty());
  EXPECT_EQ(cameras.RenderTexture(555, 1, nullptr, nullptr, nullptr, false), E_FAIL);
  EXPECT_FALSE(cameras.HasNewFrame(555));
}

TEST_F(CameraManagerTest, FailingDevicesPostTheirCodeAndTheRegistryDrawsTheFallback) {
  CSourceStreamsManager registry(window.hwnd());
  // Whether the stream's slot shows `expected` (bounded wait: the reserved pictures load on their own
  // thread); the CPU path always reports success and fit 0 for a camera.
  auto shows = [&](uint32_t id, Bgr expected, int tolerance) {
    CFrameBuffer frame;
    Bgr colour{1, 2, 3};
    const bool seen = WaitFor([&] {
      MakeFrame(&frame, 54, 96, 0x11);
      const RECT rect{0, 0, 54, 96};
      EXPECT_TRUE(registry.GetStreamFrame(id, &frame, &rect, false));
      colour = PixelAt(frame, 10, 20);
      return Near(colour, expected, tolerance);
    });
    EXPECT_EQ(frame.fitMode, 0);
    if (!seen) ADD_FAILURE() << "shows " << colour << ", not " << expected;
    return seen;
  };

  const CameraConfigs broken = Config(L"Broken Cam", 320, 240);
  EXPECT_FALSE(registry.OpenCamera(1, &broken));
  EXPECT_EQ(registry.GetStreamType(1), static_cast<uint32_t>(StreamTypeCamera));
  EXPECT_EQ(TakeAtLeast(kCameraError, 1), (std::vector<WPARAM>{2}));
  EXPECT_FALSE(registry.IsStreamActive(1));
  EXPECT_TRUE(shows(1, kCameraErrorColour, 30));
  registry.SetLayoutMode(LAYOUT_GAME_CAMERA);
  EXPECT_TRUE(shows(1, picture_test::kGameDefaultColour, 16)) << "game modes skip the kind picture";
  registry.SetLayoutMode(LAYOUT_FULL);

  // A working camera that is unplugged while it runs falls back the same way, without a crash.
  const CameraConfigs good = Config(L"Cam A", 160, 120);
  registry.OpenCamera(101, &good);
  EXPECT_EQ(TakeAtLeast(UWM_STREAMS_CAMERA_STATE, 1), (std::vector<WPARAM>{1}));
  EXPECT_TRUE(registry.IsStreamActive(101));
  EXPECT_EQ(registry.FindCameraStream(L"Cam A"), 101u);
  registry.SetProcessed(101, true);
  EXPECT_TRUE(shows(101, kTopLeft, 40));
  cap::set_synthetic_camera_lost(L"Cam A", true);
  ASSERT_TRUE(WaitFor([&] { return !registry.IsStreamActive(101); }));
  EXPECT_TRUE(shows(101, kCameraErrorColour, 30));
  registry.ReleaseStream(101);
  EXPECT_EQ(registry.GetStreamType(101), 0u);
  // The close and the camera's own end both report the closed state.
  EXPECT_EQ(TakeAtLeast(UWM_STREAMS_CAMERA_STATE, 2), (std::vector<WPARAM>{0, 0}));
}

TEST_F(CameraManagerTest, FramesAreServedWhileCamerasOpenAndClose) {
  CCameraManager cameras(window.hwnd());
  const CameraConfigs a = Config(L"Cam A", 160, 120), b = Config(L"Cam B", 320, 240, L"MJPEG");
  std::atomic<bool> stop{false};
  std::thread output([&] {
    CFrameBuffer frame, raw;
    MakeFrame(&frame, 64, 64);
    const RECT rect{0, 0, 64, 64};
    while (!stop.load()) {
      cameras.SetProcessed(201, true);
      cameras.GetFrame(201, &frame, &rect, false);
      if (cameras.HasNewFrame(201)) cameras.GetRawFrame(201, &raw);
      cameras.PutProcessedFrame(201, &frame);
      cameras.SetTargetRect(201, &rect);
      cameras.SetSlimLevel(10);
    }
  });
  for (int i = 0; i < 4; ++i) {
    cameras.QueueOpen(201, &a);
    cameras.QueueApplyConfig(201, &b);
    cameras.QueueReopen(201);
    cameras.QueueClose(201);
  }
  // 16 operations at one per pass, the last a close.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_TRUE(WaitFor([&] { return !cameras.IsOpened(201); }));
  stop.store(true);
  output.join();
}

TEST_F(CameraManagerTest, DestroyingTheManagerWhileItsWorkerOpensIsSafe) {
  const CameraConfigs slow = Config(L"Slow Cam", 160, 120), a = Config(L"Cam A", 160, 120);
  const int opensBefore = cap::get_synthetic_opens_started(L"Slow Cam");
  {
    CCameraManager cameras(window.hwnd());
    cameras.QueueOpen(201, &slow);
    for (uint32_t id = 202; id < 210; ++id) cameras.QueueOpen(id, &a);  // never run: dropped, freed
    // The worker is inside the open (it lasts 300 ms) when the manager goes.
    ASSERT_TRUE(WaitFor([&] { return cap::get_synthetic_opens_started(L"Slow Cam") > opensBefore; }));
  }
  // The destructor waited for the open: its message is already here. The slow camera opened, then
  // closed with the manager; nothing else opened, nothing follows.
  EXPECT_EQ(window.Take(UWM_STREAMS_CAMERA_STATE), (std::vector<WPARAM>{1, 0, 0}));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(window.Take(UWM_STREAMS_CAMERA_STATE).empty());
}

}  // namespace
