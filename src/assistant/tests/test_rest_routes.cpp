// The assistant's REST routes through the real server on 127.0.0.1: each route's checks and
// answers, and the queue messages they send, received byte for byte on this process's own queue
// (and, for "/game", by queue dumps of the game's and the desktop application's queues).
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/CAssistConfig.h"
#include "core/CAssistant.h"
#include "core/CGame.h"
#include "core/CPartner.h"
#include "edition.h"
#include "httpserver/CAssistHttpHandler.h"
#include "httpserver/CRestHttpServer.h"
#include "httpserver/RestJson.h"
#include "protocol/LayoutCodes.h"
#include "protocol/QueueMessages.h"
#include "quorel/quorel.h"
#include "tests/AssistantTestEnv.h"
#include "tests/RestClient.h"

namespace {

// Runs HTTP requests through a live server and checks both halves of each result: the answer the
// client gets and the message that lands on a queue. The fixture starts the assistant core, a
// handler and a server on a free local port, and a test then alternates between sending a request
// and taking the next queue message. Messages must be consumed in the order they were sent,
// because a leftover one makes the next check fail. Records are mostly compared as raw bytes
// against a default-built record with the expected fields filled in. The tests at the end need no
// server and read settings straight from assist.json.
constexpr const char* kPrefixes[] = {"/caddow", "/quintar", "/tolpen", "/brame", "/marvo"};
// The route count expected below is derived from this list, so a new endpoint changes that number
// too: each entry stands for ten routes, five prefixes in two forms.
constexpr const char* kEndpoints[] = {
    "/lensfeed",     "/meeting",       "/assist/heartbeat", "/stream",       "/argift",
    "/pcinfo",       "/assist/status", "/game/rebroadcast", "/video/layout", "/video/master",
    "/audio/volume", "/video/rect",    "/flash/operation",  "/flash/option", "/game"};

// A received message cut down to its id and the payload bytes in use. The string carries its own
// length, so zero bytes inside a record survive and can be compared.
struct Message {
  int32_t id = 0;
  std::string payload;
};

// Reads a payload back as a record or a plain int32_t. A wrong size is reported, yet the copy is
// limited to the smaller of the two sizes, so a short payload leaves the remaining fields at their
// defaults and a long one cannot write past the record.
template <typename Record>
Record As(const Message& message) {
  Record record{};
  EXPECT_EQ(message.payload.size(), sizeof(Record)) << "message " << message.id;
  std::memcpy(&record, message.payload.data(), std::min(sizeof(Record), message.payload.size()));
  return record;
}

// Gives the object's memory as it stands, including padding and the unused tail of each text
// field. Comparing two of these therefore checks more than the named fields.
template <typename Record>
std::string Bytes(const Record& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof(record));
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Gives each test its own server, handler and assistant core. The partner and the game are
// singletons that outlive a test, so SetUp puts them back into a known state instead of creating
// them anew.
class RestRoutesTest : public AssistantTestEnv {
 protected:
  void SetUp() override {
    AssistantTestEnv::SetUp();
    Win32CreateDirectories(DataFolder());
    WriteFile(DataFolder() + "/assist.json", R"({"rest": {"pushHosts": ["localhost"]}})");
    output_ = std::make_unique<OutputCapture>();
    // An empty report and a stopped game are the starting point the tests count on; with a report
    // left over, for example, the heartbeat reply would have more than its seven basic members.
    CPartner::GetInstance().SetSystemInfo("");
    CGame::GetInstance()->SetRunning(false);
    CAssistant::GetInstance();  // the core's queue is this process's own queue
    handler_ = std::make_unique<CAssistHttpHandler>();
    port_ = FreeLocalPort();
    // The server is handed a bare pointer to the handler, so the handler has to be created first
    // and destroyed last.
    server_ = std::make_unique<CRestHttpServer>("127.0.0.1", static_cast<uint16_t>(port_), handler_.get());
    ASSERT_TRUE(server_->Serv());
    // Serv() returning true is not taken as proof that clients get in: trial connections are
    // opened and dropped until one succeeds, so the first real request does not race the start of
    // the server.
    ASSERT_TRUE(WaitFor([&] { return RestConnection(port_).connected(); }));
  }

  // Undoes SetUp in reverse. The server goes first because it points to the handler, and both are
  // gone before the core whose queue their requests feed is destroyed.
  void TearDown() override {
    server_.reset();
    handler_.reset();
    CAssistant::DestroyInstance();
    output_.reset();
    AssistantTestEnv::TearDown();
  }

  // A failed exchange is recorded here but does not end the test, which is why callers that depend
  // on the answer assert its status themselves.
  RawResponse Call(const std::string& method, const std::string& path, const std::string& body = {}) {
    RawResponse answer = RestRequest(port_, method, path, body);
    EXPECT_TRUE(answer.ok) << method << " " << path;
    return answer;
  }

  // The next message of the own queue.
  static std::optional<Message> Next(int waitMs = 5000) {
    QueueMessage raw;
    std::memset(&raw, 0, sizeof(raw));
    // A result other than 0 means that no message was received within the wait, and becomes an
    // empty optional for the caller to judge.
    if (QuorelReceive(&raw, waitMs, 0) != 0) return std::nullopt;
    int32_t length = 0;
    // The payload's length travels in the first four bytes of the library field. It is copied out
    // with memcpy, so the field needs no particular alignment.
    std::memcpy(&length, raw.library, sizeof(length));
    return Message{raw.id, std::string(reinterpret_cast<const char*>(raw.payload), static_cast<size_t>(length))};
  }

  // Takes whatever message comes next and does not search for the id, so a message out of order is
  // consumed and reported. After a timeout the result is an empty message, which makes a following
  // As<> report a size mismatch too.
  Message Expect(int32_t id) {
    std::optional<Message> message = Next();
    EXPECT_TRUE(message.has_value()) << "waiting for " << id;
    if (!message) return {};
    EXPECT_EQ(message->id, id);
    return *message;
  }

  // Nothing was sent: a marker request's message is the next one on the queue.
  void ExpectNothingSent() {
    // Waiting on an empty queue would be slow and prove little. The queue keeps its order, so
    // anything an earlier request sent would come out ahead of this stop message and show up as a
    // wrong id. The marker itself is consumed, leaving the queue empty for the next check.
    ASSERT_EQ(Call("DELETE", "/quintar/game/rebroadcast").status, 200);
    std::optional<Message> message = Next();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->id, MSG_GAME_REBROADCAST_STOP) << "an earlier request sent " << message->id;
  }

  // A refusal has three parts: the 400 status line with its own reason text, an empty body, and no
  // message on the queue. The cause is not told to the client, so callers look for it in the
  // captured log.
  void ExpectJsonError(const std::string& method, const std::string& path, const std::string& body) {
    SCOPED_TRACE(method + " " + path + " " + body);
    RawResponse answer = Call(method, path, body);
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 400 Json error");
    EXPECT_EQ(answer.body, "");
    ExpectNothingSent();
  }

  std::unique_ptr<OutputCapture> output_;
  std::unique_ptr<CAssistHttpHandler> handler_;
  std::unique_ptr<CRestHttpServer> server_;
  int port_ = 0;
};

TEST_F(RestRoutesTest, EveryEndpointAnswersUnderEveryPrefixAndItsSecondForm) {
  // Five prefixes times two forms times fifteen endpoints make 150. Since the loop below gets an
  // answer from 150 different paths, the table can hold no further route that goes untested.
  EXPECT_EQ(handler_->RouteCount(), 150u);
  // A method no route accepts reaches each route's method check ("/game" answers it with 200).
  for (const char* prefix : kPrefixes) {
    for (const char* form : {"", "/211"}) {
      for (const char* endpoint : kEndpoints) {
        const std::string path = std::string(prefix) + form + endpoint;
        RawResponse answer = Call("PATCH", path);
        if (std::string(endpoint) == "/game") {
          EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK") << path;
        } else {
          EXPECT_EQ(answer.statusLine, "HTTP/1.1 405 Method Not Allowed : PATCH") << path;
        }
      }
    }
  }
  // One marker is enough for all the requests above, because a message from any of them would
  // still be waiting in front of it.
  ExpectNothingSent();
}

