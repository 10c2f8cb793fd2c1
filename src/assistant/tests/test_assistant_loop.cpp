// The assistant core's control loop on its own thread, driven by real processes: messages sent by
// another process to "CastHelper" are dispatched through the handler table, the desktop
// application's reports reach its state and are passed on, replies reach the desktop application's
// and the game's queues (watched by queue dumps in other processes), the idle pass runs, and the
// quit and signal messages end the loop.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AssistantTestEnv.h"
#include "ChannelReader.h"
#include "HttpTestServer.h"
#include "LoopTestEnv.h"
#include "PictureFixtures.h"
#include "capture/capture.h"
#include "core/CAssistant.h"
#include "core/CPartner.h"
#include "core/CUpdateDlg.h"
#include "core/IStreamManager.h"
#include "edition.h"
#include "nama/NamaTestControl.h"
#include "protocol/LayoutCodes.h"
#include "protocol/QueueMessages.h"
#include "pushcast/CPushcast.h"
#include "quorel/quorel.h"
#include "tests/AssistantTestEnv.h"
#include "win32/base.h"

namespace {

// The whole payload area as the game receives a forwarded report: the report, then zeros.
std::string PaddedHex(const std::string& hex) { return hex + std::string(2 * kQueuePayloadMax - hex.size(), '0'); }

class AssistantLoopTest : public LoopTestEnv {
 protected:
  void SetUp() override {
    LoopTestEnv::SetUp();
    partner_ = std::make_unique<QueueDump>(EDITION_PROGRAM_NAME, Path("partner.txt"));
    game_ = std::make_unique<QueueDump>("VantryGame", Path("game.txt"));
    ASSERT_TRUE(partner_->ready());
    ASSERT_TRUE(game_->ready());
    StartLoop();
  }

  void TearDown() override {
    StopLoop();
    partner_.reset();
    game_.reset();
    LoopTestEnv::TearDown();
  }

