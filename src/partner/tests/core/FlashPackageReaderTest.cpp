// Animation package objects read from "config.json" elements, and a package folder read whole.
#include <json/json.h>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "core/CSettings.h"
#include "core/FlashPackageFile.h"
#include "temp_folder.h"

namespace {

// A failed parse is only recorded, with the text in the message, and whatever value there is still
// comes back. The default reader settings accept a document that is not an object or array, which
// the bare null row needs.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

// Owns what the reader made.
struct Entry : FlashPackageConfig {
  // Runs at the end of each table row too, even when a fatal assertion made the row's check return
  // early. Parts that were never made are null here.
  ~Entry() { FreeFlashPackageConfig(this); }
};

// One row of the table: the element's text, which also labels failures, the return value expected
// of the reader, and a look at the entry afterwards, made for refused elements as well.
struct ReaderCase {
  const char* json;
  bool parsed;
  std::function<void(const FlashPackageConfig&)> check;
};

TEST(FlashPackageReaderTest, ElementsBecomeObjectRecords) {
  const ReaderCase cases[] = {
      {R"({"play_times": 3})", true,
       [](const FlashPackageConfig& e) {
         EXPECT_EQ(e.dynamicTimes, 3);
         EXPECT_EQ(e.staticTimes, 3);
         // A plain number sets both counts, and the total is 3, not their sum of 6.
         EXPECT_EQ(e.playTimes, 3);
         EXPECT_FALSE(e.flash || e.subtitle || e.bkground);
       }},
      {R"({"play_times": {"dynamic": 2}})", true,
       [](const FlashPackageConfig& e) {
         EXPECT_EQ(e.dynamicTimes, 2);
         // In the object form a count left out becomes 0; the 7 set before the call does not
         // survive.
         EXPECT_EQ(e.staticTimes, 0);
         EXPECT_EQ(e.playTimes, 2);
       }},
      {R"({})", true,
       [](const FlashPackageConfig& e) {
         // No play_times at all also resets the counts, unlike a value of the wrong type.
         EXPECT_EQ(e.dynamicTimes, 0);
         EXPECT_EQ(e.staticTimes, 0);
         EXPECT_EQ(e.playTimes, 0);
       }},
      // Another type keeps the counts the entry held (7, set below).
      {R"({"play_times": "many"})", true, [](const FlashPackageConfig& e) { EXPECT_EQ(e.dynamicTimes, 7); }},
      {R"({"bkground": {"color": {"R": 255, "G": 0, "B": 0}, "opacity": 50}})", true,
       [](const FlashPackageConfig& e) {
         ASSERT_NE(e.bkground, nullptr);
         // Red lies in the lowest byte, then green, then blue, so pure red is 0x0000FF.
         EXPECT_EQ(e.bkground->color, 0x000000FFu);
         EXPECT_EQ(e.bkground->opacity, 50);
         EXPECT_FALSE(e.bkground->is_overspread);
       }},
      {R"({"bkground": {"color": {"R": 300, "G": -1, "B": 1}, "is_overspread": 2}})", true,
       [](const FlashPackageConfig& e) {
         ASSERT_NE(e.bkground, nullptr);
         // Each component keeps only its low eight bits: 300 becomes 300 - 256 = 44, and -1
         // becomes 255. With blue 1 in the third byte the colour is 0x01FF2C.
         EXPECT_EQ(e.bkground->color, 44u | 0xFFu << 8 | 1u << 16);
         // A number other than 0 counts as true; the string "yes" further down does not.
         EXPECT_TRUE(e.bkground->is_overspread);
       }},
      {R"({"subtitle": {"text": "abc"}})", true,
       [](const FlashPackageConfig& e) {
         ASSERT_NE(e.subtitle, nullptr);
         EXPECT_STREQ(e.subtitle->text, L"abc");
         // Without a font_info member the subtitle keeps its defaults, size 16 and opacity 100.
         EXPECT_EQ(e.subtitle->font_info.face_size, 16);
         EXPECT_EQ(e.subtitle->font_info.font_color.opacity, 100);
         EXPECT_EQ(e.subtitle->moving_info.speed_in_pixels_per_sec, 0);
       }},
      {R"({"subtitle": {"text": "abc", "font_info": {}}})", true,
       [](const FlashPackageConfig& e) {
         ASSERT_NE(e.subtitle, nullptr);
         // An empty font_info is still read, so its missing numbers become 0 instead of keeping
         // the defaults 16 and 100.
         EXPECT_EQ(e.subtitle->font_info.face_size, 0);
         EXPECT_EQ(e.subtitle->font_info.font_color.opacity, 0);
         EXPECT_EQ(e.subtitle->font_info.font_color.opacity2, 0);
         EXPECT_EQ(e.subtitle->font_info.box_color, 0xFFFFFFu);  // no member: keeps its default
       }},
      {R"({"subtitle": {"text": "字幕 line", "font_info": {"face": "黑体", "face_size": 30, "bold": true,
           "font_color": {"color": {"R": 1, "G": 2, "B": 3}, "gradient_dir": 90, "opacity": 80},
           "outline": {"is_use": true, "size": 2, "opacity": 60}},
           "moving_info": {"moving_rect": {"left": 1, "right": 3, "top": 2, "bottom": 4},
             "start_pos": {"x": 5, "y": 6}, "direction": 2, "speed_in_pixels_per_sec": 40,
             "is_cyclically_moving": true}}})",
       true,
       [](const FlashPackageConfig& e) {
         ASSERT_NE(e.subtitle, nullptr);
         EXPECT_STREQ(e.subtitle->text, L"字幕 line");
         const FontInfo& f = e.subtitle->font_info;
         EXPECT_STREQ(f.face, L"黑体");
         EXPECT_EQ(f.face_size, 30);
         EXPECT_TRUE(f.bold);
         EXPECT_FALSE(f.italic);
         // R 1, G 2 and B 3 differ, so a swapped byte order would show: 1 | 2 << 8 | 3 << 16.
         EXPECT_EQ(f.font_color.color, 0x030201u);
         EXPECT_EQ(f.font_color.gradient_dir, 90.0f);
         EXPECT_EQ(f.font_color.opacity, 80);
         EXPECT_EQ(f.font_color.opacity2, 0);
         EXPECT_TRUE(f.outline.is_use);
         EXPECT_EQ(f.outline.size, 2.0f);
         const MovingInfo& m = e.subtitle->moving_info;
         EXPECT_EQ(m.moving_rect.left, 1);
         // The element lists right before top; four different values show that sides are matched
         // by name, not by position.
         EXPECT_EQ(m.moving_rect.top, 2);
         EXPECT_EQ(m.moving_rect.right, 3);
         EXPECT_EQ(m.moving_rect.bottom, 4);
         EXPECT_EQ(m.start_pos.x, 5);
         EXPECT_EQ(m.start_pos.y, 6);
         EXPECT_EQ(m.direction, 2);
         EXPECT_EQ(m.speed_in_pixels_per_sec, 40);
         EXPECT_TRUE(m.is_cyclically_moving);
       }},
      {R"({"flash": {"file": "anim/a.swf", "is_cyclically_playing": true}})", true,
       [](const FlashPackageConfig& e) {
         ASSERT_NE(e.flash, nullptr);
         // The reader leaves an accepted name relative; the folder is put in front only when a
         // whole package file is loaded.
         EXPECT_STREQ(e.flash->file, L"anim/a.swf");
         EXPECT_TRUE(e.flash->is_cyclically_playing);
         EXPECT_EQ(e.subtitle, nullptr);
         EXPECT_EQ(e.bkground, nullptr);
       }},
      // Names that would leave the package folder are refused.
      {R"({"flash": {"file": "../../.ssh/id_rsa"}})", true,
       [](const FlashPackageConfig& e) {
         // Only the name is dropped: the flash part is still made and the element still counts as
         // parsed.
         ASSERT_NE(e.flash, nullptr);
         EXPECT_STREQ(e.flash->file, L"");
       }},
      {R"({"flash": {"file": "a\\..\\..\\b.swf"}})", true,
       [](const FlashPackageConfig& e) {
         ASSERT_NE(e.flash, nullptr);
         // After JSON unescaping the name is a\..\..\b.swf, so backslashes separate path parts
         // just as slashes do.
         EXPECT_STREQ(e.flash->file, L"");
       }},
      {R"({"flash": {"file": "/etc/passwd"}})", true,
       [](const FlashPackageConfig& e) {
         ASSERT_NE(e.flash, nullptr);
         EXPECT_STREQ(e.flash->file, L"");
       }},
      {R"({"flash": {"file": "C:\\x.swf"}})", true,
       [](const FlashPackageConfig& e) {
         ASSERT_NE(e.flash, nullptr);
         // This name has neither a parent step nor a leading slash, yet its drive prefix is enough
         // to refuse it.
         EXPECT_STREQ(e.flash->file, L"");
       }},
      {R"({"flash": {"file": "..a..swf"}})", true,
       [](const FlashPackageConfig& e) {
         ASSERT_NE(e.flash, nullptr);
         // Two dots matter only as a whole path part; inside a longer name they are kept.
         EXPECT_STREQ(e.flash->file, L"..a..swf");
       }},
      // Members of the wrong type read as absent.
      {R"({"subtitle": {"text": 5, "font_info": {"face_size": "big", "bold": "yes", "font_color": []},
           "moving_info": {"moving_rect": 3, "direction": {}}}, "bkground": {"color": "red", "opacity": [1]},
           "flash": {"file": {"x": 1}, "moving_info": "fast"}})",
       true,
       [](const FlashPackageConfig& e) {
         ASSERT_TRUE(e.subtitle && e.bkground && e.flash);
         EXPECT_STREQ(e.subtitle->text, L"");
         // The font_info object is present, so the unusable size reads as 0 and not as the default
         // 16.
         EXPECT_EQ(e.subtitle->font_info.face_size, 0);
         EXPECT_FALSE(e.subtitle->font_info.bold);
         EXPECT_EQ(e.subtitle->moving_info.direction, 0);
         EXPECT_EQ(e.bkground->color, 0u);
         EXPECT_EQ(e.bkground->opacity, 0);
         EXPECT_STREQ(e.flash->file, L"");
       }},
      {R"({"subtitle": "text", "bkground": 3, "flash": [1]})", true,
       [](const FlashPackageConfig& e) { EXPECT_FALSE(e.flash || e.subtitle || e.bkground); }},
      {R"(null)", false, [](const FlashPackageConfig& e) { EXPECT_FALSE(e.flash || e.subtitle || e.bkground); }},
      {R"([1, 2])", false, [](const FlashPackageConfig& e) { EXPECT_FALSE(e.flash || e.subtitle || e.bkground); }},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.json);
    Entry entry;
    // A start value other than 0 tells a count the reader reset from one it left alone.
    entry.dynamicTimes = entry.staticTimes = 7;
    // The parsed value is gone after this statement, so the check sees only what the entry itself
    // holds.
    EXPECT_EQ(CSettings::ParseFlashPackageConfig(&entry, Parse(c.json)), c.parsed);
    c.check(entry);
  }
}

