// The assistant's own picture, end to end (the process and its world: AssistantProcessTest.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestServer.h"
#include "SwfFixture.h"
#include "dshow/FilterRegistry.h"
#include "edition.h"
#include "gdiplus/PictureConvert.h"
#include "protocol/QueueMessages.h"
#include "tests/AssistantTestEnv.h"
#include "tests/ChannelReader.h"
#include "tests/GiftFixtures.h"
#include "tests/RestClient.h"
#include "tests/process/AssistantProcessTest.h"
#include "win32/base.h"
#include "win32/messages.h"

namespace {

using namespace process_test;

constexpr char kPattern[] = "Test Pattern Camera";
// Bgr lists blue, green, red, so this is a strong red: blue 10, green 20, red 200. The three
// colours lie far apart, and the tolerances of 4 to 8 used below cannot take one for another.
const Bgr kPictureColour{10, 20, 200};
const Bgr kMovingColour{20, 200, 10};
const Bgr kGiftColour{200, 40, 220};

// A picture of w x h in one colour; its bytes.
std::string SolidPng(const std::string& path, int w, int h, const Bgr& c) {
  // The channels go in as blue, green, red, the order SolidPicture is given them here. The
  // returned bytes serve as the body of an HTTP route, so the test needs no second read of the
  // file.
  return picture_fixture::SolidPicture(path, w, h, uint8_t(c.b), uint8_t(c.g), uint8_t(c.r));
}

using AssistantPictureTest = AssistantProcessTest;

TEST_F(AssistantPictureTest, WithoutACameraTheChannelShowsTheDefaultPictureAlone) {
  std::vector<uint8_t> picture;
  int w = 0, h = 0;
  // Loaded bottom row first because the channel's pixels are compared with it byte for byte below.
  // A row of 540 pixels takes 1620 bytes, a multiple of 4, so row alignment adds no padding.
  ASSERT_TRUE(LoadPictureAsBgr24BottomUp(Utf8ToWide(ProgramFolder() + "/Skin/img/AssistDefault.png").c_str(), &picture,
                                         &w, &h));
  // The game program runs and writes its picture; the web page asks for a picture and the game.
  fs::copy_file(Win32ExecutableDir() + "/VantryGame", ProgramFolder() + "/VantryGame");
  StartChild(ProgramFolder() + "/VantryGame", {"VantryGame"});
  StartAssistant();
  http_.Route("/pic/a.png", HttpRoute(200, SolidPng(Path("a.png"), 60, 60, kPictureColour)));
  ASSERT_EQ(Rest("POST", "/flash/operation", FlashBody(http_.Url("/pic/a.png"), "a", 0, 0, 0)).status, 200);
  ASSERT_EQ(Rest("POST", "/game", R"({"game_type": "g", "token_url": "t", "openfire_url": "o", "uid": 1})").status,
            200);
  // The 200 answer shows that the request was accepted, not that the picture arrived. Waiting for
  // the file rules out a frame that lacks the picture just because the fetch was still running.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(DataFolder() + "/Flash/a.png"); })) << "fetched";

  ASSERT_TRUE(WaitFrame([](const Frame&) { return true; }));
  // The frame taken above may be older than the requests, as its test accepts any frame. Four
  // further writes give both pictures time to appear, and the comparison uses the frame taken
  // after them.
  reader_.WriteTicks(4);  // a few passes after both requests
  ASSERT_TRUE(reader_.Take(&frame_));
  EXPECT_EQ(frame_.Width(), 540);
  EXPECT_EQ(frame_.Height(), 960);
  EXPECT_EQ(frame_.pixels, picture) << "no play source, no game over the default picture";
  EXPECT_EQ(AssistantState(), "stopped");
}

TEST_F(AssistantPictureTest, TheCameraShowsAtTheOutputSizeAndRateTheRouteGives) {
  StartAssistant();
  // One below and one above the accepted rates: 4 and 46 are refused, while 45 is used as a valid
  // request in the last case below.
  for (int fps : {4, 46}) {
    EXPECT_EQ(
        Rest("POST", "/lensfeed",
             "{\"video\": {\"device\": \"c\", \"width\": 640, \"height\": 480, \"fps\": " + std::to_string(fps) + "}}")
            .status,
        400);
  }
  // The output differs from what is asked of the camera. 1280 x 720 comes out as 640 x 480, while
  // the two portrait sizes stay as they are. A camera rate of 10 gives 15 frames a second (1000 /
  // 15 = 66 ms); 25 and 45 both give 30 (1000 / 30 = 33 ms).
  const struct {
    int width, height, fps;
    int outWidth, outHeight;
    uint64_t frameMs;  // 1000 / the output frame rate, as the frame thread paces
  } cases[] = {{1280, 720, 25, 640, 480, 33}, {360, 640, 10, 360, 640, 66}, {540, 960, 45, 540, 960, 33}};
  // One assistant serves all cases, each request replacing the last. The three output sizes
  // differ, so a frame left over from the previous case cannot satisfy the wait.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    OpenCamera(kPattern, c.width, c.height, c.fps);
    ASSERT_TRUE(WaitFrame([&](const Frame& f) {
      return f.Width() == c.outWidth && f.Height() == c.outHeight && f.CameraIn(0, 0, c.outWidth, c.outHeight);
    })) << frame_.Width()
        << "x" << frame_.Height();
    // Paced to the output rate: never faster (how much slower a busy machine makes it is the
    // benchmark's matter, not this test's).
    const std::vector<uint64_t> ticks = reader_.WriteTicks(30);
    EXPECT_GE(channel_test::Span(ticks), channel_test::PacedSpan(ticks.size(), c.frameMs));
    // Recorded for information, with no check on it. Thirty writes enclose 29 intervals, hence 29
    // * 1000 / span: a span of 957 ms gives about 30.3. The lower limit of 1 prevents a division
    // by zero.
    RecordProperty("writes_per_second_" + std::to_string(c.outWidth),
                   std::to_string(29000.0 / static_cast<double>(std::max<uint64_t>(channel_test::Span(ticks), 1))));
    EXPECT_EQ(AssistantState(), "preview");
    EXPECT_NE(Rest("GET", "/assist/status").body.find("layout:full"), std::string::npos);
  }
  ASSERT_EQ(Rest("DELETE", "/lensfeed").status, 200);
  EXPECT_TRUE(WaitFor([&] { return AssistantState() == "stopped"; }));
  // The default picture again, at the output size of the last request.
  ASSERT_TRUE(WaitFrame([](const Frame& f) { return !f.CameraIn(0, 0, f.Width(), f.Height()); }));
  // The wait only established that the camera no longer fills the frame. This pixel of the
  // accepted frame, blue 61, green 48, red 35 within 6, tells the default picture from a blank
  // one.
  EXPECT_TRUE(frame_.At(20, 20).Near({0x3d, 0x30, 0x23}, 6)) << frame_.At(20, 20);
}