// Matching is exact. A capital letter, a trailing slash, a bare prefix, a doubled "/211" and an
// unknown prefix are all refused, and "%6d" is not decoded into "m" before the lookup.
TEST_F(RestRoutesTest, PathsOutsideTheTableAreRefusedWithOneErrorLine) {
  for (const char* path : {"/Quintar/meeting", "/quintar/meeting/", "/quintar", "/quintar/211",
                           "/quintar/211/211/meeting", "/quintar/%6deeting", "/other/meeting"}) {
    // The total is taken before the request so that the check at the end of the loop proves one
    // new line per refusal; the check with the path included shows that the line names the right
    // one.
    const int before = output_->Count("no handler match this url'");
    RawResponse answer = Call("POST", path, "{}");
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 400 didn't found handler") << path;
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(output_->Count("no handler match this url'" + std::string(path) + "'"), 1) << path;
    EXPECT_EQ(output_->Count("no handler match this url'"), before + 1);
  }
  ExpectNothingSent();
}

TEST_F(RestRoutesTest, AQueryStringIsNotPartOfTheRoute) {
  // The route is found by the part before the question mark, and the request then acts as a plain
  // DELETE: the close message has no payload.
  EXPECT_EQ(Call("DELETE", "/quintar/lensfeed?from=page").status, 200);
  Message message = Expect(MSG_ASSISTANT_CAMERA_CLOSE);
  EXPECT_EQ(message.payload, "");
}

TEST_F(RestRoutesTest, WrongMethodsAre405AndSendNothing) {
  for (const auto& [method, path] :
       std::vector<std::pair<std::string, std::string>>{{"DELETE", "/quintar/assist/heartbeat"},
                                                        {"GET", "/quintar/stream"},
                                                        {"POST", "/quintar/pcinfo"},
                                                        {"POST", "/quintar/211/pcinfo"},
                                                        {"PUT", "/brame/argift"},
                                                        {"GET", "/marvo/video/rect"},
                                                        {"POST", "/tolpen/assist/status"},
                                                        {"PUT", "/quintar/lensfeed"},
                                                        {"GET", "/quintar/flash/option"}}) {
    // The body "{}" lacks members that routes such as "/video/rect" or "/stream" read under their
    // proper method. Getting 405 with the method's name, and not a body error, shows that the
    // method decides first.
    RawResponse answer = Call(method, path, "{}");
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 405 Method Not Allowed : " + method) << path;
  }
  ExpectNothingSent();
}

TEST_F(RestRoutesTest, CameraOpenFillsItsRecordAndChecksItsRanges) {
  // Member names are matched without regard to case, as "Video" and "DEVICE" show. The sizes sit
  // on the ends of the accepted range, width 3000 and height 120, and the next request swaps them
  // to cover the other two ends.
  ASSERT_EQ(Call("POST", "/quintar/lensfeed",
                 R"({"Video": {"DEVICE": "USB Cam 2", "width": 3000, "height": 120, "fps": 45}})")
                .status,
            200);
  CameraOpenRecord expected;
  std::strcpy(expected.device, "USB Cam 2");
  expected.width = 3000;
  expected.height = 120;
  expected.fps = 45;
  // The whole record is compared, so the bytes behind the nine characters of the device name must
  // equal the defaults of a fresh record as well.
  EXPECT_EQ(Expect(MSG_ASSISTANT_CAMERA_OPEN).payload, Bytes(expected));

  // The longest name that fits: 255 characters leave room for the closing zero. The 256 characters
  // tried further down are refused, not shortened.
  const std::string device255 = Repeat('d', 255);
  ASSERT_EQ(Call("POST", "/caddow/211/lensfeed",
                 R"({"video": {"device": ")" + device255 + R"(", "width": 120, "height": 3000, "fps": 5.9}})")
                .status,
            200);
  CameraOpenRecord longName = As<CameraOpenRecord>(Expect(MSG_ASSISTANT_CAMERA_OPEN));
  EXPECT_EQ(std::string(longName.device), device255);
  // Fractions are cut off, not rounded: 5.9 becomes 5, which is also the lowest rate accepted.
  EXPECT_EQ(longName.fps, 5);

  // This request and the next two each break one limit by a single step (119, 3001, 46) and keep
  // the other values valid, so the logged field, value and range can be tied to that one member.
  ExpectJsonError("POST", "/quintar/lensfeed", R"({"video": {"device": "c", "width": 119, "height": 480, "fps": 15}})");
  EXPECT_TRUE(output_->Contains("invalid: cfg.Width is 119 ,but scope:[120,3000]"));
  ExpectJsonError("POST", "/quintar/lensfeed",
                  R"({"video": {"device": "c", "width": 640, "height": 3001, "fps": 15}})");
  EXPECT_TRUE(output_->Contains("invalid: cfg.Height is 3001 ,but scope:[120,3000]"));
  ExpectJsonError("POST", "/quintar/lensfeed", R"({"video": {"device": "c", "width": 640, "height": 480, "fps": 46}})");
  EXPECT_TRUE(output_->Contains("invalid: cfg.Fps is 46 ,but scope:[5,45]"));
  ExpectJsonError("POST", "/quintar/lensfeed", R"({"video": {"device": "c", "width": 640, "height": 480}})");
  EXPECT_TRUE(output_->Contains("json error: no fps in video"));
  // An empty body is treated like an object without members: it fails at the first one required,
  // "video", and the client sees the same 400 as for broken JSON.
  ExpectJsonError("POST", "/quintar/lensfeed", "");
  EXPECT_TRUE(output_->Contains("json error: no video in root"));
  ExpectJsonError("POST", "/quintar/lensfeed", R"({"video": {"device": "c", "width": 640,)");
  ExpectJsonError("POST", "/quintar/lensfeed", R"([{"video": 1}])");
  // The device has to be a text; neither a number nor null is converted into one.
  ExpectJsonError("POST", "/quintar/lensfeed", R"({"video": {"device": 7, "width": 640, "height": 480, "fps": 15}})");
  ExpectJsonError("POST", "/quintar/lensfeed",
                  R"({"video": {"device": null, "width": 640, "height": 480, "fps": 15}})");
  ExpectJsonError("POST", "/quintar/lensfeed",
                  R"({"video": {"device": ")" + Repeat('d', 256) + R"(", "width": 640, "height": 480, "fps": 15}})");
  // A number given as text has the integer view 0.
  ExpectJsonError("POST", "/quintar/lensfeed",
                  R"({"video": {"device": "c", "width": "640", "height": 480, "fps": 15}})");

  // Closing the camera needs nothing from the body, so text that is not JSON does no harm here.
  ASSERT_EQ(Call("DELETE", "/quintar/lensfeed", "not json at all").status, 200);
  EXPECT_EQ(Expect(MSG_ASSISTANT_CAMERA_CLOSE).payload, "");
}