  // Sends from another process, as the desktop application does.
  static void Send(int id, const std::string& hex = {}, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"quorel_send"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"CastHelper", std::to_string(id)});
    if (!hex.empty()) args.push_back(hex);
    HANDLE child = Win32SpawnProcess(Win32ExecutableDir() + "/quorel_send", args, -1, -1);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(WaitForSingleObject(child, 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    Win32ChildExitCode(child, &code);
    CloseHandle(child);
    ASSERT_EQ(code, 0u) << "sending " << id;
  }

  // A local update record of version 3 naming the server, the server's answer, and the updater stub.
  void PlaceUpdate(HttpTestServer& server, const HttpRoute& answer) {
    WriteFile(ProgramFolder() + "/" EDITION_PROGRAM_NAME ".dat", UpdateRecordBytes(EDITION_WORD, 3, server.Url("/up")));
    server.Route("/up/" EDITION_PROGRAM_NAME ".dat", answer);
    PlaceStub("updater");
  }

  std::unique_ptr<QueueDump> partner_;
  std::unique_ptr<QueueDump> game_;
};

TEST_F(AssistantLoopTest, StartAsksForTheGuidanceLayoutAndStartsTheGuard) {
  ASSERT_TRUE(WaitFor([&] { return partner_->Has("4035 0 "); }));
  ASSERT_TRUE(WaitFor([&] { return StubRuns(EDITION_GUARD_NAME).size() == 1; }));
  EXPECT_EQ(StubRuns(EDITION_GUARD_NAME)[0], std::string(EDITION_GUARD_NAME) + "\t" + Win32ExecutablePath() +
                                                 "\thttp://127.0.0.1:26731/" EDITION_WORD_LOWER "/assist/heartbeat");
}

TEST_F(AssistantLoopTest, TheDesktopApplicationsReportsReachItsStateAndArePassedOn) {
  PartnerLayoutRecord layout;
  layout.mode = LAYOUT_CUSTOM;
  layout.rect = {10, 20, 650, 500};
  const std::string info = "{\"MODE\":\"1\"}";
  CameraConfigRecord config;
  config.width = 1280;
  config.height = 720;
  config.fps = 30;
  uint8_t face[152];
  for (size_t i = 0; i < sizeof(face); ++i) face[i] = static_cast<uint8_t>(i + 1);
  RECT region{1, 2, 3, 4};

  // The heartbeat first: the desktop application's 10 s start now, not when the core was made, so
  // its layout stays however long a loaded machine takes to get here.
  Send(MSG_PARTNER_HEARTBEAT, "01000000");
  Send(MSG_PARTNER_LAYOUT, Hex(layout));
  Send(MSG_PARTNER_SYSTEM_INFO, Hex(info.c_str(), info.size()));  // sent without its NUL
  Send(MSG_ASSISTANT_CAMERA_CONFIG, Hex(config));
  Send(MSG_PARTNER_FACE_INFO, Hex(face, sizeof(face)));
  Send(MSG_GAME_REBROADCAST_START, Hex(region));
  Send(MSG_GAME_REBROADCAST_STOP);
  Send(MSG_PARTNER_LENSFEED_TYPE, "01000000");

  ASSERT_TRUE(WaitFor([&] { return partner_->Has("4023 0 "); }));
  CPartner& partner = CPartner::GetInstance();
  RECT rect{};
  // The reports are taken in on the assistant's own threads: wait until the last of them is in.
  ASSERT_TRUE(WaitFor([&] {
    int32_t width = 0, height = 0, rate = 0;
    partner.GetOutputFormat(&width, &height, &rate);
    return partner.GetLayout(&rect) == LAYOUT_CUSTOM && partner.GetSystemInfo() == info && width == 1280;
  }));
  EXPECT_EQ(partner.GetLayout(&rect), LAYOUT_CUSTOM);
  EXPECT_EQ(rect.right, 650);
  EXPECT_EQ(partner.GetSystemInfo(), info);
  int32_t w = 0, h = 0, fps = 0;
  partner.GetOutputFormat(&w, &h, &fps);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  EXPECT_EQ(fps, 30);

  // To the desktop application: the 3D stream is not running, the rebroadcast requests as received.
  EXPECT_TRUE(partner_->Has("4013 4 00000000"));
  EXPECT_TRUE(partner_->Has("4022 16 " + Hex(region)));
  // To the game: layout and face data with the whole payload area.
  ASSERT_TRUE(WaitFor([&] { return game_->Lines().size() == 2; }));
  EXPECT_EQ(game_->Lines()[0], "5001 2048 " + PaddedHex(Hex(layout)));
  EXPECT_EQ(game_->Lines()[1], "5007 2048 " + PaddedHex(Hex(face, sizeof(face))));
  EXPECT_EQ(output_->Count("can't find handler"), 0);
  EXPECT_EQ(output_->Count("unknown msg id"), 0);
}

TEST_F(AssistantLoopTest, ABurstIsDispatchedWholeAndInOrder) {
  GuidanceRectRecord guidance;
  guidance.visible[0] = 1;
  guidance.x = 10;
  guidance.y = 10;
  guidance.w = 100;
  guidance.h = 100;
  constexpr int kCount = 300;
  Send(MSG_PARTNER_GUIDANCE_LAYOUT, Hex(guidance), {"--repeat", std::to_string(kCount), "--seq"});
  ASSERT_TRUE(WaitFor([&] { return output_->Contains("index=" + std::to_string(kCount - 1) + " visible:true"); }));
  int next = 0;
  for (const auto& line : output_->Lines()) {
    size_t at = line.find("index=");
    if (at == std::string::npos || line.find(" visible:") == std::string::npos) continue;
    ASSERT_EQ(std::stoi(line.substr(at + 6)), next) << line;
    ++next;
  }
  EXPECT_EQ(next, kCount);
  EXPECT_EQ(output_->Count("invalid rect"), 0);

  // A rectangle at the edge of the 640 x 480 output is reported, and still handled.
  guidance.x = 639;
  Send(MSG_PARTNER_GUIDANCE_LAYOUT, Hex(guidance));
  EXPECT_TRUE(WaitFor([&] { return output_->Count("invalid rect") == 1; }));
}

TEST_F(AssistantLoopTest, IdsWithoutAHandlerAreLoggedAndTheLoopGoesOn) {
  Send(4999, "00");
  Send(MSG_MEETING_LEAVE_SUCCESS);
  const std::string info = "after";
  Send(MSG_PARTNER_SYSTEM_INFO, Hex(info.c_str(), info.size() + 1));
  ASSERT_TRUE(WaitFor([&] { return CPartner::GetInstance().GetSystemInfo() == "after"; }));
  EXPECT_TRUE(output_->Contains("unknown msg id = 4999"));
  EXPECT_EQ(output_->Count("msg id = 4030"), 0);
  EXPECT_EQ(output_->Count("can't find handler"), 0);
}

// The publishing handlers tell the desktop application about the 3D stream: a 3D start says 1,
// every stop says 0. A request naming no device, to an address that refuses, starts nothing, and the
// status says why: the missing device or the refused address, whichever failure the publisher saw
// first.
TEST_F(AssistantLoopTest, PublishingRequestsReportThe3DStreamAndFailuresReachTheStatus) {
  PageHeartbeat page;
  PushStreamRecord push = PushRequest("rtmp://127.0.0.1:1/live/secret-key", "No Such Camera", "No Such Microphone");
  push.is_3d = 1;
  Send(MSG_PUSH_STREAM_START, Hex(push));
  ASSERT_TRUE(WaitFor([&] { return partner_->Has("4013 4 01000000"); }));
  AssistantStatus status{};
  ASSERT_TRUE(WaitFor([&] {
    core_->GetStatus(&status);
    return status.stream3d_state == 0 &&
           (status.stream3d_error == ErrorOpenInput || status.stream3d_error == ErrorOpenUrl);
  })) << status.stream3d_state
      << " " << status.stream3d_error;
  EXPECT_EQ(status.stream_state, 0) << "the normal publisher is not touched";
  EXPECT_TRUE(output_->Contains("stream.StreamUrl:   rtmp://127.0.0.1:1/live/***"));
  EXPECT_EQ(output_->Count("secret-key"), 0);
  Send(MSG_PUSH_STREAM_STOP);
  EXPECT_TRUE(WaitFor([&] { return partner_->Has("4013 4 00000000"); }));
  EXPECT_TRUE(WaitFor([&] { return output_->Contains("stream.stop"); }));
}

TEST_F(AssistantLoopTest, TheIdlePassForgetsASilentDesktopApplication) {
  PartnerLayoutRecord layout;
  layout.mode = LAYOUT_CUSTOM;
  layout.rect = {0, 0, 640, 480};
  // The desktop application's heartbeat first: its 10 s start now, not when the core was made (a
  // loaded machine may take that long to get here).
  Send(MSG_PARTNER_HEARTBEAT);
  Send(MSG_PARTNER_LAYOUT, Hex(layout));
  ASSERT_TRUE(WaitFor([&] { return CPartner::GetInstance().GetLayout(nullptr) == LAYOUT_CUSTOM; }));
  Sleep(1500);  // at least one idle pass within the time limit
  EXPECT_EQ(CPartner::GetInstance().GetLayout(nullptr), LAYOUT_CUSTOM);

  core_->AdvanceClockForTesting(10001);  // the desktop application has been silent for over 10 s
  ASSERT_TRUE(WaitFor([&] { return CPartner::GetInstance().GetLayout(nullptr) == 0; }));
  RECT rect{};
  CPartner::GetInstance().GetLayout(&rect);
  EXPECT_EQ(rect.right, 640);  // the rectangle stays
  // Nothing streams or meets, so the web page's silence changes nothing.
  EXPECT_EQ(output_->Count("web timeout"), 0);
}

TEST_F(AssistantLoopTest, TheIdlePassStartsThePeriodicUpdateCheck) {
  HttpTestServer server(false);
  ASSERT_TRUE(server.ok());
  PlaceUpdate(server, {200, UpdateRecordBytes(EDITION_WORD, 4, server.Url("/up"))});

  core_->AdvanceClockForTesting(600001);
  ASSERT_TRUE(WaitFor([&] { return StubRuns("updater").size() == 1; }));
  EXPECT_EQ(server.Requests("/up/" EDITION_PROGRAM_NAME ".dat"), 1);
}

TEST_F(AssistantLoopTest, DestroyingTheCoreEndsAStalledUpdateCheck) {
  HttpTestServer server(false);
  ASSERT_TRUE(server.ok());
  PlaceUpdate(server, {200, std::string(432, 'x'), "", 0, true});  // never answers

  core_->AdvanceClockForTesting(600001);
  ASSERT_TRUE(WaitFor([&] { return server.Requests("/up/" EDITION_PROGRAM_NAME ".dat") == 1; }));
  Send(MSG_ASSISTANT_QUIT);
  loop_.join();
  // When it returns, the check's thread has ended: its download gave up.
  CAssistant::DestroyInstance();
  EXPECT_TRUE(StubRuns("updater").empty());
  EXPECT_FALSE(std::filesystem::exists(Path("tmp/~" EDITION_WORD_LOWER "-temp~")));
}

TEST_F(AssistantLoopTest, TheQuitMessageEndsTheLoop) {
  Send(MSG_ASSISTANT_QUIT);
  EXPECT_TRUE(WaitFor([&] { return loopEnded_.load(); }));
}

TEST_F(AssistantLoopTest, TheSignalMessageEndsTheLoop) {
  Send(MSG_ASSISTANT_SIGNAL, "0f000000");
  EXPECT_TRUE(WaitFor([&] { return loopEnded_.load(); }));
  EXPECT_TRUE(output_->Contains("recv signal:15"));
}

TEST_F(AssistantLoopTest, StatusIsReadFromAnotherThreadWhileTheLoopRuns) {
  AssistantStatus status;
  std::memset(&status, 0x7F, sizeof(status));
  core_->GetStatus(&status);
  // No camera and no meeting: stopped, no attendees; both publishers stopped without error.
  EXPECT_EQ(status.state, 0);
  EXPECT_EQ(status.attendee_num, 0);
  EXPECT_EQ(status.stream_state, 0);
  EXPECT_EQ(status.stream3d_state, 0);
  EXPECT_EQ(status.stream_error, 0);
  EXPECT_EQ(status.stream3d_error, 0);
  EXPECT_EQ(core_->GetHwCodecName(), "");
}

// The camera handler opens the camera it was asked for and switches face tracking on for a camera
// of the machine; the kit then renders every camera picture.
TEST_F(AssistantLoopTest, ACameraRequestOpensTheCameraAndItsCloseStopsIt) {
  NamaKitControl kit(Win32ExecutableDir() + "/nama-6-0.so");
  ASSERT_TRUE(kit.ok());
  IStreamManager* streams = core_->GetStreamManagerForTesting();
  CameraOpenRecord open;
  std::strcpy(open.device, "Test Pattern Camera");
  open.width = 640;
  open.height = 480;
  open.fps = 30;
  Send(MSG_ASSISTANT_CAMERA_OPEN, Hex(open));
  ASSERT_TRUE(WaitFor([&] { return streams->GetState() == 1; }));
  EXPECT_TRUE(WaitFor([&] { return !kit.Calls("fuRenderItemsEx").empty(); })) << "face tracking renders";
  EXPECT_FALSE(std::filesystem::exists(DataFolder() + "/camera.json"));

  std::strcpy(open.device, "No Such Camera");
  Send(MSG_ASSISTANT_CAMERA_OPEN, Hex(open));
  ASSERT_TRUE(WaitFor([&] { return output_->Contains("failed to open camera 'No Such Camera'"); }));
  EXPECT_FALSE(CPartner::GetInstance().IsPartnerCamera());
  // The desktop application's camera that did not open gives the assistant no picture of that
  // program: gifts and the logo choice must not go by its name.
  std::strcpy(open.device, EDITION_COMPANION_CAMERA_TITLE);
  Send(MSG_ASSISTANT_CAMERA_OPEN, Hex(open));
  ASSERT_TRUE(WaitFor([&] { return output_->Contains("failed to open camera '" EDITION_COMPANION_CAMERA_TITLE "'"); }));
  EXPECT_FALSE(CPartner::GetInstance().IsPartnerCamera());
  EXPECT_FALSE(std::filesystem::exists(DataFolder() + "/camera.json"));
  Send(MSG_ASSISTANT_CAMERA_CLOSE);
  ASSERT_TRUE(WaitFor([&] { return streams->GetState() == 0; }));
  EXPECT_TRUE(partner_->Lines().size() == 1u) << "only the start's guidance request";
}

TEST_F(AssistantLoopTest, AJoinChoosesItsVideoProfileAndEveryJoinIsReportedRefusedOrNot) {
  PageHeartbeat page;
  struct Case {
    const char* camera;  // the output size comes from the camera request
    int vendor, quality, fps, layout, userNum, halfScreen, version;
    const char* profile;
  } cases[] = {
      {"540x960", 0, 1, 15, 1, 2, 1, 210, "270x480 fps=15, bitrate=260"},
      {"540x960", 0, 1, 25, 1, 2, 1, 210, "270x480 fps=25, bitrate=390"},
      {"540x960", 1, 1, 15, 1, 2, 1, 210, "240x424 fps=15, bitrate=260"},
      {"540x960", 1, 9, 15, 1, 2, 1, 210, "540x960 fps=15, bitrate=1100"},  // quality held to 7
      {"540x960", 1, 5, 15, 1, 2, 1, 200, "240x424 fps=15, bitrate=260"},
      {"640x480", 1, 5, 15, 1, 2, 1, 200, "320x480 fps=15, bitrate=370"},
      {"640x480", 1, 5, 25, 1, 3, 1, 200, "480x360 fps=25, bitrate=320"},
      {"640x480", 1, 5, 15, 0, 2, 1, 200, "240x180 fps=15, bitrate=120"},
      {"640x480", 1, 2, 15, 1, 2, 1, 210, "240x360 fps=15, bitrate=160"},  // half screen: half width and rate
      {"640x480", 1, 2, 15, 1, 2, 0, 210, "480x360 fps=15, bitrate=320"},
  };
  for (const Case& c : cases) {
    CameraOpenRecord open;
    std::strcpy(open.device, "Test Pattern Camera");
    std::sscanf(c.camera, "%dx%d", &open.width, &open.height);
    Send(MSG_ASSISTANT_CAMERA_OPEN, Hex(open));
    MeetingJoinRecord join;
    std::strcpy(join.channel, "room");
    join.uid = 7;
    join.duration = 60;
    join.vendor = c.vendor;
    join.quality = c.quality;
    join.fps = c.fps;
    join.layout = c.layout;
    join.user_num = c.userNum;
    join.half_screen = c.halfScreen;
    join.request_version = c.version;
    join.volume = -1;
    Send(MSG_MEETING_JOIN, Hex(join));
    const std::string line = std::string("meeting.video:") + c.profile + " kbps";
    EXPECT_TRUE(WaitFor([&] { return output_->Count(line) >= 1; })) << line;
  }
  EXPECT_EQ(output_->Count("meeting quality 9 out of range, 7 used"), 1);
  // A backend's refusal can be logged after the profile line of its request. The Agora joins are
  // refused at once (no recording device to select); a Zego login's outcome comes later, if at all
  // before the next request replaces its backend.
  const int refused =
      static_cast<int>(std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return c.vendor == 1; }));
  EXPECT_TRUE(WaitFor([&] { return output_->Count("failed to join meeting(room.7)") == refused; }))
      << output_->Count("failed to join meeting(room.7)");
  // The desktop application hears of every join, the refused ones too, and of the leave.
  ASSERT_GT(refused, 0);
  Send(MSG_MEETING_LEAVE);
  ASSERT_TRUE(WaitFor([&] { return partner_->Has("4009 0 "); }));
  int joins = 0;
  for (const std::string& line : partner_->Lines()) joins += line.rfind("4008", 0) == 0;
  EXPECT_EQ(joins, static_cast<int>(std::size(cases)));
}