TEST(FlashPackageReaderTest, ANullElementFreesTheEntrysParts) {
  Entry entry;
  entry.flash = new FlashInfo();
  entry.subtitle = new SubtitleInfo();
  // A default Json::Value is null. The reader must clear the pointers as it frees the parts, or
  // the entry's destructor would free them again.
  EXPECT_FALSE(CSettings::ParseFlashPackageConfig(&entry, Json::Value()));
  EXPECT_FALSE(entry.flash || entry.subtitle || entry.bkground);
}

TEST(FlashPackageReaderTest, ALongTextIsCutAndTheHelpersReadZerosForNull) {
  const std::string text(400, 'x');
  // The caller owns the returned subtitle and releases it with plain delete.
  std::unique_ptr<SubtitleInfo> subtitle(CSettings::ReadSubtitleInfo(Parse("{\"text\": \"" + text + "\"}")));
  ASSERT_NE(subtitle, nullptr);
  // Of 400 characters 259 remain, still followed by a terminator, which this conversion to a
  // string relies on.
  EXPECT_EQ(std::wstring(subtitle->text), std::wstring(259, L'x'));
  EXPECT_EQ(CSettings::ReadColor(Json::Value()), 0u);
  EXPECT_EQ(CSettings::ReadRect(Json::Value()).right, 0);
  EXPECT_EQ(CSettings::ReadPoint(Json::Value()).y, 0);
  // Null gives the default font, whereas an empty object gives size 0.
  EXPECT_EQ(CSettings::ReadFontInfo(Json::Value()).face_size, 16);
  EXPECT_EQ(CSettings::ReadFlashInfo(Json::Value()), nullptr);
}