TEST_F(RestRoutesTest, MeetingJoinFillsItsRecordWithDefaultsAndUsers) {
  // Nine users are sent and four are kept. Id 0, the width 0 of 1002, the missing rectangle of
  // 1003 and the x of -1 of 1005 each rule a user out. Users 1001, 1004, 1006 and 1007 then fill
  // the four places, so 1008 is dropped although its rectangle is valid.
  const std::string full = R"({"audio_device": "Mic 1", "channel": "room-7", "uid": 1001, "duration": 3600,
      "layout": "split", "user_num": 3, "master": 1002, "volume": 80, "quality": 7, "half_screen": 0, "fps": 20,
      "vender": "zego", "users": [
        {"id": 1001, "rect": {"x": 0, "y": 0, "w": 320, "h": 240}},
        {"id": 0, "rect": {"x": 1, "y": 1, "w": 1, "h": 1}},
        {"id": 1002, "rect": {"x": 5, "y": 6, "w": 0, "h": 9}},
        {"id": 1003},
        {"id": 1004, "border": 1, "rect": {"x": 320, "y": 0, "w": 320, "h": 240}},
        {"id": 1005, "rect": {"x": -1, "y": 0, "w": 10, "h": 10}},
        {"id": 1006, "rect": {"x": 0, "y": 240, "w": 320, "h": 240}},
        {"id": 1007, "border": 2, "rect": {"x": 320, "y": 240, "w": 320, "h": 240}},
        {"id": 1008, "rect": {"x": 1, "y": 2, "w": 3, "h": 4}}]})";
  ASSERT_EQ(Call("POST", "/quintar/meeting", full).status, 200);
  MeetingJoinRecord expected;
  std::strcpy(expected.channel, "room-7");
  expected.uid = 1001;
  expected.duration = 3600;
  expected.layout = COHOST_LAYOUT_SPLIT;
  // Copied from the request as sent. It is independent of user_count below, which counts the
  // accepted users: 3 against 4 in this case.
  expected.user_num = 3;
  expected.fps = 20;
  std::strcpy(expected.audio_device, "Mic 1");
  expected.master = 1002;
  expected.volume = 80;
  expected.quality = 7;
  expected.half_screen = 0;
  // The plain path form gives 210; the "/211" form used by the next request gives 200.
  expected.request_version = 210;
  // Accepted users move up into the free places in the order they were sent. A border of 1 is
  // kept, while the 2 sent for user 1007 ends up as 0, as does a border left out in the "split"
  // layout.
  const UserRect users[4] = {{1001, 0, 0, 320, 240, 0, 0, {}, 0},
                             {1004, 320, 0, 320, 240, 0, 1, {}, 0},
                             {1006, 0, 240, 320, 240, 0, 0, {}, 0},
                             {1007, 320, 240, 320, 240, 0, 0, {}, 0}};
  std::memcpy(expected.users, users, sizeof(users));
  expected.user_count = 4;
  expected.vendor = 0;
  EXPECT_EQ(Expect(MSG_MEETING_JOIN).payload, Bytes(expected));

  // Only the required members: every default, and the border default of the "custom" layout.
  ASSERT_EQ(
      Call(
          "POST", "/marvo/211/meeting",
          R"({"audio_device": "", "channel": ")" + Repeat('c', 63) +
              R"(", "uid": 5, "duration": 60, "layout": "custom", "users": [{"id": 9, "rect": {"x": 0, "y": 0, "w": 2, "h": 2}}]})")
          .status,
      200);
  // The request above sends an empty audio_device, which is accepted; leaving the member out is
  // refused further down. Its channel has 63 characters, the longest that fits, as 64 are refused.
  MeetingJoinRecord defaults = As<MeetingJoinRecord>(Expect(MSG_MEETING_JOIN));
  EXPECT_EQ(std::string(defaults.channel), Repeat('c', 63));
  EXPECT_EQ(defaults.layout, COHOST_LAYOUT_CUSTOM);
  EXPECT_EQ(defaults.user_num, 1);
  EXPECT_EQ(defaults.master, 0);
  // A volume left out becomes -1, which keeps it apart from a requested volume of 0.
  EXPECT_EQ(defaults.volume, -1);
  EXPECT_EQ(defaults.quality, 1);
  EXPECT_EQ(defaults.half_screen, 1);
  EXPECT_EQ(defaults.fps, 15);
  EXPECT_EQ(defaults.vendor, 1);
  EXPECT_EQ(defaults.request_version, 200);
  EXPECT_EQ(defaults.user_count, 1);
  // With the "custom" layout a border left out counts as 1, where the "split" request above gave
  // 0.
  EXPECT_EQ(defaults.users[0].border, 1);

  // The text "agora" gives vendor 1, as does leaving the member out (see the defaults above).
  // "Zego", "other" and the number 1 give 0, so an unreadable value does not fall back to the same
  // vendor as a missing one. Here "Custom" with a capital still yields the custom layout.
  struct VendorCase {
    const char* json;
    int32_t vendor;
    int32_t layout;
  } vendors[] = {{R"("vender": "agora", "layout": "pip")", 1, COHOST_LAYOUT_PIP},
                 {R"("vender": "Zego", "layout": "full")", 0, COHOST_LAYOUT_FULL},
                 {R"("vender": "other", "layout": "split_v_2")", 0, COHOST_LAYOUT_SPLIT_V2},
                 {R"("vender": 1, "layout": "Custom")", 0, COHOST_LAYOUT_CUSTOM}};
  for (const VendorCase& c : vendors) {
    ASSERT_EQ(Call("POST", "/quintar/meeting",
                   std::string(R"({"audio_device": "a", "channel": "c", "uid": 1, "duration": 1, )") + c.json + "}")
                  .status,
              200)
        << c.json;
    MeetingJoinRecord record = As<MeetingJoinRecord>(Expect(MSG_MEETING_JOIN));
    EXPECT_EQ(record.vendor, c.vendor) << c.json;
    EXPECT_EQ(record.layout, c.layout) << c.json;
  }

  // Left without its closing brace on purpose: each use appends one more member and then the
  // brace.
  const std::string base = R"({"audio_device": "a", "channel": "c", "uid": 1, "duration": 1, "layout": "pip")";
  ExpectJsonError("POST", "/quintar/meeting", base + R"(, "quality": 8})");
  EXPECT_TRUE(output_->Contains("invalid: quality is 8 ,but scope:[0,7]"));
  // Together with 8 above this covers both sides of the range 0 to 7; the first request of this
  // test was accepted with 7.
  ExpectJsonError("POST", "/quintar/meeting", base + R"(, "quality": -1})");
  ExpectJsonError(
      "POST", "/quintar/meeting",
      R"({"audio_device": "a", "channel": ")" + Repeat('c', 64) + R"(", "uid": 1, "duration": 1, "layout": "pip"})");
  ExpectJsonError("POST", "/quintar/meeting", R"({"audio_device": "a", "channel": "c", "uid": 1, "layout": "pip"})");
  EXPECT_TRUE(output_->Contains("json error: no duration in root"));
  ExpectJsonError("POST", "/quintar/meeting", R"({"channel": "c", "uid": 1, "duration": 1, "layout": "pip"})");

  ASSERT_EQ(Call("DELETE", "/quintar/meeting").status, 200);
  EXPECT_EQ(Expect(MSG_MEETING_LEAVE).payload, "");
}

TEST_F(RestRoutesTest, CoHostLayoutMasterAndVolume) {
  // Each row lists the integers expected in the payload, in record order. The layout name depends
  // on case here: "custom" arrives as 4 but "Custom" as 0, although a meeting join reads both as
  // the custom layout.
  struct Case {
    const char* path;
    const char* body;
    int32_t id;
    std::vector<int32_t> payload;
  } cases[] = {
      {"/quintar/video/layout", R"({"layout": "custom", "user_num": 3})", MSG_VIDEO_LAYOUT, {4, 3}},
      {"/quintar/211/video/layout", R"({"layout": "Custom", "user_num": 2})", MSG_VIDEO_LAYOUT, {0, 2}},
      {"/brame/video/layout", R"({"layout": "split_v_2", "user_num": 2})", MSG_VIDEO_LAYOUT, {3, 2}},
      {"/quintar/video/master", R"({"uid": 77})", MSG_VIDEO_MASTER, {77}},
      {"/quintar/audio/volume", R"({"uid": 5, "volume": 0})", MSG_AUDIO_VOLUME, {5, 0}},
      {"/tolpen/211/audio/volume", R"({"UID": 6, "volume": 100})", MSG_AUDIO_VOLUME, {6, 100}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Call("PUT", c.path, c.body).status, 200) << c.body;
    // The payload has to be exactly the listed integers and nothing more, so a row with two values
    // expects 8 bytes and the master row 4.
    Message message = Expect(c.id);
    EXPECT_EQ(message.payload,
              std::string(reinterpret_cast<const char*>(c.payload.data()), c.payload.size() * sizeof(int32_t)))
        << c.body;
  }
  // Volumes 0 and 100 were accepted in the table above; 101 and -1 are the first values outside on
  // either side.
  ExpectJsonError("PUT", "/quintar/audio/volume", R"({"uid": 5, "volume": 101})");
  EXPECT_TRUE(output_->Contains("invalid: volume->valueint is 101 ,but scope:[0,100]"));
  ExpectJsonError("PUT", "/quintar/audio/volume", R"({"uid": 5, "volume": -1})");
  ExpectJsonError("PUT", "/quintar/audio/volume", R"({"volume": 5})");
  // Both members are needed: the first request leaves out user_num, and the second gives the
  // layout as a number where a text is expected.
  ExpectJsonError("PUT", "/quintar/video/layout", R"({"layout": "pip"})");
  ExpectJsonError("PUT", "/quintar/video/layout", R"({"layout": 1, "user_num": 1})");
  ExpectJsonError("PUT", "/quintar/video/master", "{}");
}