TEST_F(AssistantPictureTest, DeviceNamesAreMatchedAndTheDesktopApplicationsDeviceGetsItsFormat) {
  // The desktop application's camera device, registered for this test, with a writer of the
  // engine's channel under the desktop application's name.
  fs::create_directories(ProgramFolder() + "/x64");
  fs::copy_file(Win32ExecutableDir() + "/x64/Lensfeed64.so", ProgramFolder() + "/x64/Lensfeed64.so");
  fs::copy(Win32ExecutableDir() + "/Skin", ProgramFolder() + "/x64/Skin", fs::copy_options::recursive);
  ASSERT_EQ(DShowRegisterModule(ProgramFolder() + "/x64/Lensfeed64.so", false), S_OK);
  fs::copy_file(Win32ExecutableDir() + "/lensfeed_stub_producer", ProgramFolder() + "/" EDITION_PROGRAM_NAME);
  StartChild(ProgramFolder() + "/" EDITION_PROGRAM_NAME, {EDITION_PROGRAM_NAME});
  // The route would answer, so the count of zero requests at the end means that the assistant did
  // not try to fetch the gift, not that a fetch failed.
  https_.Route("/gifts/g.zip", HttpRoute(200, GiftArchive("g", kGiftColour)));
  StartAssistant();

  // A name the web page numbers: the installed camera it begins with.
  OpenCamera(std::string(kPattern) + " #2", 540, 960, 30);
  ASSERT_TRUE(WaitCameraFill());
  EXPECT_TRUE(WaitFor([&] { return LogHas("video device name : Test Pattern Camera #2 --> Test Pattern Camera"); }));
  // Checked once the camera is on screen, so the file is not merely late: opening an ordinary
  // camera writes no camera.json.
  EXPECT_FALSE(fs::exists(DataFolder() + "/camera.json"));

  OpenCamera(EDITION_COMPANION_CAMERA_TITLE, 540, 960, 15);
  // The producer's picture: its centre colour (green 200, red 20, blue counting the frames) all over.
  auto producers = [](const Bgr& c) { return std::abs(c.g - 200) < 12 && c.r < 32; };
  ASSERT_TRUE(WaitFrame([&](const Frame& f) { return producers(f.At(20, 10)) && producers(f.At(520, 950)); }))
      << frame_.At(20, 10) << Log();
  const std::string json = "{\n\t\"camera\":\t{\n\t\t\"width\":\t540,\n\t\t\"height\":\t960,\n\t\t\"fps\":\t15\n\t}\n}";
  EXPECT_TRUE(WaitFor([&] { return ReadFile(DataFolder() + "/camera.json") == json; }))
      << ReadFile(DataFolder() + "/camera.json");
  // The partner's lines read as message id, payload size and payload in hex. The whole 528 byte
  // record is compared, so the fields not set here must arrive with the record's default values.
  CameraConfigRecord config;
  config.width = 540;
  config.height = 960;
  config.fps = 15;
  EXPECT_TRUE(WaitFor([&] { return partner_->Has("4021 528 " + Hex(config)); }));
  EXPECT_EQ(PartnerHeard("4021 ").size(), 1u) << "only for the desktop application's device";

  // An AR gift now goes to the desktop application, which draws it on its own picture.
  const std::string url = https_.Url("/gifts/g.zip");
  ASSERT_EQ(Rest("POST", "/argift", "{\"url\": \"" + url + "\", \"play_num\": 2}").status, 200);
  ArGiftRecord forwarded;
  // The copy brings no terminating zero; the bytes after the address keep the record's defaults,
  // and the comparison covers them too.
  std::memcpy(forwarded.url, url.data(), url.size());
  forwarded.play_num = 2;
  forwarded.is_play = 1;
  EXPECT_TRUE(WaitFor([&] { return partner_->Has("4012 264 " + Hex(forwarded)); }));
  ASSERT_EQ(Rest("DELETE", "/argift").status, 200);
  // A stop uses the same id as a start, 4012, and is told apart by its contents: a record with
  // nothing set.
  EXPECT_TRUE(WaitFor([&] { return partner_->Has("4012 264 " + Hex(ArGiftRecord{})); }));
  EXPECT_EQ(https_.Requests("/gifts/g.zip"), 0);
}

