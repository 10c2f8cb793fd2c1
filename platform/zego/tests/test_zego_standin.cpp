// The stand-in live-room SDK (one per process) against a room service of the test's own; its peers
// are plain room clients, so what it sends and raises is seen byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "RoomServiceFixture.h"
#include "zego/ZegoLiveRoom.h"
#include "zego/ZegoStandin.h"

using namespace ZEGO::LIVEROOM;
using namespace roomtest;

namespace {

// Polls `done` until it holds; a bound far above any working wait, so a fault fails instead of hanging.
bool WaitFor(const std::function<bool()>& done) {
  // The deadline is on steady_clock, so a change of the system time neither shortens nor stretches
  // the wait. The condition is tested before the deadline in each round, so one that already holds
  // returns without a sleep.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Records room events and remote pictures (their first pixel), and serves as the capture factory
// and device, remembering the client the SDK starts it with.
class Peer : public IRoomCallback,
             public IZegoVideoRenderCallback,
             public AVE::VideoCaptureFactory,
             public AVE::VideoCaptureDevice {
 public:
  // Flattens the whole callback into one line, so a single string comparison checks error, room,
  // stream order and extra info together: error 0, room 88 and one stream of user 5 tagged windows
  // become "login 0 88 5[windows]".
  void OnLoginRoom(int error, const char* room, const ZegoStreamInfo* streams, unsigned count) override {
    std::string e = "login " + std::to_string(error) + " " + room;
    for (unsigned i = 0; i < count; ++i)
      e += std::string(" ") + streams[i].szStreamId + "[" + streams[i].szExtraInfo + "]";
    Push(e);
  }
  void OnLogoutRoom(int error, const char* room) override { Push("logout " + std::to_string(error) + " " + room); }
  void OnKickOut(int reason, const char* room) override { Push("kick " + std::to_string(reason) + " " + room); }
  void OnDisconnect(int, const char* room) override { Push(std::string("disconnect ") + room); }
  // One event for each stream, so a test can wait for a single stream even when several arrive in
  // one call.
  void OnStreamUpdated(int type, ZegoStreamInfo* s, unsigned count, const char*) override {
    for (unsigned i = 0; i < count; ++i)
      Push("stream " + std::to_string(type) + " " + s[i].szStreamId + "[" + s[i].szExtraInfo + "]");
  }
  void OnStreamExtraInfoUpdated(ZegoStreamInfo*, unsigned, const char*) override {}
  // Reads the first four bytes unchecked, so a picture needs at least one 4-byte pixel. The event
  // holds id, size, byte count, first stride and first pixel in hex: a 2x1 picture has 2 * 4 = 8
  // bytes and a stride of 8, giving "picture 9 2x1 8 8 ccbbaadd".
  void OnVideoDataCallback(const unsigned char* p, unsigned n, const char* id, int w, int h, int strides[4]) override {
    char px[32];
    std::snprintf(px, sizeof(px), "%02x%02x%02x%02x", p[0], p[1], p[2], p[3]);
    Push(std::string("picture ") + id + " " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(n) +
         " " + std::to_string(strides[0]) + " " + px);
  }
  void OnVideoDataCallback2(const unsigned char**, unsigned*, const char*, int, int, int*) override {}

  AVE::VideoCaptureDevice* Create(const char*) override { return this; }
  // Create returns this very object and the fixture owns it, so the device is only stopped here,
  // not deleted.
  void Destroy(AVE::VideoCaptureDevice* d) override { d->StopAndDeAllocate(); }
  // The client is kept for Offer to push pictures into, and the notification wakes WaitStarted.
  // Expect sleeps on the same condition variable, which is why both waits test a predicate.
  void AllocateAndStart(Client* c) override {
    std::lock_guard<std::mutex> lock(mutex_);
    client_ = c;
    cv_.notify_all();
  }
  // Destroys the client at most once per start: the pointer is cleared under the same lock, so a
  // second stop, such as the one from Destroy, finds nothing to do. The lock also keeps Offer from
  // using a client that is being destroyed. The mutex is not recursive, so the client must not
  // call back into a locking method of this object from inside its Destroy.
  void StopAndDeAllocate() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (client_) client_->Destroy();
    client_ = nullptr;
  }
  int StartCapture() override { return 0; }
  int StopCapture() override { return 0; }
  AVE::VideoBufferType SupportBufferType() override { return AVE::BUFFER_TYPE_MEM; }
  // A void pointer loses the type, and this class has several bases at different addresses.
  // Casting to the interface first makes the pointer address that base, so a cast back to it is
  // valid.
  void* GetInterface() override { return static_cast<AVE::SupportsVideoCapture*>(this); }
  int SetFrameRate(int) override { return 0; }
  int SetResolution(int, int) override { return 0; }
  int SetFrontCam(int) override { return 0; }
  int SetView(void*) override { return 0; }
  int SetViewMode(int) override { return 0; }
  int SetViewRotation(int) override { return 0; }
  int SetCaptureRotation(int) override { return 0; }
  int StartPreview() override { return 0; }
  int StopPreview() override { return 0; }
  int EnableTorch(bool) override { return 0; }
  int TakeSnapshot() override { return 0; }
  int SetPowerlineFreq(unsigned) override { return 0; }

  // Offers a picture while the device is started; false when it is not.
  bool Offer(const std::vector<uint8_t>& picture, int w, int h, AVE::VideoPixelFormat format) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!client_) return false;
    AVE::VideoCaptureFormat f;
    f.width = w;
    f.height = h;
    // Four bytes a pixel with no padding between rows, so a width of 4 gives a stride of 16. Only
    // packed 32-bit formats fit this.
    f.strides[0] = w * 4;
    f.pixel_format = format;
    client_->OnIncomingCapturedData(reinterpret_cast<const char*>(picture.data()), static_cast<int>(picture.size()), f,
                                    0, 1000);
    return true;
  }
  // Offer returns false until the SDK has called AllocateAndStart, so a test waits here before its
  // first picture.
  bool WaitStarted() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(60), [this] { return client_ != nullptr; });
  }
  // Waits for `event`, skipping others; false when it does not come.
  bool Expect(const std::string& event) {
    // Events are consumed in the order they were raised, so successive calls must name them in
    // that order: one skipped here can no longer be found by a later call. The 60 seconds start
    // again with each wait, so they bound the silence between events, not the whole call.
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (!events_.empty()) {
        const std::string e = events_.front();
        events_.pop_front();
        if (e == event) return true;
        // Skipped events are kept for Count. The matching one has already been popped and goes to
        // neither list, so Count does not include it.
        seen_.push_back(e);
      }
      if (!cv_.wait_for(lock, std::chrono::seconds(60), [this] { return !events_.empty(); })) return false;
    }
  }
  // Every event so far (skipped or not yet read) that starts with `prefix`.
  int Count(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    // Searching backwards from position 0 can match only at the start of the string, which makes
    // this a prefix test.
    for (auto* list : {&seen_, &events_})
      for (const auto& e : *list) n += e.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  // Expect sleeps until something is pushed, so an event it waits for has to come from another
  // thread; the lock guards both event lists between them.
  void Push(const std::string& e) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(e);
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> events_, seen_;
  // Guarded by mutex_, and set only between AllocateAndStart and StopAndDeAllocate; null means the
  // device is not started.
  Client* client_ = nullptr;
};

