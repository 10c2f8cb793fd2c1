/*
 * Runs the room service as a separate process and checks what its clients are told, and what they
 * are not told. Members send messages and wait for the answers, so the tests advance on events and
 * not on sleeps. Member::Next throws away messages of other types while it looks for one, so the
 * order of the waits is itself part of what is checked; NextAny is used where nothing else may
 * have arrived before. Raw sockets and hand-made messages stand in for peers that break the
 * protocol.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include "RoomServiceFixture.h"
#include "temp_folder.h"

using namespace roomtest;
using roomwire::Reader;
using roomwire::Writer;
using OpenResult = roomwire::RoomClient::OpenResult;

namespace {

// Reads the first I32 of a payload. In member and stream events that is the uid; in kKicked it is
// the reason.
int32_t UidOf(const Event& e) { return Reader(e.payload.data(), e.payload.size()).I32(); }

// Tries right and wrong credentials of both vendors in turn, then reads the service's log for
// traces of the sign.
TEST(RoomService, AdmitsOnlyTheConfiguredAppIdAndSignAndNeverLogsTheSign) {
  Service service;
  ASSERT_GT(service.port(), 0);
  const auto settings = service.Settings();
  std::vector<uint8_t> wrongSign = ZegoSign();
  // Flips one bit of the last byte (0xf0 becomes 0xf1), so a comparison that stopped before the
  // end of the sign would let it in.
  wrongSign[31] ^= 1;
  std::vector<uint8_t> shortSign = ZegoSign();
  shortSign.pop_back();
  struct Case {
    const char* name;
    uint8_t vendor;
    std::string appId;
    std::vector<uint8_t> sign;
    OpenResult expected;
  } cases[] = {
      {"agora, right id", roomwire::kVendorAgora, kAgoraId, {}, OpenResult::kOk},
      {"agora, wrong id", roomwire::kVendorAgora, "0123456789abcdef0123456789abcdee", {}, OpenResult::kRefused},
      {"agora, empty id", roomwire::kVendorAgora, "", {}, OpenResult::kRefused},
      {"zego, right id and sign", roomwire::kVendorZego, std::to_string(kZegoId), ZegoSign(), OpenResult::kOk},
      {"zego, wrong sign", roomwire::kVendorZego, std::to_string(kZegoId), wrongSign, OpenResult::kRefused},
      {"zego, short sign", roomwire::kVendorZego, std::to_string(kZegoId), shortSign, OpenResult::kRefused},
      {"zego, no sign", roomwire::kVendorZego, std::to_string(kZegoId), {}, OpenResult::kRefused},
      {"zego, wrong id", roomwire::kVendorZego, std::to_string(kZegoId + 1), ZegoSign(), OpenResult::kRefused},
      {"zego sign shown as agora", roomwire::kVendorAgora, kAgoraId, ZegoSign(), OpenResult::kRefused},
      {"unknown vendor", 7, kAgoraId, {}, OpenResult::kRefused},
  };
  for (const Case& c : cases) {
    Member m;
    EXPECT_EQ(m.Open(settings, c.vendor, c.appId, c.sign), c.expected) << c.name;
    if (c.expected == OpenResult::kOk) {
      // An admitted client is served.
      m.Join("9", 5);
      EXPECT_TRUE(m.Next(roomwire::kJoined)) << c.name;
    }
  }
  // A refused client cannot go on talking: the service closes its connection.
  const int raw = RawSocket(service.port());
  ASSERT_GE(raw, 0);
  const auto join = Writer(roomwire::kJoin).Text("9").I32(6).Done();
  // The join goes out with no hello before it. ReadMessage then has to fail because the connection
  // ends, not return a kJoined.
  ASSERT_TRUE(roomwire::WriteAll(raw, join.data(), join.size()));
  uint32_t type = 0;
  std::vector<uint8_t> payload;
  EXPECT_FALSE(roomwire::ReadMessage(raw, &type, &payload));
  close(raw);

  // Stop waits for the process to end, so the log is complete when it is read.
  service.Stop();
  const std::string log = ReadFile(service.log());
  EXPECT_NE(log.find("refused"), std::string::npos);
  // Besides the whole hex text, two pieces of it are searched for (bytes 0 to 3 and 16 to 19),
  // which would catch a shortened sign as well.
  for (const std::string& secret : {std::string(kZegoSignHex), std::string("00112233"), std::string("0f1e2d3c")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  const std::vector<uint8_t> sign = ZegoSign();
  // The same search for the sign as raw bytes, here bytes 4 to 11.
  EXPECT_EQ(log.find(std::string(sign.begin() + 4, sign.begin() + 12)), std::string::npos);
}

TEST(RoomService, TellsMembersOfJoinsPublishingAndLeavesWithinOneRoomOfOneVendor) {
  Service service;
  const auto settings = service.Settings();
  Member a, b, zego, other;
  ASSERT_TRUE(a.OpenAgora(settings));
  ASSERT_TRUE(b.OpenAgora(settings));
  ASSERT_TRUE(zego.OpenZego(settings));
  ASSERT_TRUE(other.OpenAgora(settings));
  a.Join("7", 101);
  ASSERT_TRUE(a.Next(roomwire::kJoined));
  zego.Join("7", 303);  // the same room name at the other vendor is another room
  ASSERT_TRUE(zego.Next(roomwire::kJoined));
  other.Join("8", 404);
  ASSERT_TRUE(other.Next(roomwire::kJoined));
  a.client.Send(Writer(roomwire::kPublish).Text("windows").Done());

  b.Join("7", 202);
  auto joined = b.Next(roomwire::kJoined);
  ASSERT_TRUE(joined);
  Reader r(joined->payload.data(), joined->payload.size());
  // kJoined lists who was in the room already: a count, then for each member the uid, a flag for
  // publishing and the stream's text. The newcomer is not counted, so b sees only a.
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.I32(), 101);
  EXPECT_EQ(r.U8(), 1);
  EXPECT_EQ(r.Text(), "windows");
  auto seen = a.Next(roomwire::kMemberJoined);
  ASSERT_TRUE(seen);
  EXPECT_EQ(UidOf(*seen), 202);

  // An empty text still announces a stream; it must not be taken for "not publishing".
  b.client.Send(Writer(roomwire::kPublish).Text("").Done());
  auto added = a.Next(roomwire::kStreamAdded);
  ASSERT_TRUE(added);
  Reader ar(added->payload.data(), added->payload.size());
  EXPECT_EQ(ar.I32(), 202);
  EXPECT_EQ(ar.Text(), "");

  b.client.Send(Writer(roomwire::kLeave).Done());
  EXPECT_TRUE(b.Next(roomwire::kLeft));
  // The stream's end must be told before the member's leaving. Were kMemberLeft to come first,
  // this Next would discard it and the wait for it below would fail.
  auto removed = a.Next(roomwire::kStreamRemoved);
  ASSERT_TRUE(removed);
  EXPECT_EQ(UidOf(*removed), 202);
  auto left = a.Next(roomwire::kMemberLeft);
  ASSERT_TRUE(left);
  Reader lr(left->payload.data(), left->payload.size());
  EXPECT_EQ(lr.I32(), 202);
  // kLeftQuit marks a leave the member asked for, as against kLeftDropped for a lost connection.
  EXPECT_EQ(lr.I32(), roomwire::kLeftQuit);

  // Neither the other vendor's room nor the other room heard anything: a probe sent to each after
  // the events above is the first thing they receive.
  for (Member* m : {&zego, &other}) {
    m->client.Send(Writer(roomwire::kLeave).Done());
    // Both members have already taken their kJoined, so anything that leaked from room "7" would
    // stand in front of kLeft here.
    auto first = m->NextAny();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, roomwire::kLeft);
  }
}

TEST(RoomService, ForwardsConsistentPicturesAndDropsImpossibleOnes) {
  Service service;
  const auto settings = service.Settings();
  Member a, b;
  OpenAndJoinBoth(settings, true, a, b, "1", 11, 22);
  // An ASSERT inside the helper returns only from the helper, so the test has to stop itself.
  if (::testing::Test::HasFatalFailure()) return;

  // Impossible pictures first: none of them may reach b.
  const std::vector<uint8_t> small = Picture(16, 1);
  a.client.Send(FrameMessage(roomwire::kFormatBgra, 0, 4, small));
  // A 2 x 2 BGRA picture takes 2 * 2 * 4 = 16 bytes, so 15 and 17 lie just to either side of the
  // right size.
  a.client.Send(FrameMessage(roomwire::kFormatBgra, 2, 2, Picture(15, 1)));          // too short
  a.client.Send(FrameMessage(roomwire::kFormatBgra, 2, 2, Picture(17, 1)));          // too long
  a.client.Send(FrameMessage(roomwire::kFormatBgra, 100000, 1, Picture(16, 1)));     // too wide
  a.client.Send(FrameMessage(roomwire::kFormatBgra, -2, -2, Picture(16, 1)));        // negative
  a.client.Send(FrameMessage(99, 2, 2, small));                                      // unknown format
  a.client.Send(Writer(roomwire::kFrame).U32(roomwire::kFormatBgra).I32(2).Done());  // cut short

  const std::vector<uint8_t> i420 = Picture(roomwire::PictureBytes(roomwire::kFormatI420, 5, 3), 9);
  // I420 rounds the halved chroma sides up: 5 x 3 gives 15 luma bytes and two planes of 3 x 2 = 6,
  // 27 in all. Odd sides would expose a size computed by rounding down.
  ASSERT_EQ(i420.size(), 15u + 2 * 6);
  a.client.Send(FrameMessage(roomwire::kFormatI420, 5, 3, i420));
  // Next returns the earliest picture b received. Had one of the impossible ones been forwarded,
  // it would turn up here and fail the checks on format and size.
  auto frame = b.Next(roomwire::kRemoteFrame);
  ASSERT_TRUE(frame);
  Reader r(frame->payload.data(), frame->payload.size());
  // The forwarded picture carries the sender's uid in front of the fields the sender wrote.
  EXPECT_EQ(r.I32(), 11);
  EXPECT_EQ(r.U32(), roomwire::kFormatI420);
  EXPECT_EQ(r.I32(), 5);
  EXPECT_EQ(r.I32(), 3);
  size_t n = 0;
  const uint8_t* bytes = r.Bytes(&n);
  ASSERT_EQ(n, i420.size());
  EXPECT_TRUE(std::equal(i420.begin(), i420.end(), bytes));
  // The sender does not get its own picture back.
  a.client.Send(Writer(roomwire::kLeave).Done());
  auto first = a.NextAny();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, roomwire::kLeft);
}

// Two peers in turn break off in the middle of the protocol, one by a false length and one by
// vanishing. In both cases the remaining member must be told, and the service must go on.
TEST(RoomService, APeerThatLiesAboutLengthsOrDiesMidFrameHarmsNoOne) {
  Service service;
  const auto settings = service.Settings();
  Member a;
  ASSERT_TRUE(a.OpenAgora(settings));
  a.Join("3", 1);
  ASSERT_TRUE(a.Next(roomwire::kJoined));

  for (bool oversized : {true, false}) {
    Member liar;
    ASSERT_TRUE(liar.OpenAgora(settings));
    liar.Join("3", 2);
    // Waits until the liar is in the room; otherwise there might be no member whose leaving could
    // be reported.
    ASSERT_TRUE(a.Next(roomwire::kMemberJoined));
    if (oversized) {
      // A header announcing more than any message may hold ends the connection.
      Writer header(roomwire::kFrame);
      std::vector<uint8_t> m = header.Done();
      const uint32_t huge = roomwire::kMaxPayload + 1;
      // The length is the second 32-bit field of the header, at offset 4. Done has filled it in
      // for an empty payload, and it is overwritten with one more than the limit.
      std::memcpy(m.data() + 4, &huge, 4);
      liar.client.Send(m);
      EXPECT_TRUE(liar.WaitClosed());
    } else {
      // Half a picture, then the peer is gone.
      const auto picture = Picture(roomwire::PictureBytes(roomwire::kFormatI420, 64, 64), 3);
      const auto m = FrameMessage(roomwire::kFormatI420, 64, 64, picture);
      // The header still announces the full length, so the service is left waiting for the rest of
      // the picture when the connection closes.
      liar.client.Send(std::vector<uint8_t>(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(m.size() / 2)));
      liar.client.Close();
    }
    auto left = a.Next(roomwire::kMemberLeft);
    ASSERT_TRUE(left);
    Reader r(left->payload.data(), left->payload.size());
    EXPECT_EQ(r.I32(), 2);
    EXPECT_EQ(r.I32(), roomwire::kLeftDropped);
  }
  // The service still serves.
  Member late;
  ASSERT_TRUE(late.OpenAgora(settings));
  late.Join("3", 9);
  auto joined = late.Next(roomwire::kJoined);
  ASSERT_TRUE(joined);
  // Only a is listed, so neither liar was left behind as a ghost member.
  EXPECT_EQ(Reader(joined->payload.data(), joined->payload.size()).U32(), 1u);
}

// The same uid twice in one room: with Zego the newcomer replaces the first holder, with Agora
// both stay.
TEST(RoomService, ASecondZegoLoginWithTheSameUserKicksTheFirstAgoraDoesNot) {
  Service service;
  const auto settings = service.Settings();
  {
    Member watcher, first, second;
    ASSERT_TRUE(watcher.OpenZego(settings));
    ASSERT_TRUE(first.OpenZego(settings));
    ASSERT_TRUE(second.OpenZego(settings));
    watcher.Join("5", 1);
    ASSERT_TRUE(watcher.Next(roomwire::kJoined));
    first.Join("5", 7);
    ASSERT_TRUE(first.Next(roomwire::kJoined));
    // Publishing first lets the watcher show that the kick also takes the stream down.
    first.client.Send(Writer(roomwire::kPublish).Text("windows").Done());
    ASSERT_TRUE(watcher.Next(roomwire::kStreamAdded));
    second.Join("5", 7);
    auto kicked = first.Next(roomwire::kKicked);
    ASSERT_TRUE(kicked);
    // The first field of kKicked is the reason, not a uid.
    EXPECT_EQ(UidOf(*kicked), roomwire::kKickSameUser);
    EXPECT_TRUE(first.WaitClosed());
    auto removed = watcher.Next(roomwire::kStreamRemoved);
    ASSERT_TRUE(removed);
    EXPECT_EQ(UidOf(*removed), 7);
    auto joined = second.Next(roomwire::kJoined);
    ASSERT_TRUE(joined);
    EXPECT_EQ(Reader(joined->payload.data(), joined->payload.size()).U32(), 1u);  // the watcher only
  }
  Member first, second;
  ASSERT_TRUE(first.OpenAgora(settings));
  ASSERT_TRUE(second.OpenAgora(settings));
  first.Join("5", 7);
  ASSERT_TRUE(first.Next(roomwire::kJoined));
  second.Join("5", 7);
  ASSERT_TRUE(second.Next(roomwire::kJoined));
  // Here the first member hears of the second as of any newcomer, though the uid is its own.
  ASSERT_TRUE(first.Next(roomwire::kMemberJoined));
  first.client.Send(Writer(roomwire::kLeave).Done());
  // The confirmation arrives only over a live connection, so it shows that the first member was
  // not disconnected.
  EXPECT_TRUE(first.Next(roomwire::kLeft));
}

TEST(RoomService, TestControlsWithholdLeaveConfirmationsAndDropMembers) {
  Service service;
  const auto settings = service.Settings();
  Member a, b;
  OpenAndJoinBoth(settings, true, a, b, "4", 1, 2);
  if (::testing::Test::HasFatalFailure()) return;

  // A control message holds the kind, a number and a text. For kControlWithholdLeft the number is
  // 1 for on and 0 for off; for kControlDropMember it is the uid, and the text names the room.
  a.client.Send(Writer(roomwire::kControl).U32(roomwire::kControlWithholdLeft).I32(1).Text("").Done());
  a.client.Send(Writer(roomwire::kLeave).Done());
  a.Join("4", 1);
  // Takes the very next message whatever its type, since Next(kJoined) would skip a kLeft and hide
  // the failure.
  auto next = a.NextAny();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->type, roomwire::kJoined);  // no confirmation came before it
  a.client.Send(Writer(roomwire::kControl).U32(roomwire::kControlWithholdLeft).I32(0).Text("").Done());

  a.client.Send(Writer(roomwire::kControl).U32(roomwire::kControlDropMember).I32(2).Text("4").Done());
  EXPECT_TRUE(b.WaitClosed());
  auto left = a.Next(roomwire::kMemberLeft);
  ASSERT_TRUE(left);
  Reader r(left->payload.data(), left->payload.size());
  EXPECT_EQ(r.I32(), 2);
  EXPECT_EQ(r.I32(), roomwire::kLeftDropped);
}

// Sends the same two controls to a service started without --test-controls and checks that neither
// has an effect.
TEST(RoomService, TestControlsAreRefusedWithoutTheSwitch) {
  TempFolder folder;
  const std::string settingsFile = folder.Write("s.json", SettingsJson());
  std::string line;
  // Started by hand because the Service fixture adds --test-controls to its arguments.
  const pid_t pid = Spawn({"./roomservice", "--settings", settingsFile, "--port", "0"}, folder / "log", &line);
  ASSERT_GT(pid, 0);
  auto settings = roomwire::RoomSettings::Load(settingsFile);
  // The line reads "listening <address>:<port> pid <pid>"; stoi stops at the space after the port.
  settings.port = std::stoi(line.substr(line.rfind(':') + 1));
  Member a, b;
  OpenAndJoinBoth(settings, false, a, b, "4", 1, 2);
  if (::testing::Test::HasFatalFailure()) return;
  a.client.Send(Writer(roomwire::kControl).U32(roomwire::kControlWithholdLeft).I32(1).Text("").Done());
  a.client.Send(Writer(roomwire::kControl).U32(roomwire::kControlDropMember).I32(2).Text("4").Done());
  a.client.Send(Writer(roomwire::kLeave).Done());
  // This confirmation shows that withholding was not switched on. It also answers a message sent
  // after both controls on the same connection, so a drop would have been carried out before b is
  // asked below.
  EXPECT_TRUE(a.Next(roomwire::kLeft));
  b.client.Send(Writer(roomwire::kLeave).Done());
  EXPECT_TRUE(b.Next(roomwire::kLeft));  // still connected
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// A free loopback port: bound, read, released.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  // The port is still 0 here, which lets the kernel pick a free one; getsockname then tells which.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// No service is started by the test: opening the first client has to bring one up, and it has to
// end once both clients are gone.
TEST(RoomService, StartsByItselfOnLoopbackOnlyAndEndsAfterItsLastClient) {
  // A path that does not exist yields the built-in values, among them the loopback address and the
  // app id used below.
  auto settings = roomwire::RoomSettings::Load("/nonexistent");
  settings.port = FreePort();
  {
    Member a, b;
    ASSERT_EQ(a.Open(settings, roomwire::kVendorAgora, settings.agoraAppId), OpenResult::kOk);
    ASSERT_EQ(b.Open(settings, roomwire::kVendorAgora, settings.agoraAppId), OpenResult::kOk);
    a.Join("1", 1);
    b.Join("1", 2);
    // a hears of b, so both clients reached the same service and the second did not start one of
    // its own.
    ASSERT_TRUE(a.Next(roomwire::kMemberJoined));
  }
  // With no client left it ends by itself.
  const int pid = roomwire::RoomClient::LastStartedServicePid();
  ASSERT_GT(pid, 0);
  // A pidfd becomes readable when its process ends, and unlike waitpid it does not need the
  // process to be a child of the test.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {  // already gone when it fails
    pollfd p{pidfd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 60000), 1);
    close(pidfd);
  }
  // The connection must fail, so nothing listens on the port any longer.
  EXPECT_LT(RawSocket(settings.port), 0);

  settings.address = "192.0.2.1";  // not loopback: never started here
  EXPECT_FALSE(roomwire::RoomClient::StartService(settings));
}

// Checks the settings file value by value: good entries replace the built-in ones, bad ones are
// passed over singly.
TEST(RoomSettings, ReadsTheFileOverTheBuiltInValues) {
  TempFolder folder;
  const auto defaults = roomwire::RoomSettings::Load(folder / "missing.json");
  EXPECT_EQ(defaults.address, "127.0.0.1");
  EXPECT_EQ(defaults.agoraAppId.size(), 32u);
  EXPECT_TRUE(defaults.IsLoopback());
  const auto s = roomwire::RoomSettings::Load(
      folder.Write("s.json",
                   "{\"address\":\"10.1.2.3\",\"port\":4000,\"zego\":{\"appId\":5,\"appSign\":\"xyz\"},"
                   "\"recordingDevices\":[\"Mic A\",3,\"Mic B\"]}"));
  EXPECT_EQ(s.address, "10.1.2.3");
  EXPECT_FALSE(s.IsLoopback());
  EXPECT_EQ(s.port, 4000);
  EXPECT_EQ(s.zegoAppId, 5u);
  EXPECT_EQ(s.zegoAppSign, defaults.zegoAppSign);  // a malformed sign keeps the built-in one
  // The number between the two names is skipped without costing the names around it.
  EXPECT_EQ(s.recordingDevices, (std::vector<std::string>{"Mic A", "Mic B"}));
  const auto bad =
      roomwire::RoomSettings::Load(folder.Write("b.json", "{\"address\":\"not an address\",\"port\":70000}"));
  EXPECT_EQ(bad.address, "127.0.0.1");
  // 70000 is above the highest port, 65535, so the default stays.
  EXPECT_EQ(bad.port, 26740);
  // Nested past the parser's limit: the built-in values, as for any unreadable file.
  const auto deep = roomwire::RoomSettings::Load(
      folder.Write("d.json", "{\"port\":4000,\"x\":" + std::string(5000, '[') + std::string(5000, ']') + "}"));
  // The valid port stands before the deep nesting, so this also shows that nothing is used from a
  // file whose parsing fails later on.
  EXPECT_EQ(deep.port, 26740);
}

}  // namespace
