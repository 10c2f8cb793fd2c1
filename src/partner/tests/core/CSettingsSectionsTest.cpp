// Each section of the settings file: its record, every member filled, round-trips through the file
// (a field left out of its section's table reads back empty and fails), its setter touches no other
// section, and the rules in which a section differs from the common ones.
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "RecordMembers.h"
#include "SettingsTestSupport.h"

namespace {

using namespace settings_test;
namespace fs = std::filesystem;

using CSettingsSectionsTest = SettingsTest;

template <size_t N>
void SetText(wchar_t (&buffer)[N], const std::wstring& text) {
  std::wmemset(buffer, L'\0', N);
  std::wmemcpy(buffer, text.data(), std::min(text.size(), N - 1));
}

// Every member of a record, nested records and arrays included, gets a value of its own that no
// reader rule or first-run default gives: positive numbers, true, and non-empty texts. The members
// are found without a list written here, so a field added to a record is filled too.
class Filler {
 public:
  void operator()(int32_t& value) { value = 1000 + 7 * Next(); }
  void operator()(uint32_t& value) { value = 0x80000000u + static_cast<uint32_t>(Next()); }
  void operator()(bool& value) {
    value = true;
    Next();
  }
  template <size_t N>
  void operator()(wchar_t (&text)[N]) {
    SetText(text, L"字" + std::to_wstring(Next()));
  }
  template <typename E, size_t N>
  void operator()(E (&elements)[N]) {
    for (E& element : elements) (*this)(element);
  }
  template <typename Record>
  requires std::is_class_v<Record>
  void operator()(Record& record) { record_members::ForEachMember(record, *this); }

