// Subtitle templates on a seeded per-user data folder: the chosen template's archive unpacked below
// its own folder and read into the subtitle page's package, and the plain template styled with the
// page's stored font and colours.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "SettingsTestSupport.h"
#include "core/SeedDataFolder.h"
#include "core/TextConvert.h"
#include "effects/CSubtitleTab.h"
#include "models/CEffectLoaderXML.h"
#include "models/CEffectsDepository.h"

namespace {

namespace fs = std::filesystem;

void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, content] : entries) {
    zip_fileinfo info{};
    zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
    zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

SubtitleSettings Stored() {
  SubtitleSettings record{};
  CSettings::GetInstance()->GetSubtitle(&record);
  return record;
}

class SubtitleTemplateTest : public settings_test::SettingsTest {
 protected:
  void SetUp() override {
    ASSERT_GE(SeedDataFolder(Win32ExecutableDir() + "/Content", DataDir()), 1);
    CSettings::GetInstance()->LoadSettings();
  }

  // A designed template "star" beside the plain one: two objects, the first with an animation.
  void AddStarTemplate() {
    CEffectLoaderXML* list = depository_.GetLoader(kCategorySubtitle);
    EffectItem star{};
    wcscpy(star.name, L"star");
    const std::wstring folder = Utf8ToWide(TemplateFolder());
    wcscpy(star.effectPath, (folder + L"/star.zip").c_str());
    wcscpy(star.thumbnailPath, (folder + L"/star.png").c_str());
    list->AddItem(star);
    MakeArchive(TemplateFolder() + "/star.zip",
                {{"star/config.json", R"({"config": {"product": "star", "version": "3"}, "flash_subtitle": [
                    {"play_times": {"dynamic": 2, "static": 1}, "flash": {"file": "a.swf"},
                     "subtitle": {"text": "x", "font_info": {"face": "幼圆", "face_size": 40}}},
                    {"subtitle": {"text": "y"}, "bkground": {"opacity": 80}}]})"},
                 {"star/a.swf", "swf"}});
  }

  std::string TemplateFolder() const { return DataDir() + "/Effects/Subtitle"; }
  void Choose(const wchar_t* name) {
    SubtitleSettings record = Stored();
    wcscpy(record.selectedTemplate, name);
    CSettings::GetInstance()->SetSubtitle(&record);
  }

  CEffectsDepository depository_;
};

TEST_F(SubtitleTemplateTest, ThePlainTemplateIsChosenFirstAndTakesTheStoredFontAndColours) {
  depository_.Load();
  SubtitleSettings record = Stored();
  record.selectedTemplate[0] = L'\0';
  record.subtitleFontFormat = 6;  // a row of the font table
  record.subtitleFontSize = 20;
  record.fontColor = 0xFF00B050;
  record.fontbackgroundcolor = 0xFFFF0000;
  record.singleFontBkType = 2;
  CSettings::GetInstance()->SetSubtitle(&record);

  CSubtitleTab tab(nullptr, &depository_);
  tab.LoadChosenTemplate();
  EXPECT_STREQ(Stored().selectedTemplate, L"putong");
  EXPECT_TRUE(fs::exists(TemplateFolder() + "/putong/config.json"));
  const FlashPackage& package = tab.TemplatePackage();
  ASSERT_EQ(package.count, 1u);
  const FlashPackageConfig& entry = package.entries[0];
  ASSERT_TRUE(entry.subtitle && entry.bkground);
  EXPECT_STREQ(entry.subtitle->font_info.face, L"SimHei");
  EXPECT_EQ(entry.subtitle->font_info.face_size, 20);
  EXPECT_EQ(entry.subtitle->font_info.font_color.color, 0xFF00B050u);
  EXPECT_EQ(entry.subtitle->font_info.font_color.color2, 0xFF00B050u);
  EXPECT_EQ(entry.bkground->color, 0xFFFF0000u);
  EXPECT_EQ(entry.bkground->opacity, 50);

  // Background cell 0 draws no panel; a row outside the table gives the first face.
  record = Stored();
  record.singleFontBkType = 0;
  record.subtitleFontFormat = 11;
  CSettings::GetInstance()->SetSubtitle(&record);
  tab.ApplyPlainTemplateStyle();
  EXPECT_EQ(package.entries[0].bkground->opacity, 0);
  EXPECT_STREQ(package.entries[0].subtitle->font_info.face, kSubtitleFontTable[0]);
}