// One package goes through all four loads in turn, so each step relies on what the one before left
// in it.
TEST(FlashPackageReaderTest, APackageFileFillsAtMostThreeEntriesWithPathsInsideItsFolder) {
  TempFolder dir;
  // Widening byte by byte suits an ASCII path only. The closing slash is needed because the file
  // name is appended directly.
  const std::wstring folder = std::wstring(dir.path().begin(), dir.path().end()) + L"/";
  FlashPackage package;
  EXPECT_FALSE(LoadFlashPackageFile(folder, &package));  // no config.json yet

  dir.Write("config.json", R"({"config": {"product": "tpl", "version": "2"}, "flash_subtitle": [
      {"flash": {"file": "a.swf"}, "subtitle": {"text": "t"}},
      {"flash": {"file": "../a.swf"}},
      {"bkground": {"opacity": 1}}, {"play_times": 1}, {"play_times": 2}]})");
  {
    // The capture's block covers this one load, so the message cannot come from another.
    settings_test::LogCapture log;
    ASSERT_TRUE(LoadFlashPackageFile(folder, &package));
    EXPECT_TRUE(log.Contains("package has 5 objects, playing the first 3"));
  }
  EXPECT_STREQ(package.product, L"tpl");
  EXPECT_STREQ(package.version, L"2");
  ASSERT_EQ(package.count, 3u);
  EXPECT_EQ(std::wstring(package.entries[0].flash->file), folder + L"a.swf");
  // A refused name stays empty instead of turning into the bare folder path, and its entry keeps
  // its place among the three.
  EXPECT_STREQ(package.entries[1].flash->file, L"");
  EXPECT_NE(package.entries[2].bkground, nullptr);

  // A broken file leaves the package as it was; a valid one replaces every entry.
  dir.Write("config.json", "{ not json");
  EXPECT_FALSE(LoadFlashPackageFile(folder, &package));
  EXPECT_EQ(package.count, 3u);
  dir.Write("config.json", R"({"flash_subtitle": [{"subtitle": {"text": "only"}}]})");
  // The "config" object may be missing; the list alone is enough for a load to succeed.
  ASSERT_TRUE(LoadFlashPackageFile(folder, &package));
  ASSERT_EQ(package.count, 1u);
  EXPECT_STREQ(package.entries[0].subtitle->text, L"only");
  // This entry held a.swf after the earlier load, so null shows that old parts are dropped, not
  // merged.
  EXPECT_EQ(package.entries[0].flash, nullptr);
}

}  // namespace