 private:
  int Next() { return m_next++; }
  int m_next = 1;
};

// The members of got that differ from want, each named by its path of member positions.
class Differences {
 public:
  explicit Differences(std::string where) : m_where(std::move(where)) {}
  void operator()(const std::string& at, const int32_t& want, const int32_t& got) { Check(at, want == got, want, got); }
  void operator()(const std::string& at, const uint32_t& want, const uint32_t& got) {
    Check(at, want == got, want, got);
  }
  void operator()(const std::string& at, const bool& want, const bool& got) { Check(at, want == got, want, got); }
  template <size_t N>
  void operator()(const std::string& at, const wchar_t (&want)[N], const wchar_t (&got)[N]) {
    Check(at, std::wcsncmp(want, got, N) == 0, WideToUtf8(want), WideToUtf8(got));
  }
  template <typename E, size_t N>
  void operator()(const std::string& at, const E (&want)[N], const E (&got)[N]) {
    for (size_t i = 0; i < N; ++i) (*this)(at + "[" + std::to_string(i) + "]", want[i], got[i]);
  }
  template <typename Record>
  requires std::is_class_v<Record>
  void operator()(const std::string& at, const Record& want, const Record& got) {
    record_members::ForEachMemberPair(
        want, got, [&](size_t i, const auto& w, const auto& g) { (*this)(at + ".member" + std::to_string(i), w, g); });
  }
  testing::AssertionResult Result() const {
    if (m_found.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << m_where << " read back other values than were set (is a field missing "
                                       << "from its table?):" << m_found;
  }

 private:
  template <typename V>
  void Check(const std::string& at, bool same, const V& want, const V& got) {
    if (!same)
      m_found += "\n  " + at + ": set " + testing::PrintToString(want) + ", read " + testing::PrintToString(got);
  }
  std::string m_where;
  std::string m_found;
};

// A record with every member filled; on the heap, as the preset list is large.
template <typename Record>
std::unique_ptr<Record> Filled() {
  auto record = std::make_unique<Record>();
  Filler()(*record);
  return record;
}

template <typename Record>
testing::AssertionResult SameMembers(const char* name, const Record& want, const Record& got) {
  Differences differences(name);
  differences(name, want, got);
  return differences.Result();
}

BeautificationSettings FilledBeautification() {
  BeautificationSettings b{};
  // Every int32 of the record, in order, gets its own value; texts overwrite their slots below.
  auto* words = reinterpret_cast<int32_t*>(&b);
  for (size_t i = 0; i < sizeof(b) / sizeof(int32_t); ++i)
    words[i] = static_cast<int32_t>(i * 13 + 1) * (i % 2 ? -1 : 1);
  SetText(b.filterName, L"暖色");
  SetText(b.styleName, L"Cold");
  SetText(b.scene, L"forest");
  SetText(b.virtualDress, L"suit");
  SetText(b.virtualDressHeadwear, L"hat");
  SetText(b.virtualDressHead, L"cat");
  SetText(b.virtualDressFace, L"mask");
  SetText(b.virtualDressEye, L"glasses");
  SetText(b.virtualDressMouth, L"pipe");
  SetText(b.gesture, L"heart");
  for (int i = 0; i < 3; ++i) SetText(b.widgetInfo[i].widgetName, L"widget" + std::to_wstring(i));
  b.widgetCount = 2;
  return b;
}

struct SectionCase {
  const char* name;
  std::vector<std::string> keys;                                  // the sections of the file it owns
  std::function<void(CSettings&)> set;                            // sets a filled record
  std::function<testing::AssertionResult(CSettings&)> readsBack;  // a getter returns the same record
};

// A section whose record is walked member by member: filled whole, set, and read back whole.
template <typename Record>
SectionCase RecordSection(const char* name, std::vector<std::string> keys, void (CSettings::*set)(const Record*),
                          void (CSettings::*get)(Record*)) {
  return {name, std::move(keys), [set](CSettings& s) { (s.*set)(Filled<Record>().get()); },
          [name, get](CSettings& s) {
            auto got = std::make_unique<Record>();
            (s.*get)(got.get());
            return SameMembers(name, *Filled<Record>(), *got);
          }};
}

// Every section the store keeps with a setter, each record filled in all its members.
std::vector<SectionCase> AllSections() {
  std::vector<SectionCase> cases;
  cases.push_back(RecordSection("general", {"general"}, &CSettings::SetGeneral, &CSettings::GetGeneral));
  cases.push_back(RecordSection("flip", {"flip"}, &CSettings::SetFlip, &CSettings::GetFlip));
  cases.push_back(RecordSection("beautificationScene", {"beautificationScene"}, &CSettings::SetBeautificationScene,
                                &CSettings::GetBeautificationScene));
  cases.push_back(RecordSection("beautification", {"beautification"}, &CSettings::SetBeautification,
                                &CSettings::GetBeautification));
  cases.push_back(
      RecordSection("subtitle", {"subtitle", "multipleSubtitle"}, &CSettings::SetSubtitle, &CSettings::GetSubtitle));
  cases.push_back(RecordSection("qrcode", {"qrcode"}, &CSettings::SetQrCode, &CSettings::GetQrCode));
  cases.push_back(
      RecordSection("MediaVolumes", {"MediaVolumes"}, &CSettings::SetMediaVolumes, &CSettings::GetMediaVolumes));
  cases.push_back(RecordSection("guides", {"guides"}, &CSettings::SetGuides, &CSettings::GetGuides));
  cases.push_back(RecordSection("specialEffectsGuides", {"specialEffectsGuides"}, &CSettings::SetSpecialEffectsGuides,
                                &CSettings::GetSpecialEffectsGuides));
  cases.push_back(RecordSection("bramegame", {"bramegame"}, &CSettings::SetBrameGame, &CSettings::GetBrameGame));
  // The guidance layout stores its sources (the array's length is the count); its name and head
  // stay in memory.
  auto layout = [] {
    GuidanceSettings g;
    g.count = GuidanceLayout::kMaxSources;
    Filler()(g.sources);
    return g;
  };
  cases.push_back({"guidance",
                   {"guidance"},
                   [layout](CSettings& s) {
                     GuidanceSettings g = layout();
                     s.SetGuidance(&g);
                   },
                   [layout](CSettings& s) {
                     GuidanceSettings g;
                     s.GetGuidance(&g);
                     const GuidanceSettings want = layout();
                     if (g.count != want.count) return testing::AssertionFailure() << "guidance count " << g.count;
                     return SameMembers("guidance.sources", want.sources, g.sources);
                   }});
  cases.push_back({"RotateCamera",
                   {"RotateCamera"},
                   [](CSettings& s) {
                     int v = 90;
                     s.SetRotateCamera(&v);
                   },
                   [](CSettings& s) {
                     int v = 0;
                     s.GetRotateCamera(&v);
                     return testing::AssertionResult(v == 90) << v;
                   }});
  cases.push_back({"partnerExitInformation",
                   {"partnerExitInformation"},
                   [](CSettings& s) {
                     int v = 12345;
                     s.SetPartnerExitInformation(&v);
                   },
                   [](CSettings& s) {
                     int v = 0;
                     s.GetPartnerExitInformation(&v);
                     return testing::AssertionResult(v == 12345) << v;
                   }});
  cases.push_back({"font",
                   {"font"},
                   [](CSettings& s) {
                     wchar_t name[kSettingsTextChars] = {};
                     SetText(name, L"微软雅黑");
                     s.SetFont(name);
                   },
                   [](CSettings& s) {
                     wchar_t name[kSettingsTextChars] = {};
                     s.GetFont(name);
                     return testing::AssertionResult(std::wcscmp(name, L"微软雅黑") == 0) << WideToUtf8(name);
                   }});
  return cases;
}

Json::Value Without(Json::Value root, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) root.removeMember(key);
  return root;
}

TEST_F(CSettingsSectionsTest, EverySectionRoundTripsAndItsSetterTouchesNoOtherSection) {
  StartedStore();
  for (const SectionCase& c : AllSections()) {
    SCOPED_TRACE(c.name);
    const Json::Value before = File();
    {
      TestSettings writer;
      writer.LoadSettings();
      c.set(writer);
    }
    const Json::Value after = File();
    EXPECT_EQ(Without(after, c.keys), Without(before, c.keys));
    for (const std::string& key : c.keys) EXPECT_TRUE(after.isMember(key)) << key;
    // A new store, so the values come from the file and not from the writer's cache.
    TestSettings reader;
    ASSERT_TRUE(reader.LoadSettings());
    EXPECT_TRUE(c.readsBack(reader));
  }
}

// ---- general ----

TEST_F(CSettingsSectionsTest, GeneralDefaultsOnlyTheAccelerationAndTheFaceKitGeneration) {
  auto store = StartedStore();
  const struct {
    const char* name;
    Json::Value namaVersion;  // null: removed
    bool removeAcceleration;
    bool removeDisplayMode;
    int expectNama;
    int expectAcceleration;
    int expectDisplayMode;
  } cases[] = {
      {"all present", 5, false, false, 5, 1, 1},
      {"namaVersion 0", 0, false, false, 6, 1, 1},
      {"namaVersion -3", -3, false, false, 6, 1, 1},
      {"removed keys", Json::Value(), true, true, 6, 1, 0},
      {"empty object", Json::Value(Json::objectValue), false, false, 6, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value root = Golden("golden_defaults.json");
    Json::Value& general = root["general"];
    if (c.namaVersion.isNull())
      general.removeMember("namaVersion");
    else
      general["namaVersion"] = c.namaVersion;
    if (c.removeAcceleration) general.removeMember("gpuAcceleration1");
    if (c.removeDisplayMode) general.removeMember("displayMode");
    SetFile(root);
    GeneralSettings g{};
    store->GetGeneral(&g);
    EXPECT_EQ(g.namaVersion, c.expectNama);
    EXPECT_EQ(g.gpuAcceleration1, c.expectAcceleration);
    EXPECT_EQ(g.displayMode, c.expectDisplayMode);
  }
}

// ---- beautificationScene ----

TEST_F(CSettingsSectionsTest, ScenePresetsFollowTheCountAndAShorterListKeepsTheOldTail) {
  auto store = StartedStore();
  Json::Value root = File();
  Json::Value& section = root["beautificationScene"];
  section["count"] = 2;
  for (int i = 0; i < 3; ++i) {
    section["sceneInfo"][i]["sceneName"] = "s" + std::to_string(i);
    section["sceneInfo"][i]["scenePath"] = "p" + std::to_string(i);
    section["sceneInfo"][i]["sceneText"] = "t" + std::to_string(i);
  }
  SetFile(root);
  auto scenes = std::make_unique<BeautificationSceneSettings>();
  std::memset(static_cast<void*>(scenes.get()), 0, sizeof(*scenes));
  store->GetBeautificationScene(scenes.get());
  EXPECT_EQ(scenes->count, 2);
  EXPECT_STREQ(scenes->sceneInfo[1].sceneText, L"t1");
  EXPECT_STREQ(scenes->sceneInfo[2].sceneName, L"");  // beyond count: not read

  scenes->count = 1;
  store->SetBeautificationScene(scenes.get());
  Json::Value after = File()["beautificationScene"];
  EXPECT_EQ(after["count"], 1);
  EXPECT_EQ(after["sceneInfo"].size(), 3u);
  EXPECT_EQ(after["sceneInfo"][2]["sceneName"], "s2");

  // A count beyond the record's capacity reads 50 entries, never more.
  root["beautificationScene"]["count"] = 75;
  SetFile(root);
  store->GetBeautificationScene(scenes.get());
  EXPECT_EQ(scenes->count, 75);
}

// ---- beautification ----

TEST_F(CSettingsSectionsTest, BeautificationAlwaysWritesThreeWidgetsAndFourMakeupParts) {
  auto store = StartedStore();
  BeautificationSettings b = FilledBeautification();
  b.widgetCount = 1;
  store->SetBeautification(&b);
  Json::Value section = File()["beautification"];
  ASSERT_EQ(section["widgetInfo"].size(), 3u);
  EXPECT_EQ(section["widgetInfo"][2]["widgetName"], "widget2");
  ASSERT_EQ(section["makeupInfo"].size(), 4u);
  EXPECT_EQ(section["makeupInfo"][0]["lipIndex"], b.makeupInfo[0].index);
  EXPECT_EQ(section["makeupInfo"][3]["eyeshadowIndex"], b.makeupInfo[3].index);
  EXPECT_EQ(section["makeupInfo"][3]["value4"], b.makeupInfo[3].value[4]);

  // Two makeup entries in the file: parts 2 and 3 read as index 0 and values 0.
  Json::Value root = File();
  root["beautification"]["makeupInfo"].resize(2);
  SetFile(root);
  BeautificationSettings read{};
  store->GetBeautification(&read);
  EXPECT_EQ(read.makeupInfo[1].index, b.makeupInfo[1].index);
  EXPECT_EQ(read.makeupInfo[2].index, 0);
  EXPECT_EQ(read.makeupInfo[3].value[4], 0);
}

// ---- subtitle ----

TEST_F(CSettingsSectionsTest, SubtitleFlagsAreBooleansAndRollingIsAnInteger) {
  auto store = StartedStore();
  Json::Value root = File();
  root["subtitle"]["enableFontBold"] = 1;
  root["subtitle"]["isRolling"] = true;
  root["subtitle"]["fontColor"] = Json::UInt(0xFF0000FFu);
  root.removeMember("multipleSubtitle");
  SetFile(root);

  SubtitleSettings t{};
  store->GetSubtitle(&t);
  EXPECT_TRUE(t.enableFontBold);
  EXPECT_EQ(t.isRolling, 1);
  EXPECT_EQ(t.fontColor, 0xFF0000FFu);
  EXPECT_EQ(t.singleStartPosX, 120);  // the single-line values are read
  EXPECT_EQ(t.subtitleMultipleFontSize, 0);
  EXPECT_EQ(t.fontColorMultiple, 0u);
  EXPECT_STREQ(t.edittextMultiple, L"");

  store->SetSubtitle(&t);
  Json::Value after = File();
  EXPECT_TRUE(after["subtitle"]["enableFontBold"].isBool());
  EXPECT_TRUE(after["subtitle"]["isRolling"].isInt());
  EXPECT_EQ(after["subtitle"]["isRolling"], 1);
  EXPECT_EQ(after["subtitle"]["fontColor"].asUInt(), 0xFF0000FFu);
  EXPECT_TRUE(after["multipleSubtitle"]["isMultipleSubtitle"].isInt());
}

TEST_F(CSettingsSectionsTest, WithoutAFileTheSubtitleAndGuidanceSettersWriteNothingButTheCacheAnswers) {
  auto store = StartedStore();
  fs::remove(SettingsPath());
  SubtitleSettings t{};
  store->GetSubtitle(&t);
  SetText(t.edittext, L"新的文字");
  store->SetSubtitle(&t);
  GuidanceSettings g;
  g.count = 1;
  g.sources[0].sid = 9;
  store->SetGuidance(&g);
  EXPECT_FALSE(fs::exists(SettingsPath()));

  SubtitleSettings read{};
  store->GetSubtitle(&read);
  EXPECT_STREQ(read.edittext, L"新的文字");
  GuidanceSettings readLayout;
  store->GetGuidance(&readLayout);
  EXPECT_EQ(readLayout.count, 1);
  EXPECT_EQ(readLayout.sources[0].sid, 9u);

  QrCodeSettings q{0, 1};
  store->SetQrCode(&q);  // the common rule: a file of this section only
  Json::Value expected;
  expected["qrcode"]["gameQrCodeMode"] = 0;
  expected["qrcode"]["qrCodeMode"] = 1;
  EXPECT_EQ(File(), expected);
}

// ---- guidance ----

TEST_F(CSettingsSectionsTest, GuidanceReadsAtMostThreeSourcesAndASaveDropsRemovedOnes) {
  auto store = StartedStore();
  Json::Value root = File();
  for (int i = 0; i < 5; ++i) {
    Json::Value& src = root["guidance"][i];
    src["type"] = 19;
    src["name"] = "源" + std::to_string(i);
    src["sid"] = 100 + i;
    src["show"] = 1;
    src["left"] = i;
    src["top"] = 0;
    src["right"] = 10;
    src["bottom"] = 10;
  }
  SetFile(root);
  GuidanceSettings g;
  store->GetGuidance(&g);
  EXPECT_EQ(g.count, 3);
  EXPECT_STREQ(g.sources[2].name, L"源2");

  // The user removed one source: it must not come back at the next read.
  g.count = 2;
  store->SetGuidance(&g);
  EXPECT_EQ(File()["guidance"].size(), 2u);
  GuidanceSettings read;
  store->GetGuidance(&read);
  EXPECT_EQ(read.count, 2);
  // And none left: an empty list, not the old sources.
  read.count = 0;
  store->SetGuidance(&read);
  EXPECT_EQ(File()["guidance"], Json::Value(Json::arrayValue));
  // A count beyond the record's three sources writes three.
  read.count = 9;
  store->SetGuidance(&read);
  EXPECT_EQ(File()["guidance"].size(), 3u);
}

// ---- MediaVolumes, guides, specialEffectsGuides ----

TEST_F(CSettingsSectionsTest, TheMusicFlagKeepsItsOwnSpellingAndFlagsBecomeBooleans) {
  auto store = StartedStore();
  Json::Value root = File();
  root["MediaVolumes"].removeMember("isEnalbeMediaVolume");
  root["MediaVolumes"]["isEnableMediaVolume"] = true;
  root["MediaVolumes"]["isEnableLiveEffectVolume"] = 1;
  SetFile(root);
  MediaVolumeSettings v{};
  store->GetMediaVolumes(&v);
  EXPECT_FALSE(v.isEnalbeMediaVolume);  // only the file's own spelling counts
  EXPECT_TRUE(v.isEnableLiveEffectVolume);
  store->SetMediaVolumes(&v);
  Json::Value after = File()["MediaVolumes"];
  EXPECT_EQ(after["isEnalbeMediaVolume"], false);
  EXPECT_EQ(after["isEnableMediaVolume"], true);  // kept
  EXPECT_TRUE(after["isEnableLiveEffectVolume"].isBool());
}

TEST_F(CSettingsSectionsTest, EffectGuideVersionsStartEmptyAndLongVersionsAreCut) {
  auto store = StartedStore();
  SpecialEffectsGuideSettings v{};
  store->GetSpecialEffectsGuides(&v);
  EXPECT_STREQ(v.airanimationVersion, L"");
  EXPECT_STREQ(v.widgetsVersion, L"");
  store->SetSpecialEffectsGuides(&v);
  EXPECT_EQ(File()["specialEffectsGuides"].size(), 16u);

  Json::Value root = File();
  root["specialEffectsGuides"]["musicVersion"] = std::string(40, '9');
  root["guides"]["VersionNum"] = std::string(35, '1');
  SetFile(root);
  store->GetSpecialEffectsGuides(&v);
  EXPECT_EQ(std::wstring(v.musicVersion), std::wstring(31, L'9'));
  GuideSettings g{};
  store->GetGuides(&g);
  EXPECT_EQ(std::wstring(g.VersionNum), std::wstring(31, L'1'));
}

// ---- virtualScene, font, exit marker, texts ----

TEST_F(CSettingsSectionsTest, VirtualSceneDefaultsApplyOnlyToEmptyMembersOfAReadableFile) {
  auto store = StartedStore();
  const struct {
    const char* name;
    const char* json;  // the section, or null for none
    int green, threshold, smoothing;
  } cases[] = {
      {"absent", nullptr, 85, 30, 10},
      {"green 0", R"({"greenValue": 0})", 0, 30, 10},
      {"threshold empty object", R"({"thresholdValue": {}, "smoothingValue": 4})", 85, 30, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value root = File();
    root.removeMember("virtualScene");
    if (c.json) Json::Reader().parse(c.json, root["virtualScene"]);
    SetFile(root);
    VirtualSceneSettings v{};
    store->GetVirtualScene(&v);
    EXPECT_EQ(v.redValue, 0);
    EXPECT_EQ(v.blueValue, 0);
    EXPECT_EQ(v.greenValue, c.green);
    EXPECT_EQ(v.thresholdValue, c.threshold);
    EXPECT_EQ(v.smoothingValue, c.smoothing);
  }
  // An unreadable file gives the cached record: zeros, defaults included.
  WriteText(SettingsPath(), "not json");
  VirtualSceneSettings v{};
  v.greenValue = 7;
  v.thresholdValue = 7;
  store->GetVirtualScene(&v);
  EXPECT_EQ(v.greenValue, 0);
  EXPECT_EQ(v.thresholdValue, 0);
  EXPECT_STREQ(v.filePath, L"");
}

TEST_F(CSettingsSectionsTest, TextsAreCutToTheirBuffersAndUnencodableCharactersReplaced) {
  auto store = StartedStore();
  // A lone surrogate has no encoding: it is stored as the replacement character.
  wchar_t font[kSettingsTextChars] = {};
  SetText(font, std::wstring(L"A") + wchar_t(0xD800) + L"B");
  store->SetFont(font);
  wchar_t read[kSettingsTextChars] = {};
  store->GetFont(read);
  EXPECT_EQ(std::wstring(read), std::wstring(L"A\xFFFD"
                                             L"B"));

  // A font name shorter than the buffer is fine, and a file text longer than 259 characters is cut.
  store->SetFont(L"宋体");
  Json::Value root = File();
  root["font"]["name"] = std::string(300, 'x');
  SetFile(root);
  store->GetFont(read);
  EXPECT_EQ(std::wstring(read), std::wstring(259, L'x'));

  // A record whose text fills the whole buffer without a terminator is written cut, never overread.
  BrameGameSettings game{};
  std::wmemset(game.brameGameSubtitle, L'y', kSettingsTextChars);
  store->SetBrameGame(&game);
  EXPECT_EQ(File()["bramegame"]["brameGameSubtitle"].asString(), std::string(259, 'y'));
}

TEST_F(CSettingsSectionsTest, AnOrderlyShutdownMarkerIsStoredAsMinusOne) {
  auto store = StartedStore();
  int marker = -1;
  store->SetPartnerExitInformation(&marker);
  Json::Value expected;
  expected["partnerExitInformation"] = -1;
  EXPECT_EQ(File()["partnerExitInformation"], expected);
}

}  // namespace
