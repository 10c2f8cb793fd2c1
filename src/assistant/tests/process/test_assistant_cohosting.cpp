// Two assistants co-hosting end to end, for each meeting backend: each runs as its own process in its
// own namespace with its own REST port (AssistantProcessTest.h), both find the test's own room
// service through their settings, open a camera and join one channel; each lays the other's camera
// picture into the co-host entry of its own output, and a leave takes it away.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "AssistantProcessTest.h"
#include "RoomServiceFixture.h"
#include "roomservice/RoomSettings.h"

namespace {

using namespace process_test;

constexpr char kPattern[] = "Test Pattern Camera";
// The second assistant's own camera: the pattern mirrored, so each output tells the two apart.
constexpr char kMirrored[] = "Mirrored Pattern Camera";
// The split layout of two, in buffer rows: the own camera's entry and the co-host's.
constexpr int kOwn[4] = {0, 376, 270, 480};
constexpr int kCoHost[4] = {270, 376, 270, 480};

std::string Samples(const Frame& f) {
  std::ostringstream os;
  for (int y = 40; y < f.Height(); y += 120) {
    for (int x = 30; x < f.Width(); x += 90) os << f.At(x, y) << " ";
    os << "\n";
  }
  return os.str();
}

bool CameraAt(const Frame& f, const int (&r)[4]) { return f.CameraIn(r[0], r[1], r[2], r[3]); }
// What the stand-in SDK of the assistant with that data folder raised (its log files, beside the
// data folder as the assistant names them).
std::string SdkCallbacks(const std::string& dataFolder) {
  std::string text;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(dataFolder).parent_path(), error)) {
    const std::string folder = entry.path().parent_path().filename().string();
    if (entry.is_regular_file() && (folder == "AGORALOG" || folder == "ZEGO")) text += ReadFile(entry.path().string());
  }
  return text;
}

bool MirroredAt(const Frame& f, const int (&r)[4]) { return f.MirroredCameraIn(r[0], r[1], r[2], r[3]); }

class AssistantCohostingTest : public AssistantProcessTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    AssistantProcessTest::SetUp();
    ASSERT_GT(service_.port(), 0) << ReadFile(service_.log());
    second_.cameras = std::string("~") + kMirrored;
    PrepareSecond();
    // Both find the service, the credentials it admits and a recording device to join with.
    WriteMeetingSettings(DataFolder(), roomwire::RoomSettings::DefaultPath(), port_);
    WriteMeetingSettings(SecondDataFolder(), InSecondWorld([] { return roomwire::RoomSettings::DefaultPath(); }),
                         second_.port);
  }
  void WriteMeetingSettings(const std::string& data, const std::string& roomSettings, int restPort) {
    fs::create_directories(fs::path(roomSettings).parent_path());
    std::string json = roomtest::SettingsJson("127.0.0.1", service_.port());
    json.insert(json.size() - 1, ",\"recordingDevices\":[\"Desk Mic A\"]");
    WriteFile(roomSettings, json);
    WriteFile(data + "/assist.json", "{\"rest\": {\"port\": " + std::to_string(restPort) +
                                         "}, \"meeting\": {\"agoraAppId\": \"" + roomtest::kAgoraId +
                                         "\", \"zegoAppId\": " + std::to_string(roomtest::kZegoId) +
                                         ", \"zegoAppSign\": \"" + roomtest::kZegoSignHex + "\"}}");
  }
  static std::string JoinBody(int uid) {
    return std::string(R"({"audio_device": "Desk Mic A", "channel": "duo", "uid": )") + std::to_string(uid) +
           R"(, "duration": 600, "layout": "split", "user_num": 2, "vender": ")" + GetParam() + "\"}";
  }
  std::string Logs() { return "first:\n" + Log() + "\nsecond:\n" + SecondLog() + "\nservice:\n" + ReadFile(service_.log()); }

  roomtest::Service service_;
};

TEST_P(AssistantCohostingTest, EachLaysTheOthersCameraIntoItsCoHostEntryUntilTheOtherLeaves) {
  StartAssistant();
  StartSecond();
  OpenCamera(kPattern, 540, 960, 30);
  ASSERT_EQ(SecondRest("POST", "/lensfeed",
                       std::string(R"({"video": {"device": ")") + kMirrored +
                           R"(", "width": 540, "height": 960, "fps": 30}})")
                .status,
            200);
  ASSERT_TRUE(WaitCameraFill()) << Log();
  ASSERT_TRUE(WaitSecondFrame([](const Frame& f) { return f.MirroredCameraIn(0, 0, f.Width(), f.Height()); }))
      << SecondLog();

  ASSERT_EQ(Rest("POST", "/meeting", JoinBody(1001)).status, 200);
  // Alone in the channel its own camera still fills the output (the split needs a second member).
  ASSERT_EQ(SecondRest("POST", "/meeting", JoinBody(2002)).status, 200);
  // Each hears of the other's uid, and the other's pictures fill the co-host entry beside its own camera.
  ASSERT_TRUE(WaitFor([&] { return LogHas("remote user '2002' join meeting"); })) << Logs();
  ASSERT_TRUE(WaitFor([&] { return SecondLog().find("remote user '1001' join meeting") != std::string::npos; }))
      << Logs();
  EXPECT_TRUE(WaitFrame([](const Frame& f) { return CameraAt(f, kOwn) && MirroredAt(f, kCoHost); }))
      << Samples(frame_) << Logs();
  EXPECT_TRUE(WaitSecondFrame([](const Frame& f) { return MirroredAt(f, kOwn) && CameraAt(f, kCoHost); }))
      << Samples(second_.frame) << Logs();

  // The second leaves: the first hears of it, and with its co-host gone its own camera fills the output.
  ASSERT_EQ(SecondRest("DELETE", "/meeting").status, 200);
  ASSERT_TRUE(WaitFor([&] { return LogHas("remote user '2002' leave meeting"); })) << Logs();
  // The leaving one's SDK confirmed the leave (4030; the assistant's handler of it writes nothing).
  const char* left = std::string(GetParam()) == "agora" ? "onLeaveChannel" : "OnLogoutRoom 0 duo";
  EXPECT_TRUE(WaitFor([&] { return SdkCallbacks(SecondDataFolder()).find(left) != std::string::npos; }))
      << SdkCallbacks(SecondDataFolder());
  EXPECT_EQ(SdkCallbacks(DataFolder()).find(left), std::string::npos) << SdkCallbacks(DataFolder());
  EXPECT_TRUE(WaitFrame([](const Frame& f) { return f.CameraIn(0, 0, f.Width(), f.Height()); })) << Samples(frame_);
  EXPECT_EQ(Rest("GET", "/assist/status").body.find("attendee_num:2"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, AssistantCohostingTest, ::testing::Values("agora", "zego"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
