// The assistant's publishing and the desktop application's reports, end to end: a web page starts
// and stops publishing over the REST API, the assistant's own camera device carries its composed
// picture into the publisher, and the real ffmpeg tool receives the stream on 127.0.0.1. The
// desktop application's heartbeat (5004) goes with the page's throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dshow/FilterRegistry.h"
#include "edition.h"
#include "protocol/LayoutCodes.h"
#include "protocol/QueueMessages.h"
#include "pushcast/CPushcast.h"
#include "quorel/quorel.h"
#include "support/RtmpPeer.h"
#include "tests/process/AssistantProcessTest.h"
#include "win32/base.h"

namespace {

using namespace process_test;

constexpr char kPattern[] = "Test Pattern Camera";
constexpr int kWidth = 540, kHeight = 960;
// The 3D stream's size: its watermark text is larger.
constexpr int kLargeWidth = 1080, kLargeHeight = 1920;
// The logos' body colours (blue, green, red), as the logo tool draws them.
const Bgr kLogoColours[3] = {{0xC8, 0x64, 0x1E}, {0x46, 0x96, 0x1E}, {0x1E, 0x64, 0xD2}};

// A member's value in the heartbeat answer, without quotes.
std::string Member(const std::string& body, const std::string& key) {
  const size_t at = body.find("\"" + key + "\":");
  if (at == std::string::npos) return {};
  size_t from = body.find_first_not_of(" \t\"", at + key.size() + 3);
  const size_t to = body.find_first_of("\",\n}", from);
  return from == std::string::npos ? std::string() : body.substr(from, to - from);
}

bool White(const Bgr& c) { return c.b > 200 && c.g > 200 && c.r > 200; }

// A decoded picture of a received stream: 24-bit BGR, top row first.
struct Picture {
  std::vector<unsigned char> bgr;
  int width = kWidth, height = kHeight;
  bool ok() const { return bgr.size() == size_t(width) * height * 3; }
  Bgr At(int x, int y) const {
    const unsigned char* p = &bgr[(size_t(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  // Pixels of the area (top-left x, y; w x h) for which test holds.
  int Count(int x, int y, int w, int h, const std::function<bool(const Bgr&)>& test) const {
    int n = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) n += test(At(i, j)) ? 1 : 0;
    return n;
  }
  // Which logo colour the logo's body at 440,30 (scaled 0.75 for a 540 wide stream) is nearest.
  int Logo() const {
    const Bgr c = At(440 + 33, 30 + 18);
    int best = -1, bestDistance = 1 << 30;
    for (int i = 0; i < 3; ++i) {
      const int d =
          std::abs(c.b - kLogoColours[i].b) + std::abs(c.g - kLogoColours[i].g) + std::abs(c.r - kLogoColours[i].r);
      if (d < bestDistance) best = i, bestDistance = d;
    }
    return bestDistance < 90 ? best : -1;
  }
  // Rows of the area holding a white pixel: the height the watermark's text lines take.
  int WhiteRows(int x, int y, int w, int h) const {
    int rows = 0;
    for (int j = y; j < y + h; ++j) rows += Count(x, j, w, 1, White) > 0 ? 1 : 0;
    return rows;
  }
};

bool Shadow(const Bgr& c) { return c.b < 80 && c.g < 80 && c.r < 80; }

class AssistantPublishingTest : public AssistantProcessTest {
 protected:
  void SetUp() override {
    AssistantProcessTest::SetUp();
    if (HasFatalFailure()) return;
    partnerHeartbeat_ = true;
    // The assistant's camera device beside the program, registered for this test's user.
    fs::copy_file(Win32ExecutableDir() + "/Lenspipe.so", ProgramFolder() + "/Lenspipe.so");
    ASSERT_EQ(DShowRegisterModule(ProgramFolder() + "/Lenspipe.so", false), S_OK);
  }

  void WriteSettings(const std::string& extra) {
    WriteFile(DataFolder() + "/assist.json",
              "{\"rest\": {\"port\": " + std::to_string(port_) + "}" + (extra.empty() ? "" : ", " + extra) + "}");
  }
  std::string StreamBody(const std::string& url, int is3d, int logoX = 0, int logoY = 0, int width = kWidth,
                         int height = kHeight) {
    return "{\"url\": \"" + url +
           "\", \"roomid\": \"12345\", \"video_device\": \"" EDITION_ASSIST_CAMERA_TITLE
           "\", \"audio_device\": \"Test Tone Microphone\", \"width\": " +
           std::to_string(width) + ", \"height\": " + std::to_string(height) +
           ", \"fps\": 15, "
           "\"gop\": 30, \"video_bitrate\": 1500, \"audio_bitrate\": 64, \"is_3d\": " +
           std::to_string(is3d) + ", \"logo_pos\": {\"x\": " + std::to_string(logoX) +
           ", \"y\": " + std::to_string(logoY) + "}, \"gpu\": 1}";
  }
  std::string Heartbeat() { return Rest("PUT", "/assist/heartbeat", R"({"web_state": "pk"})").body; }
  bool WaitStates(const std::string& normal, const std::string& threeD) {
    return WaitFor([&] {
      const std::string body = Heartbeat();
      return Member(body, "stream_state") == normal && Member(body, "stream3d_state") == threeD;
    });
  }
  // Video packets a receiver has written so far.
  int Packets(const std::string& file) { return pctest::Probe(file, Path("probe.txt")).videoPackets; }
  bool WaitPackets(const std::string& file, int count) {
    return WaitFor([&] { return Packets(file) >= count; }, 120000);
  }
  Picture Grab(const std::string& file, double seconds, int width = kWidth, int height = kHeight) {
    return Picture{pctest::GrabFrame(file, seconds, Path("frame.bgr")), width, height};
  }
  // No file of the test's world holds the text, except the received streams.
  bool NowhereInFiles(const std::string& text) {
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (!entry.is_regular_file() || entry.path().extension() == ".flv") continue;
      if (ReadFile(entry.path()).find(text) != std::string::npos) {
        ADD_FAILURE() << text << " in " << entry.path();
        return false;
      }
    }
    return true;
  }
};

TEST_F(AssistantPublishingTest, TheAssistantsPictureIsPublishedWithItsWatermarkAndRestartedOnRequest) {
  WriteSettings(R"("live": {"gpu": 0})");
  StartAssistant();
  OpenCamera(kPattern, kWidth, kHeight, 30);
  ASSERT_TRUE(WaitCameraFill());

  pctest::RtmpReceiver first(Path("first.flv"));
  ASSERT_TRUE(first.Start("first-secret-key"));
  ASSERT_EQ(Rest("POST", "/stream", StreamBody(first.Url("first-secret-key"), 0)).status, 200);
  ASSERT_TRUE(WaitStates("running", "stopped")) << Heartbeat() << Log();
  ASSERT_TRUE(WaitPackets(Path("first.flv"), 30)) << Log();

  // The desktop application now says the picture is its own: the logo of its type from now on.
  const int32_t flag = 1;
  ASSERT_EQ(QuorelSend(ASSISTANT_QUEUE_NAME, MSG_PARTNER_LENSFEED_TYPE, 0, &flag, sizeof(flag)), 0);
  const int before = Packets(Path("first.flv"));
  ASSERT_TRUE(WaitPackets(Path("first.flv"), before + 30)) << before << " packets before\n" << Heartbeat() << Log();

  // A second start of the same publisher stops the first stream and starts again.
  pctest::RtmpReceiver second(Path("second.flv"));
  ASSERT_TRUE(second.Start("second-secret-key"));
  ASSERT_EQ(Rest("POST", "/stream", StreamBody(second.Url("second-secret-key"), 0)).status, 200);
  EXPECT_TRUE(first.WaitExit(60000)) << "the first stream ended";
  ASSERT_TRUE(WaitPackets(Path("second.flv"), 15)) << Log();
  EXPECT_TRUE(LogHas("stream is running, will stop and restart"));
  ASSERT_EQ(Rest("DELETE", "/stream").status, 200);
  EXPECT_TRUE(second.WaitExit(60000));
  EXPECT_TRUE(WaitStates("stopped", "stopped"));
  EXPECT_TRUE(WaitFor([&] { return partner_->Has("4013 4 00000000"); }));

  const pctest::ProbeResult probe = pctest::Probe(Path("first.flv"), Path("probe.txt"));
  EXPECT_EQ(probe.videoCodec, "h264");
  EXPECT_EQ(probe.audioCodec, "aac");
  EXPECT_EQ(probe.width, kWidth);
  EXPECT_EQ(probe.height, kHeight);

  // The composed picture: the camera's quadrants, the camera's logo at 440,30 scaled with the width
  // (0.75 of the logo), and under it the time and room lines in white with their dark shadow.
  const Picture early = Grab(Path("first.flv"), 0.5);
  ASSERT_TRUE(early.ok());
  EXPECT_TRUE(early.At(100, 200).Near(channel_test::kRed, 60)) << early.At(100, 200);
  EXPECT_TRUE(early.At(400, 700).Near(channel_test::kWhite, 60)) << early.At(400, 700);
  EXPECT_EQ(early.Logo(), 0) << early.At(473, 48);
  EXPECT_TRUE(early.At(300, 48).Near(channel_test::kGreen, 60)) << "left of the logo: the camera";
  EXPECT_EQ(early.Count(380, 0, 160, 28, White), 0) << "above the logo: nothing";
  EXPECT_GT(early.Count(380, 66, 160, 50, White), 20) << "the text lines under the logo";
  EXPECT_GT(early.Count(380, 66, 160, 50, Shadow), 10) << "their shadow";
  EXPECT_EQ(early.Count(380, 130, 160, 50, White), 0) << "nothing further down";
  const Picture late = Grab(Path("first.flv"), probe.videoSeconds - 0.3);
  ASSERT_TRUE(late.ok());
  EXPECT_EQ(late.Logo(), 2) << late.At(473, 48);
  // A new start takes the type of the camera the assistant opened, until the next report.
  EXPECT_EQ(Grab(Path("second.flv"), 0.5).Logo(), 0);

  // The page's address is logged masked; the hardware encoder was forbidden by the settings file.
  EXPECT_TRUE(LogHas("stream.StreamUrl:   rtmp://127.0.0.1:" + std::to_string(first.port()) + "/live/***"));
  EXPECT_TRUE(LogHas("stream.LogoPos:    (0,0)"));
  EXPECT_TRUE(LogHas("stream.Gpu:         gpu"));
  EXPECT_FALSE(LogHas("set 'live':{'gpu':0} to disable gpu encoder"));
  EXPECT_TRUE(LogHas("use cpu codec h264"));
  NowhereInFiles("secret-key");
}

TEST_F(AssistantPublishingTest, The3DPublisherStreamsBesideTheNormalOneAndErrorsReachTheHeartbeat) {
  WriteSettings("");
  StartAssistant();
  OpenCamera(kPattern, kWidth, kHeight, 30);
  ASSERT_TRUE(WaitCameraFill());

  pctest::RtmpReceiver normal(Path("normal.flv")), threeD(Path("3d.flv"));
  ASSERT_TRUE(normal.Start("k2"));
  ASSERT_TRUE(threeD.Start("k3"));
  ASSERT_EQ(Rest("POST", "/stream", StreamBody(normal.Url("k2"), 0)).status, 200);
  ASSERT_TRUE(WaitStates("running", "stopped")) << Heartbeat() << Log();
  ASSERT_EQ(Rest("POST", "/stream", StreamBody(threeD.Url("k3"), 1, 0, 0, kLargeWidth, kLargeHeight)).status, 200);
  ASSERT_TRUE(WaitStates("running", "running")) << Heartbeat() << Log();
  // The desktop application hears of the 3D stream at the start and in the heartbeat answers.
  EXPECT_TRUE(WaitFor([&] { return partner_->Has("4013 4 01000000"); }));
  ASSERT_TRUE(WaitPackets(Path("normal.flv"), 15));
  ASSERT_TRUE(WaitPackets(Path("3d.flv"), 15));
  EXPECT_TRUE(LogHas("set 'live':{'gpu':0} to disable gpu encoder")) << "no switch in the settings file";

  ASSERT_EQ(Rest("DELETE", "/stream").status, 200);
  EXPECT_TRUE(normal.WaitExit(60000));
  EXPECT_TRUE(threeD.WaitExit(60000));
  ASSERT_TRUE(WaitStates("stopped", "stopped"));
  for (const auto& [file, width] : {std::pair{"normal.flv", kWidth}, std::pair{"3d.flv", kLargeWidth}}) {
    const pctest::ProbeResult probe = pctest::Probe(Path(file), Path("probe.txt"));
    EXPECT_EQ(probe.videoCodec, "h264") << file;
    EXPECT_EQ(probe.width, width) << file;
  }
  // The watermark's text follows the width: 7 points (9 pixels) at 540, 13 points (17 pixels) at 1080.
  const Picture small = Grab(Path("normal.flv"), 0.5), large = Grab(Path("3d.flv"), 0.5, kLargeWidth, kLargeHeight);
  ASSERT_TRUE(small.ok());
  ASSERT_TRUE(large.ok());
  // Rows the three text lines take under the logo (the logo itself is twice as large at 1080).
  const int smallRows = small.WhiteRows(380, 66, 160, 60), largeRows = large.WhiteRows(380, 101, 320, 100);
  EXPECT_GE(smallRows, 15);
  EXPECT_GE(largeRows * 2, smallRows * 3) << smallRows << " rows at 540, " << largeRows << " at 1080";

  // Nobody listens at this address: the publisher ends, and the answer says why.
  const int closed = pctest::FreePort();
  ASSERT_EQ(Rest("POST", "/stream", StreamBody("rtmp://127.0.0.1:" + std::to_string(closed) + "/live/k", 0)).status,
            200);
  EXPECT_TRUE(WaitFor([&] {
    const std::string body = Heartbeat();
    return Member(body, "stream_state") == "stopped" && Member(body, "stream_error") == std::to_string(ErrorOpenUrl);
  })) << Heartbeat();
  // A device that is not installed.
  std::string body = StreamBody(normal.Url("k2"), 1);
  body.replace(body.find(EDITION_ASSIST_CAMERA_TITLE), std::strlen(EDITION_ASSIST_CAMERA_TITLE), "No Such Camera");
  ASSERT_EQ(Rest("POST", "/stream", body).status, 200);
  EXPECT_TRUE(WaitFor([&] { return Member(Heartbeat(), "stream3d_error") == std::to_string(ErrorOpenInput); }))
      << Heartbeat();
}

// The desktop application's layout and guidance rectangles decide where the assistant's camera
// shows in its channel: with the custom layout and two members, entry 0 holds the own camera
// and entry 1 the co-host, each clipped to the picture.
TEST_F(AssistantPublishingTest, TheDesktopApplicationsCustomLayoutPlacesTheCameraByItsClippedRectangles) {
  WriteSettings("");
  StartAssistant();
  OpenCamera(kPattern, kWidth, kHeight, 30);
  ASSERT_TRUE(WaitCameraFill());
  JoinRefusedMeetingOfTwo();
  // The co-host tables' split: the own camera in the left half.
  ASSERT_TRUE(WaitFrame([](const Frame& f) { return f.CameraIn(0, 376, 270, 480); }));

  auto send = [](int id, const void* data, int size) {
    ASSERT_EQ(QuorelSend(ASSISTANT_QUEUE_NAME, id, 0, data, size), 0);
  };
  auto guidance = [&](int index, int x, int y, int w, int h) {
    GuidanceRectRecord r;
    r.index = index;
    r.visible[0] = 1;
    r.x = x, r.y = y, r.w = w, r.h = h;
    send(MSG_PARTNER_GUIDANCE_LAYOUT, &r, sizeof(r));
  };
  // Past the right edge and above the top: the camera lands in what lies inside.
  guidance(0, 300, -100, 400, 400);
  guidance(1, 0, 500, 200, 300);
  PartnerLayoutRecord layout;
  layout.mode = LAYOUT_CUSTOM;
  layout.rect = {0, 0, kWidth, kHeight};
  send(MSG_PARTNER_LAYOUT, &layout, sizeof(layout));
  // Rows count from the bottom: y 0..300 (the part inside) are rows 660..960.
  ASSERT_TRUE(WaitFrame([](const Frame& f) {
    return f.CameraIn(300, 660, 240, 300) && f.BlackIn(0, 0, 300, 460) && f.BlackIn(0, 660, 300, 300);
  })) << Log();
  EXPECT_TRUE(WaitFor([&] { return LogHas("invalid rect"); }));

  // Another layout mode: the co-host tables again.
  layout.mode = LAYOUT_FULL;
  send(MSG_PARTNER_LAYOUT, &layout, sizeof(layout));
  ASSERT_TRUE(WaitFrame([](const Frame& f) { return f.CameraIn(0, 376, 270, 480); }));
}

}  // namespace
