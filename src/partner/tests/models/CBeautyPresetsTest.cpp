// The beauty preset list and its files without a window: numbering and the list's limit, the common
// preset, imports that stop at the first file that cannot come in, replacing, renaming, exporting
// and deleting, each against the real settings store and real files in a temporary folder.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "models/CBeautyPresets.h"

namespace {

using namespace settings_test;
namespace fs = std::filesystem;
using Check = CBeautyPresets::ImportCheck;
using Rename = CBeautyPresets::RenameResult;
using Export = CBeautyPresets::ExportResult;

class CBeautyPresetsTest : public SettingsTest {
 protected:
  void SetUp() override {
    fs::create_directories(DataDir());
    fs::create_directories(Outside());
    store_ = StartedStore();
    presets_ = std::make_unique<CBeautyPresets>(store_.get(), Folder());
  }
  std::wstring Folder() const { return Utf8ToWide(DataDir()) + L"/"; }
  std::string Outside() const { return Root() + "/outside"; }
  std::wstring InFolder(const std::wstring& name) const { return Folder() + name + L".json"; }

  // A preset file whose whitening is colorLevel.
  std::wstring WritePreset(const std::wstring& path, int colorLevel) {
    BeautificationSettings record{};
    store_->GetBeautification(&record);
    record.colorLevel = colorLevel;
    EXPECT_TRUE(store_->SetBeautificationSettings(&record, path.c_str()));
    return path;
  }
  std::wstring OutsidePreset(const std::string& file, int colorLevel) {
    return WritePreset(Utf8ToWide(Outside() + "/" + file), colorLevel);
  }
  // The list as entries of these names, each with its file in the folder, the first one selected.
  void SetList(const std::vector<std::wstring>& names, int showMaxNum = 6) {
    BeautificationSceneSettings list{};
    for (size_t i = 0; i < names.size(); ++i) {
      SceneInfo& entry = list.sceneInfo[i];
      names[i].copy(entry.sceneName, names[i].size());
      names[i].copy(entry.sceneText, names[i].size());
      const std::wstring path = WritePreset(InFolder(names[i]), static_cast<int>(i));
      path.copy(entry.scenePath, path.size());
    }
    list.count = static_cast<int32_t>(names.size());
    if (!names.empty()) names[0].copy(list.selectedName, names[0].size());
    list.showMaxNum = showMaxNum;
    store_->SetBeautificationScene(&list);
  }
  std::vector<std::wstring> Names() const {
    const BeautificationSceneSettings list = presets_->List();
    std::vector<std::wstring> names;
    for (int i = 0; i < list.count; ++i) {
      EXPECT_STREQ(list.sceneInfo[i].sceneName, list.sceneInfo[i].sceneText);
      names.push_back(list.sceneInfo[i].sceneName);
    }
    return names;
  }
  std::wstring Selected() const { return presets_->List().selectedName; }
  int ColorLevelOf(const std::wstring& path) {
    BeautificationSettings record{};
    EXPECT_TRUE(presets_->Read(path.c_str(), &record));
    return record.colorLevel;
  }
  static bool Exists(const std::wstring& path) { return fs::exists(WideToUtf8(path)); }