// The devices a program hands the stand-in, as the assistant hands the capture library's inputs.
class ProgramDevices final : public roomwire::IRecordingDeviceSource {
 public:
  std::vector<roomwire::RecordingDevice> ListRecordingDevices() const override { return {{"Built-in Mic", "hw:0"}}; }
};

// Gives each test its own service and peer, while the SDK is shared by the process. SetUp only
// writes the settings; a test calls Init itself, so it can first point the settings at another
// port.
class ZegoStandin : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a service.
  void SetUp() override {
    ASSERT_GT(service_.port(), 0);
    WriteSettings(service_.port());
  }
  // The SDK reads the per-user settings file at its initialisation; it names the service's port.
  static void WriteSettings(int port) {
    const std::string path = roomwire::RoomSettings::DefaultPath();
    // An output stream creates the file but not its folders, so they have to exist first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string json = SettingsJson("127.0.0.1", port);
    // Inserts just before the last character, which must be the closing brace, with no newline
    // after it. The leading comma needs at least one member before it: {"a":1} becomes
    // {"a":1,"recordingDevices":[...]}.
    json.insert(json.size() - 1, ",\"recordingDevices\":[\"Desk Mic\",\"USB Mic 2\"]");
    // The unnamed stream is closed at the end of this statement, so the text is on disk before
    // InitSDK reads it. Opening truncates, so a second call replaces the earlier settings.
    std::ofstream(path) << json;
  }
  void Init(std::vector<uint8_t> sign = ZegoSign(), uint32_t appId = kZegoId) {
    ASSERT_TRUE(InitSDK(appId, sign.data(), static_cast<int>(sign.size())));
    SetRoomCallback(&peer_);
    SetVideoCaptureFactory(&peer_, 0);
    EnableExternalRender(true, 0);
    SetExternalRenderCallback(&peer_);
  }
  // Ends the SDK before taking the callbacks away, and does both before peer_ is destroyed, so the
  // process-wide SDK is not left with callback pointers to a dead object. Some tests have already
  // ended the SDK themselves, so UnInitSDK can run twice.
  void TearDown() override {
    UnInitSDK();
    SetRoomCallback(nullptr);
    SetExternalRenderCallback(nullptr);
  }
  static ZegoStandinRecord Record() {
    ZegoStandinRecord r;
    zego_standin_record(&r);
    return r;
  }

  Service service_;
  Peer peer_;
};

