// A first start's seeding of the per-user data folder from the content shipped beside the program.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "SettingsTestSupport.h"
#include "core/CJsonManager.h"
#include "core/SeedDataFolder.h"
#include "gdiplus/CImage.h"
#include "models/CColorLoaderXML.h"
#include "models/CEffectsDepository.h"
#include "utils/ArchiveUnpack.h"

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

  // The plain subtitle template: listed, its thumbnail a picture, its package an archive that
  // unpacks into the template's configuration folder with one text layer and one background.
  EffectItem plain{};
  ASSERT_TRUE(depository.GetLoader(kCategorySubtitle)->GetItemByName(L"putong", plain));
  const std::string package = WideToUtf8(plain.effectPath), thumbnail = WideToUtf8(plain.thumbnailPath);
  EXPECT_EQ(package, DataDir() + "/Effects/Subtitle/putong.zip");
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
      EXPECT_GT(fs::file_size(DataDir() + "/Effects/" + assets + "/" + bundle), 0u) << assets << "/" << bundle;
    }
  }
}

// The colour tab's lists as their loader reads them: the filters are lookup tables the engine's
// colour style takes (512 x 512, tile 63 top right), a shader filter with its pictures and a face-kit
// filter, every item has a thumbnail; the makeup pages' presets are lip colours and face-kit pictures.
TEST_F(SeedDataFolderTest, TheSeededColourListsAndMakeupPresetsRead) {
  ASSERT_GT(SeedDataFolder(Win32ExecutableDir() + "/Content", DataDir()), 0);
  auto decodes = [](const std::string& path, int width, int height) {
    CImage picture;
    if (picture.Load(path.c_str()) != S_OK) return ::testing::AssertionFailure() << path << " does not decode";
    if ((width && picture.GetWidth() != width) || (height && picture.GetHeight() != height)) {
      return ::testing::AssertionFailure() << path << " is " << picture.GetWidth() << " x " << picture.GetHeight();
    }
    return ::testing::AssertionSuccess();
  };

  struct ColourList {
    const wchar_t* file;
    std::vector<std::wstring> names;
    std::vector<int> kinds;  // by position
  };
  // The style page's rows follow its table of four looks, so the list holds exactly these in order.
  const ColourList lists[] = {
      // Only the first five filters can be applied: the three kinds lie among them.
      {L"ColorFilters.json", {L"warm", L"cool", L"mono", L"valencia", L"fennen"}, {0, 0, 0, 1, 2}},
      {L"ColorStyles.json", {L"taohuazhuang", L"naiyouzhuang", L"qingtouzhuang", L"dongrizhuang"}, {2, 2, 2, 2}},
  };
  for (const ColourList& list : lists) {
    SCOPED_TRACE(WideToUtf8(list.file));
    CColorLoaderXML loader;
    loader.LoadColorList(list.file);
    ASSERT_GE(loader.GetCount(), 2);
    if (!list.names.empty()) {
      ASSERT_EQ(loader.GetCount(), static_cast<int>(list.names.size()));
    }
    for (int position = 0; position < loader.GetCount(); ++position) {
      std::wstring name, showName, thumbnail;
      loader.GetName(position, name);
      loader.GetShowName(position, showName);
      loader.GetThumbnail(position, thumbnail);
      SCOPED_TRACE(WideToUtf8(name.c_str()));
      if (!list.names.empty()) {
        EXPECT_EQ(name, list.names[static_cast<size_t>(position)]);
      }
      EXPECT_FALSE(showName.empty());
      EXPECT_TRUE(decodes(WideToUtf8(thumbnail.c_str()), 0, 0));
      const ColorItem colour = loader.GetColorItem(name.c_str());
      EXPECT_EQ(colour.kind, list.kinds[static_cast<size_t>(position)]);
      if (colour.kind == 0) {
        EXPECT_TRUE(decodes(std::string(colour.folderPath) + colour.effectFile, 512, 512));
      } else if (colour.kind == 1) {
        EXPECT_STREQ(colour.effectFile, "ValenciaFilter");
        EXPECT_TRUE(decodes(std::string(colour.folderPath) + "valenciaMap.png", 256, 3));
        EXPECT_TRUE(decodes(std::string(colour.folderPath) + "valenciaGradientMap.png", 256, 256));
      } else if (list.names.size() == 4) {
        EXPECT_EQ(WideToUtf8(name.c_str()), colour.effectFile) << "a style's effect names the look";
      } else {
        EXPECT_STRNE(colour.effectFile, "") << "a face-kit filter names the kit's filter";
      }
    }
  }

  // The grey filter's table in the engine's layout: the bottom-left cell is (0, 0, 0) and the top-right
  // (1, 1, 1); a table upside down would hold a dark grey at the top right.
  CColorLoaderXML filters;
  filters.LoadColorList(L"ColorFilters.json");
  const ColorItem mono = filters.GetColorItem(L"mono");
  ASSERT_EQ(mono.kind, 0);
  CImage table;
  ASSERT_EQ(table.Load((std::string(mono.folderPath) + mono.effectFile).c_str()), S_OK);
  auto grey = [&table](int x, int y) {
    const auto* p = static_cast<const uint8_t*>(table.GetPixelAddress(x, y));
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
    return static_cast<int>(p[0]);
  };
  EXPECT_EQ(grey(0, 511), 0);
  EXPECT_EQ(grey(511, 0), 255);

  // The makeup page's five presets per part and the pictures and lip colours of the style page's looks.
  const std::string makeup = DataDir() + "/Effects/Makeup/";
  for (const char* lip : {"mu_lip_17", "mu_lip_21", "mu_lip_02", "mu_lip_01", "mu_lip_10", "mu_lip_19", "mu_lip_20"}) {
    SCOPED_TRACE(lip);
    CJsonManager json;
    ASSERT_TRUE(json.Load(Utf8ToWide(makeup + lip + ".json").c_str()));
    const Json::Value& rgba = json.GetNode("rgba");
    ASSERT_TRUE(rgba.isArray());
    ASSERT_GE(rgba.size(), 4u);
    for (const Json::Value& component : rgba) {
      ASSERT_TRUE(component.isNumeric());
      EXPECT_TRUE(component.asDouble() >= 0.0 && component.asDouble() <= 1.0) << "the face kit's 0..1 scale";
    }
  }
  for (const char* picture :
       {"mu_blush_04",     "mu_blush_06",     "mu_blush_10",     "mu_blush_11",     "mu_blush_13",
        "mu_blush_01",     "mu_blush_21",     "mu_blush_22",     "mu_blush_19",     "mu_eyebrow_02",
        "mu_eyebrow_04",   "mu_eyebrow_05",   "mu_eyebrow_06",   "mu_eyebrow_07",   "mu_eyebrow_01",
        "mu_eyebrow_17",   "mu_eyebrow_18",   "mu_eyebrow_12",   "mu_eyeshadow_01", "mu_eyeshadow_13",
        "mu_eyeshadow_05", "mu_eyeshadow_07", "mu_eyeshadow_08", "mu_eyeshadow_19", "mu_eyeshadow_20",
        "mu_eyeshadow_17"}) {
    const std::string path = makeup + picture + ".png";
    EXPECT_TRUE(decodes(path, 0, 0));
    CImage texture;
    if (texture.Load(path.c_str()) == S_OK) {
      EXPECT_EQ(texture.GetBPP(), 32) << picture << ": the kit takes its alpha";
    }
  }
}