TEST_F(RestRoutesTest, VideoRectSendsTheAcceptedUsersAndLogsTheOthers) {
  // Unlike a meeting join, this route requires no member. An empty object still sends a message,
  // whose record equals a default one byte for byte.
  ASSERT_EQ(Call("PUT", "/quintar/video/rect", "{}").status, 200);
  MeetingJoinRecord empty = As<MeetingJoinRecord>(Expect(MSG_VIDEO_RECT));
  EXPECT_EQ(Bytes(empty), Bytes(MeetingJoinRecord{}));

  ASSERT_EQ(Call("PUT", "/quintar/video/rect",
                 R"({"users": [{"id": 0, "rect": {"x": 1, "y": 2, "w": 3, "h": 4}},
                               {"id": 3, "border": 0, "rect": {"x": 10, "y": 20, "w": 30, "h": 40}},
                               {"id": 4, "rect": {"x": 0, "y": 0, "w": 5, "h": 5}}]})")
                .status,
            200);
  MeetingJoinRecord record = As<MeetingJoinRecord>(Expect(MSG_VIDEO_RECT));
  // The refused user leaves no gap: id 3 moves to index 0 and id 4 to index 1. User 3 sent border
  // 0 and keeps it, while user 4 sent none and gets 1.
  EXPECT_EQ(record.user_count, 2);
  EXPECT_EQ(record.users[0].uid, 3u);
  EXPECT_EQ(record.users[0].border, 0);
  EXPECT_EQ(record.users[0].h, 40);
  EXPECT_EQ(record.users[1].uid, 4u);
  EXPECT_EQ(record.users[1].border, 1);
  // This route reuses the join record but fills in just the users, so the version stays at its
  // default of 0 where a join writes 210 or 200.
  EXPECT_EQ(record.request_version, 0);
  EXPECT_TRUE(output_->Contains("invalid rect:id=0,x=1,y=2,w=3,h=4"));

  // A "users" member that is not an array counts as no users and is no error. An empty body is
  // still refused, as the last request shows.
  ASSERT_EQ(Call("PUT", "/quintar/video/rect", R"({"users": "none"})").status, 200);
  EXPECT_EQ(As<MeetingJoinRecord>(Expect(MSG_VIDEO_RECT)).user_count, 0);
  ExpectJsonError("PUT", "/quintar/video/rect", "");
}

TEST_F(RestRoutesTest, HeartbeatTellsTheStateAndAnswersTheStatus) {
  RawResponse answer = Call("PUT", "/quintar/assist/heartbeat", R"({"web_state": "streaming"})");
  ASSERT_EQ(answer.status, 200);
  // The web state travels as a number. Across the heartbeat tests "stopped" is 0, "streaming" 1,
  // "pk" 2 and "linkmic" 3.
  int32_t one = 1;
  EXPECT_EQ(Expect(MSG_ASSISTANT_HEARTBEAT).payload, std::string(reinterpret_cast<const char*>(&one), 4));
  cJSON* reply = cJSON_Parse(answer.body.c_str());
  ASSERT_NE(reply, nullptr) << answer.body;
  EXPECT_EQ(cJSON_GetArraySize(reply), 7);
  // The loop below walks the reply's members in the order they were written, so this checks their
  // sequence as well as their names.
  const char* names[] = {"partner_ver",    "assistant_state", "partner_state", "stream_state",
                         "stream3d_state", "stream_error",    "stream3d_error"};
  int i = 0;
  for (cJSON* member = reply->child; member; member = member->next, ++i) EXPECT_STREQ(member->string, names[i]);
  // Four numbers (the version is cached by the process once an earlier test found one).
  unsigned a, b, c, d;
  char end;
  EXPECT_EQ(std::sscanf(cJSON_GetObjectItem(reply, "partner_ver")->valuestring, "%u.%u.%u.%u%c", &a, &b, &c, &d, &end),
            4);
  EXPECT_STREQ(cJSON_GetObjectItem(reply, "assistant_state")->valuestring, "stopped");
  EXPECT_STREQ(cJSON_GetObjectItem(reply, "stream_state")->valuestring, "stopped");
  EXPECT_EQ(cJSON_GetObjectItem(reply, "stream_error")->valueint, 0);
  cJSON_Delete(reply);

  // The report consists of name:value pairs separated by commas. Each pair becomes a reply member
  // with "partner_" in front, so seven members grow to nine, and the space in "usb camera" is lost
  // on the way.
  CPartner::GetInstance().SetSystemInfo("MODE:2,video-source:usb camera");
  answer = Call("PUT", "/quintar/211/assist/heartbeat", R"({"web_state": "linkmic"})");
  EXPECT_EQ(As<int32_t>(Expect(MSG_ASSISTANT_HEARTBEAT)), 3);
  reply = cJSON_Parse(answer.body.c_str());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(cJSON_GetArraySize(reply), 9);
  EXPECT_STREQ(cJSON_GetObjectItem(reply, "partner_MODE")->valuestring, "2");
  EXPECT_STREQ(cJSON_GetObjectItem(reply, "partner_video-source")->valuestring, "usbcamera");
  cJSON_Delete(reply);

  // A report that does not rewrite into JSON leaves the partner members out.
  CPartner::GetInstance().SetSystemInfo("MODE:2,");
  // The comma at the end of the report promises a pair that does not follow. The heartbeat is
  // still sent and answered with its seven basic members; not even the readable MODE is passed on.
  answer = Call("PUT", "/quintar/assist/heartbeat", R"({"web_state": "stopped"})");
  EXPECT_EQ(As<int32_t>(Expect(MSG_ASSISTANT_HEARTBEAT)), 0);
  reply = cJSON_Parse(answer.body.c_str());
  EXPECT_EQ(cJSON_GetArraySize(reply), 7);
  cJSON_Delete(reply);

  // The state's text is matched with its case. An unknown one gets a 400 with a different reason
  // text and an explanation in the body, whereas a missing member or one of the wrong type, tested
  // next, gets the usual "Json error".
  answer = Call("PUT", "/quintar/assist/heartbeat", R"({"web_state": "Streaming"})");
  EXPECT_EQ(answer.statusLine, "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(answer.body, "unknown web state!!!");
  ExpectNothingSent();
  ExpectJsonError("PUT", "/quintar/assist/heartbeat", R"({"state": "streaming"})");
  ExpectJsonError("PUT", "/quintar/assist/heartbeat", R"({"web_state": 1})");
  EXPECT_EQ(Call("GET", "/quintar/assist/heartbeat").status, 405);
}

TEST_F(RestRoutesTest, BodiesNestedDeeperThanAnyRouteReadsAreRefusedBeforeParsing) {
  // Wraps the inner text in the given number of arrays: nested(3) is "[[[1]]]".
  auto nested = [](int levels, const std::string& inner = "1") {
    return Repeat('[', size_t(levels)) + inner + Repeat(']', size_t(levels));
  };
  // 800 levels in 1.6 KB: parsed, they would exhaust a server worker's stack.
  ExpectJsonError("PUT", "/quintar/assist/heartbeat", nested(800));
  // The enclosing object is a level too, so this body is one level deeper than allowed. The first
  // accepted body below has one array fewer and lands exactly on the limit.
  ExpectJsonError("PUT", "/quintar/assist/heartbeat",
                  R"({"web_state": "streaming", "x": )" + nested(kMaxJsonNesting) + "}");
  EXPECT_TRUE(
      output_->Contains("json error: the body nests deeper than " + std::to_string(kMaxJsonNesting) + " levels"));

  // At the limit, brackets inside texts, and text after the body's value are all still read.
  const std::vector<std::string> accepted = {
      R"({"web_state": "streaming", "x": )" + nested(kMaxJsonNesting - 1) + "}",
      R"({"web_state": "streaming", "x": "\")" + Repeat('[', 900) + R"("})",
      R"({"web_state": "streaming"} )" + nested(900),
  };
  // The second body puts an escaped quote in front of its 900 brackets: a scan that took it for
  // the end of the text would count them as nesting. In the third, the value is complete before
  // the brackets begin, so they do not count either.
  for (const std::string& body : accepted) {
    EXPECT_EQ(Call("PUT", "/quintar/assist/heartbeat", body).status, 200) << body.substr(0, 60);
    EXPECT_EQ(As<int32_t>(Expect(MSG_ASSISTANT_HEARTBEAT)), 1);
  }
  // The deepest body a route reads: a meeting user's rectangle.
  ASSERT_EQ(
      Call("PUT", "/quintar/video/rect", R"({"users": [{"id": 5, "rect": {"x": 1, "y": 2, "w": 3, "h": 4}}]})").status,
      200);
  EXPECT_EQ(As<MeetingJoinRecord>(Expect(MSG_VIDEO_RECT)).user_count, 1);
}