TEST_F(ZegoStandin, ReportsStreamsNotUsersAndExchangesPicturesInTheirDeclaredOrder) {
  Init();
  Member early;
  ASSERT_TRUE(early.OpenZego(service_.Settings()));
  // User 5 joins and publishes before the SDK logs in, so its stream is expected in the login's
  // own list and not as a later stream event.
  early.Join("88", 5);
  early.client.Send(roomwire::Writer(roomwire::kPublish).Text("windows").Done());
  ASSERT_TRUE(early.Next(roomwire::kJoined));

  ASSERT_TRUE(SetUser("7", "7"));
  ASSERT_TRUE(LoginRoom("88", 1, ""));
  ASSERT_TRUE(peer_.Expect("login 0 88 5[windows]"));
  // Set before publishing starts, so the tag goes out with the stream; the other member reads it
  // back below.
  ASSERT_TRUE(SetPublishStreamExtraInfo("windows", 0));
  EXPECT_FALSE(StartPublishing("7", "8", 0, nullptr)) << "only the own user id names the own stream";
  ASSERT_TRUE(StartPublishing("7", "7", 0, nullptr));
  auto added = early.Next(roomwire::kStreamAdded);
  ASSERT_TRUE(added);
  roomwire::Reader ra(added->payload.data(), added->payload.size());
  EXPECT_EQ(ra.I32(), 7);
  EXPECT_EQ(ra.Text(), "windows");

  // A member that only logs in is no stream; once it publishes (untagged) it is one.
  Member raw;
  ASSERT_TRUE(raw.OpenZego(service_.Settings()));
  raw.Join("88", 9);
  ASSERT_TRUE(raw.Next(roomwire::kJoined));
  raw.client.Send(roomwire::Writer(roomwire::kPublish).Text("").Done());
  ASSERT_TRUE(peer_.Expect("stream 2001 9[]"));
  // Expect removed the event of user 9, and Count sees what was skipped or is still unread. Zero
  // therefore means that neither the bare join of 9 nor the streams of 5 and 7 raised such an
  // event.
  EXPECT_EQ(peer_.Count("stream 2001 "), 0) << "no other stream was raised";

  // The declared RGBA goes out as it is; the peer's RGBA arrives as BGRA, only for played streams.
  ASSERT_TRUE(peer_.WaitStarted());
  // 4 x 2 pixels of 4 bytes, 32 bytes in all.
  std::vector<uint8_t> mine(4 * 2 * 4);
  for (size_t i = 0; i < mine.size(); i += 4)
    mine[i] = 0x11, mine[i + 1] = 0x22, mine[i + 2] = 0x33, mine[i + 3] = 0xff;
  ASSERT_TRUE(peer_.Offer(mine, 4, 2, AVE::PIXEL_FORMAT_RGBA32));
  auto frame = raw.Next(roomwire::kRemoteFrame);
  ASSERT_TRUE(frame);
  // The reader walks the payload front to back, so these reads must keep the order of the message:
  // sender, format, width, height, then the bytes.
  roomwire::Reader rf(frame->payload.data(), frame->payload.size());
  EXPECT_EQ(rf.I32(), 7);
  EXPECT_EQ(rf.U32(), roomwire::kFormatRgba);
  EXPECT_EQ(rf.I32(), 4);
  EXPECT_EQ(rf.I32(), 2);
  size_t n = 0;
  const uint8_t* bytes = rf.Bytes(&n);
  // Fatal on purpose: the next line builds a vector from this many bytes.
  ASSERT_EQ(n, mine.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + n), mine);

  // Bytes 0 and 2 of each pixel change places on arrival while 1 and 3 stay, so aa bb cc dd is
  // expected as cc bb aa dd.
  const std::vector<uint8_t> theirs = {0xaa, 0xbb, 0xcc, 0xdd, 0, 0, 0, 0};
  ASSERT_TRUE(StartPlayingStream("9", nullptr, nullptr));
  raw.client.Send(roomwire::Writer(roomwire::kFrame)
                      .U32(roomwire::kFormatRgba)
                      .I32(2)
                      .I32(1)
                      .Bytes(theirs.data(), theirs.size())
                      .Done());
  EXPECT_TRUE(peer_.Expect("picture 9 2x1 8 8 ccbbaadd"));

  // Leaving: the others see the stream go; the leaver's own logout is confirmed.
  ASSERT_TRUE(StopPublishing(0, nullptr, 0));
  ASSERT_TRUE(LogoutRoom());
  EXPECT_TRUE(peer_.Expect("logout 0 88"));
  auto removed = raw.Next(roomwire::kStreamRemoved);
  ASSERT_TRUE(removed);
  EXPECT_EQ(roomwire::Reader(removed->payload.data(), removed->payload.size()).I32(), 7);
  // Polled because the confirmed logout does not show that capture has already stopped.
  EXPECT_TRUE(WaitFor([] { return !Record().captureStarted; }));
}

