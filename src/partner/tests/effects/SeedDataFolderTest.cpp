// A first start's seeding of the per-user data folder from the content shipped beside the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "CEffectsDepository.h"
#include "SeedDataFolder.h"
#include "SettingsTestSupport.h"

namespace {

namespace fs = std::filesystem;
using settings_test::ReadText;
using settings_test::WriteText;

class SeedDataFolderTest : public settings_test::SettingsTest {};

TEST_F(SeedDataFolderTest, AFreshFolderGetsTheShippedListsWhichLoad) {
  const std::string shipped = Win32ExecutableDir() + "/Content";
  ASSERT_TRUE(fs::is_directory(shipped + "/EffectList"));
  EXPECT_GE(SeedDataFolder(shipped, DataDir()), 19);
  CEffectsDepository depository;
  depository.Load();
  for (EffectCategory category = 1; category <= 21; ++category) {
    const char* list = EffectListName(category);
    if (!list) continue;
    EXPECT_TRUE(fs::exists(DataDir() + "/EffectList/" + list + ".json")) << list;
    if (category == kCategoryColorFilters) continue;  // the colour tab's own loader reads it
    EXPECT_STREQ(depository.GetLoader(category) ? depository.GetLoader(category)->GetVersion() : L"", L"1") << list;
  }
  EXPECT_EQ(SeedDataFolder(shipped, DataDir()), 0) << "a second start copies nothing";
}

TEST_F(SeedDataFolderTest, OnlyMissingFilesAreCopiedAndLinksAreNotFollowed) {
  const std::string content = DataDir() + "-content";
  fs::create_directories(content + "/EffectList");
  fs::create_directories(content + "/Makeup");
  fs::create_directories(DataDir() + "/EffectList");
  WriteText(content + "/EffectList/Scenes.json", "shipped scenes");
  WriteText(content + "/EffectList/Widgets.json", "shipped widgets");
  WriteText(content + "/Makeup/preset.json", "shipped preset");
  ASSERT_EQ(symlink("/etc/hostname", (content + "/EffectList/link.json").c_str()), 0);
  WriteText(DataDir() + "/EffectList/Scenes.json", "the user's scenes");
  EXPECT_EQ(SeedDataFolder(content, DataDir()), 2);
  EXPECT_EQ(ReadText(DataDir() + "/EffectList/Scenes.json"), "the user's scenes");
  EXPECT_EQ(ReadText(DataDir() + "/EffectList/Widgets.json"), "shipped widgets");
  EXPECT_EQ(ReadText(DataDir() + "/Makeup/preset.json"), "shipped preset");
  EXPECT_FALSE(fs::exists(fs::symlink_status(DataDir() + "/EffectList/link.json")));
  for (const auto& entry : fs::recursive_directory_iterator(DataDir())) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << "no temporary file is left";
  }
  fs::remove_all(content);
}

}  // namespace
