// Two assistants co-hosting end to end, for each meeting backend: each runs as its own process in its
// own namespace with its own REST port (AssistantProcessTest.h), both find the test's own room
// service through their settings, open a camera and join one channel; each lays the other's camera
// picture into the co-host entry of its own output, and a leave takes it away; a client the service
// drops and a second login with the same user reach the assistants as each backend raises them.
// A service that accepts and never answers holds up neither the REST answers nor the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "RoomServiceFixture.h"
#include "roomservice/RoomSettings.h"
#include "tests/process/AssistantProcessTest.h"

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

// The room settings that name the service, with the credentials it admits and a recording device to
// join with, and the assistant's settings with its REST port and the same credentials.
void WriteMeetingSettings(const std::string& data, const std::string& roomSettings, int restPort,
                          const std::string& serviceAddress, int servicePort) {
  fs::create_directories(fs::path(roomSettings).parent_path());
  std::string json = roomtest::SettingsJson(serviceAddress, servicePort);
  json.insert(json.size() - 1, ",\"recordingDevices\":[\"Desk Mic A\"]");
  WriteFile(roomSettings, json);
  WriteFile(data + "/assist.json", "{\"rest\": {\"port\": " + std::to_string(restPort) +
                                       "}, \"meeting\": {\"agoraAppId\": \"" + roomtest::kAgoraId +
                                       "\", \"zegoAppId\": " + std::to_string(roomtest::kZegoId) +
                                       ", \"zegoAppSign\": \"" + roomtest::kZegoSignHex + "\"}}");
}

std::string JoinBody(const char* vendor, int uid) {
  return std::string(R"({"audio_device": "Desk Mic A", "channel": "duo", "uid": )") + std::to_string(uid) +
         R"(, "duration": 600, "layout": "split", "user_num": 2, "vender": ")" + vendor + "\"}";
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class AssistantCohostingTest : public AssistantProcessTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    AssistantProcessTest::SetUp();
    ASSERT_GT(service_.port(), 0) << ReadFile(service_.log());
    second_.cameras = std::string("~") + kMirrored;
    PrepareSecond();
    // Both find the service, the credentials it admits and a recording device to join with.
    WriteBothMeetingSettings("127.0.0.1", service_.port());
  }
  void WriteBothMeetingSettings(const std::string& serviceAddress, int servicePort) {
    WriteMeetingSettings(DataFolder(), roomwire::RoomSettings::DefaultPath(), port_, serviceAddress, servicePort);
    WriteMeetingSettings(SecondDataFolder(), InSecondWorld([] { return roomwire::RoomSettings::DefaultPath(); }),
                         second_.port, serviceAddress, servicePort);
  }
  static std::string JoinBody(int uid) { return ::JoinBody(GetParam(), uid); }
  // Both assistants with their cameras open, joined to one channel, each showing the other.
  void JoinBoth() {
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
    ASSERT_EQ(SecondRest("POST", "/meeting", JoinBody(2002)).status, 200);
    ASSERT_TRUE(WaitFrame([](const Frame& f) { return CameraAt(f, kOwn) && MirroredAt(f, kCoHost); }))
        << Samples(frame_) << Logs();
    ASSERT_TRUE(WaitSecondFrame([](const Frame& f) { return MirroredAt(f, kOwn) && CameraAt(f, kCoHost); }))
        << Samples(second_.frame) << Logs();
  }
  // A client of the service with the test controls, for the backend under test.
  bool OpenControl(roomtest::Member* control) {
    return std::string(GetParam()) == "agora" ? control->OpenAgora(service_.Settings())
                                              : control->OpenZego(service_.Settings());
  }
  std::string Logs() {
    return "first:\n" + Log() + "\nsecond:\n" + SecondLog() + "\nservice:\n" + ReadFile(service_.log());
  }

  roomtest::Service service_;
  // The test's networks and the service on one of their addresses; they go after the assistants.
  std::unique_ptr<TestNetworks> networks_;
  std::unique_ptr<roomtest::Service> lan_;
};