TEST_F(RestRoutesTest, HeartbeatRepliesFollowEveryChangeOfTheirState) {
  // The wait of 0 ms is deliberate: by the time the answer has been read, the message must already
  // be on the queue. Each call also consumes its message, so repeated heartbeats do not pile up.
  auto heartbeat = [&] {
    RawResponse answer = Call("PUT", "/quintar/assist/heartbeat", R"({"web_state": "pk"})");
    // Every heartbeat is sent, and before its answer.
    std::optional<Message> sent = Next(0);
    EXPECT_TRUE(sent && sent->id == MSG_ASSISTANT_HEARTBEAT && As<int32_t>(*sent) == 2);
    return answer.body;
  };
  // Gives a member as text whether it is a string or a number, and "-" when it is absent, so one
  // comparison covers all three cases.
  auto member = [](const std::string& body, const char* name) {
    cJSON* reply = cJSON_Parse(body.c_str());
    const cJSON* item = cJSON_GetObjectItem(reply, name);
    std::string text = cJSON_IsString(item)   ? item->valuestring
                       : cJSON_IsNumber(item) ? std::to_string(item->valueint)
                                              : "-";
    cJSON_Delete(reply);
    return text;
  };
  const std::string first = heartbeat();
  // Nothing changed between the two heartbeats, so the replies must agree to the byte. The first
  // one also serves as the reference for the end of the test.
  EXPECT_EQ(heartbeat(), first);
  // cJSON's formatted printer wrote it.
  cJSON* parsed = cJSON_Parse(first.c_str());
  // Parsing the reply and printing it again must give back the same bytes, which checks spacing
  // and line breaks as well as the values.
  char* printed = cJSON_Print(parsed);
  EXPECT_EQ(first, printed);
  // The text was allocated by cJSON, so it goes back through cJSON's own release function.
  cJSON_free(printed);
  cJSON_Delete(parsed);

  CPartner& partner = CPartner::GetInstance();
  partner.SetLayout(LAYOUT_HALF, nullptr);
  EXPECT_EQ(member(heartbeat(), "partner_state"), "2");
  partner.SetSystemInfo("MODE:1");
  std::string body = heartbeat();
  EXPECT_EQ(member(body, "partner_MODE"), "1");
  // The source was not part of this shorter report, so its member is left out instead of being
  // sent empty. It appears as soon as the next report names it.
  EXPECT_EQ(member(body, "partner_video-source"), "-");
  partner.SetSystemInfo("MODE:1,video-source:cam");
  EXPECT_EQ(member(heartbeat(), "partner_video-source"), "cam");
  partner.SetSystemInfo("");
  partner.SetLayout(kNoLayoutMode, nullptr);
  // With the report cleared and the layout back to none, the reply must return to its first form;
  // nothing of the reports in between may linger.
  EXPECT_EQ(heartbeat(), first);
}

TEST_F(RestRoutesTest, StatusAnswersTheLayoutAndAttendeesAsOneText) {
  // The body is a single quoted JSON text, not an object, so the quotation marks belong to the
  // expected bytes and semicolons part the fields inside.
  RawResponse answer = Call("GET", "/caddow/assist/status");
  EXPECT_EQ(answer.status, 200);
  // Outside a meeting the own uid (0) is the one in the main place.
  EXPECT_EQ(answer.body, "\"layout:full;attendee_num:0;attendee_num_display:0;host_in_chief_place:true\"");
  ExpectNothingSent();
}

TEST_F(RestRoutesTest, PublishingFillsItsRecordAndChecksItsRanges) {
  const std::string key = "secret-stream-key-123";
  // Members put first win: the first of two equal names is the one read.
  auto body = [&](const std::string& first) {
    // The extra members are inserted in front of the standard ones, so the text passed in has to
    // end with a comma; an empty text gives the plain valid request.
    return "{" + first + R"("url": "rtmp://push.example.com/live/)" + key + R"(", "roomid": "room 1",
        "video_device": "Cam", "width": 1280, "height": 720, "fps": 30, "gop": 60, "audio_device": "Mic",
        "video_bitrate": 1500, "audio_bitrate": 64, "is_3d": 0, "logo_pos": {"x": 10, "y": 20}})";
  };
  ASSERT_EQ(Call("POST", "/quintar/stream", body("")).status, 200);
  PushStreamRecord expected;
  std::strcpy(expected.video_device, "Cam");
  expected.width = 1280;
  expected.height = 720;
  expected.fps = 30;
  std::strcpy(expected.audio_device, "Mic");
  std::strcpy(expected.url, ("rtmp://push.example.com/live/" + key).c_str());
  std::strcpy(expected.roomid, "room 1");
  expected.video_bitrate = 1500;
  expected.audio_bitrate = 64;
  expected.gop = 60;
  expected.logo_x = 10;
  expected.logo_y = 20;
  expected.is_3d = 0;
  // The request has no "gpu" member, and that counts as 1.
  expected.gpu = 1;
  EXPECT_EQ(Expect(MSG_PUSH_STREAM_START).payload, Bytes(expected));
  // The address goes into the record in full, as compared above, but the stream key at its end
  // must not appear in any line of output.
  for (const std::string& line : output_->Lines()) EXPECT_EQ(line.find(key), std::string::npos) << line;

  // Of the values tried, 1 is kept while 0 and 2 both give 0. The rows with 10 and 45 have no
  // "gpu" member: they check the ends of the frame rate range and fall back to 1.
  struct GpuCase {
    const char* json;
    uint8_t gpu;
  } gpus[] = {
      {R"("gpu": 0, )", 0}, {R"("gpu": 2, )", 0}, {R"("gpu": 1, )", 1}, {R"("fps": 10, )", 1}, {R"("fps": 45, )", 1}};
  for (const GpuCase& c : gpus) {
    ASSERT_EQ(Call("POST", "/quintar/211/stream", body(c.json)).status, 200) << c.json;
    EXPECT_EQ(As<PushStreamRecord>(Expect(MSG_PUSH_STREAM_START)).gpu, c.gpu) << c.json;
  }

  // A rate of 5 is fine for opening the camera but too low for a stream, whose range starts at 10.
  ExpectJsonError("POST", "/quintar/stream", body(R"("fps": 5, )"));
  EXPECT_TRUE(output_->Contains("invalid: stream_cfg.Video.Fps is 5 ,but scope:[10,45]"));
  ExpectJsonError("POST", "/quintar/stream", body(R"("is_3d": 2, )"));
  EXPECT_TRUE(output_->Contains("invalid: stream_cfg.Is3DMode is 2 ,but scope:[0,1]"));
  // 64 and 1500 passed in the plain request; 129 for the audio rate and 199 for the video rate, in
  // the next line, lie outside what is accepted.
  ExpectJsonError("POST", "/quintar/stream", body(R"("audio_bitrate": 129, )"));
  ExpectJsonError("POST", "/quintar/stream", body(R"("video_bitrate": 199, )"));
  ExpectJsonError("POST", "/quintar/stream", body(R"("logo_pos": {"x": 1}, )"));
  EXPECT_TRUE(output_->Contains("json error: no y in logo_pos"));
  // The position must be an object. A bare number is refused in the same way as an object that
  // lacks one of its coordinates.
  ExpectJsonError("POST", "/quintar/stream", body(R"("logo_pos": 5, )"));
  ExpectJsonError("POST", "/quintar/stream", body(R"("roomid": ")" + Repeat('r', 32) + "\", "));
  ExpectJsonError("POST", "/quintar/stream", body(R"("url": ")" + Repeat('u', 256) + "\", "));
  // A too long room text was refused whole; 31 bytes fit.
  ASSERT_EQ(Call("POST", "/quintar/stream", body(R"("roomid": ")" + Repeat('r', 31) + "\", ")).status, 200);
  EXPECT_EQ(std::string(As<PushStreamRecord>(Expect(MSG_PUSH_STREAM_START)).roomid), Repeat('r', 31));

  ASSERT_EQ(Call("DELETE", "/quintar/stream").status, 200);
  EXPECT_EQ(Expect(MSG_PUSH_STREAM_STOP).payload, "");
}