// The store's lists on a first start without a server: every list but the board's keys holds items of
// its kind, each with a thumbnail that decodes and its package in place, and the items of one list
// differ in what they show (a movie's stage size and colour, a bundle's size or colour).
TEST_F(SeedDataFolderTest, EveryStoreListShipsItemsOfItsKindWithThumbnails) {
  ASSERT_GT(SeedDataFolder(Win32ExecutableDir() + "/Content", DataDir()), 0);
  CEffectsDepository depository;
  depository.Load();
  enum Kind { kMovie, kBundle, kSound, kArchive, kPicture, kSoundOrArchive };
  struct Expected {
    EffectCategory category;
    int minimum, maximum;
    Kind kind;
  };
  const Expected lists[] = {
      {kCategoryScenes, 3, 3, kMovie},     {kCategoryWidgets, 3, 3, kMovie},         {kCategorySuite, 2, 3, kBundle},
      {kCategoryHeadwear, 2, 3, kBundle},  {kCategoryHead, 2, 3, kBundle},           {kCategoryFace, 2, 3, kBundle},
      {kCategoryEye, 2, 3, kBundle},       {kCategoryMouth, 2, 3, kBundle},          {kCategoryGesture, 3, 3, kBundle},
      {kCategoryMc, 3, 3, kSound},         {kCategoryMusic, 3, 3, kSound},           {kCategoryAmbience, 3, 3, kSound},
      {kCategoryFunny, 3, 3, kSound},      {kCategoryAiranimation, 3, 3, kArchive},  {kCategoryGame, 3, 3, kPicture},
      {kCategorySubtitle, 3, 3, kArchive}, {kCategoryCommon, 3, 9, kSoundOrArchive},
  };
  auto starts = [](const std::string& path, const std::string& magic) {
    return ReadText(path).substr(0, magic.size()) == magic;
  };
  for (const Expected& expected : lists) {
    SCOPED_TRACE(EffectListName(expected.category));
    CEffectLoaderXML* list = depository.GetLoader(expected.category);
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->GetCount(), expected.minimum);
    EXPECT_LE(list->GetCount(), expected.maximum);
    std::set<std::string> looks;
    int sounds = 0, archives = 0;
    for (int position = 0; position < list->GetCount(); ++position) {
      EffectItem item{};
      ASSERT_TRUE(list->GetItemByIndex(position, item));
      const std::string package = WideToUtf8(item.effectPath), thumbnail = WideToUtf8(item.thumbnailPath);
      SCOPED_TRACE(package);
      EXPECT_NE(item.showName[0], L'\0');
      CImage thumb;
      EXPECT_EQ(thumb.Load(thumbnail.c_str()), S_OK) << thumbnail;
      EXPECT_EQ(package.rfind(DataDir() + "/Effects/", 0), 0u) << "a downloaded item: its package in the data folder";
      switch (expected.kind) {
        case kMovie: {
          const std::string movie = ReadText(package);
          ASSERT_TRUE(starts(package, "FWS"));
          looks.insert(movie.substr(8, 9) + movie.substr(17));  // stage rectangle and background colour
          break;
        }
        case kBundle:
        case kPicture: {
          CImage picture;
          ASSERT_EQ(picture.Load(package.c_str()), S_OK) << "the face kit's bundle form is a PNG picture";
          const auto* centre =
              static_cast<const uint8_t*>(picture.GetPixelAddress(picture.GetWidth() / 2, picture.GetHeight() / 2));
          looks.insert(std::to_string(picture.GetWidth()) + "x" + std::to_string(picture.GetHeight()) + " " +
                       std::to_string(centre[0]) + "," + std::to_string(centre[1]) + "," + std::to_string(centre[2]));
          break;
        }
        case kSound:
        case kArchive:
        case kSoundOrArchive:
          if (starts(package, "RIFF")) {
            ++sounds;
            EXPECT_GT(fs::file_size(package), 44100u) << "at least a quarter second of sound";
          } else {
            ++archives;
            EXPECT_TRUE(starts(package, "PK\x03\x04"));
          }
          looks.insert(package);
          break;
      }
    }
    EXPECT_EQ(static_cast<int>(looks.size()), list->GetCount()) << "no two items look alike";
    if (expected.kind == kSound) {
      EXPECT_EQ(archives, 0);
    }
    if (expected.kind == kArchive) {
      EXPECT_EQ(sounds, 0);
    }
    if (expected.kind == kSoundOrArchive) {
      EXPECT_GE(sounds, 1);
      EXPECT_GE(archives, 1);
    }
  }
  EXPECT_EQ(depository.GetLoader(kCategoryLiveEffectHotKey)->GetCount(), 0) << "the board fills its keys from Common";
}

