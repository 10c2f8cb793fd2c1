// Shared pieces of the camera tests: synthetic cameras of the tests' own (the library's table is put
// back afterwards), camera configurations and the pattern's colours.
#pragma once

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "partner_streams/CameraConfigs.h"
#include "tests/test_picture_support.h"

namespace camera_test {

using picture_test::Bgr;

// The synthetic pattern's quarters (capture.h): top left red, top right green, bottom left blue,
// bottom right white.
constexpr Bgr kTopLeft{0, 0, 255}, kTopRight{0, 255, 0}, kBottomLeft{255, 0, 0}, kBottomRight{255, 255, 255};
// The camera error picture (reserved picture 60) and the game default (55).
constexpr Bgr kCameraErrorColour{36, 36, 110};

inline CameraConfigs Config(const wchar_t* name, int width, int height, const wchar_t* format = L"YUY2", int number = 0,
                            int fps = 30) {
  CameraConfigs config{};
  std::wcsncpy(config.name, name, 255);
  std::wcsncpy(config.format, format, 63);
  config.number = number;
  config.width = width;
  config.height = height;
  config.fps = fps;
  return config;
}

// Installs the tests' synthetic cameras: "Cam A" and "Cam B" (YUY2 and MJPEG), "Broken Cam" (Open
// fails with 2), "Slow Cam" (Open blocks 300 ms).
class SyntheticCameraFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = cap::get_synthetic_cameras();
    auto spec = [](const wchar_t* name, int error = 0, int delay = 0) {
      cap::SyntheticCameraSpec s;
      s.name = name;
      s.id = std::wstring(L"synthetic:") + name;
      s.formats = {{L"YUY2", 640, 480, 30}, {L"MJPEG", 1280, 720, 30}};
      s.openError = error;
      s.openDelayMs = delay;
      return s;
    };
    cap::set_synthetic_cameras({spec(L"Cam A"), spec(L"Cam B"), spec(L"Broken Cam", 2), spec(L"Slow Cam", 0, 300)});
  }
  void TearDown() override {
    cap::set_synthetic_camera_lost(L"Cam A", false);
    cap::set_synthetic_cameras(saved_);
  }

  picture_test::MainWindow window;

 private:
  std::vector<cap::SyntheticCameraSpec> saved_;
};

}  // namespace camera_test