TEST_F(AssistantPictureTest, PlaySourcesShowWhereTheirRecordsPutThemUntilTheyAreRemoved) {
  http_.Route("/pic/still.png", HttpRoute(200, SolidPng(Path("still.png"), 40, 40, kPictureColour)));
  http_.Route("/pic/moving.png", HttpRoute(200, SolidPng(Path("moving.png"), 30, 30, kMovingColour)));
  // SWF files hold the frame rate as 8.8 fixed point, so 30 * 256 means 30 frames a second. The
  // colour 0x10C810 is 16, 200, 16, the value looked for at 327, 713, which is the middle of a 54
  // x 27 movie placed at 300, 700.
  std::vector<uint8_t> movie = swftest::Movie('F', 54, 27, 30 * 256, 600, 0x10C810);
  http_.Route("/pic/banner.swf", HttpRoute(200, std::string(movie.begin(), movie.end())));
  StartAssistant();
  OpenCamera(kPattern, 540, 960, 30);
  ASSERT_TRUE(WaitCameraFill());

  // The number after the key is the file type, 0 for a picture and 1 for a movie, and the next two
  // are the top-left corner. The key is what the option and delete requests below refer to.
  ASSERT_EQ(Rest("POST", "/flash/operation", FlashBody(http_.Url("/pic/still.png"), "still", 0, 100, 200)).status, 200);
  ASSERT_EQ(Rest("POST", "/flash/operation", FlashBody(http_.Url("/pic/banner.swf"), "banner", 1, 300, 700)).status,
            200);
  // 300 pixels a second to the right, from the left edge.
  ASSERT_EQ(Rest("POST", "/flash/operation", FlashBody(http_.Url("/pic/moving.png"), "moving", 0, 0, 500, 300)).status,
            200);
  // The 40 x 40 picture at 100, 200 covers columns 100 to 139. Its colour at 101 and its absence
  // at 99 pin the left edge to within a pixel; 120, 220 is its middle.
  ASSERT_TRUE(WaitFrame([](const Frame& f) {
    return f.At(120, 220).Near(kPictureColour, 8) && f.At(101, 201).Near(kPictureColour, 8) &&
           !f.At(99, 220).Near(kPictureColour, 8) && f.At(327, 713).Near({16, 200, 16}, 8);
  })) << frame_.At(120, 220);
  // Finds the leftmost column of the moving picture. Row 515 cuts through its middle (rows 500 to
  // 529) and misses the still picture (200 to 239) and the banner (700 to 726).
  auto movingX = [](const Frame& f) {
    for (int x = 0; x < f.Width(); ++x)
      if (f.At(x, 515).Near(kMovingColour, 8)) return x;
    return -1;
  };
  ASSERT_TRUE(WaitFrame([&](const Frame& f) { return movingX(f) >= 0; }));
  const int first = movingX(frame_);
  // A frame without the picture gives -1, which is not greater than first, so a vanished picture
  // does not count as movement.
  ASSERT_TRUE(WaitFrame([&](const Frame& f) { return movingX(f) > first; })) << "moves right";

  // Options are accepted; the picture stays where it is.
  ASSERT_EQ(Rest("PUT", "/flash/option", R"({"key": "still", "options": ["text", 3]})").status, 200);
  ASSERT_EQ(Rest("DELETE", "/flash/operation", R"({"key": "still"})").status, 200);
  ASSERT_EQ(Rest("DELETE", "/flash/operation", R"({"key": "banner"})").status, 200);
  ASSERT_TRUE(WaitFrame([](const Frame& f) {
    return !f.At(120, 220).Near(kPictureColour, 8) && !f.At(327, 713).Near({16, 200, 16}, 8);
  }));
  EXPECT_TRUE(frame_.CameraIn(0, 0, 540, 960));
  // Drawing the picture on many frames and changing its options caused no second download.
  EXPECT_EQ(http_.Requests("/pic/still.png"), 1);
}

