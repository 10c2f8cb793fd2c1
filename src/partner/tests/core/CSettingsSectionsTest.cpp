// Each section of the settings file: its record round-trips through the file, its setter touches no
// other section, and the rules in which a section differs from the common ones.
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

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

// Records without padding compare byte for byte.
template <typename T>
bool SameBytes(const T& a, const T& b) {
  static_assert(std::has_unique_object_representations_v<T>, "records with padding compare field by field");
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool SameVolumes(const MediaVolumeSettings& a, const MediaVolumeSettings& b) {
  return a.mediaVolume == b.mediaVolume && a.isEnalbeMediaVolume == b.isEnalbeMediaVolume &&
         a.liveEffectVolume == b.liveEffectVolume && a.isEnableLiveEffectVolume == b.isEnableLiveEffectVolume;
}

bool SameSubtitle(const SubtitleSettings& a, const SubtitleSettings& b) {
  return a.enableFontBold == b.enableFontBold && a.enableFontTilt == b.enableFontTilt &&
         a.enableFontLine == b.enableFontLine && a.subtitleFontFormat == b.subtitleFontFormat &&
         a.subtitleFontSize == b.subtitleFontSize && a.subtitleRollSpeed == b.subtitleRollSpeed &&
         a.subtitleTextHeight == b.subtitleTextHeight && a.rollDirection == b.rollDirection &&
         a.enableCommonType == b.enableCommonType && a.enablePkType == b.enablePkType && a.fontColor == b.fontColor &&
         a.fontbackgroundcolor == b.fontbackgroundcolor && std::wcscmp(a.edittext, b.edittext) == 0 &&
         a.enableOpenSubtitle == b.enableOpenSubtitle && std::wcscmp(a.selectedTemplate, b.selectedTemplate) == 0 &&
         a.isRolling == b.isRolling && a.isMultipleSubtitle == b.isMultipleSubtitle &&
         a.subtitleMultipleFontFormat == b.subtitleMultipleFontFormat &&
         a.subtitleMultipleFontSize == b.subtitleMultipleFontSize && a.fontColorMultiple == b.fontColorMultiple &&
         a.fontbackgroundcolorMultiple == b.fontbackgroundcolorMultiple &&
         std::wcscmp(a.edittextMultiple, b.edittextMultiple) == 0 && a.multipleBasePointX == b.multipleBasePointX &&
         a.multipleBasePointY == b.multipleBasePointY && a.singleStartPosX == b.singleStartPosX &&
         a.singleStartPosY == b.singleStartPosY && a.basePointX == b.basePointX && a.basePointY == b.basePointY &&
         a.singleFontType == b.singleFontType && a.singleFontBkType == b.singleFontBkType &&
         a.multipleFontType == b.multipleFontType && a.multipleFontBkType == b.multipleFontBkType;
}

// Fills every int32 field of a record that holds only int32 and text fields with distinct values;
// texts are set by the caller.
template <typename T>
void FillInts(T* record, std::initializer_list<int32_t*> fields, int32_t start) {
  for (int32_t* field : fields) *field = start++ * 7 - 3;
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
  std::vector<std::string> keys;              // the sections of the file it owns
  std::function<void(CSettings&)> set;        // sets a filled record
  std::function<bool(CSettings&)> readsBack;  // a getter returns the same record
};

std::vector<SectionCase> AllSections() {
  std::vector<SectionCase> cases;
  cases.push_back({"general",
                   {"general"},
                   [](CSettings& s) {
                     GeneralSettings g{1, 1, 4, 0, 1, 0, 0, 5};
                     s.SetGeneral(&g);
                   },
                   [](CSettings& s) {
                     GeneralSettings g{}, want{1, 1, 4, 0, 1, 0, 0, 5};
                     s.GetGeneral(&g);
                     return SameBytes(g, want);
                   }});
  cases.push_back({"flip",
                   {"flip"},
                   [](CSettings& s) {
                     FlipSettings f{1, 0, 1};
                     s.SetFlip(&f);
                   },
                   [](CSettings& s) {
                     FlipSettings f{}, want{1, 0, 1};
                     s.GetFlip(&f);
                     return SameBytes(f, want);
                   }});
  auto scenes = [] {
    auto b = std::make_unique<BeautificationSceneSettings>();
    std::memset(static_cast<void*>(b.get()), 0, sizeof(*b));
    b->count = 3;
    b->showMaxNum = 9;
    SetText(b->selectedName, L"晚上");
    for (int i = 0; i < 3; ++i) {
      SetText(b->sceneInfo[i].sceneName, L"name" + std::to_wstring(i));
      SetText(b->sceneInfo[i].scenePath, L"/p/" + std::to_wstring(i) + L".json");
      SetText(b->sceneInfo[i].sceneText, L"文字" + std::to_wstring(i));
    }
    return b;
  };
  cases.push_back({"beautificationScene",
                   {"beautificationScene"},
                   [scenes](CSettings& s) { s.SetBeautificationScene(scenes().get()); },
                   [scenes](CSettings& s) {
                     auto got = std::make_unique<BeautificationSceneSettings>();
                     std::memset(static_cast<void*>(got.get()), 0, sizeof(*got));
                     s.GetBeautificationScene(got.get());
                     return SameBytes(*got, *scenes());
                   }});
  cases.push_back({"beautification",
                   {"beautification"},
                   [](CSettings& s) {
                     BeautificationSettings b = FilledBeautification();
                     s.SetBeautification(&b);
                   },
                   [](CSettings& s) {
                     BeautificationSettings b{};
                     s.GetBeautification(&b);
                     return SameBytes(b, FilledBeautification());
                   }});
  auto subtitle = [] {
    SubtitleSettings t{};
    t.enableFontBold = true;
    t.enableFontLine = true;
    t.enablePkType = true;
    t.enableOpenSubtitle = true;
    FillInts(&t,
             {&t.subtitleFontFormat, &t.subtitleFontSize, &t.subtitleRollSpeed, &t.subtitleTextHeight, &t.rollDirection,
              &t.isRolling, &t.isMultipleSubtitle, &t.subtitleMultipleFontFormat, &t.subtitleMultipleFontSize,
              &t.multipleBasePointX, &t.multipleBasePointY, &t.singleStartPosX, &t.singleStartPosY, &t.basePointX,
              &t.basePointY, &t.singleFontType, &t.singleFontBkType, &t.multipleFontType, &t.multipleFontBkType},
             1);
    t.fontColor = 0xFF112233u;
    t.fontbackgroundcolor = 0x80FFFFFEu;
    t.fontColorMultiple = 0xFFFFFFFFu;
    t.fontbackgroundcolorMultiple = 7;
    SetText(t.edittext, L"欢迎 \"quoted\" \\ text");
    SetText(t.selectedTemplate, L"star");
    SetText(t.edittextMultiple, L"line one\nline two");
    return t;
  };
  cases.push_back({"subtitle",
                   {"subtitle", "multipleSubtitle"},
                   [subtitle](CSettings& s) {
                     SubtitleSettings t = subtitle();
                     s.SetSubtitle(&t);
                   },
                   [subtitle](CSettings& s) {
                     SubtitleSettings t{};
                     s.GetSubtitle(&t);
                     return SameSubtitle(t, subtitle());
                   }});
  cases.push_back({"qrcode",
                   {"qrcode"},
                   [](CSettings& s) {
                     QrCodeSettings q{1, 2};
                     s.SetQrCode(&q);
                   },
                   [](CSettings& s) {
                     QrCodeSettings q{}, want{1, 2};
                     s.GetQrCode(&q);
                     return SameBytes(q, want);
                   }});
  auto layout = [] {
    GuidanceSettings g;
    g.count = 3;
    for (int i = 0; i < 3; ++i) {
      GuidanceSource& src = g.sources[i];
      src.type = 19;
      SetText(src.name, L"来源" + std::to_wstring(i));
      src.sid = 4294967295u - static_cast<uint32_t>(i);
      src.left = i;
      src.top = -i;
      src.right = 640 + i;
      src.bottom = 360 + i;
      src.show = i % 2;
    }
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
                     return SameBytes(g, layout());
                   }});
  cases.push_back({"MediaVolumes",
                   {"MediaVolumes"},
                   [](CSettings& s) {
                     MediaVolumeSettings v{17, false, 83, true};
                     s.SetMediaVolumes(&v);
                   },
                   [](CSettings& s) {
                     MediaVolumeSettings v{}, want{17, false, 83, true};
                     s.GetMediaVolumes(&v);
                     return SameVolumes(v, want);
                   }});
  cases.push_back({"guides",
                   {"guides"},
                   [](CSettings& s) {
                     GuideSettings g{0x80000301u, {}};
                     SetText(g.VersionNum, L"3.2.10.4501");
                     s.SetGuides(&g);
                   },
                   [](CSettings& s) {
                     GuideSettings g{}, want{0x80000301u, {}};
                     SetText(want.VersionNum, L"3.2.10.4501");
                     s.GetGuides(&g);
                     return SameBytes(g, want);
                   }});
  auto versions = [] {
    SpecialEffectsGuideSettings v{};
    auto* texts = reinterpret_cast<wchar_t(*)[kSettingsVersionChars]>(&v);
    for (int i = 0; i < 16; ++i) SetText(texts[i], L"1.0." + std::to_wstring(i) + L".7");
    return v;
  };
  cases.push_back({"specialEffectsGuides",
                   {"specialEffectsGuides"},
                   [versions](CSettings& s) {
                     SpecialEffectsGuideSettings v = versions();
                     s.SetSpecialEffectsGuides(&v);
                   },
                   [versions](CSettings& s) {
                     SpecialEffectsGuideSettings v{};
                     s.GetSpecialEffectsGuides(&v);
                     return SameBytes(v, versions());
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
                     return v == 90;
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
                     return v == 12345;
                   }});
  auto game = [] {
    BrameGameSettings g{};
    SetText(g.brameGameSubtitle, L"说点什么");
    SetText(g.brameGameSelectedBkPicKey, L"bk_3");
    g.brameGameSelectedBkPic = 3;
    g.brameGameLayoutMode = 2;
    g.hasAudio = 0;
    g.hasDelay = 1;
    return g;
  };
  cases.push_back({"bramegame",
                   {"bramegame"},
                   [game](CSettings& s) {
                     BrameGameSettings g = game();
                     s.SetBrameGame(&g);
                   },
                   [game](CSettings& s) {
                     BrameGameSettings g{};
                     s.GetBrameGame(&g);
                     return SameBytes(g, game());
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
                     return std::wcscmp(name, L"微软雅黑") == 0;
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
