// The system's own camera device, registered as an installation would register it, appears in the
// capture library's camera lists (in the engine's marked as not to be offered, being the system's own
// output) and opens by its title through the library, delivering pictures (its placeholder, as no
// producer runs).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "capture/capture.h"
#include "dshow/FilterRegistry.h"
#include "edition.h"
#include "temp_folder.h"
#include "win32/base.h"

namespace {

const std::wstring kTitle = EDITION_WIDE(EDITION_COMPANION_CAMERA_TITLE);

void CopyInto(const std::string& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to.parent_path());
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

TEST(RegisteredCameraDevice, IsListedAndOpensByItsTitle) {
  TempFolder dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.path().c_str()};
  // The installation layout: the device one folder below the (absent) desktop application.
  const std::filesystem::path root = dir.path();
  CopyInto(Win32ExecutableDir() + "/x64/Lensfeed64.so", root / "x64/Lensfeed64.so");
  CopyInto(Win32ExecutableDir() + "/Skin/img/LensfeedBk.png", root / "Skin/img/LensfeedBk.png");

  // Whether the engine's list holds the device, and whether it is marked hidden there.
  auto listed = [](bool* hidden) {
    cap::CameraInfo* list = nullptr;
    cap::get_camera_list(&list);
    bool found = false;
    for (const cap::CameraInfo* n = list; n; n = n->next) {
      if (std::wstring(n->name) != kTitle) continue;
      found = true;
      *hidden = n->hidden != 0;
    }
    cap::delete_camera_info(list);
    return found;
  };
  bool hidden = false;
  EXPECT_FALSE(listed(&hidden));
  ASSERT_EQ(DShowRegisterModule((root / "x64/Lensfeed64.so").string(), false), S_OK);
  EXPECT_TRUE(listed(&hidden));
  EXPECT_TRUE(hidden);
  bool enumerated = false;
  for (const cap::DeviceInfo& d : cap::DeviceEnumerator(0).get_devices(false)) enumerated |= d.name == kTitle;
  EXPECT_TRUE(enumerated);

  cap::CameraOutputInfo* formats = nullptr;
  EXPECT_EQ(cap::get_camera_formats(kTitle.c_str(), &formats), 16);
  for (const cap::CameraOutputInfo* f = formats; f; f = f->next) EXPECT_EQ(std::wstring(f->format), L"RGB24");
  cap::delete_camera_outputinfo(formats);

  // Opened as the assistant opens it: by its title, at the channel's size.
  cap::Capture* camera = cap::create_capture_camera(kTitle.c_str(), 0, nullptr, 640, 480, 15, nullptr, 0);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(camera->Open(), 0);
  EXPECT_EQ(camera->GetFormat(), cap::kCameraFormatRGB24);
  EXPECT_EQ(camera->GetWidth(), 640);
  EXPECT_EQ(camera->GetHeight(), 480);
  ASSERT_TRUE(camera->Start());
  int64_t stamp = -1;
  for (int i = 0; i < 300 && stamp < 1; ++i) {
    Sleep(10);
    stamp = camera->GetFrameStamp();
  }
  EXPECT_GE(stamp, 1) << "samples keep arriving";
  std::vector<uint8_t> frame(((24 * 64 + 31) & ~31) / 8 * 48, 0);
  EXPECT_GE(camera->ReadFrame(frame.data(), 1, 64, 48, 0, 0, 64, 48, 0), 0);
  cap::delete_capture(camera);

  ASSERT_EQ(DShowRegisterModule((root / "x64/Lensfeed64.so").string(), true), S_OK);
  EXPECT_FALSE(listed(&hidden));
  EXPECT_EQ(cap::create_capture_camera(kTitle.c_str(), 0, nullptr, 640, 480, 15, nullptr, 0), nullptr);
}

}  // namespace