TEST_F(AssistantPictureTest, TheGamePictureIsDrawnOverTheFinishedOutput) {
  fs::copy_file(Win32ExecutableDir() + "/VantryGame", ProgramFolder() + "/VantryGame");
  StartChild(ProgramFolder() + "/VantryGame", {"VantryGame"});
  StartAssistant();
  OpenCamera(kPattern, 540, 960, 30);
  ASSERT_TRUE(WaitCameraFill());
  ASSERT_EQ(Rest("POST", "/game", R"({"game_type": "g", "token_url": "t", "openfire_url": "o", "uid": 1})").status,
            200);
  // The game's 540 x 480 picture from row 104: its left half opaque, its right half clear.
  ASSERT_TRUE(WaitFrame([](const Frame& f) {
    return f.At(100, 300).Near({10, 20, 200}, 4) && f.At(100, 580).Near({10, 20, 200}, 4) &&
           f.At(400, 200).Near(channel_test::kGreen) && f.At(100, 60).Near(channel_test::kRed);
  }));
  ASSERT_EQ(Rest("DELETE", "/game", R"({"game_type": "g"})").status, 200);
  // The game process is still running here, so it is the request that takes its picture away, not
  // the end of the program.
  ASSERT_TRUE(WaitCameraFill());
}

TEST_F(AssistantPictureTest, AnArGiftIsFetchedAndDrawnOnTheCameraAndTheDesktopApplicationHearsItsPlay) {
  https_.Route("/gifts/first.zip", HttpRoute(200, GiftArchive("first", kGiftColour)));
  https_.Route("/gifts/second.zip", HttpRoute(200, GiftArchive("second", kGiftColour)));
  StartAssistant();
  OpenCamera(kPattern, 540, 960, 30);
  ASSERT_TRUE(WaitCameraFill());
  for (const char* name : {"first", "second"}) {
    const std::string body =
        "{\"url\": \"" + https_.Url(std::string("/gifts/") + name + ".zip") + "\", \"play_num\": 1}";
    ASSERT_EQ(Rest("POST", "/argift", body).status, 200);
  }
  // Both are handed to the kit before the first is cut short, so the end is heard only once.
  ASSERT_TRUE(WaitFor([&] { return ArLogCount("argift:duration:30000 ms") == 2; }));
  // Drawn over the face the kit tracks, the middle of the camera picture.
  ASSERT_TRUE(WaitFrame([](const Frame& f) { return f.At(270, 480).Near(kGiftColour, 6); }));
  EXPECT_TRUE(frame_.At(60, 100).Near(channel_test::kRed));
  ASSERT_TRUE(WaitFor([&] { return PartnerHeard("4039 4 ").size() == 1; }));
  // The web page stops the gift on screen: the next one plays, and the end of the last is heard once.
  ASSERT_EQ(Rest("DELETE", "/argift").status, 200);
  // Each count is awaited before the next stop is sent. Otherwise the second stop could arrive
  // before the second gift had begun, and the order checked below would not be certain.
  ASSERT_TRUE(WaitFor([&] { return PartnerHeard("4039 4 ").size() == 2; }));
  ASSERT_EQ(Rest("DELETE", "/argift").status, 200);
  ASSERT_TRUE(WaitFor([&] { return PartnerHeard("4039 4 ").size() == 3; }));
  // The payloads are 32-bit integers, low byte first: 1 when the first gift plays, 1 again when
  // the second takes over, and 0 once none is left.
  EXPECT_EQ(PartnerHeard("4039 4 "), (std::vector<std::string>{"01000000", "01000000", "00000000"}));
  ASSERT_TRUE(WaitFrame([](const Frame& f) { return !f.At(270, 480).Near(kGiftColour, 6); }));
  EXPECT_TRUE(fs::exists(DataFolder() + "/VR/second/second.bundle"));
}

