// The start-up sweeps: what saves left behind when their process was killed between making the
// temporary file and renaming it over the file, and the temporaries of seeding, downloads,
// unpacking and the list refresh.
#include "core/StaleSaves.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "SettingsTestSupport.h"
#include "core/AutostartEntry.h"

namespace {

namespace fs = std::filesystem;

class StaleSavesTest : public settings_test::SettingsTest {};

TEST_F(StaleSavesTest, TheTemporariesOfEverySavedFileGoAndNothingElse) {
  const std::string data = DataDir();
  fs::create_directories(data + "/EffectList");
  fs::create_directories(data + "/DevicePropertyPage");
  const std::string stale[] = {
      SettingsPath() + ".aB3xYz",                            // the settings file
      data + "/preset.json.Q1w2E3",                          // a beauty preset beside it
      data + "/camera.json.000000",                          // camera.json
      data + "/EffectList/Scenes.json.zzzzzz",               // an effect list
      data + "/DevicePropertyPage/Cam.json.abc123",          // a camera's property values
      AutostartEntryPath(EDITION_PROGRAM_NAME) + ".a1b2c3",  // the autostart entry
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
  fs::create_directories(fs::path(AutostartEntryPath(EDITION_PROGRAM_NAME)).parent_path());
  settings_test::WriteText(AutostartEntryPath("OtherProgram") + ".a1b2c3", "another program's");
  for (const std::string& path : stale) settings_test::WriteText(path, "{");
  for (const std::string& path : kept) settings_test::WriteText(path, "{}");
  fs::create_directories(data + "/folder.json.abcdef");  // only files are removed

  EXPECT_EQ(RemoveStaleSaves(), static_cast<int>(std::size(stale)));
  for (const std::string& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(AutostartEntryPath("OtherProgram") + ".a1b2c3"));
  EXPECT_TRUE(fs::is_directory(data + "/folder.json.abcdef"));
  EXPECT_EQ(RemoveStaleSaves(), 0);
}

// Each temporary where its writer makes it, as a kill leaves it; beside them the user's files, one
// a live process still holds and a link, all of which stay.
TEST_F(StaleSavesTest, TheTemporariesKilledWritersLeftGoAndWhatALiveOneHoldsStays) {
  const std::string data = DataDir();
  auto file = [&](const std::string& relative) {
    fs::create_directories(fs::path(data + "/" + relative).parent_path());
    settings_test::WriteText(data + "/" + relative, "x");
    return data + "/" + relative;
  };
  const std::string left[] = {
      file("Effects/Funny/.funny_oops.png.Ab12Cd"),                       // a first start's copy
      file("EffectList/.Widgets.json.x1y2z3"),                            // the copy of a list
      fs::path(file("Effects/Subtitle/.unpack.Q1w2E3/star/config.json"))  // a template's unpacking
          .parent_path()
          .parent_path(),
      fs::path(file("Effects/Airanimation/.heart.a1B2c3/config.json")).parent_path(),  // a live effect's
      fs::path(file("Effects/Airanimation/.heart.a1B2c3.old/a.swf")).parent_path(),    // moved aside
      file("Effects/VirtualDress/Suite/.suite_new.bundle.zZ9yY8"),                     // a store download
      file("VR/.grade-1.zip.abcdef"),                                                  // a gift's download
      fs::path(file("VR/.grade-1.qwe123/config.json")).parent_path(),                  // a gift's unpacking
      file("Temp/.Scenes.json.aaaaaa"),                                                // the list refresh's
      file("Temp/Scenes.json"),
  };
  const std::string kept[] = {
      file("Effects/Funny/funny_oops.png"), file("Effects/.hidden"),
      file("Effects/Funny/.x.abc12"),    // five characters: not a temporary name
      file("Effects/notes.abc123"),      // not hidden
      file("Records/.rec.flv.abcdef"),   // a folder no writer of these makes temporaries in
      file("VR/grade-1/.a.png.abcdef"),  // inside a gift, which the sweep does not enter
  };
  const std::string held = file("Effects/Music/.song.wav.HeLd01");
  const int holder = open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  fs::create_directories(Root() + "/outside");
  settings_test::WriteText(Root() + "/outside/mine.txt", "mine");
  ASSERT_EQ(symlink((Root() + "/outside").c_str(), (data + "/Effects/.link.abcdef").c_str()), 0);

  EXPECT_EQ(RemoveLeftoverTemporaries(), static_cast<int>(std::size(left)));
  for (const std::string& path : left) EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(held)) << "a live process holds it";
  EXPECT_TRUE(fs::is_symlink(data + "/Effects/.link.abcdef"));
  EXPECT_EQ(settings_test::ReadText(Root() + "/outside/mine.txt"), "mine");
  EXPECT_FALSE(fs::exists(data + "/Temp")) << "the refresh's folder goes once it is empty";

  close(holder);
  EXPECT_EQ(RemoveLeftoverTemporaries(), 1);
  EXPECT_FALSE(fs::exists(held));
}

}  // namespace