  std::unique_ptr<TestSettings> store_;
  std::unique_ptr<CBeautyPresets> presets_;
};

TEST_F(CBeautyPresetsTest, NewPresetsTakeTheSmallestFreeNumberAndNeverAListedName) {
  struct Case {
    std::vector<std::wstring> list;
    const wchar_t* added;
  };
  std::vector<std::wstring> crowded = {L"通用效果"};
  for (int k = 1; k <= 17; ++k) crowded.push_back(L"美化效果" + std::to_wstring(k));
  const Case cases[] = {
      {{L"通用效果"}, L"美化效果1"},
      {{L"通用效果", L"美化效果1", L"美化效果2"}, L"美化效果3"},
      {{L"通用效果", L"美化效果2"}, L"美化效果1"},  // after 美化效果1 was deleted
      {{L"导入甲", L"导入乙"}, L"美化效果1"},
      // Past the seventeen numbers the walk gives a name in use: the next free one is taken.
      {crowded, L"美化效果18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.added));
    SetList(c.list, 50);
    const int index = presets_->AddNewEntry();
    ASSERT_EQ(index, static_cast<int>(c.list.size()));
    EXPECT_EQ(Names().back(), c.added);
    EXPECT_EQ(Selected(), c.added);
    EXPECT_EQ(std::wstring(presets_->List().sceneInfo[index].scenePath), InFolder(c.added));
  }
}

TEST_F(CBeautyPresetsTest, TheListIsFullAtItsLimitAndNeverPastTheRecord) {
  SetList({L"通用效果", L"a", L"b", L"c", L"d"});
  EXPECT_FALSE(presets_->IsFull());
  presets_->AddNewEntry();
  EXPECT_TRUE(presets_->IsFull()) << "six of six";
  std::vector<std::wstring> fifty;
  for (int i = 0; i < BeautificationSceneSettings::kMaxScenes; ++i) fifty.push_back(L"p" + std::to_wstring(i));
  SetList(fifty, 80);
  EXPECT_TRUE(presets_->IsFull()) << "a limit above the record's fifty";
  EXPECT_EQ(presets_->AddNewEntry(), -1);
  EXPECT_EQ(Names().size(), fifty.size());
}

TEST_F(CBeautyPresetsTest, TheCommonPresetIsMadeOnceFromTheSettingsValues) {
  BeautificationSettings settings{};
  store_->GetBeautification(&settings);
  settings.colorLevel = 44;
  store_->SetBeautification(&settings);
  EXPECT_TRUE(presets_->MakeCommonPreset());
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"通用效果"});
  EXPECT_EQ(Selected(), L"通用效果");
  EXPECT_EQ(ColorLevelOf(InFolder(L"通用效果")), 44);
  WritePreset(InFolder(L"通用效果"), 12);
  EXPECT_FALSE(presets_->MakeCommonPreset());
  EXPECT_EQ(ColorLevelOf(InFolder(L"通用效果")), 12) << "an existing list keeps its file";
}

// Files are imported in order up to the first that cannot come in; what came in stays, and the last
// one is selected unless the walk stopped at a name the list holds.
TEST_F(CBeautyPresetsTest, ImportStopsAtTheFirstFileThatCannotComeIn) {
  const std::string settingsName = fs::path(SettingsPath()).filename().string();
  struct Case {
    const char* name;
    std::vector<std::wstring> sources;
    Check stop;
    std::vector<std::wstring> names;
    const wchar_t* selected;
  };
  const std::wstring a = OutsidePreset("甲.json", 31), c = OutsidePreset("丙.json", 33);
  const std::wstring notJson = Utf8ToWide(Outside() + "/乙.json");
  WriteText(WideToUtf8(notJson), "not a preset");
  const std::wstring foreign = Utf8ToWide(Outside() + "/外.json");
  Json::Value other = ReadJson(WideToUtf8(a));
  other["config"]["product"] = "Another";
  WriteJson(WideToUtf8(foreign), other);
  const std::wstring namedLikeSettings = OutsidePreset(settingsName, 35);
  const Case cases[] = {
      {"a bad file in the middle", {a, notJson, c}, Check::kNotAPreset, {L"通用效果", L"甲"}, L"甲"},
      {"another edition's file", {foreign}, Check::kNotAPreset, {L"通用效果"}, L"通用效果"},
      {"a listed name", {c, InFolder(L"通用效果")}, Check::kListed, {L"通用效果", L"丙"}, L"通用效果"},
      {"the settings file's name", {namedLikeSettings}, Check::kFileTaken, {L"通用效果"}, L"通用效果"},
      {"all of them", {a, c}, Check::kOk, {L"通用效果", L"甲", L"丙"}, L"丙"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SetList({L"通用效果"});
    for (const char* stray : {"甲.json", "丙.json"}) fs::remove(DataDir() + "/" + stray);
    const CBeautyPresets::ImportOutcome outcome = presets_->Import(test.sources);
    EXPECT_EQ(outcome.stop, test.stop);
    EXPECT_EQ(Names(), test.names);
    EXPECT_EQ(Selected(), test.selected);
    EXPECT_EQ(outcome.added.size(), test.names.size() - 1);
    for (const wchar_t* name : {L"甲", L"丙"})
      EXPECT_EQ(Exists(InFolder(name)), std::count(test.names.begin(), test.names.end(), name) == 1)
          << WideToUtf8(name);
    EXPECT_TRUE(File().isMember("beautificationScene")) << "the settings file is never replaced by an import";
  }
  SetList({L"通用效果", L"a", L"b", L"c", L"d", L"e"});
  EXPECT_EQ(presets_->Import({a}).stop, Check::kListFull);

  // A preset that cannot be copied into the folder (here one that is gone) stops the walk and is
  // told as a failed copy, never as a file of the wrong format.
  SetList({L"通用效果"});
  CBeautyPresets gone(store_.get(), Folder() + L"gone/");
  const CBeautyPresets::ImportOutcome outcome = gone.Import({a, c});
  EXPECT_EQ(outcome.stop, Check::kCopyFailed);
  EXPECT_EQ(outcome.stopFile, a);
  EXPECT_EQ(CBeautyPresets::RefusalText(outcome.stop, a), L"甲.json无法复制,未能导入");
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"通用效果"});
  EXPECT_EQ(Selected(), L"通用效果");
}