TEST_F(SubtitleTemplateTest, ADesignedTemplateUnpacksBelowItsFolderAndKeepsItsOwnFont) {
  depository_.Load();
  AddStarTemplate();
  Choose(L"star");
  CSubtitleTab tab(nullptr, &depository_);
  tab.LoadChosenTemplate();
  const FlashPackage& package = tab.TemplatePackage();
  ASSERT_EQ(package.count, 2u);
  EXPECT_STREQ(package.product, L"star");
  ASSERT_NE(package.entries[0].flash, nullptr);
  EXPECT_EQ(WideToUtf8(package.entries[0].flash->file), TemplateFolder() + "/star/a.swf");
  EXPECT_STREQ(package.entries[0].subtitle->font_info.face, L"幼圆");
  EXPECT_EQ(package.entries[0].subtitle->font_info.face_size, 40);
  EXPECT_EQ(package.entries[0].playTimes, 2);
  EXPECT_EQ(package.entries[1].bkground->opacity, 80);
  EXPECT_STREQ(Stored().selectedTemplate, L"star");

  // Without its archive the template still loads from what was unpacked before.
  fs::remove(TemplateFolder() + "/star.zip");
  tab.LoadChosenTemplate();
  EXPECT_EQ(tab.TemplatePackage().count, 2u);

  // A template that is not listed, or whose configuration is broken, leaves the package as it was.
  tab.LoadTemplatePackage(L"missing");
  EXPECT_EQ(tab.TemplatePackage().count, 2u);
  settings_test::WriteText(TemplateFolder() + "/star/config.json", "{ broken");
  tab.LoadTemplatePackage(L"star");
  EXPECT_EQ(tab.TemplatePackage().count, 2u);
  EXPECT_STREQ(tab.TemplatePackage().entries[0].subtitle->font_info.face, L"幼圆");
}

TEST_F(SubtitleTemplateTest, ATemplateArchiveThatClimbsOutWritesNothingOutsideItsFolder) {
  depository_.Load();
  AddStarTemplate();
  MakeArchive(TemplateFolder() + "/star.zip", {{"star/config.json", R"({"flash_subtitle": [{"subtitle": {}}]})"},
                                               {"../../escaped.txt", "x"},
                                               {"/tmp-escaped.txt", "x"}});
  CSubtitleTab tab(nullptr, &depository_);
  tab.LoadTemplatePackage(L"star");
  EXPECT_EQ(tab.TemplatePackage().count, 1u);
  EXPECT_FALSE(fs::exists(DataDir() + "/escaped.txt"));
  EXPECT_FALSE(fs::exists(DataDir() + "/Effects/escaped.txt"));
  EXPECT_FALSE(fs::exists("/tmp-escaped.txt"));
  // The folder holds what the first start copied and the archive with its own folder, nothing more.
  std::vector<std::string> names, expected{"star", "star.zip"};
  for (const auto& item : fs::directory_iterator(TemplateFolder())) names.push_back(item.path().filename().string());
  for (const auto& item : fs::directory_iterator(Win32ExecutableDir() + "/Content/Effects/Subtitle"))
    expected.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// Only the template's own folder is unpacked: a list entry without a folder of its own (its archive in
// the data folder itself) is refused, and an archive's entries for anything beside the template's
// folder (another template, the data folder's files) stay out.
TEST_F(SubtitleTemplateTest, ATemplateUnpacksIntoItsOwnFolderOnly) {
  depository_.Load();
  const std::string lists = DataDir() + "/EffectList/Subtitle.json";
  const std::string listText = settings_test::ReadText(lists);
  const std::string putong = settings_test::ReadText(TemplateFolder() + "/putong/config.json");
  CEffectLoaderXML* list = depository_.GetLoader(kCategorySubtitle);
  EffectItem bare{};
  wcscpy(bare.name, L"bare");
  wcscpy(bare.effectPath, (Utf8ToWide(DataDir()) + L"/bare.zip").c_str());
  wcscpy(bare.thumbnailPath, (Utf8ToWide(DataDir()) + L"/bare.png").c_str());
  list->AddItem(bare);
  const std::string config = R"({"flash_subtitle": [{"subtitle": {}}]})";
  MakeArchive(DataDir() + "/bare.zip",
              {{"bare/config.json", config}, {"EffectList/Subtitle.json", "{}"}, {"extra.json", "{}"}});
  CSubtitleTab tab(nullptr, &depository_);
  tab.LoadTemplatePackage(L"bare");
  EXPECT_EQ(tab.TemplatePackage().count, 0u);
  EXPECT_FALSE(fs::exists(DataDir() + "/bare"));
  EXPECT_FALSE(fs::exists(DataDir() + "/extra.json"));
  EXPECT_EQ(settings_test::ReadText(lists), listText);

  AddStarTemplate();
  MakeArchive(TemplateFolder() + "/star.zip", {{"star/config.json", config},
                                               {"putong/config.json", "{}"},
                                               {"star.png", "not a picture"},
                                               {"other/a.swf", "x"}});
  tab.LoadTemplatePackage(L"star");
  EXPECT_EQ(tab.TemplatePackage().count, 1u);
  EXPECT_EQ(settings_test::ReadText(TemplateFolder() + "/putong/config.json"), putong);
  EXPECT_FALSE(fs::exists(TemplateFolder() + "/star.png"));
  EXPECT_FALSE(fs::exists(TemplateFolder() + "/other"));
}

// Every file below folder with its bytes, by path relative to it.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code gone;
  for (const auto& entry : fs::recursive_directory_iterator(folder, gone)) {
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(folder).string()] = settings_test::ReadText(entry.path().string());
  }
  return files;
}