TEST_F(RestRoutesTest, GameRebroadcastSendsItsRegion) {
  ASSERT_EQ(Call("POST", "/quintar/game/rebroadcast", R"({"left": 1, "right": 640, "top": 2, "bottom": 480})").status,
            200);
  // The request names its edges as left, right, top, bottom, but the record holds left, top,
  // right, bottom. The values are therefore taken by name, giving 1, 2, 640, 480.
  RECT region{1, 2, 640, 480};
  EXPECT_EQ(Expect(MSG_GAME_REBROADCAST_START).payload, Bytes(region));
  ExpectJsonError("POST", "/quintar/game/rebroadcast", R"({"left": 1, "right": 640, "top": 2})");
  // Stopping does not read the body, so an unrelated member changes nothing.
  ASSERT_EQ(Call("DELETE", "/quintar/game/rebroadcast", R"({"anything": true})").status, 200);
  EXPECT_EQ(Expect(MSG_GAME_REBROADCAST_STOP).payload, "");
}

TEST_F(RestRoutesTest, GameTalksToTheGameAndTheDesktopApplicationDirectly) {
  // These dumps stand in for the two receiving programs, each under that program's queue name.
  // Both must be ready before the first request, so that its messages have somewhere to arrive.
  QueueDump game("VantryGame", Path("game.txt"));
  QueueDump partner(EDITION_PROGRAM_NAME, Path("partner.txt"));
  ASSERT_TRUE(game.ready());
  ASSERT_TRUE(partner.ready());

  ASSERT_EQ(
      Call("POST", "/quintar/game",
           R"({"game_type": "race", "token_url": "https://t.example", "openfire_url": "https://o.example", "uid": 42})")
          .status,
      200);
  GameLaunchRecord launch;
  std::strcpy(launch.game_type, "race");
  std::strcpy(launch.token_url, "https://t.example");
  std::strcpy(launch.openfire_url, "https://o.example");
  launch.uid = 42;
  // The game gets the complete record, while the desktop application gets the same message id with
  // an empty payload. The two arrive independently, so the wait covers both.
  EXPECT_TRUE(WaitFor([&] { return game.Has("4043 772 " + Hex(launch)) && partner.Has("4043 0 "); }));
  EXPECT_TRUE(CGame::GetInstance()->IsRunning());

  ASSERT_EQ(Call("DELETE", "/quintar/211/game", R"({"game_type": "race"})").status, 200);
  // Ending a game needs just its type. The two addresses and the user id stay at their defaults in
  // the record that is sent.
  GameLaunchRecord end;
  std::strcpy(end.game_type, "race");
  EXPECT_TRUE(WaitFor([&] { return game.Has("4044 772 " + Hex(end)) && partner.Has("4044 0 "); }));
  EXPECT_FALSE(CGame::GetInstance()->IsRunning());

  // Other methods do nothing.
  EXPECT_EQ(Call("PUT", "/quintar/game", R"({"game_type": "race"})").statusLine, "HTTP/1.1 200 OK");
  ExpectNothingSent();
  EXPECT_FALSE(CGame::GetInstance()->IsRunning());
  // One start and one end make two lines in each dump, so the PUT in between added none.
  EXPECT_EQ(game.Lines().size(), 2u);
  EXPECT_EQ(partner.Lines().size(), 2u);
}

// A body "/game" refuses is only logged: the page is answered 200 "OK" without a body, neither the
// game nor the desktop application hears of it, and the game's running flag stays as it was.
TEST_F(RestRoutesTest, GameAnswersARefusedBody200AndSendsNothing) {
  QueueDump game("VantryGame", Path("game.txt"));
  QueueDump partner(EDITION_PROGRAM_NAME, Path("partner.txt"));
  ASSERT_TRUE(game.ready());
  ASSERT_TRUE(partner.ready());
  struct Refused {
    std::string method;
    std::string body;
    std::string logged;
  };
  for (const Refused& refused : std::vector<Refused>{
           {"POST", "not json", "json error: no game_type in root"},
           {"POST", "{}", "json error: no game_type in root"},
           {"POST", R"({"token_url": "t", "openfire_url": "o", "uid": 7})", "json error: no game_type in root"},
           {"POST", R"({"game_type": "race", "openfire_url": "o", "uid": 7})", "json error: no token_url in root"},
           {"POST", R"({"game_type": "race", "token_url": "t", "uid": 7})", "json error: no openfire_url in root"},
           {"POST", R"({"game_type": "race", "token_url": "t", "openfire_url": "o"})", "json error: no uid in root"},
           {"DELETE", R"({"token_url": "t", "openfire_url": "o", "uid": 7})", "json error: no game_type in root"}}) {
    SCOPED_TRACE(refused.method + " " + refused.body);
    // The line counts are taken anew for each refused body, because the dumps keep growing with
    // the markers of earlier rounds.
    const size_t gameLines = game.Lines().size();
    const size_t partnerLines = partner.Lines().size();
    // An accepted POST would set the flag and an accepted DELETE would clear it. Trying both
    // starting values makes a wrong change visible whichever way it goes.
    for (const bool running : {false, true}) {
      CGame::GetInstance()->SetRunning(running);
      // Several bodies lead to the same log text, and each is sent twice, so the check looks for
      // one line more than before and not for a fixed total.
      const int logged = output_->Count(refused.logged);
      const RawResponse answer = Call(refused.method, "/quintar/game", refused.body);
      EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
      EXPECT_EQ(answer.body, "");
      EXPECT_EQ(CGame::GetInstance()->IsRunning(), running);
      EXPECT_EQ(output_->Count(refused.logged), logged + 1);
    }
    // Then a request of the other kind, which both queues hear of: whatever the refused bodies sent
    // arrived before it.
    GameLaunchRecord marker;
    std::strcpy(marker.game_type, "marker");
    std::string markerId;
    // Refused POST bodies are followed by an end (4044) and the refused DELETE by a start (4043).
    // A message wrongly sent for the refused body would carry the other id and could not pass for
    // the marker.
    if (refused.method == "POST") {
      ASSERT_EQ(Call("DELETE", "/quintar/game", R"({"game_type": "marker"})").status, 200);
      markerId = "4044";
    } else {
      ASSERT_EQ(
          Call("POST", "/quintar/game", R"({"game_type": "marker", "token_url": "t", "openfire_url": "o", "uid": 7})")
              .status,
          200);
      std::strcpy(marker.token_url, "t");
      std::strcpy(marker.openfire_url, "o");
      marker.uid = 7;
      markerId = "4043";
    }
    const std::string gameMarker = markerId + " 772 " + Hex(marker);
    const std::string partnerMarker = markerId + " 0 ";
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<std::string> gameNow = game.Lines();
      const std::vector<std::string> partnerNow = partner.Lines();
      // Comparing the last line alone is not enough: the POST cases all use the same marker, so
      // the one from the previous round would match at once. The dump must also have grown.
      return gameNow.size() > gameLines && gameNow.back() == gameMarker && partnerNow.size() > partnerLines &&
             partnerNow.back() == partnerMarker;
    }));
    // Exactly one new line means the marker arrived alone. Two would mean that one of the refused
    // bodies, sent just before it, had got through.
    EXPECT_EQ(game.Lines().size(), gameLines + 1) << "the game program heard of a refused body";
    EXPECT_EQ(partner.Lines().size(), partnerLines + 1) << "the desktop application heard of a refused body";
  }
  // The route leaves the assistant core alone, refused or not.
  ExpectNothingSent();
}

