// Camera property files in DevicePropertyPage.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "core/CPropertyPagesSettings.h"
#include "core/SafeFileName.h"

namespace {

using namespace settings_test;
namespace fs = std::filesystem;

using CPropertyPagesSettingsTest = SettingsTest;

CameraPropertyValue P(int32_t value, int32_t flags) { return CameraPropertyValue{value, flags}; }

// The arguments are positional and the keys come from their places: the third amp value, -5, is
// stored as Hue, the eighth, 4600, as WhiteBalance, and the fifth control value, -6, as Exposure.
// Distinct numbers in these places let a swapped pair show up.
void SaveBoth(CPropertyPagesSettings& pages, const std::wstring& path) {
  pages.SaveVideoProcAmp(P(1, 2), P(3, 2), P(-5, 1), P(7, 2), P(9, 2), P(11, 2), P(0, 2), P(4600, 1), P(1, 2), P(64, 2),
                         path.c_str());
  pages.SaveCameraControl(P(0, 2), P(0, 2), P(0, 2), P(100, 2), P(-6, 1), P(0, 2), P(30, 1), path.c_str());
}

TEST_F(CPropertyPagesSettingsTest, BothObjectsLandInTheCamerasFileWithTheirExactKeys) {
  CPropertyPagesSettings pages;
  EXPECT_TRUE(fs::is_directory(DataDir()));  // construction makes the data folders
  std::wstring path = CPropertyPagesSettings::MakeCameraFilePath(L"USB Camera (046d:0825)");
  EXPECT_EQ(WideToUtf8(path), DataDir() + "/DevicePropertyPage/USB Camera (046d_0825).json");
  SaveBoth(pages, path);

  Json::Value file = ReadJson(WideToUtf8(path));
  ASSERT_TRUE(file.isObject());
  // Bound as const on purpose of the lookups below: on a non-const Json::Value, operator[] adds a
  // missing member as null, which would change what size and isMember report.
  const Json::Value& amp = file["VideoProcAmp"];
  // Ten properties with a value and a flag each; the seven camera controls below give 14 in the
  // same way.
  EXPECT_EQ(amp.size(), 20u);
  EXPECT_EQ(amp["Hue_Value"], -5);
  EXPECT_EQ(amp["Hue_Flag "], 1);  // with its trailing blank
  EXPECT_EQ(amp["Gain_Flag "], 2);
  EXPECT_FALSE(amp.isMember("Hue_Flag"));
  EXPECT_EQ(amp["WhiteBalance_Value"], 4600);
  const Json::Value& control = file["CameraControl"];
  EXPECT_EQ(control.size(), 14u);
  EXPECT_EQ(control["Exposure_Value"], -6);
  EXPECT_EQ(control["Focus_Flag"], 1);
}

TEST_F(CPropertyPagesSettingsTest, AnInvalidFileIsReplacedAndOtherMembersOfAValidOneStay) {
  CPropertyPagesSettings pages;
  std::wstring path = CPropertyPagesSettings::MakeCameraFilePath(L"cam");
  fs::create_directories(DataDir() + "/DevicePropertyPage");
  WriteText(WideToUtf8(path), "{ not json");
  pages.SaveCameraControl(P(1, 1), P(2, 1), P(3, 1), P(4, 1), P(5, 1), P(6, 1), P(7, 1), path.c_str());
  Json::Value file = ReadJson(WideToUtf8(path));
  EXPECT_EQ(file.getMemberNames(), std::vector<std::string>{"CameraControl"});

  file["vendor"] = "acme";
  WriteJson(WideToUtf8(path), file);
  pages.SaveVideoProcAmp(P(1, 2), P(1, 2), P(1, 2), P(1, 2), P(1, 2), P(1, 2), P(1, 2), P(1, 2), P(1, 2), P(1, 2),
                         path.c_str());
  file = ReadJson(WideToUtf8(path));
  EXPECT_EQ(file["vendor"], "acme");
  // Comes from the earlier save, whose third argument was 3: writing one object leaves the other
  // in place.
  EXPECT_EQ(file["CameraControl"]["Roll_Value"], 3);
  EXPECT_EQ(file["VideoProcAmp"]["Gain_Value"], 1);
}

TEST_F(CPropertyPagesSettingsTest, CameraNamesNeverPlaceTheFileOutsideTheFolder) {
  CPropertyPagesSettings pages;
  const std::wstring folder = Utf8ToWide(DataDir() + "/DevicePropertyPage");
  // Covers parent steps, a separator, a bare parent name, an empty name and control characters.
  // Each must still give a file directly in the folder, whatever the replacement name looks like.
  for (const wchar_t* name : {L"../../evil", L"a/b", L"..", L"", L"\x01\x7F"}) {
    std::wstring path = CPropertyPagesSettings::MakeCameraFilePath(name);
    EXPECT_TRUE(IsFileDirectlyInFolder(path, folder)) << WideToUtf8(path);
  }
  // A path built elsewhere that leaves the folder is refused, not written.
  for (const std::string& outside : {DataDir() + "/DevicePropertyPage/../evil.json", DataDir() + "/evil.json",
                                     Root() + "/evil.json", DataDir() + "/DevicePropertyPage/sub/x.json"}) {
    // The save calls report nothing here, so a refusal shows only in the absence of the file. The
    // first path begins with the right folder and the last lies below it, so comparing the
    // beginning of the path would let both through.
    SaveBoth(pages, Utf8ToWide(outside));
    EXPECT_FALSE(fs::exists(outside)) << outside;
  }
  pages.SaveCameraControl(P(0, 0), P(0, 0), P(0, 0), P(0, 0), P(0, 0), P(0, 0), P(0, 0), nullptr);
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(Root())) {
    if (entry.is_regular_file()) left.push_back(entry.path().string());
  }
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // vector.
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