TEST_P(AssistantCohostingTest, EachLaysTheOthersCameraIntoItsCoHostEntryUntilTheOtherLeaves) {
  StartAssistant();
  StartSecond();
  OpenCamera(kPattern, 540, 960, 30);
  ASSERT_EQ(SecondRest(
                "POST", "/lensfeed",
                std::string(R"({"video": {"device": ")") + kMirrored + R"(", "width": 540, "height": 960, "fps": 30}})")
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

TEST_P(AssistantCohostingTest, AClientTheServiceDropsRejoinsWithAgoraAndEndsItsMeetingWithZego) {
  JoinBoth();
  if (HasFatalFailure()) return;
  roomtest::Member control;
  ASSERT_TRUE(OpenControl(&control));
  control.client.Send(
      roomwire::Writer(roomwire::kControl).U32(roomwire::kControlDropMember).I32(2002).Text("duo").Done());

  if (std::string(GetParam()) == "agora") {
    // The dropped engine reconnects and says so; its peer sees it go and come back, and the pictures
    // flow again both ways.
    ASSERT_TRUE(WaitFor([&] {
      return SdkCallbacks(SecondDataFolder()).find("onRejoinChannelSuccess") != std::string::npos;
    })) << SdkCallbacks(SecondDataFolder())
        << Logs();
    ASSERT_TRUE(WaitFor([&] { return SecondLog().find("rejoin meeting success") != std::string::npos; })) << Logs();
    ASSERT_TRUE(WaitFor([&] { return LogHas("remote user '2002' leave meeting"); })) << Logs();
    ASSERT_TRUE(WaitFor([&] { return Count(Log(), "remote user '2002' join meeting") >= 2; })) << Logs();
    EXPECT_TRUE(WaitFrame([](const Frame& f) { return CameraAt(f, kOwn) && MirroredAt(f, kCoHost); }))
        << Samples(frame_) << Logs();
    EXPECT_TRUE(WaitSecondFrame([](const Frame& f) { return MirroredAt(f, kOwn) && CameraAt(f, kCoHost); }))
        << Samples(second_.frame) << Logs();
  } else {
    // Zego reports the lost connection; the dropped assistant ends its meeting and its own camera
    // fills its output again, while its peer hears of the stream going.
    ASSERT_TRUE(WaitFor([&] { return SdkCallbacks(SecondDataFolder()).find("OnDisconnect") != std::string::npos; }))
        << SdkCallbacks(SecondDataFolder()) << Logs();
    ASSERT_TRUE(WaitFor([&] { return SecondLog().find("duo disconnect") != std::string::npos; })) << Logs();
    ASSERT_TRUE(WaitFor([&] { return LogHas("remote user '2002' leave meeting"); })) << Logs();
    EXPECT_TRUE(WaitSecondFrame([](const Frame& f) { return f.MirroredCameraIn(0, 0, f.Width(), f.Height()); }))
        << Samples(second_.frame) << Logs();
    EXPECT_TRUE(WaitFrame([](const Frame& f) { return f.CameraIn(0, 0, f.Width(), f.Height()); })) << Samples(frame_);
  }
  // Both assistants run on and answer.
  EXPECT_EQ(Rest("GET", "/assist/status").status, 200);
  EXPECT_EQ(SecondRest("GET", "/assist/status").status, 200);
}

TEST_P(AssistantCohostingTest, AfterTheServiceGoesAgoraStartsItAgainAndRejoinsWhileZegoEndsTheMeeting) {
  JoinBoth();
  if (HasFatalFailure()) return;
  service_.Stop();
  if (std::string(GetParam()) == "agora") {
    // Both engines lose the connection, one of them starts the service again on the same loopback
    // address, both rejoin and the pictures flow again.
    for (const std::string& data : {DataFolder(), SecondDataFolder()}) {
      ASSERT_TRUE(WaitFor([&] { return SdkCallbacks(data).find("onRejoinChannelSuccess") != std::string::npos; }))
          << SdkCallbacks(data) << Logs();
    }
    EXPECT_TRUE(WaitFrame([](const Frame& f) { return CameraAt(f, kOwn) && MirroredAt(f, kCoHost); }))
        << Samples(frame_) << Logs();
    EXPECT_TRUE(WaitSecondFrame([](const Frame& f) { return MirroredAt(f, kOwn) && CameraAt(f, kCoHost); }))
        << Samples(second_.frame) << Logs();
  } else {
    // Both lose the connection and end their meetings; each output is its own camera again.
    for (const std::string& data : {DataFolder(), SecondDataFolder()}) {
      ASSERT_TRUE(WaitFor([&] { return SdkCallbacks(data).find("OnDisconnect") != std::string::npos; }))
          << SdkCallbacks(data) << Logs();
    }
    EXPECT_TRUE(WaitFrame([](const Frame& f) { return f.CameraIn(0, 0, f.Width(), f.Height()); })) << Samples(frame_);
    EXPECT_TRUE(WaitSecondFrame([](const Frame& f) { return f.MirroredCameraIn(0, 0, f.Width(), f.Height()); }))
        << Samples(second_.frame);
  }
  EXPECT_EQ(Rest("GET", "/assist/status").status, 200);
  EXPECT_EQ(SecondRest("GET", "/assist/status").status, 200);
}

TEST_P(AssistantCohostingTest, AcrossMachinesEachInItsOwnNetworkReachesTheServiceAtItsLanAddress) {
  // Each assistant in a network namespace of its own, the room service in the test's, listening
  // only on the test address of the first pair; the assistants find it there and nowhere else.
  networks_ = std::make_unique<TestNetworks>();
  std::string error;
  ASSERT_TRUE(networks_->Create(2, &error)) << error;
  lan_ = std::make_unique<roomtest::Service>(std::vector<std::string>{"--address", networks_->HostAddress(0)});
  ASSERT_GT(lan_->port(), 0) << ReadFile(lan_->log());
  WriteBothMeetingSettings(networks_->HostAddress(0), lan_->port());
  network_ = networks_->Fd(0);
  second_.network = networks_->Fd(1);
  // Inside, the test's loopback is out of reach.
  ASSERT_TRUE(RestConnection(service_.port()).connected());
  ASSERT_FALSE(InNetwork(network_, [&] { return RestConnection(service_.port()).connected(); }));

  JoinBoth();
  if (HasFatalFailure()) return;
  ASSERT_EQ(SecondRest("DELETE", "/meeting").status, 200);
  ASSERT_TRUE(WaitFor([&] { return LogHas("remote user '2002' leave meeting"); })) << Logs();
  EXPECT_TRUE(WaitFrame([](const Frame& f) { return f.CameraIn(0, 0, f.Width(), f.Height()); })) << Samples(frame_);
}

// Only Zego puts a same-user login out of the room (Agora has no kick).
using ZegoCohostingTest = AssistantCohostingTest;

TEST_P(ZegoCohostingTest, ASecondLoginWithTheSameUserPutsTheAssistantOutOfItsRoom) {
  JoinBoth();
  if (HasFatalFailure()) return;
  roomtest::Member intruder;
  ASSERT_TRUE(OpenControl(&intruder));
  intruder.Join("duo", 1001);
  ASSERT_TRUE(WaitFor([&] { return SdkCallbacks(DataFolder()).find("OnKickOut") != std::string::npos; }))
      << SdkCallbacks(DataFolder()) << Logs();
  ASSERT_TRUE(WaitFor([&] { return LogHas("be kicked out"); })) << Logs();
  // Out of the room its own camera fills the output; the second hears of its stream going.
  EXPECT_TRUE(WaitFrame([](const Frame& f) { return f.CameraIn(0, 0, f.Width(), f.Height()); })) << Samples(frame_);
  EXPECT_TRUE(WaitFor([&] { return SecondLog().find("remote user '1001' leave meeting") != std::string::npos; }))
      << Logs();
  EXPECT_EQ(Rest("GET", "/assist/status").status, 200);
}

// The assistant's room service accepts connections and never says a word.
class SilentServiceTest : public AssistantProcessTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    AssistantProcessTest::SetUp();
    ASSERT_GT(silent_.port(), 0);
    WriteMeetingSettings(DataFolder(), roomwire::RoomSettings::DefaultPath(), port_, "127.0.0.1", silent_.port());
  }
  // A request on a connection of its own that must be answered within a second; the longest wait
  // so far is kept.
  void Prompt(const char* method, const char* path, const std::string& body = {}) {
    const auto sent = std::chrono::steady_clock::now();
    RestConnection connection(port_);
    ASSERT_TRUE(connection.Send(method, Lower(path), body));
    const RawResponse answer = connection.Read(1000);
    const auto waited = std::chrono::steady_clock::now() - sent;
    longest_ = std::max(longest_, waited);
    ASSERT_TRUE(answer.ok) << method << " " << path << " unanswered after 1 s\n" << Log();
    EXPECT_EQ(answer.status, 200);
  }
  void HeartbeatAndStatus() {
    Prompt("PUT", "/assist/heartbeat", R"({"web_state": "pk"})");
    Prompt("GET", "/assist/status");
  }
  // Until `done`, heartbeats and status reads one after the other, each answered promptly.
  void PromptUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && !HasFatalFailure()) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << Log();
      HeartbeatAndStatus();
    }
  }

  roomtest::SilentService silent_;
  std::chrono::steady_clock::duration longest_{};
};