// Any program of the user can write to the queue: a camera or publishing record outside the ranges
// the routes apply is refused as the route would refuse its body, and reaches neither the camera nor
// a publisher. The watermark position, which the route passes on unchecked, is held to a range
// instead; a gop below one picture is raised to one, and a long one reaches the publisher as asked.
TEST_F(AssistantLoopTest, QueueRecordsOutsideTheRoutesRangesAreRefused) {
  PageHeartbeat page;
  IStreamManager* streams = core_->GetStreamManagerForTesting();
  const struct {
    void (*set)(CameraOpenRecord&);
    const char* line;
  } cameras[] = {
      {[](CameraOpenRecord& r) { r.width = -640; }, "cfg.Width is -640"},
      {[](CameraOpenRecord& r) { r.width = INT32_MAX; }, "cfg.Width is 2147483647"},
      {[](CameraOpenRecord& r) { r.height = 119; }, "cfg.Height is 119"},
      {[](CameraOpenRecord& r) { r.fps = 46; }, "cfg.Fps is 46"},
  };
  for (const auto& c : cameras) {
    CameraOpenRecord open;
    std::strcpy(open.device, "Test Pattern Camera");
    c.set(open);
    Post(MSG_ASSISTANT_CAMERA_OPEN, open);
  }
  const struct {
    void (*set)(PushStreamRecord&);
    const char* line;
  } pushes[] = {
      {[](PushStreamRecord& r) { r.width = INT32_MIN; }, "stream_cfg.Video.Width is -2147483648"},
      {[](PushStreamRecord& r) { r.width = 100000000; }, "stream_cfg.Video.Width is 100000000"},
      {[](PushStreamRecord& r) { r.height = -1; }, "stream_cfg.Video.Height is -1"},
      {[](PushStreamRecord& r) { r.fps = 0; }, "stream_cfg.Video.Fps is 0"},
      {[](PushStreamRecord& r) { r.fps = 9; }, "stream_cfg.Video.Fps is 9"},
      {[](PushStreamRecord& r) { r.is_3d = 2; }, "stream_cfg.Is3DMode is 2"},
      {[](PushStreamRecord& r) { r.video_bitrate = INT32_MAX; }, "stream_cfg.VideoBitrate is 2147483647"},
      {[](PushStreamRecord& r) { r.audio_bitrate = -64; }, "stream_cfg.AudioBitrate is -64"},
  };
  auto push = [] {
    PushStreamRecord r = PushRequest("rtmp://127.0.0.1:1/live/k", "No Such Camera", "No Such Microphone");
    r.is_3d = 1;
    return r;
  };
  for (const auto& c : pushes) {
    PushStreamRecord r = push();
    c.set(r);
    Post(MSG_PUSH_STREAM_START, r);
  }
  WaitHandled();
  for (const auto& c : cameras) EXPECT_EQ(output_->Count(c.line), 1) << c.line;
  for (const auto& c : pushes) EXPECT_EQ(output_->Count(c.line), 1) << c.line;
  EXPECT_EQ(streams->GetState(), 0) << "no camera opened";
  EXPECT_EQ(output_->Count("open camera :"), 0);
  EXPECT_EQ(output_->Count("stream.StreamUrl"), 0) << "no publisher started";
  EXPECT_FALSE(partner_->Has("4013 4 01000000")) << "no 3D stream";

  // Accepted, with the watermark's position held to its range and the gop raised to one picture when
  // below it (the publisher then fails on the missing device or on the refused address, whichever its
  // threads meet first). The publisher logs the gop it was given.
  const struct {
    int gop, logoX, logoY;
    const char* warning;  // null: none
    int published;
  } held[] = {{0, INT32_MAX, INT32_MIN, "stream.gop 0 out of range, 1 used", 1},
              {5000, -5, 7, nullptr, 5000},
              {INT32_MIN, 0, 0, "stream.gop -2147483648 out of range, 1 used", 1},
              {INT32_MAX, 0, 0, nullptr, INT32_MAX}};
  for (const auto& h : held) {
    SCOPED_TRACE(h.gop);
    const std::string published = "gop size:" + std::to_string(h.published) + ",";
    const int started = output_->Count("Start streaming.");
    const int before = output_->Count(published);
    PushStreamRecord r = push();
    r.gop = h.gop;
    r.logo_x = h.logoX;
    r.logo_y = h.logoY;
    Post(MSG_PUSH_STREAM_START, r);
    ASSERT_TRUE(WaitFor([&] { return output_->Count("Start streaming.") == started + 1; }));
    EXPECT_EQ(output_->Count(published), before + 1);
    if (h.warning) {
      EXPECT_EQ(output_->Count(h.warning), 1) << h.warning;
    }
  }
  EXPECT_EQ(output_->Count("stream.gop"), 2) << "no warning for a long gop";
  AssistantStatus status{};
  EXPECT_TRUE(WaitFor([&] {
    core_->GetStatus(&status);
    return status.stream3d_error == ErrorOpenInput || status.stream3d_error == ErrorOpenUrl;
  }));
  EXPECT_TRUE(output_->Contains("stream.LogoPos:    (2147483647,-2147483648)")) << "logged as received";
}

