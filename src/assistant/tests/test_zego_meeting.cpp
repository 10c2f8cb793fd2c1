// The Zego backend against the stand-in live-room SDK and a room service of the test's own; its
// peers are plain room clients, so what the backend sends and draws is seen byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "core/CZegoMeetingEventHandler.h"
#include "core/CZegoMeetingManager.h"
#include "protocol/QueueMessages.h"
#include "tests/MeetingTestEnv.h"
#include "zego/ZegoStandin.h"

using namespace roomtest;

namespace {

int DibStride(int width) { return ((24 * width + 31) / 32) * 4; }

// A bottom-up BGR picture: top half red, bottom half green.
std::vector<uint8_t> RedOverGreen(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(DibStride(w)) * h, 0);
  for (int row = 0; row < h; ++row) {
    const bool top = row >= h / 2;  // bottom-up: the last rows in memory are the top
    for (int x = 0; x < w; ++x) p[row * DibStride(w) + x * 3 + (top ? 2 : 1)] = 255;
  }
  return p;
}

// The colour bytes of the first pixel of the first and of the last row of a 4-byte picture received by `peer`
// from `uid`.
struct Corners {
  std::vector<uint8_t> first, last;
};
std::optional<Corners> NextPicture(Member& peer, int uid) {
  auto frame = peer.Next(roomwire::kRemoteFrame);
  if (!frame) return std::nullopt;
  roomwire::Reader r(frame->payload.data(), frame->payload.size());
  EXPECT_EQ(r.I32(), uid);
  EXPECT_EQ(r.U32(), roomwire::kFormatRgba) << "always declared RGBA";
  const int w = r.I32(), h = r.I32();
  size_t n = 0;
  const uint8_t* p = r.Bytes(&n);
  if (!p || n != static_cast<size_t>(w) * h * 4) return std::nullopt;
  return Corners{{p, p + 3}, {p + n - static_cast<size_t>(w) * 4, p + n - static_cast<size_t>(w) * 4 + 3}};
}

// A peer's RGBA picture, top row first: top half red, bottom half green.
void SendRedOverGreen(Member& peer, int w, int h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 255);
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &rgba[(static_cast<size_t>(row) * w + x) * 4];
      px[0] = row < h / 2 ? 255 : 0;
      px[1] = row < h / 2 ? 0 : 255;
      px[2] = 0;
    }
  peer.client.Send(roomwire::Writer(roomwire::kFrame)
                       .U32(roomwire::kFormatRgba)
                       .I32(w)
                       .I32(h)
                       .Bytes(rgba.data(), rgba.size())
                       .Done());
}

class ZegoMeetingTest : public MeetingTestEnv {
 protected:
  static ZegoStandinRecord Record() {
    ZegoStandinRecord r;
    zego_standin_record(&r);
    return r;
  }
  static int Count(const std::string& callback) {
    const auto r = Record();
    return static_cast<int>(std::count(r.callbacks.begin(), r.callbacks.end(), callback));
  }
  // Draws `uid` into a 4 x 4 picture; the blue, green, red bytes of its top and bottom rows.
  static bool Draw(IMeetingDataManager* data, int uid, std::vector<uint8_t>* top, std::vector<uint8_t>* bottom) {
    std::vector<uint8_t> out(static_cast<size_t>(DibStride(4)) * 4, 0);
    if (!data->GetRemoteUserFrame(out.data(), 4, 4, 0, 0, 4, 4, uid)) return false;
    *bottom = {out.begin(), out.begin() + 3};
    *top = {out.begin() + DibStride(4) * 3, out.begin() + DibStride(4) * 3 + 3};
    return true;
  }
};

