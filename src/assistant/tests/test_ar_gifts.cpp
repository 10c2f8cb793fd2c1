// The assistant's AR gift manager against a local HTTPS server (trusted through assist.json), with
// gift archives built here and the face kit module of this build; this thread plays the frame
// thread (it loads the kit and renders), and a queue dump in another process stands for the desktop
// application.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "HttpTestServer.h"
#include "core/CArGiftManager.h"
#include "core/HttpFetch.h"
#include "edition.h"
#include "tests/AssistantTestEnv.h"
#include "tests/GiftFixtures.h"

namespace fs = std::filesystem;

namespace {

// The frame is square with three bytes a pixel, so Render() reads its middle pixel at byte (60 *
// 120 + 60) * 3 = 21780.
constexpr int kFrame = 120;

class ArGiftTest : public AssistantTestEnv {
 protected:
  // The order matters: the queue dump must be ready before a gift can start, because Heard() knows
  // only what the dump recorded, and the kit data and assist.json are in place before the manager
  // is initialised.
  void SetUp() override {
    AssistantTestEnv::SetUp();
    output_ = std::make_unique<OutputCapture>();
    partner_ = std::make_unique<QueueDump>(EDITION_PROGRAM_NAME, Path("partner.txt"));
    ASSERT_TRUE(partner_->ready());
    ASSERT_TRUE(server_.ok());
    const std::string assets = DataFolder() + "/Effects/Assets-6-0";
    fs::create_directories(assets);
    for (const char* bundle : {"v3.bundle", "face_beautification.bundle", "face_makeup.bundle"})
      WriteFile(assets + "/" + bundle, std::string("kit data of ") + bundle);
    WriteFile(DataFolder() + "/assist.json",
              "{\"tls\": {\"caBundle\": \"" + server_.WriteCertificate(Path("server.pem")) + "\"}}");
    gifts_ = CArGiftManager::GetInstance();
    gifts_->Init();  // this thread renders from now on
  }
  // The stall limit is not part of the fixture, so it is put back here too: a test that ends early
  // on a failed ASSERT would otherwise leave its 2 seconds to the next one.
  void TearDown() override {
    SetHttpStallSecondsForTesting(0);
    gifts_->ReleaseKit();
    partner_.reset();
    output_.reset();
    AssistantTestEnv::TearDown();
  }

  std::string GiftFolder() const { return DataFolder() + "/VR"; }

  // The colour is given as b, g, r, the order in which Render() answers it, so a gift built with
  // 255, 0, 0 is expected back as {255, 0, 0}.
  std::string GiftArchive(const std::string& name, const std::string& config, uint8_t b, uint8_t g, uint8_t r) {
    return gift_fixture::Gift(root_, name, config, b, g, r);
  }
  void Serve(const std::string& name, const std::string& config, uint8_t b, uint8_t g, uint8_t r) {
    server_.Route("/gifts/" + name + ".zip", HttpRoute(200, GiftArchive(name, config, b, g, r)));
  }
  // At most sizeof(url) - 1 bytes are copied, so a longer address is cut rather than written past
  // the field. An isPlay of 0 asks for the download and unpacking alone.
  void Append(const std::string& url, int playNum = 1, uint8_t isPlay = 1) {
    ArGiftRecord record;
    std::memcpy(record.url, url.data(), std::min(url.size(), sizeof(record.url) - 1));
    record.play_num = playNum;
    record.is_play = isPlay;
    gifts_->AppendGift(record);
  }
  // The folder is checked first because iterating a missing directory throws, and tests poll this
  // before anything may have been logged. Files are joined in no fixed order, so look for text
  // within one line.
  std::string ArLog() const {
    std::string all;
    if (!fs::exists(DataFolder() + "/ASSISTANT_AR_LOG")) return all;
    for (const auto& file : fs::directory_iterator(DataFolder() + "/ASSISTANT_AR_LOG")) all += ReadFile(file.path());
    return all;
  }
  bool ArLogHas(const std::string& text) const { return ArLog().find(text) != std::string::npos; }
  // What the desktop application heard: 1 for each start, 0 for the end.
  std::vector<std::string> Heard() const {
    std::vector<std::string> heard;
    // A dump line holds id, size and payload in hex. The prefix "4039 4 " is 7 characters long, so
    // substr(7) leaves the payload: "01000000" is a little-endian 1.
    for (const std::string& line : partner_->Lines())
      if (line.rfind("4039 4 ", 0) == 0) heard.push_back(line.substr(7));
    return heard;
  }
  // Renders one frame and answers the colour the kit drew in the middle.
  std::array<uint8_t, 3> Render() {
    // Every byte starts at 60, so a frame on which nothing was drawn answers {60, 60, 60}.
    std::vector<uint8_t> frame(size_t(kFrame) * kFrame * 3, 60);
    gifts_->Transform(frame.data(), kFrame, kFrame);
    const uint8_t* p = &frame[(size_t(kFrame / 2) * kFrame + kFrame / 2) * 3];
    return {p[0], p[1], p[2]};
  }
  // Renders until the desktop application has heard `count` messages; the gift on screen is cut short
  // each time a new one starts, so no test waits for a play time.
  std::vector<std::array<uint8_t, 3>> PlayUntilHeard(size_t count) {
    std::vector<std::array<uint8_t, 3>> shown;
    size_t starts = 0;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one. After a timeout the caller still gets the colours gathered so far.
    EXPECT_TRUE(WaitFor([&] {
      // The picture is taken before the messages are read. If the dump records a start late, a
      // later pass renders the same gift again, as it stays on screen until it is stopped below or
      // its play time ends.
      const std::array<uint8_t, 3> centre = Render();
      const std::vector<std::string> heard = Heard();
      const size_t nowStarts = std::count(heard.begin(), heard.end(), "01000000");
      if (nowStarts > starts) {
        starts = nowStarts;
        shown.push_back(centre);
        gifts_->StopCurrentGift();
      }
      // The count uses the messages read before the stop, so whatever the stop leads to is seen in
      // a later pass, after another Render().
      return heard.size() >= count;
    }));
    return shown;
  }
  std::vector<std::string> GiftFolderListing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(GiftFolder())) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting lets tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
  }

  HttpTestServer server_{true};
  std::unique_ptr<OutputCapture> output_;
  std::unique_ptr<QueueDump> partner_;
  CArGiftManager* gifts_ = nullptr;
};