TEST_F(RestRoutesTest, PlaySourcesAreAddedAndRemovedByKey) {
  const std::string body = R"({"url": "http://x.example/a.png", "key": "k1", "file_type": 0, "move_direction": 2,
      "move_step": 3, "play_count": 4, "view_to_other": 5, "is_play": 0,
      "move_rect": {"x": 10, "y": 20, "w": 100, "h": 50}, "start_pos": {"x": 7, "y": 8}})";
  ASSERT_EQ(Call("POST", "/quintar/flash/operation", body).status, 200);
  FlashOperationRecord expected;
  std::strcpy(expected.url, "http://x.example/a.png");
  std::strcpy(expected.key, "k1");
  expected.move_direction = 2;
  expected.start_x = 7;
  expected.start_y = 8;
  expected.file_type = 0;
  // The request gives a corner and a size, the record two corners: 10 + 100 = 110 on the right and
  // 20 + 50 = 70 at the bottom.
  const int32_t rect[4] = {10, 20, 110, 70};
  std::memcpy(expected.move_rect, rect, sizeof(rect));
  expected.move_step = 3;
  expected.play_count = 4;
  // The value is reduced to a flag: the 5 in the request arrives as 1.
  expected.view_to_other = 1;
  expected.is_play = 0;
  EXPECT_EQ(Expect(MSG_FLASH_OPERATION).payload, Bytes(expected));

  // Sums past the int range wrap instead of overflowing.
  std::string wide = body;
  wide.replace(wide.find(R"("x": 10)"), 7, R"("x": 2147483647)");
  ASSERT_EQ(Call("POST", "/quintar/flash/operation", wide).status, 200);
  // 2147483647 + 100 leaves the int range: the first step past the maximum lands on INT32_MIN and
  // the remaining 99 are added to it.
  EXPECT_EQ(As<FlashOperationRecord>(Expect(MSG_FLASH_OPERATION)).move_rect[2], INT32_MIN + 99);

  std::string noStart = body;
  // The cut runs to the end of the text and takes the closing brace of the whole object with it,
  // so one brace is added again in the request below.
  noStart.erase(noStart.find(R"(, "start_pos")"), std::string::npos);
  ExpectJsonError("POST", "/quintar/flash/operation", noStart + "}");
  EXPECT_TRUE(output_->Contains("json error: no start_pos in root"));
  std::string noY = body;
  // Eight characters are removed, from the comma to the 8. The y of move_rect is 20, so the search
  // finds the one in start_pos.
  noY.replace(noY.find(R"(, "y": 8)"), 8, "");
  ExpectJsonError("POST", "/quintar/flash/operation", noY);
  EXPECT_TRUE(output_->Contains("json error: no y in start_pos"));
  std::string longKey = body;
  longKey.replace(longKey.find(R"("k1")"), 4, "\"" + Repeat('k', 125) + "\"");
  ExpectJsonError("POST", "/quintar/flash/operation", longKey);

  ASSERT_EQ(Call("DELETE", "/quintar/flash/operation", R"({"key": ")" + Repeat('k', 124) + "\"}").status, 200);
  PlaySourceKey stop;
  // 124 characters are the longest key accepted, as 125 are refused for starting and stopping
  // alike. What follows them in the record keeps its default.
  std::memset(stop.key, 'k', 124);
  EXPECT_EQ(Expect(MSG_FLASH_OPERATION_STOP).payload, Bytes(stop));
  ExpectJsonError("DELETE", "/quintar/flash/operation", R"({"key": ")" + Repeat('k', 125) + "\"}");
  ExpectJsonError("DELETE", "/quintar/flash/operation", "{}");
}

TEST_F(RestRoutesTest, PlaySourceOptionsSendOneMessagePerTextOrNumber) {
  // Five options lead to three messages, in the order of the array: the object and the true are
  // skipped without an error, and 7.8 is cut to 7.
  ASSERT_EQ(
      Call("PUT", "/quintar/flash/option", R"({"key": "k1", "options": ["fast", 7.8, {"opt": "x"}, true, "slow"]})")
          .status,
      200);
  const PlaySourceOption first = As<PlaySourceOption>(Expect(MSG_FLASH_OPTIONS));
  EXPECT_STREQ(first.key, "k1");
  EXPECT_STREQ(first.text, "fast");
  // The kind tells which field holds the option: 0 goes with the text and 1 with the number.
  EXPECT_EQ(first.kind, 0);
  const PlaySourceOption second = As<PlaySourceOption>(Expect(MSG_FLASH_OPTIONS));
  EXPECT_STREQ(second.key, "k1");
  EXPECT_EQ(second.value, 7);
  EXPECT_EQ(second.kind, 1);
  const PlaySourceOption third = As<PlaySourceOption>(Expect(MSG_FLASH_OPTIONS));
  EXPECT_STREQ(third.text, "slow");
  ExpectNothingSent();

  // A key without options is a valid request that has nothing to send, whereas options without a
  // key are refused.
  EXPECT_EQ(Call("PUT", "/quintar/flash/option", R"({"key": "k1"})").status, 200);
  ExpectNothingSent();
  ExpectJsonError("PUT", "/quintar/flash/option", R"({"options": ["a"]})");
  ExpectJsonError("PUT", "/quintar/flash/option", "[");
  // The first option is valid and the second too long, yet nothing may be sent. So all options
  // have to be checked before the first message goes out.
  ExpectJsonError("PUT", "/quintar/flash/option", R"({"key": "k", "options": ["a", ")" + Repeat('o', 256) + "\"]}");
}