// Every regular file below folder (links not followed), as paths.
std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && !entry.is_symlink()) files.insert(entry.path().string());
  }
  return files;
}

// The shipped content copied as a later release's, with one file more.
std::string LaterRelease(const std::string& root, const std::string& newFile) {
  const std::string content = root + "/release-2/Content";
  fs::create_directories(content);
  fs::copy(Win32ExecutableDir() + "/Content", content, fs::copy_options::recursive);
  fs::create_directories(fs::path(content + "/" + newFile).parent_path());
  WriteText(content + "/" + newFile, "new in this release");
  return content;
}

// Seeds the data folder and deletes the first suite's package, as the dress page does: its path, or
// empty when the seeding or the deletion failed.
std::string SeedAndDeleteASuite(const std::string& shipped, const std::string& data, CEffectsDepository* depository) {
  if (SeedDataFolder(shipped, data) <= 0) return {};
  depository->Load();
  EffectItem suite{};
  if (!depository->GetLoader(kCategorySuite)->GetItemByIndex(0, suite)) return {};
  const std::string package = WideToUtf8(suite.effectPath);
  return fs::remove(package) ? package : std::string();
}

// The dress page deletes a package but keeps its item, and the user took a scene off its list: the
// next start brings neither back, and a later release's new file still arrives.
TEST_F(SeedDataFolderTest, ADeletedPackageStaysDeletedAndALaterReleasesNewFileArrives) {
  const std::string shipped = Win32ExecutableDir() + "/Content";
  CEffectsDepository depository;
  const std::string package = SeedAndDeleteASuite(shipped, DataDir(), &depository);
  ASSERT_FALSE(package.empty());
  CEffectLoaderXML* scenes = depository.GetLoader(kCategoryScenes);
  std::wstring firstScene;
  scenes->GetName(0, firstScene);
  scenes->RemoveItem(firstScene.c_str(), false);
  depository.SaveList(kCategoryScenes);
  const std::string userScenes = ReadText(DataDir() + "/EffectList/Scenes.json");

  EXPECT_EQ(SeedDataFolder(shipped, DataDir()), 0);
  EXPECT_FALSE(fs::exists(package));
  EXPECT_EQ(ReadText(DataDir() + "/EffectList/Scenes.json"), userScenes);

  const std::string newFile = "Effects/VirtualDress/Suite/suite_new.bundle";
  EXPECT_EQ(SeedDataFolder(LaterRelease(Root(), newFile), DataDir()), 1);
  EXPECT_EQ(ReadText(DataDir() + "/" + newFile), "new in this release");
  EXPECT_FALSE(fs::exists(package));
}