TEST_P(SilentServiceTest, HeartbeatAndStatusAnswerThroughoutAndATermEndsTheAssistantInOrder) {
  const bool agora = std::string(GetParam()) == "agora";
  StartAssistant();
  // A join whose backend now waits on the service.
  ASSERT_EQ(Rest("POST", "/meeting", JoinBody(GetParam(), 1001)).status, 200);
  ASSERT_TRUE(WaitFor([&] { return LogHas("meeting:Quality"); })) << Log();
  ASSERT_TRUE(silent_.WaitConnections(1));
  HeartbeatAndStatus();
  if (HasFatalFailure()) return;
  // The page asks again meanwhile: the backend waiting goes and a new one waits.
  ASSERT_EQ(Rest("POST", "/meeting", JoinBody(GetParam(), 1001)).status, 200);
  ASSERT_TRUE(WaitFor([&] { return Count(Log(), "meeting:Quality") >= 2; })) << Log();
  ASSERT_TRUE(silent_.WaitConnections(2));
  // Until the backend's attempt has given up: Agora's engine tries again, Zego's login fails.
  PromptUntil([&] { return agora ? silent_.WaitConnections(3, 0) : LogHas("login room failure"); });
  if (HasFatalFailure()) return;
  std::printf("longest answer: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(longest_).count()));

  // The end: the meeting is left and everything goes in order, the attempt under way included.
  const auto term = std::chrono::steady_clock::now();
  kill(static_cast<pid_t>(pid_), SIGTERM);
  ASSERT_EQ(WaitForSingleObject(assistant_, 5000), WAIT_OBJECT_0) << Log();
  std::printf(
      "ended %lld ms after the signal\n",
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - term).count()));
  DWORD code = 1;
  ASSERT_TRUE(Win32ChildExitCode(assistant_, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(LogHas("recv signal:15")) << Log();
  EXPECT_TRUE(LogHas("CastHelper quit")) << Log();
  CloseHandle(assistant_);
  assistant_ = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Backends, SilentServiceTest, ::testing::Values("agora", "zego"),
                         [](const auto& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Backends, AssistantCohostingTest, ::testing::Values("agora", "zego"),
                         [](const auto& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Backends, ZegoCohostingTest, ::testing::Values("zego"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
