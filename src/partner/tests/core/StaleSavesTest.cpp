// The start-up sweep of what saves left behind when their process was killed between making the
// temporary file and renaming it over the file.
#include "core/StaleSaves.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SettingsTestSupport.h"

namespace {

namespace fs = std::filesystem;

class StaleSavesTest : public settings_test::SettingsTest {};

TEST_F(StaleSavesTest, TheTemporariesOfEverySavedFileGoAndNothingElse) {
  const std::string data = DataDir();
  fs::create_directories(data + "/EffectList");
  fs::create_directories(data + "/DevicePropertyPage");
  const std::string stale[] = {
      SettingsPath() + ".aB3xYz",                    // the settings file
      data + "/preset.json.Q1w2E3",                  // a beauty preset beside it
      data + "/camera.json.000000",                  // camera.json
      data + "/EffectList/Scenes.json.zzzzzz",       // an effect list
      data + "/DevicePropertyPage/Cam.json.abc123",  // a camera's property values
  };
  const std::string kept[] = {
      SettingsPath(),
      data + "/camera.json",
      data + "/notes.txt.abc123",            // not a file of ours
      data + "/camera.json.abc12",           // five characters: not a temporary name
      data + "/camera.json.abc1234",         // seven
      data + "/camera.json.ab-123",          // not letters and digits
      data + "/EffectList/Scenes.json.bad",  // an unreadable list kept aside
  };
  for (const std::string& path : stale) settings_test::WriteText(path, "{");
  for (const std::string& path : kept) settings_test::WriteText(path, "{}");
  fs::create_directories(data + "/folder.json.abcdef");  // only files are removed

  EXPECT_EQ(RemoveStaleSaves(), static_cast<int>(std::size(stale)));
  for (const std::string& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::is_directory(data + "/folder.json.abcdef"));
  EXPECT_EQ(RemoveStaleSaves(), 0);
}

}  // namespace
