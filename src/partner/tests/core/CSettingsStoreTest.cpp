// The settings store as a whole: start-up load and first-run import, unreadable and foreign files,
// the cache, whole-file replacement, the mutex, two processes at once, and the autostart value.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "core/AutostartEntry.h"
#include "core/CJsonFileBase.h"
#include "core/JsonParser.h"
#include "edition.h"
#include "shm_objects.h"
#include "win32/file_limits.h"

namespace {

using namespace settings_test;
namespace fs = std::filesystem;

using CSettingsStoreTest = SettingsTest;

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(CSettingsStoreTest, FirstStartImportsTheLegacyFilesIntoTheGoldenFile) {
  PlaceLegacyFiles(/*ini=*/true, /*xml=*/true);
  const std::string iniBefore = ReadText(IniPath());
  TestSettings store;
  EXPECT_TRUE(store.LoadSettings());

  Json::Value file = File();
  Json::Value golden = Golden("golden_first_run.json");
  EXPECT_EQ(file, golden) << "written:\n" << Pretty(file) << "expected:\n" << Pretty(golden);
  // Written by the styled writer: one tab per level, members sorted.
  std::string text = ReadText(SettingsPath());
  EXPECT_EQ(text.rfind("{\n\t\"MediaVolumes\" : \n\t{\n\t\t", 0), 0u) << text.substr(0, 80);
  // The legacy files are only read, and nothing but the settings file is left behind.
  EXPECT_EQ(ReadText(IniPath()), iniBefore);
  EXPECT_EQ(FilesIn(DataDir()), (std::vector<std::string>{EDITION_PROGRAM_NAME ".ini", EDITION_PROGRAM_NAME ".json",
                                                          EDITION_PROGRAM_NAME ".xml"}));

  // The cache holds what was imported, including the layout head that the file does not store.
  fs::remove(SettingsPath());
  GuidanceSettings guidance;
  store.GetGuidance(&guidance);
  EXPECT_STREQ(guidance.name, L"PK");
  EXPECT_EQ(guidance.count, 2);
  EXPECT_STREQ(guidance.sources[1].name, L"嘉宾");
  EXPECT_EQ(guidance.sources[2].left, 100);  // untouched by the import
}

TEST_F(CSettingsStoreTest, FirstStartWithoutLegacyFilesWritesEveryDefault) {
  TestSettings store;
  EXPECT_TRUE(store.LoadSettings());
  EXPECT_TRUE(fs::is_directory(DataDir()));
  Json::Value file = File();
  Json::Value golden = Golden("golden_defaults.json");
  EXPECT_EQ(file, golden) << "written:\n" << Pretty(file) << "expected:\n" << Pretty(golden);
  EXPECT_FALSE(file.isMember("guidance"));
  EXPECT_FALSE(file.isMember("specialEffectsGuides"));
  EXPECT_FALSE(file.isMember("virtualScene"));
}

// Where GL is drawn in software a first start stores acceleration off; a hardware renderer keeps
// the GPU default, and an acceleration value of the legacy INI file is the user's and is kept.
// An empty renderer variable lets the store probe this machine's GL, which under Xvfb is software.
TEST_F(CSettingsStoreTest, FirstStartTurnsAccelerationOffWhereGlIsDrawnInSoftware) {
  struct Case {
    const char* renderer;
    const char* ini;  // the legacy INI file's text, null: none
    int expected;
  } cases[] = {
      {"", nullptr, 0},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, 0},
      {"softpipe", nullptr, 0},
      {"Mesa SWRAST", nullptr, 0},
      {"Test hardware renderer", nullptr, 1},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "[config]\ngpu1=1\n", 1},
      {"Test hardware renderer", "[config]\ngpu1=0\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.renderer) + (c.ini ? " with an INI file" : ""));
    ScopedEnv renderer("LIVECOMPANION_GL_RENDERER", c.renderer);
    fs::remove(SettingsPath());
    fs::remove(IniPath());
    if (c.ini) {
      fs::create_directories(DataDir());
      WriteText(IniPath(), c.ini);
    }
    TestSettings store;
    EXPECT_TRUE(store.LoadSettings());
    EXPECT_EQ(File()["general"]["gpuAcceleration1"].asInt(), c.expected);
    GeneralSettings general{};
    store.GetGeneral(&general);
    EXPECT_EQ(general.gpuAcceleration1, c.expected);
    // Only the first start decides: a later one reads what was stored, whatever the renderer.
    ScopedEnv hardware("LIVECOMPANION_GL_RENDERER", "Test hardware renderer");
    TestSettings later;
    EXPECT_TRUE(later.LoadSettings());
    later.GetGeneral(&general);
    EXPECT_EQ(general.gpuAcceleration1, c.expected);
  }
}