TEST_F(ArGiftTest, GiftsAreFetchedUnpackedAndPlayedByPriorityAndTheDesktopApplicationHearsStartsAndTheEnd) {
  Serve("low", R"({"time": 1, "priority": 0})", 255, 0, 0);
  Serve("high", R"({"time": 4, "priority": 5000})", 0, 255, 0);
  Append(server_.Url("/gifts/low.zip"));
  Append(server_.Url("/gifts/high.zip"), 0);
  // Nothing is rendered until both gifts are logged. Otherwise the low one, appended first, could
  // start before the high one had arrived, and priority would decide nothing.
  ASSERT_TRUE(WaitFor([&] { return ArLogHas("argift:duration:4000 ms, priority:5000"); })) << ArLog();
  EXPECT_TRUE(ArLogHas("argift:duration:3000 ms, priority:1000"));
  EXPECT_TRUE(ArLogHas("play argift(priority:1000,url:" + server_.Url("/gifts/low.zip") + ")"));

  // Three messages are two starts and a single end: the end is reported when no gift is left, not
  // between two gifts.
  const auto shown = PlayUntilHeard(3);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"01000000", "01000000", "00000000"}));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], (std::array<uint8_t, 3>{0, 255, 0})) << "the higher priority first";
  EXPECT_EQ(shown[1], (std::array<uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ(Render(), (std::array<uint8_t, 3>{60, 60, 60})) << "nothing drawn once both ended";
  for (const char* name : {"low", "high"}) {
    EXPECT_TRUE(fs::exists(GiftFolder() + "/" + name + ".zip")) << "the archive is kept";
    EXPECT_TRUE(fs::exists(GiftFolder() + "/" + name + "/" + name + ".bundle"));
    EXPECT_EQ(server_.Requests(std::string("/gifts/") + name + ".zip"), 1);
  }
}

TEST_F(ArGiftTest, GiftsOnDiskAreNotFetchedAgainAndDownloadOnlyRequestsAreUnpackedButNotPlayed) {
  // Unpacked already: plays without the server.
  fs::create_directories(GiftFolder() + "/heart");
  WriteFile(GiftFolder() + "/heart/heart.bundle", GiftArchive("unused", "{}", 0, 0, 0));  // any bytes
  WriteFile(GiftFolder() + "/heart/config.json", R"({"time": 5})");
  // A play number of 3 still gives one start message, as the last check of this test shows.
  Append(server_.Url("/gifts/heart.zip"), 3);
  ASSERT_TRUE(WaitFor([&] { return ArLogHas("argift:duration:5000 ms"); })) << ArLog();
  EXPECT_EQ(server_.Requests("/gifts/heart.zip"), 0);

  // The archive is on disk but was never unpacked: unpacked without a download.
  WriteFile(GiftFolder() + "/pack.zip", GiftArchive("pack", "{}", 1, 2, 3));
  Append(server_.Url("/gifts/pack.zip"), 1, 0);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(GiftFolder() + "/pack/pack.bundle"); }));
  EXPECT_EQ(server_.Requests("/gifts/pack.zip"), 0);

  // Download only: fetched and unpacked, not handed to the kit.
  Serve("only", "{}", 1, 2, 3);
  Append(server_.Url("/gifts/only.zip"), 1, 0);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(GiftFolder() + "/only/only.bundle"); }));
  EXPECT_TRUE(Heard().empty());
  // Had "pack" or "only" been queued for playing, a second start would take the place of the end
  // message.
  PlayUntilHeard(2);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"01000000", "00000000"})) << "heart alone played";
}