TEST_F(CBeautyPresetsTest, ReplacingAnImportOverwritesTheListedFileAndSelectsIt) {
  SetList({L"通用效果", L"甲"});
  const std::wstring source = OutsidePreset("甲.json", 77);
  EXPECT_EQ(presets_->CheckImport(source), Check::kListed);
  EXPECT_EQ(presets_->ReplaceImported(source), CBeautyPresets::ReplaceResult::kReplaced);
  EXPECT_EQ(ColorLevelOf(InFolder(L"甲")), 77);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"甲"}));
  EXPECT_EQ(Selected(), L"甲");
  EXPECT_EQ(presets_->ReplaceImported(OutsidePreset("乙.json", 1)), CBeautyPresets::ReplaceResult::kNotListed);
}

// A replace that could not copy changes nothing, and the entry a replace rewrites is the one whose
// file was overwritten, also in a list whose keys and file names disagree (one of an earlier
// version): never the selected one or the first.
TEST_F(CBeautyPresetsTest, AReplaceRewritesOnlyTheEntryOfTheFileItOverwrote) {
  SetList({L"通用效果", L"甲"});
  const std::wstring gone = OutsidePreset("甲.json", 77);
  fs::remove(WideToUtf8(gone));  // the file went between the question and the answer
  EXPECT_EQ(presets_->ReplaceImported(gone), CBeautyPresets::ReplaceResult::kCopyFailed);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"甲"}));
  EXPECT_EQ(Selected(), L"通用效果");
  EXPECT_EQ(ColorLevelOf(InFolder(L"甲")), 1);

  BeautificationSceneSettings list = presets_->List();
  const std::wstring oldKey = L"旧名";
  for (wchar_t* text : {list.sceneInfo[1].sceneName, list.sceneInfo[1].sceneText}) {
    std::fill_n(text, kSettingsTextChars, L'\0');
    oldKey.copy(text, oldKey.size());
  }
  store_->SetBeautificationScene(&list);
  EXPECT_EQ(presets_->ReplaceImported(OutsidePreset("甲.json", 78)), CBeautyPresets::ReplaceResult::kReplaced);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"甲"}));
  EXPECT_EQ(std::wstring(presets_->List().sceneInfo[0].scenePath), InFolder(L"通用效果"));
  EXPECT_EQ(Selected(), L"甲");
  EXPECT_EQ(ColorLevelOf(InFolder(L"甲")), 78);
}