TEST_F(CSettingsStoreTest, LaterStartReadsTheFileAndTheCacheAnswersWhenItIsGone) {
  StartedStore();
  Json::Value root = File();
  root["general"]["displayMode"] = 0;
  root["MediaVolumes"]["mediaVolume"] = 33;
  root["RotateCamera"]["rotateCameraValue"] = 90;
  SetFile(root);
  const std::string before = ReadText(SettingsPath());

  TestSettings store;
  EXPECT_TRUE(store.LoadSettings());
  EXPECT_EQ(ReadText(SettingsPath()), before);  // a start-up load writes nothing

  // With the file deleted the getters answer from the start-up values.
  fs::remove(SettingsPath());
  GeneralSettings general{};
  store.GetGeneral(&general);
  EXPECT_EQ(general.displayMode, 0);
  EXPECT_EQ(general.namaVersion, 6);
  MediaVolumeSettings volumes{};
  store.GetMediaVolumes(&volumes);
  EXPECT_EQ(volumes.mediaVolume, 33);

  // The next setter makes a file of its section only; the cache keeps the value it was given.
  int rotation = 180;
  store.SetRotateCamera(&rotation);
  Json::Value expected;
  expected["RotateCamera"]["rotateCameraValue"] = 180;
  EXPECT_EQ(File(), expected);
  fs::remove(SettingsPath());
  int read = 0;
  store.GetRotateCamera(&read);
  EXPECT_EQ(read, 180);
}

TEST_F(CSettingsStoreTest, BeforeTheStartUpLoadTheStoreAnswersFromItsCacheAndWritesNothing) {
  StartedStore();
  const std::string before = ReadText(SettingsPath());
  LogCapture log;
  TestSettings store;  // LoadSettings not run: no paths yet
  GeneralSettings general{1, 1, 1, 1, 1, 1, 1, 1};
  store.GetGeneral(&general);
  EXPECT_EQ(general.namaVersion, 0);
  EXPECT_EQ(general.autorun, 0);
  int rotation = 90;
  store.SetRotateCamera(&rotation);
  EXPECT_TRUE(log.Contains("invalid json file path"));
  EXPECT_EQ(ReadText(SettingsPath()), before);
  store.GetRotateCamera(&rotation);
  EXPECT_EQ(rotation, 90);
}

TEST_F(CSettingsStoreTest, AnotherEditionsFileIsReadButNeitherTrustedNorReplaced) {
  StartedStore();
  Json::Value root = File();
  root["config"]["product"] = std::string(EDITION_WORD) + "X";
  root["general"]["displayMode"] = 0;
  SetFile(root);
  const std::string before = ReadText(SettingsPath());

  LogCapture log;
  TestSettings store;
  EXPECT_FALSE(store.LoadSettings());
  EXPECT_TRUE(log.Contains("it's not current product!!!"));
  EXPECT_EQ(ReadText(SettingsPath()), before);

  GeneralSettings general{};
  store.GetGeneral(&general);
  EXPECT_EQ(general.displayMode, 0);  // getters still read that file
  int rotation = 90;
  store.SetRotateCamera(&rotation);  // and setters update their section in it
  Json::Value after = File();
  EXPECT_EQ(after["config"], root["config"]);
  EXPECT_EQ(after["RotateCamera"]["rotateCameraValue"], 90);
  EXPECT_EQ(after["general"], root["general"]);
}

TEST_F(CSettingsStoreTest, AnOlderFormatVersionIsOnlyLogged) {
  StartedStore();
  Json::Value root = File();
  root["config"]["version"] = "0.9";
  SetFile(root);
  const std::string before = ReadText(SettingsPath());

  LogCapture log;
  TestSettings store;
  EXPECT_TRUE(store.LoadSettings());
  EXPECT_TRUE(log.Contains("change config from 0.9 to 1.0.0"));
  EXPECT_EQ(ReadText(SettingsPath()), before);
}

