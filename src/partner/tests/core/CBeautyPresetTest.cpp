// Beauty preset files: the twenty skin and face values of the beautification record in a file of
// their own, written and read through the settings store.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "core/SafeFileName.h"

namespace {

using namespace settings_test;
namespace fs = std::filesystem;

class CBeautyPresetTest : public SettingsTest {
 protected:
  // Takes the name through the same cleaning that the last test checks, and returns UTF-8 for the
  // file helpers; the store wants wide text, so callers convert the path back.
  std::string PresetPath(const std::wstring& name) const {
    return WideToUtf8(MakeFilePathInFolder(Utf8ToWide(DataDir()), name, L".json"));
  }
};

// Nearly every level gets a number of its own, 41 to 55, so two values swapped between record and
// file would show. The twenty preset values are four for skin, fifteen for face and
// facewarpVersion.
BeautificationSettings PresetRecord() {
  BeautificationSettings b{};
  b.enableWhitenessEffects = 1;
  b.colorLevel = 41;
  b.blurLevel = 42;
  b.redLevel = 43;
  b.enableNamaBeautyEffects = 1;
  b.faceShape = 2;
  b.cheekThinning = 44;
  b.cheekV = 45;
  b.cheekNarrow = 46;
  b.cheekSmall = 47;
  b.cheekOval = 48;
  b.eyeEnlarging = 49;
  b.eyeBright = 50;
  // Negative on purpose: the sign has to survive the trip through the file.
  b.slimValue = -15;
  b.forehead = 51;
  b.nose = 52;
  b.mouth = 53;
  b.chin = 54;
  b.toothWhiten = 55;
  b.facewarpVersion = 2;
  // Not part of a preset.
  b.sharpnessValue = 99;
  // With sharpnessValue this is a marker outside the preset: a later read can get 99 and 98 only
  // from the cached section, not from the file.
  b.temperatureValue = 98;
  return b;
}

TEST_F(CBeautyPresetTest, ANewPresetHoldsExactlyTheSkinFaceAndConfigValues) {
  auto store = StartedStore();
  std::string path = PresetPath(L"通用效果");
  BeautificationSettings preset = PresetRecord();
  ASSERT_TRUE(store->SetBeautificationSettings(&preset, Utf8ToWide(path).c_str()));

  Json::Value file = ReadJson(path);
  // JsonCpp returns member names in sorted order, so the expected list is alphabetical. Comparing
  // the whole list also fails on an extra section.
  EXPECT_EQ(file.getMemberNames(), (std::vector<std::string>{"beautification", "config", "face", "skin"}));
  EXPECT_EQ(file["config"]["product"], EDITION_WORD);
  EXPECT_EQ(file["config"]["version"], "1.0.0");
  EXPECT_EQ(file["skin"].size(), 4u);
  EXPECT_EQ(file["face"].size(), 15u);
  EXPECT_EQ(file["face"]["slim"], -15);
  EXPECT_EQ(file["face"]["tooth"], 55);
  EXPECT_EQ(file["beautification"]["facewarpVersion"], 2);

  // Read back over a record that starts from the cached section, which the write replaced.
  BeautificationSettings read{};
  ASSERT_TRUE(store->GetBeautificationSettings(&read, Utf8ToWide(path).c_str()));
  // Compares all bytes of the record, so the values that the file does not hold must match too.
  EXPECT_EQ(std::memcmp(&read, &preset, sizeof(read)), 0);
}

TEST_F(CBeautyPresetTest, ReadingOverlaysOnlyThePresetKeysOnTheCachedSection) {
  auto store = StartedStore();
  BeautificationSettings section{};
  store->GetBeautification(&section);
  // The filter name and the temperature are not preset keys. The record read below starts zeroed,
  // so finding them there proves that the section was laid under the preset.
  wcscpy(section.filterName, L"Warm");
  section.temperatureValue = 21;
  store->SetBeautification(&section);

  Json::Value preset;
  preset["config"]["product"] = EDITION_WORD;
  preset["config"]["version"] = "1.0.0";
  preset["face"]["chin"] = 7;  // no "tooth"
  preset["skin"]["color_level"] = 3;
  std::string path = PresetPath(L"mine");
  WriteJson(path, preset);

  BeautificationSettings read{};
  // A marker in the caller's record: the 0 expected below shows that a key missing from the preset
  // does not leave the caller's old value standing.
  read.toothWhiten = 9;
  ASSERT_TRUE(store->GetBeautificationSettings(&read, Utf8ToWide(path).c_str()));
  EXPECT_EQ(read.chin, 7);
  EXPECT_EQ(read.colorLevel, 3);
  EXPECT_EQ(read.toothWhiten, 0);  // absent in the preset
  EXPECT_STREQ(read.filterName, L"Warm");
  EXPECT_EQ(read.temperatureValue, 21);
}

TEST_F(CBeautyPresetTest, APresetOfAnotherEditionOrUnreadableIsRefusedAnOlderVersionIsRead) {
  auto store = StartedStore();
  std::string path = PresetPath(L"other");
  const struct {
    const char* name;
    const char* text;
    bool result;
    const char* log;
  } cases[] = {
      {"another edition", R"({"config":{"product":"Elsewhere","version":"1.0.0"},"face":{"chin":1}})", false,
       "it's not current product!!!"},
      {"no config", R"({"face":{"chin":1}})", false, "it's not current product!!!"},
      {"not json", "{", false, "failed parse json file"},
      {"older version", nullptr, true, "change config from 0.9 to 1.0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The older-version case has no fixed text because its product must be this build's
    // EDITION_WORD; then only the version, 0.9 against 1.0.0, sets it apart from a current preset.
    std::string text =
        c.text ? c.text
               : std::string(R"({"config":{"product":")") + EDITION_WORD + R"(","version":"0.9"},"face":{"chin":1}})";
    WriteText(path, text);
    // Made anew for each case. The first two expect the same message, so a shared capture could
    // let the second pass on the first one's line.
    LogCapture log;
    BeautificationSettings read{};
    read.chin = 50;
    EXPECT_EQ(store->GetBeautificationSettings(&read, Utf8ToWide(path).c_str()), c.result);
    EXPECT_TRUE(log.Contains(c.log));
    EXPECT_EQ(read.chin, c.result ? 1 : 50);  // refused: the cached section
  }
  BeautificationSettings read{};
  // An empty path and a file that does not exist both give false.
  EXPECT_FALSE(store->GetBeautificationSettings(&read, L""));
  EXPECT_FALSE(store->GetBeautificationSettings(&read, Utf8ToWide(Root() + "/missing.json").c_str()));
}

TEST_F(CBeautyPresetTest, WritingAPresetKeepsItsOtherMembersAndUpdatesOnlyTheCache) {
  auto store = StartedStore();
  std::string path = PresetPath(L"shared");
  // This file has no "config", which a read would refuse, yet the write accepts it. The merge
  // works key by key: "chin" goes from 1 to 54 while its neighbour "extra" stays.
  WriteText(path, R"({"author":"me","face":{"chin":1,"extra":5}})");
  BeautificationSettings preset = PresetRecord();
  ASSERT_TRUE(store->SetBeautificationSettings(&preset, Utf8ToWide(path).c_str()));
  Json::Value file = ReadJson(path);
  EXPECT_EQ(file["author"], "me");
  EXPECT_EQ(file["face"]["extra"], 5);
  EXPECT_EQ(file["face"]["chin"], 54);

  // The settings file was not written; with it readable the section comes from it, with it
  // unreadable from the cache, which now holds the preset's record.
  BeautificationSettings read{};
  store->GetBeautification(&read);
  EXPECT_EQ(read.chin, 50);
  // Text that cannot be parsed makes the same call fall back to the cache, so chin changes from 50
  // to 54 without another store call in between.
  WriteText(SettingsPath(), "garbage");
  store->GetBeautification(&read);
  EXPECT_EQ(read.chin, 54);
  // Sharpness is not stored in presets, so 99 shows that the cache took the whole record handed to
  // the write.
  EXPECT_EQ(read.sharpnessValue, 99);
}

TEST_F(CBeautyPresetTest, PresetNamesNeverLeaveTheirFolder) {
  const std::wstring folder = Utf8ToWide(DataDir());
  // Covers parent steps, both kinds of slash, a bare "..", an empty name, a drive path and an
  // overlong name.
  for (const std::wstring& name : {std::wstring(L"../../.bashrc"), std::wstring(L"a/b\\c"), std::wstring(L".."),
                                   std::wstring(L""), std::wstring(L"C:\\Windows\\x"), std::wstring(400, L'长')}) {
    std::wstring path = MakeFilePathInFolder(folder, name, L".json");
    EXPECT_TRUE(IsFileDirectlyInFolder(path, folder)) << WideToUtf8(path);
    std::string leaf = fs::path(WideToUtf8(path)).filename().string();
    // Common Linux file systems limit a name to 255 bytes, not characters. The 400 characters take
    // three UTF-8 bytes each, 1200 in all, so the name must be shortened, and the next check wants
    // the extension still whole.
    EXPECT_LE(leaf.size(), 255u);
    EXPECT_EQ(leaf.substr(leaf.size() - 5), ".json");
  }
  EXPECT_EQ(MakeSafeFileName(L"通用效果", L".json"), L"通用效果.json");
  EXPECT_EQ(MakeSafeFileName(L"..", L""), L"_..");
  // Each slash becomes an underscore, while the inner dots may stay: without separators they no
  // longer name a parent folder.
  EXPECT_EQ(MakeSafeFileName(L"a/../b", L".json"), L"a_.._b.json");
}

}  // namespace
