// Shared pieces of the engine tests that run a synthetic camera as the main camera: the face kit
// module of this build given to the engine, the output picture as this process reads it, the camera
// pattern looked for in it, and a fixture with the camera table, the windows and a live engine.
#pragma once

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engine/CSorvelStreams.h"
#include "nama/NamaTestControl.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "partner_streams/StreamsMessages.h"
#include "quorel/quorel.h"
#include "tests/engine/engine_test_support.h"
#include "tests/test_camera_support.h"
#include "tests/test_preview_support.h"

namespace engine_test {

constexpr int kOutW = 540, kOutH = 960;
// The pattern's colours as 0x00RRGGBB, and the camera's error picture.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
constexpr uint32_t kCameraError = 0x6E2424;

inline std::string KitPath() { return Win32ExecutableDir() + "/nama-6-0.so"; }

// Gives the engine the kit module and its data files (written where pathOf says; the kit reads any
// file that is not empty). Called before the threads start, as the application does.
inline void SetFaceKitPaths(ISorvelStreams* engine, const std::function<std::wstring(const std::string&)>& pathOf) {
  auto write = [&](const std::string& name, const std::string& bytes) {
    const std::wstring path = pathOf(name);
    std::ofstream(WideToUtf8(path), std::ios::binary) << bytes;
    return path;
  };
  const std::wstring tracker = write("v3.bundle", "tracker data");
  const std::wstring beauty = write("face_beautification.bundle", "beauty bundle");
  const std::wstring makeup = write("face_makeup.bundle", "makeup bundle");
  engine->SetFaceKitPaths(tracker.c_str(), Utf8ToWide(KitPath()).c_str(), beauty.c_str(), makeup.c_str());
}

// Whether the main window has been told that a camera opened (waits up to 10 s).
inline bool CameraOpened(HWND mainWindow) {
  return WaitLong([&] {
    const auto states = TakeMessages(mainWindow, UWM_STREAMS_CAMERA_STATE);
    return std::find(states.begin(), states.end(), WPARAM{1}) != states.end();
  });
}

// The output picture as this process reads it, top row first (0x00RRGGBB).
struct Output {
  std::vector<uint8_t> bottomUp;
  uint32_t At(int x, int y) const {
    const uint8_t* p = bottomUp.data() + (kOutH - 1 - y) * FrameStride(kOutW, 24) + x * 3;
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
};

inline Output ReadOutput(ISorvelStreams* engine) {
  Output out;
  out.bottomUp.resize(FrameStride(kOutW, 24) * kOutH);
  unsigned w = kOutW, h = kOutH, bytes = 0;
  dynamic_cast<IVideoDataGetter*>(engine)->GetVideoData(out.bottomUp.data(), &bytes, &w, &h);
  return out;
}

// The camera's picture over the whole output: its four quarters, outside the band where the bar moves.
inline bool ShowsPattern(const std::function<uint32_t(int, int)>& at) {
  using preview_test::Near;
  return Near(at(40, 100), kRed, 40) && Near(at(500, 100), kGreen, 40) && Near(at(40, 900), kBlue, 40) &&
         Near(at(500, 900), kWhite, 40);
}
inline bool ShowsPattern(const Output& o) {
  return ShowsPattern([&](int x, int y) { return o.At(x, y); });
}

// The synthetic cameras of the camera tests, the windows, a queue of this process's own, the kit in
// its fresh state and an engine made through its factory (no thread started).
class CameraEngineFixture : public camera_test::SyntheticCameraFixture {
 protected:
  void SetUp() override {
    camera_test::SyntheticCameraFixture::SetUp();
    windows_ = std::make_unique<preview_test::PreviewWindows>(270, 480);
    ASSERT_NE(Win32GetXWindow(windows_->preview()), 0u) << "no X display (run under xvfb-run)";
    ASSERT_TRUE(QuorelOpen(Utf8ToWide(ownQueue_).c_str()));
    ASSERT_TRUE(kit_.ok()) << "face kit module not found beside the test program";
    kit_.Reset();
    engine_ = CSorvelStreamsFactory::Create(windows_->main(), windows_->preview());
    ASSERT_NE(engine_, nullptr);
  }
  void TearDown() override {
    // With every thread running: Destroy stops and joins them all before anything is freed.
    CSorvelStreamsFactory::Destroy(engine_);
    QuorelClose();
    kit_.ResetFaceBox();
    windows_.reset();
    camera_test::SyntheticCameraFixture::TearDown();
  }

  void SetFaceKitPaths() {
    engine_test::SetFaceKitPaths(engine_, [&](const std::string& name) { return Utf8ToWide(folder_ / name); });
  }
  // The application's start sequence: the output thread, its first frame, then the beauty and queue
  // threads.
  void StartThreads() {
    EXPECT_FALSE(engine_->HasFirstFrame());
    engine_->StartOutputThread();
    ASSERT_TRUE(WaitLong([&] { return engine_->HasFirstFrame(); }));
    engine_->StartComposeThread();
    engine_->StartQueueReceiveThread();
  }
  bool CameraOpened() { return engine_test::CameraOpened(windows_->main()); }
  Output Read() { return ReadOutput(engine_); }
  // Waits until the output satisfies test.
  bool OutputShows(const std::function<bool(const Output&)>& test) {
    return WaitLong([&] { return test(Read()); });
  }

  TempFolder folder_;
  std::unique_ptr<preview_test::PreviewWindows> windows_;
  ISorvelStreams* engine_ = nullptr;
  NamaKitControl kit_{KitPath()};

 private:
  const std::string ownQueue_ = "engine-camera-test-" + std::to_string(getpid());
};

}  // namespace engine_test
