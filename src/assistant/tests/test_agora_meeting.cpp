// The Agora backend against the stand-in engine and a room service of the test's own; the peer is
// a plain room client, so what the backend sends and draws is seen byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "agora/AgoraStandin.h"
#include "capture/capture.h"
#include "core/CAgoraMeetingManager.h"
#include "core/CAgoraObject.h"
#include "protocol/QueueMessages.h"
#include "tests/MeetingTestEnv.h"

using namespace roomtest;

namespace {

class AgoraMeetingTest : public MeetingTestEnv {
 protected:
  static AgoraStandinRecord Record() {
    AgoraStandinRecord r;
    agora_standin_record(CAgoraObject::GetEngine(), &r);
    return r;
  }
};

TEST_F(AgoraMeetingTest, JoinsSendsAndDrawsPicturesAndLeaves) {
  auto manager = std::make_unique<CAgoraMeetingManager>();
  IMeetingDataManager* data = manager->GetDataManager();
  ASSERT_TRUE(data->SetVideoProfile(64, 48, 30, 300));
  ASSERT_TRUE(manager->Join("31", 7001));
  EXPECT_EQ(NextMessage(MSG_MEETING_JOIN_SUCCESS), 7001);

  Member peer;
  ASSERT_TRUE(peer.OpenAgora(service_.Settings()));
  peer.Join("31", 7002);
  EXPECT_EQ(NextMessage(MSG_REMOTE_USER_JOIN), 7002);

  // Our picture: solid white in any size, scaled to the profile and sent as I420.
  std::vector<uint8_t> white(((24 * 32 + 31) / 32) * 4 * 16, 255);
  ASSERT_TRUE(data->UpdateLocalUserBuffer(white.data(), 32, 16));
  for (;;) {
    auto frame = peer.Next(roomwire::kRemoteFrame);
    ASSERT_TRUE(frame);
    roomwire::Reader r(frame->payload.data(), frame->payload.size());
    EXPECT_EQ(r.I32(), 7001);
    EXPECT_EQ(r.U32(), roomwire::kFormatI420);
    EXPECT_EQ(r.I32(), 64);
    EXPECT_EQ(r.I32(), 48);
    size_t n = 0;
    const uint8_t* y = r.Bytes(&n);
    ASSERT_EQ(n, roomwire::PictureBytes(roomwire::kFormatI420, 64, 48));
    if (y[0] == 0 && y[64 * 48 - 1] == 0) continue;  // sent before our picture arrived
    EXPECT_GE(y[0], 230);
    EXPECT_GE(y[64 * 48 - 1], 230);
    break;
  }

  // The peer's picture: top half dark, bottom half bright (I420, top row first); drawn upright into
  // the bottom-up picture.
  const int w = 16, h = 16;
  std::vector<uint8_t> i420(roomwire::PictureBytes(roomwire::kFormatI420, w, h), 128);
  std::memset(i420.data(), 16, w * h / 2);
  std::memset(i420.data() + w * h / 2, 235, w * h / 2);
  peer.client.Send(roomwire::Writer(roomwire::kFrame)
                       .U32(roomwire::kFormatI420)
                       .I32(w)
                       .I32(h)
                       .Bytes(i420.data(), i420.size())
                       .Done());
  std::vector<uint8_t> out(((24 * 32 + 31) / 32) * 4 * 32, 0);
  ASSERT_TRUE(WaitFor([&] { return data->GetRemoteUserFrame(out.data(), 32, 32, 0, 0, 32, 32, 7002); }));
  const int stride = ((24 * 32 + 31) / 32) * 4;
  EXPECT_LE(out[stride * 31 + 1], 30) << "top row (last in memory) dark";
  EXPECT_GE(out[1], 225) << "bottom row bright";
  EXPECT_FALSE(data->GetRemoteUserFrame(out.data(), 32, 32, 0, 0, 32, 32, 9999));
  EXPECT_TRUE(data->RemoveUser(7002));
  EXPECT_FALSE(data->GetRemoteUserFrame(out.data(), 32, 32, 0, 0, 32, 32, 7002));

  manager->LeaveMeeting();
  auto left = peer.Next(roomwire::kMemberLeft);
  ASSERT_TRUE(left);
  EXPECT_EQ(roomwire::Reader(left->payload.data(), left->payload.size()).I32(), 7001);
  EXPECT_TRUE(NextMessage(MSG_MEETING_LEAVE_SUCCESS));
  manager.reset();
}

TEST_F(AgoraMeetingTest, VolumesProfilesAndTheRecordingDeviceChoice) {
  auto manager = std::make_unique<CAgoraMeetingManager>();
  IMeetingDataManager* data = manager->GetDataManager();
  ASSERT_TRUE(manager->Join("32", 8001));
  manager->SetRemoteAudioVolume(0, 80);
  EXPECT_EQ(Record().applicationVolume, 204);
  EXPECT_FALSE(Record().peersMuted);
  manager->SetRemoteAudioVolume(0, 0);
  EXPECT_TRUE(Record().peersMuted);
  manager->SetRemoteAudioVolume(12, 30);
  EXPECT_EQ(Record().userVolumes[12], 30);

  const struct {
    const char* name;
    const char* chosen;
  } choices[] = {
      {"Mic B", "setting:USB Mic B"},
      {"USB Mic", "setting:USB Mic B"},  // the first name that holds it
      {"USB Mic C", "setting:USB Mic C"},
  };
  for (const auto& c : choices) {
    manager->SetAudioDevice(c.name);
    EXPECT_EQ(Record().recordingDeviceId, c.chosen) << c.name;
  }
  // The machine's devices are the capture library's audio inputs, listed before the settings' own.
  void* p = nullptr;
  ASSERT_EQ(CAgoraObject::GetEngine()->queryInterface(agora::rtc::AGORA_IID_AUDIO_DEVICE_MANAGER, &p), 0);
  cap::set_synthetic_audio_devices({L"Studio Mic"});
  agora::rtc::IAudioDeviceCollection* list =
      static_cast<agora::rtc::IAudioDeviceManager*>(p)->enumerateRecordingDevices();
  cap::set_synthetic_audio_devices({});
  std::vector<std::string> names;
  char name[512], id[512];
  for (int i = 0; list->getDevice(i, name, id) == 0; ++i) names.push_back(name);
  list->release();
  const auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("Studio Mic"), at("Desk Mic A"));
  EXPECT_EQ(names.size() - at("Desk Mic A"), 3u) << "the settings' three devices last";
  // A name held by no device chooses the first in the list.
  list = static_cast<agora::rtc::IAudioDeviceManager*>(p)->enumerateRecordingDevices();
  char first[512], firstId[512];
  ASSERT_EQ(list->getDevice(0, first, firstId), 0);
  list->release();
  manager->SetAudioDevice("no such microphone");
  EXPECT_EQ(Record().recordingDeviceId, firstId);