TEST_F(ZegoMeetingTest, StreamsNotUsersAndTheByteOrderFollowsUntaggedStreamsBothWays) {
  Member tagged;
  ASSERT_TRUE(tagged.OpenZego(service_.Settings()));
  tagged.Join("41", 7002);
  tagged.client.Send(roomwire::Writer(roomwire::kPublish).Text("windows").Done());
  ASSERT_TRUE(tagged.Next(roomwire::kJoined));

  auto manager = std::make_unique<CZegoMeetingManager>();
  IMeetingDataManager* data = manager->GetDataManager();
  ASSERT_TRUE(data->SetVideoProfile(8, 4, 15, 300));  // the local picture's size: no scaling blurs the colours
  ASSERT_TRUE(manager->Join("41", 7001));
  EXPECT_EQ(NextMessage(MSG_REMOTE_USER_JOIN), 7002) << "the stream already in the room";
  EXPECT_EQ(g_nUntaggedStreams.load(), 0);
  ASSERT_TRUE(WaitFor([] { return Record().captureStarted; }));

  // All tagged: sent as RGBA top row first (red first), remote pictures read as BGRA.
  const auto local = RedOverGreen(8, 4);
  ASSERT_TRUE(data->UpdateLocalUserBuffer(local.data(), 8, 4));
  auto sent = NextPicture(tagged, 7001);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->first, (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(sent->last, (std::vector<uint8_t>{0, 255, 0}));
  SendRedOverGreen(tagged, 8, 8);
  std::vector<uint8_t> top, bottom;
  ASSERT_TRUE(WaitFor([&] { return Draw(data, 7002, &top, &bottom); }));
  EXPECT_EQ(top, (std::vector<uint8_t>{0, 0, 255})) << "red on top, in BGR";
  EXPECT_EQ(bottom, (std::vector<uint8_t>{0, 255, 0}));

  // A member that only logs in is no stream: nothing is raised until it publishes, untagged.
  Member raw;
  ASSERT_TRUE(raw.OpenZego(service_.Settings()));
  raw.Join("41", 7003);
  ASSERT_TRUE(raw.Next(roomwire::kJoined));
  raw.client.Send(roomwire::Writer(roomwire::kPublish).Text("").Done());
  EXPECT_EQ(NextMessage(MSG_REMOTE_USER_JOIN), 7003);
  EXPECT_EQ(Count("OnStreamUpdated 2001 7003"), 1);
  EXPECT_EQ(g_nUntaggedStreams.load(), 1);

  // One untagged stream: sent as BGRA with the rows as they are (the bottom, green, first)...
  ASSERT_TRUE(data->UpdateLocalUserBuffer(local.data(), 8, 4));
  for (;;) {  // skip pictures converted before the stream arrived
    sent = NextPicture(tagged, 7001);
    ASSERT_TRUE(sent);
    if (sent->first != std::vector<uint8_t>{255, 0, 0}) break;
  }
  EXPECT_EQ(sent->first, (std::vector<uint8_t>{0, 255, 0}));
  EXPECT_EQ(sent->last, (std::vector<uint8_t>{0, 0, 255}));
  // ...and remote pictures read as RGBA, rows kept: red comes out blue, at the bottom.
  ASSERT_TRUE(Draw(data, 7002, &top, &bottom));
  EXPECT_EQ(bottom, (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(top, (std::vector<uint8_t>{0, 255, 0}));

  // Its removal changes both back.
  raw.client.Send(roomwire::Writer(roomwire::kUnpublish).Done());
  EXPECT_EQ(NextMessage(MSG_REMOTE_USER_LEAVE), 7003);
  EXPECT_EQ(g_nUntaggedStreams.load(), 0);
  ASSERT_TRUE(Draw(data, 7002, &top, &bottom));
  EXPECT_EQ(top, (std::vector<uint8_t>{0, 0, 255}));

  // A peer picture shorter than its size says is not kept (here: an unknown user stays unknown).
  ASSERT_TRUE(data->RemoveUser(7002));
  auto* render = dynamic_cast<ZEGO::LIVEROOM::IZegoVideoRenderCallback*>(data);
  std::vector<uint8_t> shortPicture(8 * 8 * 4 - 1, 0);
  int strides[4] = {8 * 4, 0, 0, 0};
  render->OnVideoDataCallback(shortPicture.data(), static_cast<unsigned>(shortPicture.size()), "7002", 8, 8, strides);
  EXPECT_FALSE(Draw(data, 7002, &top, &bottom));

  // Leaving: the others see the stream go; the confirmation is the stand-in's callback.
  manager->LeaveMeeting();
  for (;;) {  // the raw member's stream went first
    auto removed = tagged.Next(roomwire::kStreamRemoved);
    ASSERT_TRUE(removed);
    if (roomwire::Reader(removed->payload.data(), removed->payload.size()).I32() == 7001) break;
  }
  EXPECT_TRUE(NextMessage(MSG_MEETING_LEAVE_SUCCESS));
  EXPECT_EQ(Count("OnLogoutRoom 0 41"), 1);
  manager.reset();
}

TEST_F(ZegoMeetingTest, VolumesDevicesProfilesAndAnUnconfirmedLogout) {
  auto manager = std::make_unique<CZegoMeetingManager>();
  IMeetingDataManager* data = manager->GetDataManager();
  const ZegoStandinRecord made = Record();
  EXPECT_FALSE(made.useTestEnv);
  EXPECT_EQ(made.businessType, 2);
  EXPECT_NE(made.logDir.find("LENSFEED/ZEGO/"), std::string::npos);

  manager->SetRemoteAudioVolume(0, 50);
  manager->SetRemoteAudioVolume(12, 30);
  EXPECT_EQ(Record().playVolumes.at(""), 50);
  EXPECT_EQ(Record().playVolumes.at("12"), 30);

  // The machine's devices are the capture library's audio inputs, listed before the settings' own.
  cap::set_synthetic_audio_devices({L"Studio Mic"});
  int count = 0;
  ZEGO::AV::DeviceInfo* list = ZEGO::LIVEROOM::GetAudioDeviceList(ZEGO::AV::AudioDevice_Input, count);
  cap::set_synthetic_audio_devices({});
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(list[i].szDeviceName);
  ZEGO::LIVEROOM::FreeDeviceList(list);
  const auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("Studio Mic"), at("Desk Mic A"));
  ASSERT_EQ(names.size() - at("Desk Mic A"), 3u) << "the settings' three devices last";
  // Only a device after the first is chosen (the first is the one in use).
  const std::string first = names[0];
  manager->SetAudioDevice(first.c_str());
  manager->SetAudioDevice("no such microphone");
  EXPECT_EQ(Record().audioDeviceId, "");
  EXPECT_EQ(Record().audioDeviceMode, -1);
  const struct {
    const char* name;
    const char* chosen;
  } choices[] = {{"USB Mic", "setting:USB Mic B"}, {"Mic C", "setting:USB Mic C"}};
  for (const auto& c : choices) {
    manager->SetAudioDevice(c.name);
    EXPECT_EQ(Record().audioDeviceId, c.chosen) << c.name;
    EXPECT_EQ(Record().audioDeviceMode, 1);
  }

  EXPECT_TRUE(data->SetVideoProfile(540, 960, 15, 800));
  ZegoStandinRecord r = Record();
  EXPECT_EQ(r.captureWidth, 540);
  EXPECT_EQ(r.encodeHeight, 960);
  EXPECT_EQ(r.videoBitrate, 819200);
  EXPECT_EQ(r.videoFps, 15);
  EXPECT_FALSE(data->SetVideoProfile(540, 960, 0, 800)) << "a setter the SDK refuses is reported";
  const struct { int kbps, sent; } audio[] = {{32, 49152}, {256, 196608}, {64, 65536}};
  for (const auto& a : audio) {
    EXPECT_TRUE(data->SetAudioProfile(2, a.kbps, 0));
    EXPECT_EQ(Record().audioBitrate, a.sent) << a.kbps;
  }

  // A logout the service never confirms holds the leave 500 ms and no longer.
  ASSERT_TRUE(manager->Join("42", 8001));
  ASSERT_TRUE(WaitFor([] { return Count("OnLoginRoom 0 42 streams 0") == 1; }));
  Member control;
  ASSERT_TRUE(control.OpenZego(service_.Settings()));
  control.client.Send(roomwire::Writer(roomwire::kControl).U32(roomwire::kControlWithholdLeft).I32(1).Text("").Done());
  control.Join("42", 8002);  // once its join is answered, the switch before it is in force
  ASSERT_TRUE(control.Next(roomwire::kJoined));
  const auto start = std::chrono::steady_clock::now();
  manager->LeaveMeeting();
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(control.Next(roomwire::kMemberLeft));
  EXPECT_GE(took, std::chrono::milliseconds(500));
  EXPECT_LT(took, std::chrono::seconds(5)) << "bounded, however busy the machine";
  EXPECT_EQ(Count("OnLogoutRoom 0 42"), 0);
  manager.reset();
}

TEST_F(ZegoMeetingTest, AKickADroppedConnectionAndWrongCredentialsReachTheAssistant) {
  auto manager = std::make_unique<CZegoMeetingManager>();
  ASSERT_TRUE(manager->Join("43", 9001));
  ASSERT_TRUE(WaitFor([] { return Count("OnLoginRoom 0 43 streams 0") == 1; }));
  Member twin;
  ASSERT_TRUE(twin.OpenZego(service_.Settings()));
  twin.Join("43", 9001);
  ASSERT_TRUE(twin.Next(roomwire::kJoined));
  EXPECT_TRUE(NextMessage(MSG_MEETING_LEAVE)) << "kicked out: the meeting is over";
  EXPECT_EQ(Count("OnKickOut " + std::to_string(roomwire::kKickSameUser) + " 43"), 1);

  manager->LeaveMeeting();
  ASSERT_TRUE(manager->Join("43", 9002));
  ASSERT_TRUE(WaitFor([] { return Count("OnLoginRoom 0 43 streams 0") == 2; }));
  twin.client.Send(roomwire::Writer(roomwire::kControl).U32(roomwire::kControlDropMember).I32(9002).Text("43").Done());
  EXPECT_TRUE(NextMessage(MSG_MEETING_LEAVE)) << "disconnected";
  manager.reset();

  std::string wrong = kZegoSignHex;
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  WriteCredentials(kAgoraId, wrong);
  manager = std::make_unique<CZegoMeetingManager>();
  ASSERT_TRUE(manager->Join("43", 9003)) << "the outcome comes later";
  EXPECT_TRUE(NextMessage(MSG_LOGIN_ROOM_FAILURE));
  manager.reset();
}

}  // namespace