TEST_F(CBeautyPresetsTest, RenameWritesTheNewFileFirstAndARefusalLosesNothing) {
  const std::string stranger = DataDir() + "/Stranger.json";
  WriteText(stranger, "someone else's file");
  struct Case {
    const wchar_t* text;
    Rename result;
  };
  const Case refusals[] = {
      {L"美化效果1", Rename::kNameTaken},  // its own name
      {L"", Rename::kNameEmpty},          {L"  \t", Rename::kNameInvalid},
      {L"a/b", Rename::kNameInvalid},     {L"a:b", Rename::kNameInvalid},
      {L"..", Rename::kNameInvalid},      {L"Stranger", Rename::kNameTaken},  // a file of the folder that is no preset
  };
  SetList({L"通用效果", L"美化效果1"});
  for (const Case& c : refusals) {
    SCOPED_TRACE(WideToUtf8(c.text));
    EXPECT_EQ(presets_->Rename(L"美化效果1", c.text, nullptr, nullptr), c.result);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"美化效果1"}));
    EXPECT_EQ(ColorLevelOf(InFolder(L"美化效果1")), 1);
  }
  EXPECT_EQ(ReadText(stranger), "someone else's file");
  EXPECT_EQ(presets_->Rename(L"无此效果", L"新", nullptr, nullptr), Rename::kNotListed);

  fs::remove(WideToUtf8(InFolder(L"美化效果1")));
  EXPECT_EQ(presets_->Rename(L"美化效果1", L"新", nullptr, nullptr), Rename::kUnreadable);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"美化效果1"}));

  // The name is taken as typed, its blanks too.
  WritePreset(InFolder(L"美化效果1"), 9);
  std::wstring name, path;
  EXPECT_EQ(presets_->Rename(L"美化效果1", L" 新的 ", &name, &path), Rename::kRenamed);
  EXPECT_EQ(name, L" 新的 ");
  EXPECT_EQ(path, InFolder(L" 新的 "));
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L" 新的 "}));
  EXPECT_EQ(Selected(), L" 新的 ");
  EXPECT_EQ(ColorLevelOf(path), 9);
  EXPECT_FALSE(Exists(InFolder(L"美化效果1")));
  EXPECT_FALSE(Exists(InFolder(L"新的")));
}

TEST_F(CBeautyPresetsTest, ExportWritesAFreshPresetFileOnlyUnderAJsonName) {
  SetList({L"通用效果", L"甲"});
  const std::string target = Outside() + "/out.json";
  EXPECT_EQ(presets_->Export(L"甲", Utf8ToWide(Outside() + "/out.JSON")), Export::kWrongName);
  EXPECT_EQ(presets_->Export(L"甲", Utf8ToWide(Outside() + "/out")), Export::kWrongName);
  EXPECT_EQ(presets_->Export(L"乙", Utf8ToWide(target)), Export::kNotListed);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(presets_->Export(L"甲", Utf8ToWide(target)), Export::kExported);
  EXPECT_EQ(ColorLevelOf(Utf8ToWide(target)), 1);
  EXPECT_EQ(ReadJson(target)["config"]["product"], EDITION_WORD);
  fs::remove(WideToUtf8(InFolder(L"甲")));
  EXPECT_EQ(presets_->Export(L"甲", Utf8ToWide(Outside() + "/again.json")), Export::kUnreadable)
      << "never the settings' values under the preset's name";
  EXPECT_FALSE(fs::exists(Outside() + "/again.json"));
}

TEST_F(CBeautyPresetsTest, DeletingTheSelectedPresetSelectsTheFirstThatRemains) {
  SetList({L"通用效果", L"甲", L"乙"});
  presets_->Select(L"乙");
  EXPECT_EQ(presets_->Delete(L"甲"), 1);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"乙"}));
  EXPECT_EQ(Selected(), L"乙");
  EXPECT_FALSE(Exists(InFolder(L"甲")));
  EXPECT_EQ(presets_->Delete(L"乙"), 1);
  EXPECT_EQ(Selected(), L"通用效果");
  EXPECT_EQ(presets_->Delete(L"无此效果"), -1);
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"通用效果"});
  EXPECT_TRUE(Exists(InFolder(L"通用效果")));
}

