// A first start's seeding of the per-user data folder from the content shipped beside the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <json/json.h>

#include "CEffectsDepository.h"
#include "SeedDataFolder.h"
#include "SettingsTestSupport.h"
#include "utils/ArchiveUnpack.h"

namespace {

namespace fs = std::filesystem;
using settings_test::ReadText;
using settings_test::WriteText;

// Checks seeding from both ends: with the real shipped content, and with a small content folder
// built by hand. The first test seeds an empty data folder, then reads the result back through the
// depository, the zip unpacker and the JSON parser, so a file that was copied but cannot be used
// also fails. The second pins the copying rules by comparing file texts and the returned count.
// Both build their extra folders beside the data folder, not in it, and remove them at the end.
class SeedDataFolderTest : public settings_test::SettingsTest {};

TEST_F(SeedDataFolderTest, AFreshFolderGetsTheShippedListsWhichLoad) {
  const std::string shipped = Win32ExecutableDir() + "/Content";
  ASSERT_TRUE(fs::is_directory(shipped + "/EffectList"));
  EXPECT_GE(SeedDataFolder(shipped, DataDir()), 19);
  CEffectsDepository depository;
  depository.Load();
  // Category numbers without a list name are skipped, so gaps in the range are allowed.
  for (EffectCategory category = 1; category <= 21; ++category) {
    const char* list = EffectListName(category);
    if (!list) continue;
    EXPECT_TRUE(fs::exists(DataDir() + "/EffectList/" + list + ".json")) << list;
    if (category == kCategoryColorFilters) continue;  // the colour tab's own loader reads it
    // A category without a loader yields the empty string, which fails against "1" instead of
    // calling through a null pointer.
    EXPECT_STREQ(depository.GetLoader(category) ? depository.GetLoader(category)->GetVersion() : L"", L"1") << list;
  }
  EXPECT_EQ(SeedDataFolder(shipped, DataDir()), 0) << "a second start copies nothing";

  // The plain subtitle template: listed, its thumbnail a picture, its package an archive that
  // unpacks into the template's configuration folder with one text layer and one background.
  EffectItem plain{};
  ASSERT_TRUE(depository.GetLoader(kCategorySubtitle)->GetItemByName(L"putong", plain));
  const std::string package = WideToUtf8(plain.effectPath), thumbnail = WideToUtf8(plain.thumbnailPath);
  EXPECT_EQ(package, DataDir() + "/Effects/Subtitle/putong.zip");
  // The eight bytes are the PNG signature.
  EXPECT_EQ(ReadText(thumbnail).substr(0, 8), "\x89PNG\r\n\x1a\n");
  const std::string unpacked = DataDir() + "-putong";
  ASSERT_EQ(utils::UnpackZipArchive(package, unpacked, 1 << 20, 16, nullptr).status, utils::UnpackResult::kUnpacked);
  Json::Value config;
  std::ifstream(unpacked + "/putong/config.json") >> config;
  ASSERT_TRUE(config["flash_subtitle"].isArray());
  ASSERT_EQ(config["flash_subtitle"].size(), 1u);
  EXPECT_TRUE(config["flash_subtitle"][0]["subtitle"].isObject());
  EXPECT_TRUE(config["flash_subtitle"][0]["bkground"].isObject());
  EXPECT_FALSE(config["flash_subtitle"][0].isMember("flash")) << "the plain template has no animation";
  fs::remove_all(unpacked);

  // The face kit's bundles for both kit generations, where the main window looks for them.
  for (const char* assets : {"Assets", "Assets-6-0"}) {
    for (const char* bundle : {"v3.bundle", "face_beautification.bundle", "face_makeup.bundle"}) {
      // file_size throws for a missing file, so an absent bundle fails the test as well as an
      // empty one.
      EXPECT_GT(fs::file_size(DataDir() + "/Effects/" + assets + "/" + bundle), 0u) << assets << "/" << bundle;
    }
  }
}

TEST_F(SeedDataFolderTest, OnlyMissingFilesAreCopiedAndLinksAreNotFollowed) {
  const std::string content = DataDir() + "-content";
  fs::create_directories(content + "/EffectList");
  // Makeup exists only on the content side, so seeding has to create that folder itself.
  fs::create_directories(content + "/Makeup");
  fs::create_directories(DataDir() + "/EffectList");
  WriteText(content + "/EffectList/Scenes.json", "shipped scenes");
  WriteText(content + "/EffectList/Widgets.json", "shipped widgets");
  WriteText(content + "/Makeup/preset.json", "shipped preset");
  ASSERT_EQ(symlink("/etc/hostname", (content + "/EffectList/link.json").c_str()), 0);
  WriteText(DataDir() + "/EffectList/Scenes.json", "the user's scenes");
  // Two of the four entries count: Widgets.json and preset.json. Scenes.json already exists in the
  // data folder and link.json is a symbolic link.
  EXPECT_EQ(SeedDataFolder(content, DataDir()), 2);
  EXPECT_EQ(ReadText(DataDir() + "/EffectList/Scenes.json"), "the user's scenes");
  EXPECT_EQ(ReadText(DataDir() + "/EffectList/Widgets.json"), "shipped widgets");
  EXPECT_EQ(ReadText(DataDir() + "/Makeup/preset.json"), "shipped preset");
  // symlink_status looks at the link itself, so even a copied link with a missing target would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(DataDir() + "/EffectList/link.json")));
  for (const auto& entry : fs::recursive_directory_iterator(DataDir())) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << "no temporary file is left";
  }
  fs::remove_all(content);
}

}  // namespace