TEST_F(ZegoStandin, AWrongAppIdOrSignFailsTheLogin) {
  std::vector<uint8_t> wrong = ZegoSign();
  // Flips one bit and keeps the length, so InitSDK still accepts the sign and the error appears
  // only at login.
  wrong[31] ^= 1;
  const struct {
    const char* what;
    std::vector<uint8_t> sign;
    uint32_t appId;
  } cases[] = {{"sign", wrong, kZegoId}, {"app id", ZegoSign(), kZegoId + 1}};
  for (const auto& c : cases) {
    Init(c.sign, c.appId);
    ASSERT_TRUE(SetUser("3", "3"));
    ASSERT_TRUE(LoginRoom("1", 1, ""));
    EXPECT_TRUE(peer_.Expect("login 10000105 1")) << c.what;
    // Ends the SDK so that the next case starts it with its own sign and app id.
    UnInitSDK();
  }
  // One byte short of the signs above, and refused by InitSDK itself, before any login.
  std::vector<uint8_t> shortSign(31, 0);
  EXPECT_FALSE(InitSDK(kZegoId, shortSign.data(), 31));
}

TEST_F(ZegoStandin, AServiceThatNeverAnswersFailsTheLoginAfterABoundAndALogoutEndsTheAttempt) {
  SilentService silent;
  ASSERT_GT(silent.port(), 0);
  // Replaces the port SetUp wrote; it has to come before Init, which is when the settings are
  // read.
  WriteSettings(silent.port());
  Init();
  ASSERT_TRUE(SetUser("40", "40"));
  // A logout while the connection is being made is confirmed at once.
  ASSERT_TRUE(LoginRoom("9", 1, ""));
  // Makes sure the attempt has reached the service, so the logout meets a connection under way.
  ASSERT_TRUE(silent.WaitConnections(1));
  ASSERT_TRUE(LogoutRoom());
  EXPECT_TRUE(peer_.Expect("logout 0 9"));
  // Left alone, the attempt fails the login once its bound has passed.
  ASSERT_TRUE(LoginRoom("9", 1, ""));
  // The SDK's own bound has to be shorter than the 60 seconds Expect waits.
  EXPECT_TRUE(peer_.Expect("login 10000106 9"));
  // Nor does an attempt under way hold up the end of the SDK.
  ASSERT_TRUE(LoginRoom("9", 1, ""));
  // The count runs over the whole test: the login that was logged out, the one that timed out, and
  // this one.
  ASSERT_TRUE(silent.WaitConnections(3));
  EXPECT_TRUE(UnInitSDK());
}

TEST_F(ZegoStandin, ASecondLoginWithTheSameUserKicksAndADroppedConnectionDisconnects) {
  Init();
  ASSERT_TRUE(SetUser("21", "21"));
  ASSERT_TRUE(LoginRoom("4", 1, ""));
  ASSERT_TRUE(peer_.Expect("login 0 4"));
  Member twin;
  ASSERT_TRUE(twin.OpenZego(service_.Settings()));
  twin.Join("4", 21);
  ASSERT_TRUE(twin.Next(roomwire::kJoined));
  EXPECT_TRUE(peer_.Expect("kick " + std::to_string(roomwire::kKickSameUser) + " 4"));

  // The next login connects anew (and puts the twin out in turn); the service dropping it is a
  // disconnect.
  ASSERT_TRUE(LoginRoom("4", 1, ""));
  ASSERT_TRUE(peer_.Expect("login 0 4"));
  // The kick and the new login have been consumed by now, so a disconnect raised between them
  // would be among the skipped events.
  EXPECT_EQ(peer_.Count("disconnect"), 0) << "a kick is no disconnect";
  Member control;
  ASSERT_TRUE(control.OpenZego(service_.Settings()));
  // Names the member by user id and room. The login above was awaited first, so user 21 in room 4
  // is the SDK's connection again and not the twin.
  control.client.Send(roomwire::Writer(roomwire::kControl).U32(roomwire::kControlDropMember).I32(21).Text("4").Done());
  EXPECT_TRUE(peer_.Expect("disconnect 4"));
}

