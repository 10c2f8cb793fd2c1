// The live-effect test program's world, made once before the effect depository loads its lists: an
// X server of its own, the engine's sound going to SDL's disk driver, a per-user folder with the
// Common and hot-key lists and the panel's lists (some effects on disk, others only on the local
// HTTPS resource server the settings name), and the tone files the tests play.
#pragma once

// Before the X headers that xvfb_display.h brings: Xlib's macros would collide with gtest's names.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HttpTestServer.h"
#include "test_audio_support.h"
#include "xvfb_display.h"

namespace liveeffect_test {

constexpr int kToneHz = 1000;

struct World {
  TempFolder data;
  std::unique_ptr<XvfbDisplay> display;
  std::unique_ptr<HttpTestServer> server;
  // The tone's level in its file, as the device plays it at full volume.
  double fullLevel = 0;
  bool ok = false;

  std::string Device() const { return data / "device.raw"; }
  // The per-user data folder of the program.
  std::string UserFolder() const { return data.path() + "/Quintar/QuintarCam"; }
  // A folder of the user's own files, outside the per-user folder.
  std::string UserFiles() const { return data.path() + "/mine"; }
};

World* GetWorld();

// An animation package's configuration: one white panel of 200 x 60 with a text, standing at the
// output's corner.
extern const char kWhitePanelConfig[];

}  // namespace liveeffect_test
