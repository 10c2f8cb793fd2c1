// The first-run imports on their own: the legacy INI rules the golden file does not show, and the
// legacy scenes XML reader.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "core/CLegacyIniImport.h"
#include "core/LegacyScenesXml.h"
#include "pipe_in_place.h"

namespace {

using namespace settings_test;

// Every record the INI import fills, zeroed as the store's static instance starts.
struct ImportedRecords {
  GeneralSettings general{};
  FlipSettings flip{};
  BeautificationSceneSettings scenes;
  BeautificationSettings beauty{};
  wchar_t font[kSettingsTextChars] = {};
  SubtitleSettings subtitle{};
  MediaVolumeSettings volumes{};
  GuideSettings guides{};
  int rotate = 0;
  int exitInfo = 0;
  BrameGameSettings game{};
  QrCodeSettings qr{};

  // A pattern other than zero makes leftover bytes visible. When a negative count imports no
  // scene, an empty sceneName can only come from the import's own clearing.
  ImportedRecords() { std::memset(static_cast<void*>(&scenes), 0x5A, sizeof(scenes)); }  // the import clears it
  LegacyIniTargets Targets() {
    // Given by position, so the order must match LegacyIniTargets. rotate and exitInfo are both
    // plain ints: swapping them would still compile and would send each value to the wrong field.
    // The pointers refer to this object, which must outlive the import's Run.
    return LegacyIniTargets{&general, &flip,   &scenes, &beauty,   font,  &subtitle,
                            &volumes, &guides, &rotate, &exitInfo, &game, &qr};
  }
};

class CLegacyImportTest : public SettingsTest {
 protected:
  // Each call overwrites the same INI file and starts from new records, so a test can import
  // several texts in a row without values carrying over.
  std::unique_ptr<ImportedRecords> Import(const std::string& ini) {
    std::string path = Root() + "/legacy.ini";
    WriteText(path, ini);
    auto records = std::make_unique<ImportedRecords>();
    CLegacyIniImport(Utf8ToWide(path)).Run(records->Targets());
    return records;
  }

