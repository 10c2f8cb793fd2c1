#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RoomServiceFixture.h"
#include "agora/AgoraRtc.h"
#include "agora/AgoraStandin.h"
#include "win32/base.h"

using namespace agora;
using namespace agora::rtc;
using namespace roomtest;

namespace {

// Records every event and the first luma value of each remote user's newest picture; fills the
// pictures it sends with its own luma value.
class Peer : public IRtcEngineEventHandler, public media::IVideoFrameObserver {
 public:
  explicit Peer(uint8_t luma) : luma_(luma) {}
  void onJoinChannelSuccess(const char*, uid_t uid, int) override { Push("join " + std::to_string(uid)); }
  void onRejoinChannelSuccess(const char*, uid_t uid, int) override { Push("rejoin " + std::to_string(uid)); }
  void onLeaveChannel(const RtcStats&) override { Push("leave"); }
  void onUserJoined(uid_t uid, int) override { Push("joined " + std::to_string(uid)); }
  void onUserOffline(uid_t uid, USER_OFFLINE_REASON_TYPE) override { Push("offline " + std::to_string(uid)); }
  void onConnectionLost() override { Push("lost"); }
  void onError(int err, const char*) override { Push("error " + std::to_string(err)); }
  bool onCaptureVideoFrame(media::VideoFrame& f) override {
    // Only luma is written, row by row at the stride; the chroma planes keep the zeros the
    // engine's buffer was created with.
    for (int y = 0; y < f.height; ++y) std::memset(static_cast<uint8_t*>(f.yBuffer) + y * f.yStride, luma_, f.width);
    return true;
  }
  bool onRenderVideoFrame(unsigned uid, media::VideoFrame& f) override {
    // The sample is the last luma byte, so a wrong size or stride would show up. For 64x36 with
    // stride 64 it is byte 64 * 35 + 63 = 2303.
    Push("picture " + std::to_string(uid) + " " + std::to_string(f.width) + "x" + std::to_string(f.height) + " " +
         std::to_string(static_cast<uint8_t*>(f.yBuffer)[f.yStride * (f.height - 1) + f.width - 1]));
    return true;
  }
  // Waits for `event`, skipping others; false when it does not come.
  bool Expect(const std::string& event) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (!events_.empty()) {
        const std::string e = events_.front();
        events_.pop_front();
        if (e == event) return true;
      }
      if (!cv_.wait_for(lock, std::chrono::seconds(60), [this] { return !events_.empty(); })) return false;
    }
  }

 private:
  // Runs on the engine's threads while the test thread may be waiting in Expect, hence the lock
  // and the wake-up.
  void Push(const std::string& e) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(e);
    cv_.notify_all();
  }
  uint8_t luma_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> events_;
};

// Gives each test its own room service and a settings file pointing at it, plus helpers to make
// and release engines wired to a peer.
class AgoraStandin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(service_.port(), 0);
    WriteSettings("");
  }
  // The stand-in reads the per-user settings file; it names the test's own service.
  // `port`: the service's (0: the test's own room service).
  void WriteSettings(const std::string& extra, int port = 0) {
    const std::string path = roomwire::RoomSettings::DefaultPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string json = SettingsJson("127.0.0.1", port ? port : service_.port());
    // The extra text goes in before the last character of the JSON, so it has to start with a
    // comma, as in ,"recordingDevices":[...].
    json.insert(json.size() - 1, extra);
    // The temporary stream closes at the end of this statement, so the file is complete before an
    // engine loads it.
    std::ofstream(path) << json;
  }
  // Returns an engine that is ready to join but sends no pictures yet: the profile is set, while
  // the camera index is still 0 and capture needs 1024.
  IRtcEngine* Make(Peer& peer, const char* appId = kAgoraId) {
    IRtcEngine* e = createAgoraRtcEngine();
    RtcEngineContext context;
    context.eventHandler = &peer;
    context.appId = appId;
    EXPECT_EQ(e->initialize(context), 0);
    void* p = nullptr;
    EXPECT_EQ(e->queryInterface(AGORA_IID_MEDIA_ENGINE, &p), 0);
    static_cast<media::IMediaEngine*>(p)->registerVideoFrameObserver(&peer);
    EXPECT_EQ(e->queryInterface(AGORA_IID_RTC_ENGINE_PARAMETER, &p), 0);
    // This is the engine itself seen through another interface, so the pointer is valid only until
    // Release.
    params_[e] = static_cast<IRtcEngineParameter*>(p);
    // At 30 frames a second the worker pulls a picture about every 1000 / 30 = 33 ms.
    EXPECT_EQ(static_cast<IRtcEngine2*>(e)->setVideoProfileEx(64, 36, 30, 100), 0);
    return e;
  }
  IRtcEngineParameter* Params(IRtcEngine* e) { return params_[e]; }
  // Unregistering waits for an observer call in progress, so no picture callback reaches the peer
  // afterwards. Events can still arrive until release returns, which also deletes the engine.
  static void Release(IRtcEngine* e) {
    void* p = nullptr;
    e->queryInterface(AGORA_IID_MEDIA_ENGINE, &p);
    static_cast<media::IMediaEngine*>(p)->registerVideoFrameObserver(nullptr);
    e->release(false);
  }

  Service service_;
  std::map<IRtcEngine*, IRtcEngineParameter*> params_;
};