TEST_F(ZegoStandin, AnUnconfirmedLogoutRaisesNothingAndDevicesAndSettersAreRecorded) {
  Init();
  ASSERT_TRUE(SetUser("30", "30"));
  ASSERT_TRUE(LoginRoom("6", 1, ""));
  ASSERT_TRUE(peer_.Expect("login 0 6"));
  Member control;
  ASSERT_TRUE(control.OpenZego(service_.Settings()));
  control.client.Send(roomwire::Writer(roomwire::kControl).U32(roomwire::kControlWithholdLeft).I32(1).Text("").Done());
  control.Join("6", 31);  // once its join is answered, the switch before it is in force
  ASSERT_TRUE(control.Next(roomwire::kJoined));
  ASSERT_TRUE(LogoutRoom());
  // Seeing the member leave proves the service handled the logout, so the missing event below is
  // not just a slow one. This is why 31 had to be in the room.
  ASSERT_TRUE(control.Next(roomwire::kMemberLeft));
  EXPECT_EQ(peer_.Count("logout"), 0);
  EXPECT_TRUE(LoginRoom("6", 1, "")) << "a leave never confirmed does not block the next login";
  ASSERT_TRUE(peer_.Expect("login 0 6"));

  const auto names = [] {
    int count = 0;
    ZEGO::AV::DeviceInfo* list = GetAudioDeviceList(ZEGO::AV::AudioDevice_Input, count);
    std::vector<std::string> found;
    for (int i = 0; i < count; ++i) found.push_back(list[i].szDeviceName);
    // The names were copied into strings above, so the list can be released before they are
    // returned.
    FreeDeviceList(list);
    return found;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"Desk Mic", "USB Mic 2"})) << "no program devices handed in";
  ProgramDevices program;
  zego_standin_set_recording_devices(&program);
  // The program's devices come first, then those of the settings file in their order there.
  EXPECT_EQ(names(), (std::vector<std::string>{"Built-in Mic", "Desk Mic", "USB Mic 2"}));
  EXPECT_TRUE(SetAudioDevice(ZEGO::AV::AudioDevice_Input, "hw:0"));
  // The source is a local of this test, so it is also detached before it goes out of scope.
  zego_standin_set_recording_devices(nullptr);
  EXPECT_FALSE(SetAudioDevice(ZEGO::AV::AudioDevice_Input, "hw:0")) << "gone with the program's source";
  // A device from the settings file is addressed by "setting:" followed by its name.
  EXPECT_TRUE(SetAudioDevice(ZEGO::AV::AudioDevice_Input, "setting:USB Mic 2"));
  EXPECT_FALSE(SetAudioDevice(ZEGO::AV::AudioDevice_Input, "no such id"));
  SetAudioDeviceMode(1);
  EXPECT_TRUE(SetPlayVolume(50, nullptr));
  EXPECT_TRUE(SetPlayVolume(20, "31"));
  EXPECT_FALSE(SetPlayVolume(101, nullptr));
  EXPECT_TRUE(SetVideoEncodeResolution(540, 960, 0));
  EXPECT_FALSE(SetVideoFPS(0, 0));
  const ZegoStandinRecord r = Record();
  // The refused id after it left the last accepted device in place.
  EXPECT_EQ(r.audioDeviceId, "setting:USB Mic 2");
  EXPECT_EQ(r.audioDeviceMode, 1);
  // A volume set without a stream id is recorded under the empty key, and the refused 101 did not
  // replace the 50. A missing key would make at() throw and fail the test.
  EXPECT_EQ(r.playVolumes.at(""), 50);
  EXPECT_EQ(r.playVolumes.at("31"), 20);
  EXPECT_EQ(r.encodeWidth, 540);
  EXPECT_EQ(r.encodeHeight, 960);
}

}  // namespace