// List entries as the store's list can bring them, whose folder names a folder of the data folder
// that holds other things: the user's recordings, the templates' folder itself. Choosing one (the
// next start loads the chosen template) or confirming a deletion changes nothing there.
TEST_F(SubtitleTemplateTest, AListEntryNamingAFolderOfOtherFilesNeitherWritesNorDeletesThere) {
  fs::create_directories(DataDir() + "/Records/Videos");
  settings_test::WriteText(DataDir() + "/Records/Videos/20261216-201500.flv", "the user's recording");
  struct Entry {
    const char* name;
    const char* path;    // as the list writes it
    const char* folder;  // the folder it names
  };
  for (const Entry& entry :
       {Entry{"Videos", "Records\\", "Records/Videos"}, Entry{"Subtitle", "Effects\\", "Effects/Subtitle"}}) {
    SCOPED_TRACE(entry.name);
    const std::string folder = DataDir() + "/" + entry.folder;
    const std::string archive = fs::path(folder).parent_path().string() + "/" + entry.name + ".zip";
    MakeArchive(archive, {{std::string(entry.name) + "/config.json", R"({"flash_subtitle": [{"subtitle": {}}]})"}});
    const std::string list = DataDir() + "/EffectList/Subtitle.json";
    Json::Value root = settings_test::ReadJson(list);
    Json::Value item;
    item["name"] = entry.name;
    item["showName"] = entry.name;
    item["path"] = entry.path;
    item["effect"] = std::string(entry.name) + ".zip";
    item["thumbnail"] = std::string(entry.name) + ".png";
    root["Subtitle"]["data"].append(item);
    settings_test::WriteJson(list, root);
    Choose(Utf8ToWide(entry.name).c_str());
    const std::map<std::string, std::string> before = Snapshot(folder);
    ASSERT_FALSE(before.empty());

    depository_.Load();
    CSubtitleTab tab(nullptr, &depository_);
    tab.LoadChosenTemplate();
    EXPECT_EQ(tab.TemplatePackage().count, 0u) << "the entry is refused";
    EXPECT_EQ(Snapshot(folder), before);
    tab.OnDeleteConfirmed();
    EXPECT_EQ(Snapshot(folder), before);
    EXPECT_TRUE(fs::exists(archive)) << "nor is its archive deleted";
    EXPECT_EQ(WideToUtf8(Stored().selectedTemplate), entry.name) << "the choice stays";
  }
}

// A template's own folder keeps what its archive does not hold (a file of an older version, one the
// user put there); the archive's files are written over their older copies.
TEST_F(SubtitleTemplateTest, UnpackingATemplateReplacesOnlyItsOwnFiles) {
  depository_.Load();
  AddStarTemplate();
  fs::create_directories(TemplateFolder() + "/star");
  settings_test::WriteText(TemplateFolder() + "/star/old.swf", "an older version's movie");
  settings_test::WriteText(TemplateFolder() + "/star/config.json", "{ an older configuration");
  CSubtitleTab tab(nullptr, &depository_);
  tab.LoadTemplatePackage(L"star");
  EXPECT_EQ(tab.TemplatePackage().count, 2u);
  EXPECT_EQ(settings_test::ReadText(TemplateFolder() + "/star/old.swf"), "an older version's movie");
  EXPECT_EQ(settings_test::ReadText(TemplateFolder() + "/star/a.swf"), "swf");
}

}  // namespace