// The computer description names the installed microphone the last publishing request was matched
// to, not the page's own text.
TEST_F(AssistantLoopTest, TheAudioDeviceOfThePublishingRequestIsTheInstalledOneItMatched) {
  cap::set_synthetic_audio_devices({L"Studio Mic"});
  EXPECT_EQ(core_->GetAudioDeviceName(), "");
  PushStreamRecord r = PushRequest("rtmp://127.0.0.1:1/live/k", "No Such Camera", "Studio Mic (2- USB)");
  Post(MSG_PUSH_STREAM_START, r);
  EXPECT_TRUE(WaitFor([&] { return core_->GetAudioDeviceName() == "Studio Mic"; })) << core_->GetAudioDeviceName();
  std::strcpy(r.audio_device, "Elsewhere Mic");
  Post(MSG_PUSH_STREAM_START, r);
  EXPECT_TRUE(WaitFor([&] { return core_->GetAudioDeviceName() == "Elsewhere Mic"; })) << "none matched: as sent";
  cap::set_synthetic_audio_devices({});
}

// The "Flash" folder is a cache keyed by the last part of the address: a second address ending in
// the same name shows the first one's file, and is not fetched.
TEST_F(AssistantLoopTest, TwoPlaySourceAddressesEndingInTheSameNameShareTheFirstFile) {
  HttpTestServer server(false);
  ASSERT_TRUE(server.ok());
  server.Route("/a/pic.png", HttpRoute(200, picture_fixture::SolidPicture(Path("red.png"), 40, 40, 10, 20, 200)));
  server.Route("/b/pic.png", HttpRoute(200, picture_fixture::SolidPicture(Path("green.png"), 40, 40, 20, 200, 10)));
  CameraOpenRecord open;
  std::strcpy(open.device, "Test Pattern Camera");
  open.width = 540;
  open.height = 960;
  open.fps = 30;
  Post(MSG_ASSISTANT_CAMERA_OPEN, open);
  // Play sources are only taken while the camera delivers pictures.
  channel_test::ChannelReader reader;
  channel_test::Frame frame;
  ASSERT_TRUE(reader.WaitFrame([](const channel_test::Frame& f) { return f.CameraIn(0, 0, 540, 960); }, &frame));

  auto show = [&](const std::string& path, const char* key, int x, int y) {
    FlashOperationRecord r;
    std::strcpy(r.url, server.Url(path).c_str());
    std::strcpy(r.key, key);
    r.start_x = x;
    r.start_y = y;
    r.move_rect[2] = 540;
    r.move_rect[3] = 960;
    r.is_play = 1;
    Post(MSG_FLASH_OPERATION, r);
  };
  show("/a/pic.png", "first", 100, 200);
  show("/b/pic.png", "second", 300, 600);
  const channel_test::Bgr red{10, 20, 200};
  EXPECT_TRUE(reader.WaitFrame(
      [&](const channel_test::Frame& f) { return f.At(120, 220).Near(red, 8) && f.At(320, 620).Near(red, 8); }, &frame))
      << frame.At(120, 220) << frame.At(320, 620);
  EXPECT_EQ(server.Requests("/a/pic.png"), 1);
  EXPECT_EQ(server.Requests("/b/pic.png"), 0);
}