  const struct { int kbps, scenario, profile, sent; } audio[] = {{56, 0, 3, 0}, {128, 2, 5, 2}, {100, 7, 3, 0}};
  for (const auto& a : audio) {
    EXPECT_TRUE(data->SetAudioProfile(2, a.kbps, a.scenario));
    EXPECT_EQ(Record().audioProfile, a.profile) << a.kbps;
    EXPECT_EQ(Record().audioScenario, a.sent) << a.scenario;
  }
  EXPECT_TRUE(data->SetVideoProfile(540, 960, 15, 800));
  EXPECT_EQ(Record().profileWidth, 540);
  EXPECT_EQ(Record().profileHeight, 960);
  manager->LeaveMeeting();
  manager.reset();
}

TEST_F(AgoraMeetingTest, AJoinWithAnAppIdTheServiceRefusesIsNeverConfirmed) {
  WriteCredentials("ffffffffffffffffffffffffffffffff", kZegoSignHex);
  auto manager = std::make_unique<CAgoraMeetingManager>();
  // The engine's join returns at once; the refusal comes later, as an error the backend leaves to
  // the engine, and no join success follows.
  EXPECT_TRUE(manager->Join("33", 9001));
  const std::string refused = "onError " + std::to_string(agora::rtc::ERR_INVALID_APP_ID);
  ASSERT_TRUE(WaitFor([&] {
    const auto callbacks = Record().callbacks;
    return std::find(callbacks.begin(), callbacks.end(), refused) != callbacks.end();
  }));
  QueueMessage m{};
  while (QuorelReceive(&m, 0, 0) == 0) EXPECT_NE(m.id, MSG_MEETING_JOIN_SUCCESS);
  manager.reset();
}

}  // namespace