TEST_F(ArGiftTest, FailedOrRefusedRequestsLeaveNothingBehindAndAStalledServerHoldsNoCaller) {
  server_.Route("/gifts/missing.zip", HttpRoute(404, "not here"));
  server_.Route("/gifts/notzip.zip", HttpRoute(200, "plain text"));
  // In turn: an error status, a body that is no archive, a name with a question mark, a parent
  // folder as the name, and no name at all.
  const std::string refused[] = {server_.Url("/gifts/missing.zip"), server_.Url("/gifts/notzip.zip"),
                                 server_.Url("/gifts/a?b.zip"), server_.Url("/gifts/.."), server_.Url("/gifts/")};
  for (const std::string& url : refused) Append(url);
  for (const std::string& url : refused)
    EXPECT_TRUE(WaitFor([&] { return ArLogHas("DecodeURL(" + url + ") failed"); })) << url;
  EXPECT_TRUE(GiftFolderListing().empty());

  // An untrusted server: refused like a failed transfer.
  HttpTestServer stranger(true);
  // This server has its own certificate, while assist.json names only the one of server_.
  stranger.Route("/gifts/stranger.zip", HttpRoute(200, GiftArchive("stranger", "{}", 0, 0, 0)));
  Append(stranger.Url("/gifts/stranger.zip"));
  EXPECT_TRUE(WaitFor([&] { return ArLogHas("DecodeURL(" + stranger.Url("/gifts/stranger.zip") + ") failed"); }));

  // A server that goes silent holds neither the caller nor, once it gives up, the next gift.
  SetHttpStallSecondsForTesting(2);
  const std::string archive = GiftArchive("stall", "{}", 0, 0, 0);
  // The server sends half of the archive and then goes silent.
  server_.Route("/gifts/stall.zip", HttpRoute(200, archive, {}, archive.size() / 2, true));
  Serve("next", "{}", 0, 0, 0);
  Append(server_.Url("/gifts/stall.zip"));
  // Once the request has arrived the stalled transfer is under way, so the next gift really has to
  // wait behind it.
  ASSERT_TRUE(WaitFor([&] { return server_.Requests("/gifts/stall.zip") == 1; }));
  Append(server_.Url("/gifts/next.zip"), 1, 0);
  EXPECT_FALSE(ArLogHas("DecodeURL(" + server_.Url("/gifts/stall.zip") + ") failed")) << "still downloading";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(GiftFolder() + "/next/next.bundle"); }));
  SetHttpStallSecondsForTesting(0);
  // No waiting is needed: requests are worked off in order, so the failure was logged before
  // "next" was unpacked.
  EXPECT_TRUE(ArLogHas("DecodeURL(" + server_.Url("/gifts/stall.zip") + ") failed"));
  EXPECT_EQ(GiftFolderListing(), (std::vector<std::string>{"next", "next.zip"})) << "no partial archive";
}

// Times are seconds held between 3 and 7200: 1 becomes 3000 ms and 8000 becomes 7200000 ms. A
// priority of zero or below becomes 1000 rather than the nearest allowed value, while 7 stays 7.
TEST_F(ArGiftTest, PlayTimesAndPrioritiesComeFromTheGiftsConfigWithinTheirLimits) {
  const struct {
    const char* text;
    int duration, priority;
  } cases[] = {
      {R"({"time": 1})", 3000, 1000},
      {R"({"time": 8000})", 7200000, 1000},
      {R"({"time": 99999999999})", 7200000, 1000},  // would wrap in 32 bits
      {R"({"time": -4, "priority": 0})", 3000, 1000},
      {R"({"time": 5, "priority": 7})", 5000, 7},
      {R"({"priority": -3})", 3000, 1000},
      {"not json", 3000, 1000},
  };
  for (const auto& c : cases) {
    WriteFile(Path("config.json"), c.text);
    // A fresh zeroed entry for each case keeps one case's values from passing for the next one's.
    GiftEntry entry{};
    gifts_->DecodeJson(Path("config.json"), &entry);
    EXPECT_EQ(entry.duration, c.duration) << c.text;
    EXPECT_EQ(entry.priority, c.priority) << c.text;
  }
  // A missing file must still set the defaults, since a zeroed entry would have no play time.
  GiftEntry entry{};
  gifts_->DecodeJson(Path("none.json"), &entry);
  EXPECT_EQ(entry.duration, 3000);
  EXPECT_TRUE(ArLogHas("failed open json file " + Path("none.json")));
}

}  // namespace