TEST(DeviceNames, ARequestedNameMeansTheInstalledDeviceItBeginsWith) {
  OutputCapture output;
  const std::vector<cap::SyntheticCameraSpec> saved = cap::get_synthetic_cameras();
  // A device listed without a name is the start of every name: it must match none.
  std::vector<cap::SyntheticCameraSpec> cameras(4);
  cameras[0].name = L"";
  cameras[1].name = L"Cam";
  cameras[2].name = L"Cam Pro";
  cameras[3].name = L"Other";
  for (auto& c : cameras) c.formats = {{L"YUY2", 640, 480, 30}};
  cap::set_synthetic_cameras(cameras);
  const struct {
    const char* requested;
    const wchar_t* found;
  } cases[] = {
      {"Cam Pro", L"Cam Pro"},  // installed as it is
      {"Other #1", L"Other"},   // an installed name and a number
      {"Cam Pro #2", L"Cam"},   // two prefixes: the first listed wins
      {"Ca", L"Ca"},            // only the start of installed names: passed on as it is
      {"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(CAssistant::GetCompatibleVideoDeviceName(c.requested), c.found) << c.requested;
  EXPECT_EQ(output.Count("video device name : Other #1 --> Other"), 1);
  cap::set_synthetic_cameras(saved);

  cap::set_synthetic_audio_devices({L"", L"Studio Mic"});
  EXPECT_EQ(CAssistant::GetCompatibleAudioDeviceName("Studio Mic (2- USB)"), L"Studio Mic");
  EXPECT_EQ(output.Count("audio device name : Studio Mic (2- USB) --> Studio Mic"), 1);
  cap::set_synthetic_audio_devices({});
}

}  // namespace