// A file that exists but cannot be read must neither stop the start-up nor vanish with the user's
// other sections when the next setter rewrites it.
TEST_F(CSettingsStoreTest, AnUnreadableFileIsKeptBesideTheOneTheNextSetterWrites) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"not json", "{ \"general\" : { \"autorun\" : 1, "},
      {"top level is an array", "[ { \"general\" : {} } ]"},
      {"top level is a number", "42"},
      {"empty file", ""},
      {"nested beyond the reader's depth", std::string(5000, '[') + std::string(5000, ']')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(DataDir());
    WriteText(SettingsPath(), c.text);
    fs::remove(SettingsPath() + ".bad");

    LogCapture log;
    TestSettings store;
    EXPECT_FALSE(store.LoadSettings());
    EXPECT_TRUE(log.Contains("couldn't load config file"));
    MediaVolumeSettings volumes{1, true, 1, true};
    store.GetMediaVolumes(&volumes);  // the cache kept its start values
    EXPECT_EQ(volumes.mediaVolume, 0);
    EXPECT_FALSE(volumes.isEnalbeMediaVolume);

    // The guidance and subtitle setters write nothing while the file is unreadable.
    GuidanceSettings guidance;
    guidance.count = 1;
    store.SetGuidance(&guidance);
    SubtitleSettings subtitle{};
    store.SetSubtitle(&subtitle);
    EXPECT_EQ(ReadText(SettingsPath()), c.text);
    EXPECT_FALSE(fs::exists(SettingsPath() + ".bad"));

    // Any other setter writes a file of its own section; the old bytes are kept as ".bad".
    int rotation = 90;
    store.SetRotateCamera(&rotation);
    Json::Value expected;
    expected["RotateCamera"]["rotateCameraValue"] = 90;
    EXPECT_EQ(File(), expected);
    EXPECT_EQ(ReadText(SettingsPath() + ".bad"), c.text);
    EXPECT_TRUE(log.Contains(".bad"));
    fs::remove(SettingsPath());
    fs::remove(SettingsPath() + ".bad");
  }
}

// A settings file larger than a settings file may be (here a sparse one of 2 GiB, whose reading
// held a start for minutes and took gigabytes) is never read: the start keeps it aside as ".bad",
// logs it, and starts on the defaults of a first start, which the next start reads as usual.
TEST_F(CSettingsStoreTest, AFileLargerThanASettingsFileMayBeIsKeptAsideUnreadAndTheDefaultsUsed) {
  fs::create_directories(DataDir());
  WriteText(SettingsPath(), R"({"config": {"product": ")" EDITION_WORD R"(", "version": "1.0.0"}})");
  fs::resize_file(SettingsPath(), uint64_t{2} << 30);
  LogCapture log;
  TestSettings store;
  EXPECT_TRUE(store.LoadSettings());
  EXPECT_TRUE(log.Contains("larger than a settings file may be"));
  ASSERT_TRUE(fs::exists(SettingsPath() + ".bad"));
  EXPECT_EQ(fs::file_size(SettingsPath() + ".bad"), uint64_t{2} << 30);
  const Json::Value golden = Golden("golden_defaults.json");
  EXPECT_EQ(File(), golden);
  TestSettings next;
  EXPECT_TRUE(next.LoadSettings());
  EXPECT_EQ(File(), golden);
}