TEST_F(AgoraStandin, TwoEnginesMeetExchangePicturesAndLeave) {
  Peer pa(50), pb(200);
  IRtcEngine* a = Make(pa);
  IRtcEngine* b = Make(pb);
  // Pictures are taken from the observer only once the engine's own camera is switched off.
  for (IRtcEngine* e : {a, b}) EXPECT_EQ(Params(e)->setParameters("{\"che.video.local.camera_index\":1024}"), 0);
  ASSERT_EQ(a->joinChannel(nullptr, "77", nullptr, 1001), 0);
  ASSERT_TRUE(pa.Expect("join 1001"));
  ASSERT_EQ(b->joinChannel(nullptr, "77", nullptr, 1002), 0);
  EXPECT_TRUE(pb.Expect("join 1002"));
  // The join confirmation lists who is already present, and the engine raises its own join first
  // and the others after it.
  EXPECT_TRUE(pb.Expect("joined 1001"));
  EXPECT_TRUE(pa.Expect("joined 1002"));
  EXPECT_TRUE(pa.Expect("picture 1002 64x36 200"));
  EXPECT_TRUE(pb.Expect("picture 1001 64x36 50"));
  // The engine is still in the channel, so a second join is refused without reaching the service.
  EXPECT_EQ(b->joinChannel(nullptr, "77", nullptr, 1002), -ERR_REFUSED);

  EXPECT_EQ(b->leaveChannel(), 0);
  EXPECT_TRUE(pb.Expect("leave"));
  EXPECT_TRUE(pa.Expect("offline 1002"));
  AgoraStandinRecord record;
  agora_standin_record(b, &record);
  // The engine records an event before calling the handler, so once the peer has seen the leave it
  // is already in the record.
  EXPECT_EQ(record.callbacks.back(), "onLeaveChannel");
  Release(a);
  Release(b);
}

TEST_F(AgoraStandin, ADroppedEngineRejoinsAndItsPeerSeesItGoAndComeBack) {
  Peer pa(10), pb(20);
  IRtcEngine* a = Make(pa);
  IRtcEngine* b = Make(pb);
  ASSERT_EQ(a->joinChannel(nullptr, "5", nullptr, 1), 0);
  ASSERT_TRUE(pa.Expect("join 1"));
  ASSERT_EQ(b->joinChannel(nullptr, "5", nullptr, 2), 0);
  // This takes the first "joined 2" off the queue, so the one expected after the drop can only be
  // a new one.
  ASSERT_TRUE(pa.Expect("joined 2"));
  Member control;
  ASSERT_TRUE(control.OpenAgora(service_.Settings()));
  // A separate control connection asks the service to drop user 2 from channel 5. Engine b did not
  // ask to leave, so its worker connects again and the confirmed join is raised as a rejoin.
  control.client.Send(roomwire::Writer(roomwire::kControl).U32(roomwire::kControlDropMember).I32(2).Text("5").Done());
  EXPECT_TRUE(pb.Expect("rejoin 2"));
  EXPECT_TRUE(pa.Expect("offline 2"));
  EXPECT_TRUE(pa.Expect("joined 2"));
  Release(a);
  Release(b);
}

TEST_F(AgoraStandin, AWrongAppIdJoinsNothingAndSaysSo) {
  Peer p(0);
  IRtcEngine* e = Make(p, "ffffffffffffffffffffffffffffffff");
  // A join returns at once; its outcome is an event.
  EXPECT_EQ(e->joinChannel(nullptr, "1", nullptr, 3), 0);
  EXPECT_TRUE(p.Expect("error " + std::to_string(ERR_INVALID_APP_ID)));
  // The refusal leaves the engine in the channel without a connection, so it confirms this leave
  // itself.
  EXPECT_EQ(e->leaveChannel(), 0);
  EXPECT_TRUE(p.Expect("leave"));
  Release(e);
}