TEST_F(AssistantPictureTest, WithoutAMeetingBackendMembersAreStillLaidOutByTheCoHostTables) {
  StartAssistant();
  OpenCamera(kPattern, 540, 960, 30);
  ASSERT_TRUE(WaitCameraFill());
  JoinRefusedMeetingOfTwo();
  struct Step {
    const char* method;
    const char* path;
    const char* body;
    // Unlike At, these rows count from the bottom. Row 376 with height 480 ends at 856, which is
    // 960 - 856 = 104 rows below the top.
    int x, row, w, h;  // where the camera lands, in buffer rows
    // Areas of members who send no picture. An empty list checks the camera's place alone.
    std::vector<std::array<int, 4>> black;
  } steps[] = {
      {nullptr, nullptr, nullptr, 0, 376, 270, 480, {{270, 376, 270, 480}}},
      {"PUT", "/video/master", R"({"uid": 0})", 270, 376, 270, 480, {{0, 376, 270, 480}}},
      {"PUT", "/video/layout", R"({"layout": "split_v_2", "user_num": 2})", 270, 376, 270, 480, {{0, 376, 270, 480}}},
      {"PUT",
       "/video/layout",
       R"({"layout": "split", "user_num": 3})",
       270,
       480,
       270,
       480,
       {{0, 480, 270, 480}, {0, 0, 270, 480}, {270, 0, 270, 480}}},
      {"PUT", "/video/master", R"({"uid": 0})", 0, 480, 270, 480, {{270, 480, 270, 480}, {0, 0, 540, 480}}},
      {"PUT", "/video/layout", R"({"layout": "pip", "user_num": 2})", 0, 0, 540, 960, {}},
      {"PUT", "/video/master", R"({"uid": 0})", 383, 252, 135, 240, {{0, 500, 540, 400}, {0, 0, 300, 240}}},
      {"PUT", "/video/layout", R"({"layout": "full", "user_num": 1})", 0, 0, 540, 960, {}},
  };
  // The steps build on each other and must keep their order. The same master request moves the
  // camera from the left half to the right in one step, from right to left in a later one, and
  // from the full picture into the small 135 x 240 window after pip.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.body ? s.body : "joined");
    if (s.method) {
      ASSERT_EQ(Rest(s.method, s.path, s.body).status, 200);
    }
    // Camera and black areas must match in one and the same frame, so a frame from before the
    // change, or one that is right in part, is passed over.
    ASSERT_TRUE(WaitFrame([&](const Frame& f) {
      if (!f.CameraIn(s.x, s.row, s.w, s.h)) return false;
      for (const auto& b : s.black)
        if (!f.BlackIn(b[0], b[1], b[2], b[3])) return false;
      return true;
    }));
  }
  // The last layout request named one user, yet both counts stay at 2: they follow the members of
  // the meeting, not the layout's user_num.
  EXPECT_NE(Rest("GET", "/assist/status").body.find("attendee_num:2;attendee_num_display:2"), std::string::npos);
  EXPECT_EQ(Rest("PUT", "/audio/volume", R"({"uid": 2002, "volume": 30})").status, 200);

  ASSERT_EQ(Rest("DELETE", "/meeting").status, 200);
  // Leaving is reported with an empty message, id 4009 and size 0. Waiting for it first means that
  // the meeting has been left when the status is read.
  ASSERT_TRUE(WaitFor([&] { return partner_->Has("4009 0 "); }));
  EXPECT_EQ(PartnerHeard("4008 ").size(), 1u) << "the desktop application hears of the join, refused as it was";
  EXPECT_NE(Rest("GET", "/assist/status").body.find("attendee_num:0"), std::string::npos);
}

}  // namespace
