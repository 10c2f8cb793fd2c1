// The main window with its real pages, in each output orientation at the size that orientation
// gives it, and the settings window with its pages: each page a user can switch to fits what a person
// sees (the check of SkinFit.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../SkinFit.h"
#include "MasterWndFixture.h"
#include "system/CSystemWnd.h"

namespace {

struct Orientation {
  int cameraWidth, cameraHeight;
  int clientWidth;
};

class SkinFitWindow : public MasterWndTest, public ::testing::WithParamInterface<Orientation> {
 protected:
  void BeforeCreate() override {
    std::ofstream(std::filesystem::path(Win32UserDataDir()) / "camera.json")
        << R"({"camera": {"width": )" << GetParam().cameraWidth << R"(, "height": )" << GetParam().cameraHeight
        << R"(, "fps": 15}})";
  }
};

TEST_P(SkinFitWindow, EveryPageOfTheMainAndSettingsWindowsFits) {
  ASSERT_TRUE(driver_->PumpUntil([&] { return ClientWidth() == GetParam().clientWidth; }));
  RECT client{};
  GetClientRect(Hwnd(), &client);
  ASSERT_EQ(client.bottom, 660);
  const std::string where = "main window " + std::to_string(client.right) + " x " + std::to_string(client.bottom);
  // Each page as laid out is saved beside the test program for a reviewer.
  const std::string pictures = Win32ExecutableDir() + "/screenshots/skins";
  for (const std::string& fault :
       skinfit::FindFaults(&window_->GetPaintManager(), client.right, client.bottom, where, pictures))
    ADD_FAILURE() << fault;

  CSystemWnd* settings = window_->GetSystemWnd();
  ASSERT_NE(settings, nullptr);
  const SIZE size = settings->GetPaintManager().GetInitSize();
  for (const std::string& fault :
       skinfit::FindFaults(&settings->GetPaintManager(), size.cx, size.cy, "settings window", pictures))
    ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Orientations, SkinFitWindow,
                         ::testing::Values(Orientation{1280, 720, 965}, Orientation{540, 960, 753}),
                         [](const auto& info) {
                           return info.param.clientWidth == 965 ? std::string("Landscape") : std::string("Portrait");
                         });

}  // namespace