// A data folder an earlier version seeded at every start has no record, and its user may have
// deleted any shipped file, listed or not: what it lacks cannot be told from a new file. That start
// copies nothing it lacks, a later release's new file neither, and records every shipped file; from
// then on a release's new file arrives again.
TEST_F(SeedDataFolderTest, AFolderSeededBeforeTheRecordGetsNoMissingFileThatOnce) {
  const std::string shipped = Win32ExecutableDir() + "/Content";
  ASSERT_GT(SeedDataFolder(shipped, DataDir()), 0);
  ASSERT_TRUE(fs::remove(DataDir() + "/" + kSeededRecord));
  CEffectsDepository depository;
  depository.Load();
  EffectItem suite{};
  ASSERT_TRUE(depository.GetLoader(kCategorySuite)->GetItemByIndex(1, suite));
  const std::string listed = WideToUtf8(suite.effectPath);
  const std::string unlisted = DataDir() + "/Effects/Makeup/mu_lip_01.json";
  ASSERT_TRUE(fs::remove(listed));
  ASSERT_TRUE(fs::remove(unlisted));

  const std::string newFile = "Effects/Game/game_new.png";
  const std::string release = LaterRelease(Root(), newFile);
  EXPECT_EQ(SeedDataFolder(release, DataDir()), 0);
  EXPECT_FALSE(fs::exists(listed));
  EXPECT_FALSE(fs::exists(unlisted));
  EXPECT_FALSE(fs::exists(DataDir() + "/" + newFile))
      << "the cost: this once a new file is not told from a deleted one";
  const std::string record = ReadText(DataDir() + "/" + kSeededRecord);
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), static_cast<std::ptrdiff_t>(FilesBelow(release).size()));
  EXPECT_EQ(SeedDataFolder(release, DataDir()), 0);
  EXPECT_FALSE(fs::exists(listed));

  const std::string newer = "Effects/Game/game_newer.png";
  WriteText(release + "/" + newer, "newer still");
  EXPECT_EQ(SeedDataFolder(release, DataDir()), 1);
  EXPECT_EQ(ReadText(DataDir() + "/" + newer), "newer still");
  EXPECT_FALSE(fs::exists(unlisted));
}

