/*
 * Builds the surroundings the live-effect tests run in and takes them down afterwards. A static
 * initialiser registers the environment with gtest, which runs its set-up before the first test
 * and its tear-down after the last. Set-up fills the one World behind GetWorld in a fixed order:
 * folders and sounds, then the server, then the settings that carry its address, then the effect
 * lists. Tests read the same World, whose ok flag is set last.
 */
#include "LiveEffectWorld.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ZipWriter.h"

namespace liveeffect_test {
namespace {

// The temporary stream closes at the end of the statement, so the file is complete when the next
// step runs.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// One list file: its entries as (name, shown name, effect file), all below Effects/<folder>/.
std::string List(const std::string& key, const std::string& folder,
                 const std::vector<std::vector<std::string>>& entries) {
  // Arguments go into the JSON unescaped, so they must hold no quotes or backslashes. {"laugh",
  // "Laugh", "laugh.wav"} in folder Funny yields path "Effects/Funny/", effect "laugh.wav" and
  // thumbnail "laugh.png".
  std::string text = R"({"config":{"version":"1"},")" + key + R"(":{"data":[)";
  for (size_t i = 0; i < entries.size(); ++i) {
    // A comma precedes each entry but the first; with no entries the result is still valid JSON,
    // "data":[].
    if (i) text += ",";
    text += R"({"name":")" + entries[i][0] + R"(","showName":")" + entries[i][1] + R"(","path":"Effects/)" + folder +
            R"(/","effect":")" + entries[i][2] + R"(","thumbnail":")" + entries[i][0] + R"(.png"})";
  }
  return text + "]}}";
}

using ziptest::WriteZip;

class WorldEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    World& w = *GetWorld();
    // A transfer the test ends midway must not end the program when the server writes on.
    signal(SIGPIPE, SIG_IGN);
    w.display = std::make_unique<XvfbDisplay>(1280, 800, std::vector<XvfbDisplay::MonitorSpec>{{0, 0, 1280, 800}});
    audiotest::UseDiskAudio(w.Device());
    // UserFolder() lies below this same path, so the files written here are found through the
    // variable; the 1 replaces an inherited value.
    setenv("XDG_DATA_HOME", w.data.path().c_str(), 1);
    namespace fs = std::filesystem;
    const std::string user = w.UserFolder();
    // An ofstream creates no missing folders, so these must exist before the lists are written.
    for (const char* folder :
         {"Effects/Common", "Effects/Ambience", "Effects/Funny", "Effects/Airanimation", "EffectList"})
      fs::create_directories(user + "/" + folder);
    fs::create_directories(w.UserFiles());
    const std::string common = user + "/Effects/Common";
    // The chain stops at the first failure, leaving the later sounds unmade and ok false. The two
    // rain.wav files share a name but differ in folder and length.
    bool ok = audiotest::MakeTone(common + "/long.wav", kToneHz, 8.0) &&
              audiotest::MakeTone(common + "/other.wav", kToneHz, 8.0) &&
              audiotest::MakeTone(common + "/second.wav", kToneHz, 1.0) &&
              audiotest::MakeTone(common + "/blip.wav", kToneHz, 0.03) &&
              audiotest::MakeTone(user + "/Effects/Ambience/rain.wav", kToneHz, 8.0) &&
              audiotest::MakeTone(user + "/Effects/Funny/laugh.wav", kToneHz, 8.0) &&
              audiotest::MakeTone(w.UserFiles() + "/mine.wav", kToneHz, 8.0) &&
              audiotest::MakeTone(w.UserFiles() + "/rain.wav", kToneHz, 1.0) &&
              audiotest::MakeTone(w.data / "wind.wav", kToneHz, 8.0);
    ok = ok && WriteZip(user + "/Effects/Airanimation/hearts.zip", {{"config.json", kWhitePanelConfig}});
    MeasureFile(common + "/long.wav");

    // The resource server holds the one sound that is not on disk yet.
    w.server = std::make_unique<HttpTestServer>(true);
    ok = ok && w.server->ok();
    w.server->Route("/qnv2/lensfeed/Effects/Sounds/wind.wav", HttpRoute(200, ReadFile(w.data / "wind.wav")));
    // Needs the running server: its address and the path of its certificate become part of the
    // settings.
    Write(user + "/QuintarCam.json", R"({"effects":{"resourceServer":")" + w.server->Url("") +
                                         R"("},"tls":{"caBundle":")" +
                                         w.server->WriteCertificate(w.data / "server.pem") + R"("}})");

    // Five sounds in the Common list and an empty hot-key list: the board seeds its keys from them.
    const std::string lists = user + "/EffectList/";
    // gone.wav is listed but neither created above nor routed on the server.
    Write(lists + "Common.json", List("Common", "Common",
                                      {{"long", "Long", "long.wav"},
                                       {"other", "Other", "other.wav"},
                                       {"blip", "Blip", "blip.wav"},
                                       {"gone", "Gone", "gone.wav"},
                                       {"second", "Second", "second.wav"}}));
    Write(lists + "LiveEffectHotKey.json", R"({"config":{"version":"1"},"LiveEffectHotKey":{"data":[]}})");
    // The panel: wind is listed before rain but only rain is on disk; Funny has one sound; Mc has no
    // list at all.
    Write(lists + "Ambience.json",
          List("Ambience", "Ambience", {{"wind", "Wind", "wind.wav"}, {"rain", "Rain", "rain.wav"}}));
    Write(lists + "Funny.json", List("Funny", "Funny", {{"laugh", "Laugh", "laugh.wav"}}));
    // An existing list without entries, a different case from Mc's absent file.
    Write(lists + "Music.json", List("Music", "Music", {}));
    // Only hearts.zip was written; broken.zip has an entry but no package.
    Write(lists + "Airanimation.json", List("Airanimation", "Airanimation",
                                            {{"hearts", "Hearts", "hearts.zip"}, {"broken", "Broken", "broken.zip"}}));
    w.ok = ok;
  }
  void TearDown() override {
    World& w = *GetWorld();
    // The World is a static that lives until exit, so server and display are released here; its
    // temporary folder stays until then.
    w.server.reset();
    w.display.reset();
  }

 private:
  void MeasureFile(const std::string& wav) {
    World& w = *GetWorld();
    const std::string raw = w.data / "long.raw";
    // On failure fullLevel keeps its initial 0 and ok is unaffected.
    if (!audiotest::RunFfmpeg({"-i", wav, "-f", "s16le", raw})) return;
    w.fullLevel = audiotest::ToneAmplitude(audiotest::ReadS16Stereo(raw).left, 4410, 4410, kToneHz);
  }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new WorldEnvironment);

}  // namespace

// The header's extern declaration gives this const array external linkage, so other test sources
// can use it.
const char kWhitePanelConfig[] = R"({"config":{"product":"test","version":"1"},"flash_subtitle":[{"play_times":1,
 "subtitle":{"text":"LIVE","font_info":{"face_size":20,"font_color":{"color":{"R":0,"G":0,"B":0},"opacity":100}},
  "moving_info":{"moving_rect":{"left":0,"top":0,"right":200,"bottom":60},"start_pos":{"x":0,"y":0},
   "direction":0,"speed_in_pixels_per_sec":100,"is_cyclically_moving":false}},
 "bkground":{"color":{"R":255,"G":255,"B":255},"opacity":100,"is_overspread":true}}]})";

World* GetWorld() {
  // Constructed on the first call, so it is ready whichever source file's initialisers run first.
  // Callers must not delete the pointer.
  static World world;
  return &world;
}

}  // namespace liveeffect_test