TEST_F(AgoraStandin, AServiceThatNeverAnswersHoldsUpNoCallAndIsTriedAgain) {
  SilentService silent;
  ASSERT_GT(silent.port(), 0);
  // Must come before Make, since the engine keeps the settings it loaded at initialization.
  WriteSettings("", silent.port());
  Peer p(0);
  IRtcEngine* e = Make(p);
  ASSERT_EQ(e->joinChannel(nullptr, "1", nullptr, 5), 0);
  // The attempt gives up after its bound, says so once and tries again.
  EXPECT_TRUE(p.Expect("lost"));
  ASSERT_TRUE(silent.WaitConnections(2));
  // A leave ends the attempt under way and is confirmed at once.
  EXPECT_EQ(e->leaveChannel(), 0);
  EXPECT_TRUE(p.Expect("leave"));
  // So does a release.
  ASSERT_EQ(e->joinChannel(nullptr, "1", nullptr, 5), 0);
  ASSERT_TRUE(silent.WaitConnections(3));
  // Release cancels the pending attempt before joining the worker thread, so it need not wait for
  // the attempt's time limit.
  Release(e);
}

// The devices a program hands the stand-in, as the assistant hands the capture library's inputs.
class ProgramDevices final : public roomwire::IRecordingDeviceSource {
 public:
  std::vector<roomwire::RecordingDevice> ListRecordingDevices() const override { return {{"Built-in Mic", "hw:0"}}; }
};

// Collects the names in list order and checks that every index below the count is accepted.
std::vector<std::string> Names(IAudioDeviceCollection* list) {
  std::vector<std::string> names;
  char name[512], id[512];
  for (int i = 0; i < list->getCount(); ++i) {
    EXPECT_EQ(list->getDevice(i, name, id), 0);
    names.push_back(name);
  }
  return names;
}

TEST_F(AgoraStandin, ListsTheProgramsDevicesThenTheSettingsDevicesAndRecordsChoices) {
  WriteSettings(",\"recordingDevices\":[\"Desk Mic\",\"USB Mic 2\"]");
  Peer p(0);
  IRtcEngine* e = Make(p);
  void* q = nullptr;
  ASSERT_EQ(e->queryInterface(AGORA_IID_AUDIO_DEVICE_MANAGER, &q), 0);
  auto* manager = static_cast<IAudioDeviceManager*>(q);
  IAudioDeviceCollection* list = manager->enumerateRecordingDevices();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Desk Mic", "USB Mic 2"})) << "no program devices handed in";
  list->release();

  ProgramDevices program;
  agora_standin_set_recording_devices(&program);
  list = manager->enumerateRecordingDevices();
  // The source is process-wide and points to a local object, so it is withdrawn at once. The
  // collection holds its own device list and stays usable.
  agora_standin_set_recording_devices(nullptr);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Built-in Mic", "Desk Mic", "USB Mic 2"}));
  char name[512], id[512];
  const int last = list->getCount() - 1;
  EXPECT_EQ(list->setDevice("hw:0"), 0);
  // With three devices the last index is 2, so index 3 is the first one refused.
  EXPECT_EQ(list->getDevice(last + 1, name, id), -ERR_INVALID_ARGUMENT);
  EXPECT_EQ(list->setDevice("no such id"), -ERR_INVALID_ARGUMENT);
  EXPECT_EQ(list->setDevice("setting:Desk Mic"), 0);
  EXPECT_EQ(list->setApplicationVolume(204), 0);
  // Volumes run from 0 to 255. The refused 256, like the unknown device id above, must leave the
  // earlier choice in the record, which is checked below.
  EXPECT_EQ(list->setApplicationVolume(256), -ERR_INVALID_ARGUMENT);
  list->release();
  EXPECT_EQ(Params(e)->setBool("rtc.audio.mute_peers", true), 0);
  EXPECT_EQ(Params(e)->setParameters("{\"che.audio.playout.uid.volume\": {\"uid\":7,\"volume\":30}}"), 0);
  EXPECT_NE(Params(e)->setParameters("not json"), 0);
  AgoraStandinRecord record;
  agora_standin_record(e, &record);
  EXPECT_EQ(record.recordingDeviceId, "setting:Desk Mic");
  EXPECT_EQ(record.applicationVolume, 204);
  EXPECT_TRUE(record.peersMuted);
  EXPECT_EQ(record.userVolumes[7], 30);
  Release(e);
}

}  // namespace