  std::string WriteXml(const std::string& text) {
    std::string path = Root() + "/scenes.xml";
    WriteText(path, text);
    return path;
  }
};

TEST_F(CLegacyImportTest, SceneListFollowsItsCountWithinTheRecordsCapacity) {
  std::string ini = "[beautificationscene]\nbeautysencecount=60\n";
  for (int i = 0; i < 60; ++i) ini += "beautificationscenename" + std::to_string(i) + "=n" + std::to_string(i) + "\n";
  auto records = Import(ini);
  // The count is kept as the file gives it, although only entries 0 to 49 have room. Code that
  // walks sceneInfo must therefore bound its loop by the capacity and not by count alone; the
  // negative count below is kept in the same way.
  EXPECT_EQ(records->scenes.count, 60);
  EXPECT_STREQ(records->scenes.sceneInfo[49].sceneName, L"n49");
  EXPECT_EQ(records->scenes.showMaxNum, 6);

  records = Import("[beautificationscene]\nbeautysencecount=-2\nbeautificationscenename0=n0\n");
  EXPECT_EQ(records->scenes.count, -2);
  EXPECT_STREQ(records->scenes.sceneInfo[0].sceneName, L"");  // none imported, the record cleared
}

TEST_F(CLegacyImportTest, WidgetPositionsTakeTheFixedPairOnlyWhenBothAreValidAndTheNamedPairWins) {
  // The widget count, unlike the scene count, is limited on import: 7 becomes 3. A name on slot 0
  // also switches the source of its position, so the third case gives 0, 0 for its missing
  // position keys and not the fixed pair 10, 20.
  const struct {
    const char* name;
    std::string ini;
    int count, x0, y0;
  } cases[] = {
      {"valid pair, no name", "selectedwidgetcount=1\nselectedwidgetfirstx=10\nselectedwidgetfirsty=20\n", 1, 10, 20},
      {"half pair", "selectedwidgetcount=1\nselectedwidgetfirstx=10\nselectedwidgetfirsty=-1\n", 1, 0, 0},
      {"named without position keys",
       "selectedwidgetcount=1\nselectedwidgetfirstx=10\nselectedwidgetfirsty=20\nselectedwidgetname0=clock\n", 1, 0, 0},
      {"named with position keys",
       "selectedwidgetcount=7\nselectedwidgetname0=clock\nselectedwidgetpositionx0=5\nselectedwidgetpositiony0=6\n", 3,
       5, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto records = Import("[beautification]\n" + c.ini);
    EXPECT_EQ(records->beauty.widgetCount, c.count);
    EXPECT_EQ(records->beauty.widgetInfo[0].x, c.x0);
    EXPECT_EQ(records->beauty.widgetInfo[0].y, c.y0);
  }
}

TEST_F(CLegacyImportTest, LongTextsAreCutAndOnlyTheKnownGestureKeyIsRead) {
  auto records = Import("[subtitle]\nedittext=" + std::string(400, 'a') +
                        "\n[beautification]\nselectedgesturenum=7\n[config]\nautorun=1\n");
  EXPECT_EQ(std::wstring(records->subtitle.edittext), std::wstring(259, L'a'));
  EXPECT_STREQ(records->beauty.gesture, L"");
  EXPECT_EQ(records->general.autorun, 1);
  // The text holds neither an exit marker nor a font, and both fields started as zeros, so -1 and
  // this font name are values the import itself fills in for absent keys.
  EXPECT_EQ(records->exitInfo, -1);
  EXPECT_STREQ(records->font, L"宋体");
}

TEST_F(CLegacyImportTest, ScenesXmlKeepsTheLastSceneAndAtMostThreeGuidanceSources) {
  std::string items;
  for (int i = 0; i < 5; ++i) {
    items += "<item show=\"1\" left=\"" + std::to_string(i) +
             "\" top=\"0\" right=\"1\" bottom=\"1\">"
             "<src id=\"" +
             std::to_string(i) + "\" type=\"19\" name=\"s" + std::to_string(i) + "\"/></item>";
  }
  std::string path = WriteXml("<root><Scenes><scene name=\"Five\">" + items + "</scene></Scenes></root>");
  GuidanceLayout layout;
  std::string version = "old";
  ASSERT_TRUE(ReadLegacyScenesXml(path, &layout, &version));
  EXPECT_EQ(layout.count, 3);
  EXPECT_STREQ(layout.name, L"Five");
  // The ids run from 0 to 4 in document order, so id 2 at index 2 shows that the first three items
  // are kept and the later two dropped.
  EXPECT_EQ(layout.sources[2].sid, 2u);
  EXPECT_EQ(version, "old");  // no head: the version text stays

  // Eleven scenes: the tenth is the last one read.
  std::string scenes;
  for (int i = 1; i <= 11; ++i) {
    scenes += "<scene name=\"n" + std::to_string(i) + "\"><item><src id=\"" + std::to_string(i) +
              "\" type=\"19\"/></item></scene>";
  }
  path = WriteXml("<root><head><version>1.2</version></head><Scenes>" + scenes + "</Scenes></root>");
  GuidanceLayout last;
  ASSERT_TRUE(ReadLegacyScenesXml(path, &last, &version));
  EXPECT_STREQ(last.name, L"n10");
  // Each scene replaces the sources of the one before. If they added up, ten scenes with one item
  // each would fill the layout to its limit of three.
  EXPECT_EQ(last.count, 1);
  EXPECT_EQ(last.sources[0].sid, 10u);
  EXPECT_EQ(version, "1.2");
}

TEST_F(CLegacyImportTest, ScenesXmlAttributesThatAreNoNumbersKeepTheirStartValues) {
  std::string path = WriteXml(
      "<root><Scenes><scene>"
      "<item show=\"yes\" left=\"99999999999\" top=\"-3\" right=\"12px\" bottom=\"4\">"
      "<src id=\"many\" type=\"19\" name=\"a\"/></item>"
      "</scene></Scenes></root>");
  GuidanceLayout layout;
  ASSERT_TRUE(ReadLegacyScenesXml(path, &layout, nullptr));
  ASSERT_EQ(layout.count, 1);
  const GuidanceSource& s = layout.sources[0];
  EXPECT_EQ(s.show, 0);
  // The value is not clamped to the largest int either: a number that does not fit is treated like
  // text that is no number, and the field stays at 0.
  EXPECT_EQ(s.left, 0);  // out of range
  EXPECT_EQ(s.top, -3);
  EXPECT_EQ(s.right, 12);  // a leading number counts, as a C scan reads it
  // The start value of sid is the largest 32-bit number and not 0 as for show and left, so a
  // source without a readable id stays distinct from one whose id is 0.
  EXPECT_EQ(s.sid, 4294967295u);
  EXPECT_STREQ(layout.name, L"");  // a scene without a name leaves the layout name
}

TEST_F(CLegacyImportTest, ScenesXmlThatCannotBeReadLeavesTheLayoutAsItWas) {
  // The result tells whether the document could be read, not whether it held a scene: "no Scenes"
  // returns true and still leaves the layout alone. A caller that needs a new layout can't rely on
  // the result alone.
  const struct {
    const char* name;
    const char* text;  // null: no file
    bool result;
  } cases[] = {
      {"no file", nullptr, false},
      {"not well-formed", "<root><Scenes><scene name=\"x\">", false},
      {"no root element", "<?xml version=\"1.0\"?>", false},
      {"no Scenes", "<root><head/></root>", true},
      // Ending inside a character: the parser's step over its lead byte stays in the reader's buffer.
      {"ends in a lead byte", "<root>\xE4", false},
      {"ends in a lead byte after a byte-order mark", "\xEF\xBB\xBF<root a=\"\xF0", false},
      {"ends in a lead byte inside a name", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><Sce\xE4", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.text ? WriteXml(c.text) : Root() + "/missing.xml";
    GuidanceLayout layout;
    // Values that differ from a fresh layout, so that a reader which resets the layout before it
    // fails is noticed as well.
    layout.count = 2;
    layout.sources[0].sid = 77;
    EXPECT_EQ(ReadLegacyScenesXml(path, &layout, nullptr), c.result);
    EXPECT_EQ(layout.count, 2);
    EXPECT_EQ(layout.sources[0].sid, 77u);
  }
  // A pipe in the file's place is not read, whatever a writer would send.
  PipeInPlaceOfFile pipe(Root() + "/pipe.xml", "<root><Scenes><scene name=\"x\"/></Scenes></root>");
  ASSERT_TRUE(pipe.made());
  GuidanceLayout layout;
  // Opening a pipe for reading normally blocks until a writer opens the other end, so a reader
  // that simply opened the path could hang here. The reader has to turn the pipe away without
  // waiting.
  const bool waited =
      pipe.ReaderWaited([&] { EXPECT_FALSE(ReadLegacyScenesXml(Root() + "/pipe.xml", &layout, nullptr)); });
  EXPECT_FALSE(waited) << "the reader waited for a writer of the pipe";
  EXPECT_STREQ(layout.name, L"");
}

// The text ends where a page ends and nothing is mapped behind it: any read past the end would fault.
TEST(LegacyScenesText, NothingPastTheTextIsRead) {
  const long page = sysconf(_SC_PAGESIZE);
  char* pages = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
  // In UTF-8, E4 announces three bytes and F0 four. A parser that steps by the announced length
  // from such a last byte would land two or three bytes behind the end of the text.
  for (const std::string text :
       {"<root>\xE4", "\xEF\xBB\xBF<root><head><version>1\xF0", "<root><Scenes><scene name=\"a\"/></Scenes></root>"}) {
    SCOPED_TRACE(text);
    // Places the last byte right before the protected page: with 4096-byte pages, the 7 bytes of
    // the first text start at offset 4089 and end at 4095. No terminator is copied, so the length
    // in the string_view is the sole mark of the end.
    char* at = pages + page - text.size();
    std::memcpy(at, text.data(), text.size());
    GuidanceLayout layout;
    // Among these texts only the well-formed one ends in '>', so this comparison gives the
    // expected result for each.
    EXPECT_EQ(ReadLegacyScenesText(std::string_view(at, text.size()), &layout, nullptr), text.back() == '>');
  }
  munmap(pages, 2 * page);
}

TEST_F(CLegacyImportTest, TheStoreReadsAScenesFileItIsGiven) {
  std::string path = WriteXml(
      "<root><Scenes><scene name=\"PK\"><item show=\"1\"><src id=\"4\" type=\"19\" name=\"主播\"/></item>"
      "</scene></Scenes></root>");
  TestSettings store;
  store.LoadSettings();
  ASSERT_TRUE(store.LoadScenesXml(Utf8ToWide(path).c_str()));
  GuidanceSettings layout;
  // With the settings file gone, GetGuidance has to answer from the store's memory, where
  // LoadScenesXml left the layout. Otherwise the guidance section of that file could answer
  // instead.
  std::filesystem::remove(SettingsPath());
  store.GetGuidance(&layout);
  EXPECT_EQ(layout.count, 1);
  EXPECT_STREQ(layout.sources[0].name, L"主播");
  EXPECT_STREQ(layout.name, L"PK");
}

}  // namespace