// A record that cannot be read whole, however it came to be so (cut short, its bytes turned to the
// zeros a crash can leave, larger than a record may be), counts as a folder seeded before the
// record existed: a shipped package its user deleted and a list names stays deleted. The record is
// kept aside, and the new one names every shipped file, so the start after it is an ordinary one.
TEST_F(SeedDataFolderTest, ARecordThatCannotBeReadWholeNeverBringsADeletedFileBack) {
  const std::string shipped = Win32ExecutableDir() + "/Content";
  const std::string recordPath = DataDir() + "/" + kSeededRecord;
  struct Case {
    const char* name;
    // Spoils the record's text, given the line of the deleted package.
    std::function<void(const std::string& text, size_t lineStart, size_t lineLength)> spoil;
  };
  const Case cases[] = {
      {"cut short within the package's line",
       [&](const std::string&, size_t start, size_t length) { fs::resize_file(recordPath, start + length / 2); }},
      {"the package's line turned to zeros",
       [&](const std::string& text, size_t start, size_t length) {
         std::string spoilt = text;
         std::fill_n(spoilt.begin() + static_cast<std::ptrdiff_t>(start), length, '\0');
         WriteText(recordPath, spoilt);
       }},
      {"larger than a record may be",
       [&](const std::string&, size_t, size_t) { fs::resize_file(recordPath, uint64_t{2} << 30); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(DataDir());
    CEffectsDepository depository;
    const std::string package = SeedAndDeleteASuite(shipped, DataDir(), &depository);
    ASSERT_FALSE(package.empty());
    const std::string key = fs::path(package).lexically_relative(DataDir()).string();
    const std::string text = ReadText(recordPath);
    const size_t start = text.find(key + "\n");
    ASSERT_NE(start, std::string::npos);
    ASSERT_TRUE(start == 0 || text[start - 1] == '\n');
    c.spoil(text, start, key.size());

    SeedDataFolder(shipped, DataDir());
    EXPECT_FALSE(fs::exists(package));
    EXPECT_TRUE(fs::exists(recordPath + ".bad"));
    const std::string record = ReadText(recordPath);
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), static_cast<std::ptrdiff_t>(FilesBelow(shipped).size()));
    EXPECT_EQ(SeedDataFolder(shipped, DataDir()), 0);
    EXPECT_FALSE(fs::exists(package));
  }
}