// The list comes from the settings file, first of all from the old INI file's import, which may
// name any file. Delete and Rename remove a listed file only when it is a preset file directly in
// the presets' folder and none of the program's own files kept there. Every file here reads as a
// preset, so that a rename gets as far as removing its old file.
TEST_F(CBeautyPresetsTest, DeleteAndRenameRemoveNoFileButAPresetOfThePresetsFolder) {
  fs::create_directories(DataDir() + "/EffectList");
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"the settings file", SettingsPath()},
      {"camera.json", DataDir() + "/camera.json"},
      {"assist.json", DataDir() + "/assist.json"},
      {"a preset outside the folder", Outside() + "/外.json"},
      {"a preset in a folder below it", DataDir() + "/EffectList/下.json"},
      {"a climb out of the folder", DataDir() + "/../../../outside/爬.json"},
      {"no .json file", DataDir() + "/seeded.txt"},
  };
  enum class Op { kDelete, kRename };
  for (const Case& c : cases) {
    for (Op op : {Op::kDelete, Op::kRename}) {
      SCOPED_TRACE(std::string(c.name) + (op == Op::kDelete ? ", deleted" : ", renamed"));
      SetList({L"通用效果", L"甲"});
      BeautificationSceneSettings list = presets_->List();
      const std::wstring listed = Utf8ToWide(c.path);
      std::fill_n(list.sceneInfo[1].scenePath, kSettingsTextChars, L'\0');
      listed.copy(list.sceneInfo[1].scenePath, listed.size());
      store_->SetBeautificationScene(&list);
      const bool settingsFile = c.path == SettingsPath();
      if (!settingsFile) WritePreset(listed, 5);
      const std::string before = ReadText(c.path);

      if (op == Op::kDelete) {
        EXPECT_EQ(presets_->Delete(L"甲"), 1);
        EXPECT_EQ(Names(), std::vector<std::wstring>{L"通用效果"});
      } else {
        std::wstring path;
        ASSERT_EQ(presets_->Rename(L"甲", L"乙", nullptr, &path), Rename::kRenamed);
        EXPECT_EQ(Names(), (std::vector<std::wstring>{L"通用效果", L"乙"}));
        EXPECT_EQ(ColorLevelOf(path), settingsFile ? ColorLevelOf(WideSettingsPath()) : 5);
        fs::remove(WideToUtf8(path));
      }
      EXPECT_TRUE(fs::exists(c.path)) << "the listed file is gone";
      if (settingsFile)
        EXPECT_TRUE(File().isMember("general")) << "a settings file written anew holds the list alone";
      else
        EXPECT_EQ(ReadText(c.path), before);
    }
  }
  // A preset of the folder itself still goes.
  SetList({L"通用效果", L"甲"});
  EXPECT_EQ(presets_->Delete(L"甲"), 1);
  EXPECT_FALSE(Exists(InFolder(L"甲")));
}

TEST_F(CBeautyPresetsTest, AnOldFilesNegativeSlimmingIsWrittenBackDoubled) {
  SetList({L"通用效果"});
  BeautificationSettings record{};
  presets_->ReadSelected(&record);
  record.slimValue = -20;
  store_->SetBeautificationSettings(&record, InFolder(L"通用效果").c_str());
  BeautificationSettings read{};
  const int index = presets_->ReadSelected(&read);
  ASSERT_EQ(read.slimValue, -20);
  presets_->MendSlimming(read, index);
  presets_->ReadSelected(&read);
  EXPECT_EQ(read.slimValue, 40);
  presets_->MendSlimming(read, index);
  presets_->ReadSelected(&read);
  EXPECT_EQ(read.slimValue, 40);
}

}  // namespace