// The limit itself is a size a settings file may have: a file of exactly that many bytes is read,
// one of a byte more is kept aside and the defaults are used.
TEST_F(CSettingsStoreTest, AFileOfExactlyTheLimitIsReadAndOneByteMoreIsKeptAside) {
  StartedStore();
  Json::Value root = File();
  root["RotateCamera"]["rotateCameraValue"] = 90;
  const std::string text = Json::StyledWriter().write(root);
  const struct {
    uint64_t size;
    bool read;
  } cases[] = {{file_limits::kSettingsFileBytes, true}, {file_limits::kSettingsFileBytes + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    fs::remove(SettingsPath() + ".bad");
    ASSERT_LT(text.size(), c.size);
    WriteText(SettingsPath(), text + std::string(c.size - text.size(), ' '));
    ASSERT_EQ(fs::file_size(SettingsPath()), c.size);
    TestSettings store;
    EXPECT_TRUE(store.LoadSettings());
    int rotation = -1;
    store.GetRotateCamera(&rotation);
    EXPECT_EQ(rotation, c.read ? 90 : 0);
    EXPECT_EQ(fs::exists(SettingsPath() + ".bad"), !c.read);
  }
}

// Members of the wrong type read as absent (0, false, empty or the section's default), never
// throw, and a setter replaces only what it writes.
TEST_F(CSettingsStoreTest, WrongTypesReadAsAbsentAndSettersMendOnlyTheirSection) {
  StartedStore();
  const Json::Value good = File();
  const Json::Value oddValues[] = {Json::Value("text"), Json::Value(Json::arrayValue), Json::Value(1.5e12),
                                   Json::Value(-7), [] {
                                     Json::Value v;
                                     v["nested"][0] = 1;
                                     return v;
                                   }()};
  for (const Json::Value& odd : oddValues) {
    SCOPED_TRACE(odd.toStyledString());
    // Every member of every section but "config" becomes the odd value; arrays get it as elements.
    Json::Value bad = good;
    for (const std::string& section : bad.getMemberNames()) {
      if (section == "config") continue;
      for (const std::string& key : bad[section].getMemberNames()) {
        Json::Value& member = bad[section][key];
        if (member.isArray()) {
          for (Json::ArrayIndex i = 0; i < member.size(); ++i) member[i] = odd;
        } else {
          member = odd;
        }
      }
    }
    bad["guidance"][0] = odd;
    bad["virtualScene"] = odd;
    bad["specialEffectsGuides"]["eyeVersion"] = odd;
    SetFile(bad);

    TestSettings store;
    EXPECT_TRUE(store.LoadSettings());
    GeneralSettings general{};
    store.GetGeneral(&general);
    // A number that fits is a number (-7); anything else, 1.5e12 included, is absent: the default.
    EXPECT_EQ(general.gpuAcceleration1, odd.isInt() ? odd.asInt() : 1);
    EXPECT_EQ(general.namaVersion, 6);
    BeautificationSettings beauty{};
    store.GetBeautification(&beauty);
    const wchar_t* text = odd.isString() ? L"text" : L"";  // a text member takes only a JSON string
    EXPECT_STREQ(beauty.filterName, text);
    SubtitleSettings subtitle{};
    store.GetSubtitle(&subtitle);
    EXPECT_STREQ(subtitle.edittext, text);
    GuidanceSettings guidance;
    store.GetGuidance(&guidance);
    EXPECT_EQ(guidance.count, 1);
    VirtualSceneSettings scene{};
    store.GetVirtualScene(&scene);
    EXPECT_EQ(scene.greenValue, 85);
    EXPECT_EQ(scene.smoothingValue, 10);
    SpecialEffectsGuideSettings versions{};
    store.GetSpecialEffectsGuides(&versions);
    EXPECT_STREQ(versions.eyeVersion, text);

    // Each setter writes proper types into its own section and leaves the odd rest alone.
    store.SetGeneral(&general);
    store.SetBeautification(&beauty);
    store.SetGuidance(&guidance);
    Json::Value after = File();
    for (const std::string& key : after["general"].getMemberNames()) EXPECT_TRUE(after["general"][key].isInt()) << key;
    EXPECT_EQ(after["general"]["namaVersion"], 6);
    EXPECT_TRUE(after["beautification"]["widgetInfo"][2].isObject());
    EXPECT_TRUE(after["guidance"][0]["sid"].isIntegral());
    EXPECT_EQ(after["subtitle"], bad["subtitle"]);
    EXPECT_EQ(after["virtualScene"], bad["virtualScene"]);
  }

  // A whole section of the wrong type reads as absent and is replaced by the setter.
  Json::Value bad = good;
  bad["flip"] = "sideways";
  bad["guidance"] = "none";
  SetFile(bad);
  TestSettings store;
  FlipSettings flip{1, 1, 1};
  store.LoadSettings();
  store.GetFlip(&flip);
  EXPECT_EQ(flip.horizontalFlip, 0);
  flip.verticallyFlip = 1;
  store.SetFlip(&flip);
  EXPECT_EQ(File()["flip"]["verticallyFlip"], 1);
  EXPECT_EQ(File()["guidance"], "none");
}

TEST_F(CSettingsStoreTest, EveryTextKeepsItsBytesThroughAWrite) {
  auto store = StartedStore();
  // A section the setter does not touch, and a member beside the one it writes, holding texts that
  // are not UTF-8, UTF-8 written raw and escaped, and a name that is not UTF-8.
  struct Text {
    const char* name;
    std::string bytes;
    const char* json;  // as it stands in the file
  };
  const Text texts[] = {
      {"latin1", "caf\xe9", "\"caf\xe9\""},
      {"cut", "ab\xe4\xb8", "\"ab\xe4\xb8\""},
      {"lone", "\xff\xfe", "\"\xff\xfe\""},
      {"utf8", "\xe5\x98\x89\xe5\xae\xbe", "\"\xe5\x98\x89\xe5\xae\xbe\""},
      {"escaped", "\xc3\xa9\t\"", "\"\\u00e9\\t\\\"\""},
      {"\xb0name", "v", "\"v\""},
  };
  std::string members;
  for (const Text& t : texts) members += std::string(members.empty() ? "" : ", ") + "\"" + t.name + "\": " + t.json;
  std::string text = ReadText(SettingsPath());
  ASSERT_EQ(text.rfind("{", 0), 0u);
  text.insert(1, "\"zzNotes\": {" + members + "},");
  const size_t rotate = text.find("\"RotateCamera\"");
  ASSERT_NE(rotate, std::string::npos);
  text.insert(text.find('{', rotate) + 1, "\"note\": \"\xe9t\xe9\",");
  WriteText(SettingsPath(), text);
  ASSERT_TRUE(File().isMember("zzNotes"));

  int rotation = 90;
  store->SetRotateCamera(&rotation);

  const Json::Value file = File();
  EXPECT_EQ(file["RotateCamera"]["rotateCameraValue"], 90);
  EXPECT_EQ(file["RotateCamera"]["note"].asString(), "\xe9t\xe9");
  for (const Text& t : texts) EXPECT_EQ(file["zzNotes"][t.name].asString(), t.bytes) << t.name;
}

TEST_F(CSettingsStoreTest, AWriteThatFailsPartWayLeavesThePreviousFile) {
  auto store = StartedStore();
  const std::string before = ReadText(SettingsPath());
  ASSERT_GT(before.size(), 2000u);

  // The file-size limit stops the new file's write in the middle, as a full disk would.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit small = old;
  small.rlim_cur = before.size() / 2;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  LogCapture log;
  int rotation = 270;
  store->SetRotateCamera(&rotation);
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_EQ(ReadText(SettingsPath()), before);
  EXPECT_TRUE(log.Contains("could not write file"));
  EXPECT_EQ(FilesIn(DataDir()), (std::vector<std::string>{EDITION_PROGRAM_NAME ".json"}));  // no temporary left
  int read = -1;
  store->GetRotateCamera(&read);
  EXPECT_EQ(read, 0);  // the file still says 0; only the cache took 270
}

TEST_F(CSettingsStoreTest, AProgramUnderAFileSizeLimitFailsTheWriteCleanlyInsteadOfDying) {
  StartedStore();
  const std::string before = ReadText(SettingsPath());
  const std::string worker = Win32ExecutableDir() + "/partner_settings_worker";
  const std::string go = Root() + "/go";
  WriteText(go, "");
  // The worker starts, as every program does, with the default action for every signal.
  HANDLE child = Win32SpawnProcess(worker, {worker, "rotate", "1", go, std::to_string(before.size() / 2)}, -1, -1);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(WaitForSingleObject(child, 60000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(Win32ChildExitCode(child, &code));
  CloseHandle(child);
  EXPECT_EQ(code, 5u) << "the setter's write did not fail cleanly";
  EXPECT_EQ(ReadText(SettingsPath()), before);
  EXPECT_EQ(FilesIn(DataDir()), (std::vector<std::string>{EDITION_PROGRAM_NAME ".json"}));  // no temporary left
}

TEST_F(CSettingsStoreTest, AFileThatCannotBeCreatedLeavesTheChangeInTheCache) {
  auto store = StartedStore();
  // The data folder replaced by a plain file: nothing can be created in it.
  fs::remove_all(DataDir());
  WriteText(DataDir(), "not a folder");
  LogCapture log;
  QrCodeSettings qr{1, 1};
  store->SetQrCode(&qr);
  EXPECT_TRUE(log.Contains("Could not open file"));
  QrCodeSettings read{};
  store->GetQrCode(&read);
  EXPECT_EQ(read.qrCodeMode, 1);
  EXPECT_EQ(read.gameQrCodeMode, 1);
}

TEST_F(CSettingsStoreTest, ASettingsOperationHoldsConfigMutexUntilItEnds) {
  HANDLE other = CreateMutexW(nullptr, FALSE, L"config_mutex");
  ASSERT_NE(other, nullptr);
  auto parser = std::make_unique<JsonParser>();
  std::atomic<DWORD> during{0};
  std::thread([&] {
    during = WaitForSingleObject(other, 0);
    if (during == WAIT_OBJECT_0) ReleaseMutex(other);
  }).join();
  EXPECT_EQ(during.load(), WAIT_TIMEOUT);
  parser.reset();  // when the destructor returns this thread no longer holds it
  std::atomic<DWORD> after{0};
  std::thread([&] {
    // Other test processes may hold it for a moment; a mutex this thread kept would never come.
    after = WaitForSingleObject(other, 10000);
    if (after == WAIT_OBJECT_0) ReleaseMutex(other);
  }).join();
  EXPECT_EQ(after.load(), WAIT_OBJECT_0);
  CloseHandle(other);
}

// A JSON file class whose mutex name is taken by another kind of object.
class SquattedJsonFile : public CJsonFileBase {
 public:
  explicit SquattedJsonFile(const wchar_t* name)
      : CJsonFileBase(Names{name, "test", "Load", "Save"}, true, file_limits::kSettingsFileBytes) {}
};

TEST_F(CSettingsStoreTest, AMutexThatCannotBeMadeIsAFailedAccessNotACrash) {
  std::wstring name = L"partner_settings_squat_" + std::to_wstring(getpid());
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
  ASSERT_NE(mapping, nullptr);
  fs::create_directories(DataDir());
  WriteText(SettingsPath(), "{}");
  {
    SquattedJsonFile file(name.c_str());
    EXPECT_FALSE(file.HoldsLock());
    EXPECT_FALSE(file.Load(WideSettingsPath().c_str()));
    file.GetNode("general")["autorun"] = 1;
    EXPECT_FALSE(file.Save(WideSettingsPath().c_str()));
  }
  EXPECT_EQ(ReadText(SettingsPath()), "{}");
  CloseHandle(mapping);
}

// The store keeps the parsed file between operations; another process's write must still show in
// the very next getter, without waiting for anything.
TEST_F(CSettingsStoreTest, AGetterSeesAnotherProcesssWriteAtOnce) {
  StartedStore();
  TestSettings store;
  ASSERT_TRUE(store.LoadSettings());
  const std::string worker = Win32ExecutableDir() + "/partner_settings_worker";
  const std::string go = Root() + "/go";
  WriteText(go, "");
  for (int round = 1; round <= 3; ++round) {
    int before = -1;
    store.GetRotateCamera(&before);
    HANDLE child = Win32SpawnProcess(worker, {worker, "rotate", "1", go}, -1, -1);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(WaitForSingleObject(child, INFINITE), WAIT_OBJECT_0);
    DWORD code = 1;
    EXPECT_TRUE(Win32ChildExitCode(child, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(child);
    int after = -1;
    store.GetRotateCamera(&after);
    EXPECT_EQ(after, before + 1) << "round " << round;
  }
}

// The shared count that tells a cached file from a changed one lives only while a store holds it: a
// program's settings leave nothing behind in /dev/shm when it ends.
TEST_F(CSettingsStoreTest, AProgramsEndLeavesNoSharedObjectOfItsSettings) {
  StartedStore();
  const std::string worker = Win32ExecutableDir() + "/partner_settings_worker";
  const std::string go = Root() + "/go";
  WriteText(go, "");
  const std::string space = shm_test::FreshNamespace("settings");
  HANDLE child = nullptr;
  {
    ScopedEnv own(kWin32NamespaceVariable, space);
    child = Win32SpawnProcess(worker, {worker, "rotate", "3", go}, -1, -1);
  }
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(WaitForSingleObject(child, INFINITE), WAIT_OBJECT_0);
  DWORD code = 1;
  EXPECT_TRUE(Win32ChildExitCode(child, &code));
  CloseHandle(child);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(File()["RotateCamera"]["rotateCameraValue"].asInt(), 3);
  EXPECT_EQ(shm_test::ObjectsOfNamespace(space), std::vector<std::string>{});
}

TEST_F(CSettingsStoreTest, TwoProcessesSettingDifferentSectionsAtOnceLoseNeither) {
  StartedStore();
  const Json::Value start = File();
  const std::string worker = Win32ExecutableDir() + "/partner_settings_worker";
  ASSERT_TRUE(fs::exists(worker));
  const std::string go = Root() + "/go";
  constexpr int kRounds = 50;

  std::vector<HANDLE> children;
  for (const char* section : {"rotate", "qrcode"}) {
    HANDLE child = Win32SpawnProcess(worker, {worker, section, std::to_string(kRounds), go}, -1, -1);
    ASSERT_NE(child, nullptr);
    children.push_back(child);
  }
  WriteText(go, "");
  // This process counts up a third section meanwhile. Each process reads its section before it
  // writes it one higher, so one change lost to another process's write leaves its count short.
  TestSettings store;
  ASSERT_TRUE(store.LoadSettings());
  for (int i = 1; i <= kRounds; ++i) {
    MediaVolumeSettings volumes{};
    store.GetMediaVolumes(&volumes);
    ++volumes.mediaVolume;
    store.SetMediaVolumes(&volumes);
  }
  for (HANDLE child : children) {
    EXPECT_EQ(WaitForSingleObject(child, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    EXPECT_TRUE(Win32ChildExitCode(child, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(child);
  }

  Json::Value expected = start;
  expected["RotateCamera"]["rotateCameraValue"] = kRounds;
  expected["qrcode"]["gameQrCodeMode"] = kRounds;
  expected["MediaVolumes"]["mediaVolume"] = 60 + kRounds;  // from its default
  EXPECT_EQ(File(), expected) << Pretty(File());
}

TEST_F(CSettingsStoreTest, AutorunSetsAndRemovesTheRunValueAndTheAutostartEntry) {
  auto store = StartedStore();
  const std::string runKey = "HKCU/SOFTWARE/Microsoft/Windows/CurrentVersion/Run";
  const std::string entry = AutostartEntryPath(EDITION_PROGRAM_NAME);
  EXPECT_EQ(entry.rfind(Root() + "/config/autostart/", 0), 0u);

  GeneralSettings general{};
  store->GetGeneral(&general);
  general.autorun = 1;
  store->SetGeneral(&general);
  std::string value;
  ASSERT_TRUE(Win32RegGetString(runKey, EDITION_PROGRAM_NAME, &value));
  EXPECT_EQ(value, "\"" + Win32ExecutablePath() + "\"");
  std::string text = ReadText(entry);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"" + Win32ExecutablePath() + "\"\n"), std::string::npos) << text;
  EXPECT_EQ(File()["general"]["autorun"], 1);

  general.autorun = 0;
  store->SetGeneral(&general);
  EXPECT_FALSE(Win32RegGetString(runKey, EDITION_PROGRAM_NAME, &value));
  EXPECT_FALSE(fs::exists(entry));
}

TEST_F(CSettingsStoreTest, AnAutostartEntryQuotesEveryCharacterThatWouldSplitTheCommand) {
  ASSERT_TRUE(WriteAutostartEntry("Probe", "/opt/My Apps/a\"b$c`d\\e%f/prog"));
  std::string text = ReadText(AutostartEntryPath("Probe"));
  // Quoted argument with " $ ` \ escaped, then backslashes escaped again and % doubled.
  EXPECT_NE(text.find("\nExec=\"/opt/My Apps/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f/prog\"\n"), std::string::npos) << text;
  EXPECT_FALSE(WriteAutostartEntry("Probe", "/opt/bad\nExec=/bin/evil"));
  EXPECT_TRUE(RemoveAutostartEntry("Probe"));
  EXPECT_TRUE(RemoveAutostartEntry("Probe"));  // none left is success
}

}  // namespace