TEST_F(RestRoutesTest, ArGiftsArePlayedWithinTheirCountAndStopped) {
  // The rows cover both ends of the count, 1 and 100, and the play flag: left out it is 1, 0 stays
  // 0, and 9 is reduced to 1.
  for (const auto& [json, count, play] : std::vector<std::tuple<std::string, int32_t, uint8_t>>{
           {R"({"url": "https://g.example/a.zip", "play_num": 1})", 1, 1},
           {R"({"url": "https://g.example/a.zip", "play_num": 100, "is_play": 0})", 100, 0},
           {R"({"URL": "https://g.example/a.zip", "play_num": 3, "is_play": 9})", 3, 1}}) {
    ASSERT_EQ(Call("POST", "/quintar/argift", json).status, 200) << json;
    const ArGiftRecord record = As<ArGiftRecord>(Expect(MSG_ASSISTANT_AR_GIFT));
    EXPECT_STREQ(record.url, "https://g.example/a.zip");
    EXPECT_EQ(record.play_num, count);
    EXPECT_EQ(record.is_play, play);
  }
  // A body the route refuses is only logged; the answer stays 200 "OK" and nothing is sent.
  for (const std::string& body :
       {std::string(R"({"url": "u", "play_num": 0})"), std::string(R"({"url": "u", "play_num": 101})"),
        std::string(R"({"play_num": 1})"), std::string(R"({"url": "u"})"), std::string("{"),
        R"({"url": ")" + Repeat('u', 256) + R"(", "play_num": 1})"}) {
    const RawResponse answer = Call("POST", "/quintar/argift", body);
    EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK") << body;
    EXPECT_EQ(answer.body, "") << body;
    ExpectNothingSent();
  }
  EXPECT_TRUE(output_->Contains("invalid: gift_cfg.PlayNum is 0 ,but scope:[1,100]"));
  EXPECT_TRUE(output_->Contains("invalid: gift_cfg.PlayNum is 101 ,but scope:[1,100]"));
  EXPECT_EQ(output_->Count("json error: no url in root"), 2);  // without it, and no JSON at all
  EXPECT_EQ(output_->Count("json error: no play_num in root"), 1);
  ASSERT_EQ(Call("DELETE", "/quintar/argift").status, 200);
  EXPECT_EQ(Expect(MSG_ASSISTANT_AR).payload, "");
}

TEST_F(RestRoutesTest, ComputerDescriptionAsText) {
  RawResponse answer = Call("GET", "/quintar/pcinfo");
  ASSERT_EQ(answer.status, 200);
  // Searching backwards from position 0 can match just at the start, so this tests the beginning
  // of the answer without fixing the rest, which differs from machine to machine.
  EXPECT_EQ(answer.body.rfind("\"localhost:127.0.0.1;/助手:v", 0), 0u) << answer.body;
  EXPECT_NE(answer.body.find(",OS:"), std::string::npos);
  EXPECT_NE(answer.body.find(",内存:总:"), std::string::npos);
  // No encoder, no audio device and no report of the desktop application yet.
  EXPECT_EQ(answer.body.substr(answer.body.size() - 6), "M///;\"");

  CPartner::GetInstance().SetSystemInfo("MODE:2");
  answer = Call("GET", "/brame/pcinfo");
  // The report takes its place between the last slash and the semicolon. The tail compared is
  // eleven bytes: three slashes, "MODE:2", the semicolon and the closing quotation mark.
  EXPECT_EQ(answer.body.substr(answer.body.size() - 11), "///MODE:2;\"");
  EXPECT_TRUE(output_->Contains("PC Info:localhost:127.0.0.1;/"));
  ExpectNothingSent();
}

TEST_F(RestRoutesTest, ComputerDescriptionAsJsonWithThePartnerReport) {
  // The pairs of this report end up in different places. The opengl version goes to "computer",
  // the cpu and memory figures go to "performance" as the plain numbers 35 and 120 without the
  // name in front or the unit behind, and of the rest MODE alone is found in "config".
  CPartner::GetInstance().SetSystemInfo("Kinmate:1.2.3.4,cpu:Kinmate35%,内存:Kinmate120M,opengl:3.3,MODE:2,za:x");
  RawResponse answer = Call("GET", "/quintar/211/pcinfo");
  ASSERT_EQ(answer.status, 200);
  cJSON* root = cJSON_Parse(answer.body.c_str());
  ASSERT_NE(root, nullptr) << answer.body;
  cJSON* computer = cJSON_GetObjectItem(root, "computer");
  const std::string os = cJSON_GetObjectItem(computer, "os")->valuestring;
  EXPECT_EQ(os.substr(os.size() - 6), "64bits");
  cJSON* opengl = cJSON_GetObjectItem(computer, "opengl");
  EXPECT_STREQ(opengl->valuestring, "3.3");
  EXPECT_EQ(opengl->next, nullptr);  // added again, so last
  cJSON* performance = cJSON_GetObjectItem(root, "performance");
  EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(performance, "cpu"), "partner")->valueint, 35);
  EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(performance, "ram"), "partner")->valueint, 120);
  cJSON* product = cJSON_GetObjectItem(root, "product");
  cJSON* config = cJSON_GetObjectItem(cJSON_GetObjectItem(product, "partner"), "config");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(cJSON_GetArraySize(config), 1);
  EXPECT_STREQ(cJSON_GetObjectItem(config, "MODE")->valuestring, "2");
  cJSON* assistant = cJSON_GetObjectItem(product, "assistant");
  // The host comes from the pushHosts entry that SetUp wrote into the settings file.
  EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetObjectItem(assistant, "cdn"), "localhost")->valuestring, "127.0.0.1");
  cJSON_Delete(root);

  // Values behind the short prefix, and one with nothing behind its prefix.
  CPartner::GetInstance().SetSystemInfo("cpu:abcd12,内存:ab");
  answer = Call("GET", "/quintar/211/pcinfo");
  root = cJSON_Parse(answer.body.c_str());
  ASSERT_NE(root, nullptr);
  performance = cJSON_GetObjectItem(root, "performance");
  // Here four letters stand in front of the number, so "abcd12" gives 12. The memory value "ab"
  // has no number at all and gives 0, not a missing member.
  EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(performance, "cpu"), "partner")->valueint, 12);
  EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(performance, "ram"), "partner")->valueint, 0);
  // The report has no pair that belongs in "config", yet the object itself is still written, just
  // without members.
  EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(cJSON_GetObjectItem(root, "product"), "partner"), "config")->child,
            nullptr);
  cJSON_Delete(root);
}

}  // namespace

namespace {

using RestSettingsTest = AssistantTestEnv;

TEST_F(RestSettingsTest, PortOriginsAndPushHostsComeFromTheSettingsFile) {
  // No settings file exists yet, so these are the built-in values: the default port and two empty
  // lists.
  EXPECT_EQ(CAssistConfig::GetRestPort(), 26731);
  EXPECT_TRUE(CAssistConfig::GetRestAllowedOrigins().empty());
  EXPECT_TRUE(CAssistConfig::GetPushHosts().empty());
  Win32CreateDirectories(DataFolder());
  // The table below keeps a pointer into this text, so it has to stay alive until the loop is
  // done.
  const std::string deep = R"({"rest": {"port": 8123, "x": )" + std::string(5000, '[') + std::string(5000, ']') + "}}";
  struct Case {
    const char* json;
    int port;
  } cases[] = {{R"({"rest": {"port": 8123}})", 8123},
               {deep.c_str(), 26731},  // nested past the parser's limit
               {R"({"rest": {"port": 0}})", 26731},
               {R"({"rest": {"port": 65536}})", 26731},
               {R"({"rest": {"port": "8123"}})", 26731},
               {R"({"rest": 5})", 26731},
               {"not json", 26731}};
  // The file is rewritten for each case and the new value is expected straight away, so the
  // setting must be read from the file again and not remembered from the first call. A port of 0
  // or 65536, one given as text, and a file that cannot be read all fall back to the default.
  for (const Case& c : cases) {
    WriteFile(DataFolder() + "/assist.json", c.json);
    // The failure text is cut to 40 characters because one of the cases is more than 10000 long.
    EXPECT_EQ(CAssistConfig::GetRestPort(), c.port) << std::string(c.json).substr(0, 40);
  }
  WriteFile(
      DataFolder() + "/assist.json",
      R"({"rest": {"allowedOrigins": ["https://a.example", 7, "", "http://b.example:81"], "pushHosts": ["p1", "p2"]}})");
  // Entries that are not texts, like the 7, and empty ones are left out one by one; the remaining
  // origins keep their order.
  EXPECT_EQ(CAssistConfig::GetRestAllowedOrigins(),
            (std::vector<std::string>{"https://a.example", "http://b.example:81"}));
  EXPECT_EQ(CAssistConfig::GetPushHosts(), (std::vector<std::string>{"p1", "p2"}));
}

// A hardware encoder is used only when the request asks for one and "live" → "gpu" does not forbid it.
TEST_F(RestSettingsTest, TheHardwareEncoderSwitchForbidsWhatTheRequestAsks) {
  EXPECT_TRUE(CAssistConfig::UseHwEncoder(true)) << "no settings file";
  Win32CreateDirectories(DataFolder());
  // The switch forbids with the number 0 or with false. The text "0", a missing member, a "live"
  // that is no object and a file that is not JSON leave the request's wish in place. It works in
  // one direction: with "gpu" at 1 a request that asks for no hardware encoder still gets none.
  struct Case {
    const char* json;
    bool requested, used;
  } cases[] = {{R"({"live": {"gpu": 0}})", true, false},
               {R"({"live": {"gpu": false}})", true, false},
               {R"({"live": {"gpu": 1}})", true, true},
               {R"({"live": {"gpu": true}})", true, true},
               {R"({"live": {"gpu": "0"}})", true, true},
               {R"({"live": {}})", true, true},
               {R"({"live": 0})", true, true},
               {"not json", true, true},
               {R"({"live": {"gpu": 1}})", false, false},
               {"{}", false, false}};
  for (const Case& c : cases) {
    WriteFile(DataFolder() + "/assist.json", c.json);
    EXPECT_EQ(CAssistConfig::UseHwEncoder(c.requested), c.used) << c.json << " " << c.requested;
  }
}

}  // namespace