// A first start copies every shipped file, the effect lists after all others (watched as the data
// folder's entries appear): a start cut short leaves no list, and the next start is a first one.
// Such a folder, holding seeded files but neither a list nor a record, or with a record that names
// only what was copied before the cut, gets every file it lacks.
TEST_F(SeedDataFolderTest, AFirstStartCopiesTheListsLastAndOneCutShortBeforeThemIsSeededAgain) {
  const std::string shipped = Win32ExecutableDir() + "/Content";
  const std::set<std::string> files = FilesBelow(shipped);
  // Every folder of the content, made empty beforehand so that each can be watched.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  std::map<int, std::string> watched;
  fs::create_directories(DataDir());
  for (const auto& entry : fs::recursive_directory_iterator(shipped)) {
    if (entry.is_directory())
      fs::create_directories(DataDir() + "/" + entry.path().lexically_relative(shipped).string());
  }
  for (const auto& entry : fs::recursive_directory_iterator(DataDir())) {
    const int w = inotify_add_watch(watch, entry.path().c_str(), IN_CREATE | IN_MOVED_TO);
    ASSERT_GE(w, 0) << entry.path();
    watched[w] = entry.path().lexically_relative(DataDir()).string();
  }

  EXPECT_EQ(SeedDataFolder(shipped, DataDir()), static_cast<int>(files.size()));
  std::vector<std::string> appeared;  // relative paths, in order
  alignas(inotify_event) char buffer[65536];
  for (ssize_t n; (n = read(watch, buffer, sizeof(buffer))) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      const std::string name = event->len ? event->name : "";
      if (!name.empty() && name[0] != '.' && watched.count(event->wd))
        appeared.push_back(watched[event->wd] + "/" + name);
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  auto isList = [](const std::string& file) {
    return file.rfind("EffectList/", 0) == 0 && fs::path(file).extension() == ".json";
  };
  const auto firstList = std::find_if(appeared.begin(), appeared.end(), isList);
  ASSERT_NE(firstList, appeared.end());
  EXPECT_TRUE(std::all_of(firstList, appeared.end(), isList))
      << "a file after the lists: " << *std::find_if_not(firstList, appeared.end(), isList);
  for (const std::string& file : files) {
    EXPECT_EQ(ReadText(DataDir() + "/" + fs::path(file).lexically_relative(shipped).string()), ReadText(file)) << file;
  }

  // Cut short before the lists, with a record of what was copied, and without one.
  const std::string recordPath = DataDir() + "/" + kSeededRecord;
  std::string copiedBeforeTheCut;
  for (const std::string& file : files) {
    const std::string relative = fs::path(file).lexically_relative(shipped).string();
    if (!isList(relative)) copiedBeforeTheCut += relative + "\n";
  }
  const std::string missing = DataDir() + "/Effects/Scenes/scene_dusk.swf";
  for (const bool recorded : {true, false}) {
    SCOPED_TRACE(recorded ? "recorded" : "no record");
    for (const std::string& file : files) {
      const std::string relative = fs::path(file).lexically_relative(shipped).string();
      if (isList(relative)) {
        ASSERT_TRUE(fs::remove(DataDir() + "/" + relative));
      }
    }
    ASSERT_TRUE(fs::remove(missing));
    if (recorded) {
      WriteText(recordPath, copiedBeforeTheCut.substr(0, copiedBeforeTheCut.find("Effects/Scenes/scene_dusk")));
    } else {
      ASSERT_TRUE(fs::remove(recordPath));
    }
    int lists = 0;
    for (const std::string& file : files) lists += isList(fs::path(file).lexically_relative(shipped).string());
    EXPECT_EQ(SeedDataFolder(shipped, DataDir()), lists + 1);
    EXPECT_EQ(FilesBelow(DataDir()).size(), files.size() + 1) << "every shipped file and the record";
    EXPECT_EQ(ReadText(missing), ReadText(shipped + "/Effects/Scenes/scene_dusk.swf"));
  }
}

// The user deletes a shipped scene on its panel (the depository deletes its movie and the entry
// leaves the list, which the main window then saves) and removes its thumbnail too; then the record
// is spoilt or gone. The next start brings neither file back and leaves the user's own items as they
// are; its new record names every shipped file, so the start after it is an ordinary one, where a
// later release's new file arrives.
TEST_F(SeedDataFolderTest, ADeletedSceneStaysDeletedWhateverBecameOfTheRecord) {
  const std::string shipped = Win32ExecutableDir() + "/Content";
  const std::string recordPath = DataDir() + "/" + kSeededRecord;
  const std::string outside = Root() + "/outside.txt";
  struct Case {
    const char* name;
    std::function<void()> spoil;
    bool renewed;  // a new record is made
  };
  const Case cases[] = {
      {"cut short within a line",
       [&] {
         const std::string text = ReadText(recordPath);
         fs::resize_file(recordPath, text.find('\n', text.size() / 2) - 1);
       },
       true},
      {"cut short to nothing", [&] { fs::resize_file(recordPath, 0); }, true},
      {"garbled: lines turned to the zeros a crash can leave",
       [&] {
         std::string text = ReadText(recordPath);
         std::fill(text.begin() + static_cast<std::ptrdiff_t>(text.size() / 3), text.end() - 1, '\0');
         WriteText(recordPath, text);
       },
       true},
      {"larger than a record may be", [&] { fs::resize_file(recordPath, uint64_t{2} << 30); }, true},
      {"removed", [&] { ASSERT_TRUE(fs::remove(recordPath)); }, true},
      {"a link in its place",
       [&] {
         fs::copy_file(recordPath, outside, fs::copy_options::overwrite_existing);
         ASSERT_TRUE(fs::remove(recordPath));
         fs::create_symlink(outside, recordPath);
       },
       false},
  };
  const std::string movie = DataDir() + "/Effects/Scenes/scene_dusk.swf";
  const std::string cover = DataDir() + "/Effects/Scenes/scene_dusk.png";
  const std::string mine = DataDir() + "/Effects/Scenes/mine.swf";
  const std::string recording = DataDir() + "/Records/Videos/20261216-201500.flv";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(DataDir());
    ASSERT_EQ(SeedDataFolder(shipped, DataDir()), static_cast<int>(FilesBelow(shipped).size()));
    fs::create_directories(fs::path(recording).parent_path());
    WriteText(recording, "the user's recording");
    WriteText(mine, "the user's own scene");
    {
      CEffectsDepository depository;
      depository.Load();
      CEffectLoaderXML* scenes = depository.GetLoader(kCategoryScenes);
      EffectItem own{};
      std::wcscpy(own.name, L"mine");
      std::wcscpy(own.showName, L"mine");
      std::wcscpy(own.effectPath, Utf8ToWide(mine).c_str());
      std::wcscpy(own.thumbnailPath, Utf8ToWide(DataDir() + "/Effects/Scenes/mine.png").c_str());
      scenes->AddItem(own);
      ASSERT_GE(scenes->FindIndex(L"scene_dusk"), 0);
      depository.DeleteEffect(L"scene_dusk", kCategoryScenes);
      depository.SaveList(kCategoryScenes);
    }
    ASSERT_FALSE(fs::exists(movie)) << "the panel's call deletes the movie";
    ASSERT_TRUE(fs::remove(cover));
    const std::string userScenes = ReadText(DataDir() + "/EffectList/Scenes.json");
    ASSERT_EQ(userScenes.find("scene_dusk"), std::string::npos);
    ASSERT_NE(userScenes.find("mine"), std::string::npos);
    const std::string recordText = ReadText(recordPath);
    c.spoil();
    if (::testing::Test::HasFatalFailure()) return;

    EXPECT_EQ(SeedDataFolder(shipped, DataDir()), 0);
    EXPECT_FALSE(fs::exists(movie));
    EXPECT_FALSE(fs::exists(cover));
    EXPECT_EQ(ReadText(DataDir() + "/EffectList/Scenes.json"), userScenes);
    EXPECT_EQ(ReadText(mine), "the user's own scene");
    EXPECT_EQ(ReadText(recording), "the user's recording");
    if (!c.renewed) {
      EXPECT_TRUE(fs::is_symlink(recordPath));
      EXPECT_EQ(ReadText(outside), recordText) << "the link's target is left as it was";
      continue;
    }
    const std::string record = ReadText(recordPath);
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), static_cast<std::ptrdiff_t>(FilesBelow(shipped).size()));

    const std::string newFile = "Effects/Scenes/scene_new.swf";
    EXPECT_EQ(SeedDataFolder(LaterRelease(Root(), newFile), DataDir()), 1);
    EXPECT_EQ(ReadText(DataDir() + "/" + newFile), "new in this release");
    EXPECT_FALSE(fs::exists(movie));
    EXPECT_FALSE(fs::exists(cover));
    fs::remove_all(Root() + "/release-2");
  }
}

// The content lies at another depth than the data folder, so that a path worked out through a link
// would land on no file of the test's and be written: nothing may appear outside the data folder.
TEST_F(SeedDataFolderTest, NoLinkOfEitherFolderIsFollowedAndNothingIsWrittenOutsideTheDataFolder) {
  const std::string content = Root() + "/release/content", outside = Root() + "/outside";
  fs::create_directories(content + "/EffectList");
  fs::create_directories(content + "/Makeup");
  fs::create_directories(outside + "/folder");
  fs::create_directories(DataDir() + "/EffectList");
  WriteText(content + "/EffectList/Scenes.json", "shipped scenes");
  WriteText(content + "/EffectList/Widgets.json", "shipped widgets");
  WriteText(content + "/Makeup/preset.json", "shipped preset");
  WriteText(outside + "/secret.json", "not shipped");
  WriteText(outside + "/folder/inside.json", "not shipped");
  ASSERT_EQ(symlink((outside + "/secret.json").c_str(), (content + "/EffectList/link.json").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/folder").c_str(), (content + "/Linked").c_str()), 0);
  // Seeded before by a release that shipped other files; the user's own list is there.
  WriteText(DataDir() + "/" + kSeededRecord, "EffectList/Older.json\n");
  WriteText(DataDir() + "/EffectList/Scenes.json", "the user's scenes");
  // The user's Makeup is a link to a folder elsewhere: seeding writes nothing into it.
  fs::create_directories(Root() + "/elsewhere");
  ASSERT_EQ(symlink((Root() + "/elsewhere").c_str(), (DataDir() + "/Makeup").c_str()), 0);
  const std::set<std::string> before = FilesBelow(Root());

  EXPECT_EQ(SeedDataFolder(content, DataDir()), 1);
  EXPECT_EQ(ReadText(DataDir() + "/EffectList/Scenes.json"), "the user's scenes");
  EXPECT_EQ(ReadText(DataDir() + "/EffectList/Widgets.json"), "shipped widgets");
  EXPECT_FALSE(fs::exists(fs::symlink_status(DataDir() + "/EffectList/link.json")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(DataDir() + "/Linked")));
  EXPECT_TRUE(fs::is_empty(Root() + "/elsewhere"));
  for (const std::string& file : FilesBelow(Root())) {
    if (before.count(file)) continue;
    EXPECT_TRUE(file.rfind(DataDir() + "/", 0) == 0) << file << " was written outside the data folder";
    EXPECT_NE(fs::path(file).filename().string()[0], '.') << "a temporary file is left: " << file;
  }

  // Where the link was, a real folder gets the file that could not be seeded then.
  ASSERT_TRUE(fs::remove(DataDir() + "/Makeup"));
  EXPECT_EQ(SeedDataFolder(content, DataDir()), 1);
  EXPECT_EQ(ReadText(DataDir() + "/Makeup/preset.json"), "shipped preset");
}

}  // namespace
