// The control loop's idle checks against their time-outs: the web page's silence and its eleven
// "stopped" heartbeats end the camera, the meeting and publishing; a meeting in which the streamer
// stays alone for five minutes, or which outlives its duration, is left. The core's clock is moved
// forward instead of waited for, while its control thread is held inside a handler, so that no
// idle pass sees a time the test did not mean; the page's heartbeats come through the own queue.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "IStreamManager.h"
#include "LoopTestEnv.h"
#include "MeetingTestEnv.h"
#include "pushcast/CPushcast.h"
#include "support/RtmpPeer.h"

namespace {

constexpr char kPattern[] = "Test Pattern Camera";
constexpr char kWebTimeout[] = "web timeout, leave meeting and close camera";
constexpr char kWebStopped[] = "web stopped, leave meeting and close camera";
constexpr char kAlone[] = "since only me in meeting, leave meeting";
constexpr char kMeetingTimeout[] = "meeting timeout.";
// A handler whose log line holds the control thread while the clock moves (no one is shown in the
// main place with this uid, so it changes nothing).
constexpr int32_t kHoldUid = 777001;
constexpr char kHoldLine[] = "set master display user 777001";

class IdleCheckTest : public LoopTestEnv {
 protected:
  void SetUp() override {
    LoopTestEnv::SetUp();
    PrepareWorld();
    StartLoop();
    streams_ = core_->GetStreamManagerForTesting();
    // The desktop application stays silent from here on: every idle pass forgets its layout,
    // which is how Settle sees a pass go by.
    AdvanceClock(10001, 1);
  }
  virtual void PrepareWorld() {}

  // Moves the core's clock `ms` forward while its control thread is held inside a handler. With
  // `heartbeat`, the page's heartbeat of that state is handled before the next idle pass (a pass is
  // preceded by everything queued), so that only the time-outs the test means come due.
  void AdvanceClock(uint64_t ms, std::optional<int32_t> heartbeat) {
    output_->HoldUntilRead(kHoldLine);
    Post(MSG_VIDEO_MASTER, kHoldUid);
    ASSERT_TRUE(output_->WaitUntilHeld());
    core_->AdvanceClockForTesting(ms);
    if (heartbeat) Post(MSG_ASSISTANT_HEARTBEAT, *heartbeat);
    output_->Lines();  // lets the control thread go on
  }

  // Returns once everything posted before is handled and a whole idle pass has run after it. A
  // pass forgets the layout before its other checks, so the pass that forgets a layout set now has
  // begun after the handling, and the one that forgets it next began after that pass ended.
  void Settle() {
    WaitHandled();
    CPartner& partner = CPartner::GetInstance();
    for (int pass = 0; pass < 2; ++pass) {
      RECT rect{0, 0, 1, 1};
      partner.SetLayout(12, &rect);
      ASSERT_TRUE(WaitFor([&] { return partner.GetLayout(nullptr) == 0; }));
    }
  }

  void Heartbeats(int count, int32_t state) {
    for (int i = 0; i < count; ++i) Post(MSG_ASSISTANT_HEARTBEAT, state);
  }

  void OpenCamera() {
    CameraOpenRecord open;
    std::strcpy(open.device, kPattern);
    open.width = 640;
    open.height = 480;
    Post(MSG_ASSISTANT_CAMERA_OPEN, open);
    ASSERT_TRUE(WaitFor([&] { return streams_->GetState() == 1; }));
  }

  IStreamManager* streams_ = nullptr;
};

TEST_F(IdleCheckTest, TheWebPagesSilenceClosesTheCameraAndIsToldOnce) {
  OpenCamera();
  AdvanceClock(1, 1);  // the page's last heartbeat
  AdvanceClock(5000, std::nullopt);
  Settle();
  EXPECT_EQ(streams_->GetState(), 1) << "5 s of silence (and the moments this test took) are within the limit";

  AdvanceClock(5001, std::nullopt);
  ASSERT_TRUE(WaitFor([&] { return streams_->GetState() == 0; }));
  Settle();
  EXPECT_EQ(output_->Count(kWebTimeout), 1) << "passes that find nothing running say nothing";
}

TEST_F(IdleCheckTest, ElevenStoppedHeartbeatsInARowEndTheCameraAndTheCountStartsAgain) {
  OpenCamera();
  Heartbeats(10, 0);
  Heartbeats(1, 1);  // a running page starts the count again
  Heartbeats(10, 0);
  Settle();
  EXPECT_EQ(streams_->GetState(), 1);

  Heartbeats(1, 0);
  ASSERT_TRUE(WaitFor([&] { return streams_->GetState() == 0; }));
  EXPECT_EQ(output_->Count(kWebStopped), 1);
  EXPECT_EQ(output_->Count(kWebTimeout), 0);

  OpenCamera();
  Heartbeats(10, 0);
  Settle();
  EXPECT_EQ(streams_->GetState(), 1) << "the count started again from 0";
}

// A stream runs on its own, the camera closed: the page's silence stops it all the same. A publishing
// request is itself a sign of life, so one made after a silence is not stopped at once.
TEST_F(IdleCheckTest, PublishingStopsWhenThePageFallsSilentWithTheCameraClosed) {
  pctest::RtmpReceiver receiver(Path("received.flv"));
  ASSERT_TRUE(receiver.Start("key"));
  AdvanceClock(20000, std::nullopt);

  PushStreamRecord push = PushRequest(receiver.Url("key"), kPattern, "Test Tone Microphone");
  push.width = 320;
  push.height = 240;
  push.video_bitrate = 300;
  Post(MSG_PUSH_STREAM_START, push);
  Settle();
  AssistantStatus status{};
  core_->GetStatus(&status);
  EXPECT_NE(status.stream_state, StatusStopped) << "a request after a silence is a sign of life";
  EXPECT_EQ(output_->Count(kWebTimeout), 0);
  EXPECT_EQ(status.state, 0);

  // The page keeps beating while the stream gets going, however long that takes here.
  int polls = 0;
  ASSERT_TRUE(WaitFor([&] {
    if (polls++ % 50 == 0) Post(MSG_ASSISTANT_HEARTBEAT, int32_t{1});
    core_->GetStatus(&status);
    return status.stream_state == StatusRunning;
  })) << status.stream_state
      << " " << status.stream_error;

  AdvanceClock(10001, std::nullopt);
  ASSERT_TRUE(WaitFor([&] {
    core_->GetStatus(&status);
    return status.stream_state == StatusStopped;
  }));
  EXPECT_TRUE(receiver.WaitExit(60000)) << "the stream ended";
  Settle();
  EXPECT_EQ(output_->Count(kWebTimeout), 1);
}

// With a room service: the Agora backend joins for real, so the stream manager is in a meeting.
class MeetingIdleCheckTest : public IdleCheckTest {
 protected:
  void PrepareWorld() override {
    ASSERT_GT(service_.port(), 0);
    WriteRoomSettings(service_);
    WriteMeetingCredentials(DataFolder(), roomtest::kAgoraId, roomtest::kZegoSignHex);
  }

  static MeetingJoinRecord JoinRecord(int32_t durationSeconds) {
    MeetingJoinRecord join;
    std::strcpy(join.channel, "idle");
    join.uid = 7;
    join.duration = durationSeconds;
    join.vendor = 1;
    join.quality = 1;
    join.fps = 15;
    join.layout = 2;
    join.user_num = 1;
    join.volume = -1;
    join.request_version = 210;
    return join;
  }
  void Join(int32_t durationSeconds) {
    Post(MSG_MEETING_JOIN, JoinRecord(durationSeconds));
    ASSERT_TRUE(WaitFor([&] { return streams_->GetState() == 2; })) << output_->Count("failed to join");
  }

  roomtest::Service service_;
};

TEST_F(MeetingIdleCheckTest, AMeetingAloneForFiveMinutesIsLeftAndASecondUserStartsTheTimeAgain) {
  Join(3600);
  AdvanceClock(200000, 1);
  // A co-host comes and goes: the pass that sees two users starts the alone time again.
  Post(MSG_REMOTE_USER_JOIN, int32_t{9});
  Settle();
  EXPECT_EQ(streams_->GetState(), 2);
  Post(MSG_REMOTE_USER_LEAVE, int32_t{9});
  AdvanceClock(200000, 1);
  Settle();
  EXPECT_EQ(streams_->GetState(), 2) << "alone for 200 s since the co-host left";
  EXPECT_EQ(output_->Count(kAlone), 0);

  AdvanceClock(100001, 1);
  ASSERT_TRUE(WaitFor([&] { return streams_->GetState() == 0; }));
  EXPECT_EQ(output_->Count(kAlone), 1);
  EXPECT_EQ(output_->Count(kWebTimeout), 0);
  EXPECT_EQ(output_->Count(kMeetingTimeout), 0);
}

TEST_F(MeetingIdleCheckTest, AMeetingEndsWithItsDurationAndWithThePagesSilence) {
  Join(60);
  AdvanceClock(50000, 1);
  Settle();
  EXPECT_EQ(streams_->GetState(), 2) << "50 s (and the time this test took) are within 60 s";
  AdvanceClock(10001, 1);
  ASSERT_TRUE(WaitFor([&] { return streams_->GetState() == 0; }));
  EXPECT_EQ(output_->Count(kMeetingTimeout), 1);

  // Over at the next pass (which may come before the test sees the meeting: the time-out's line is
  // written only in a meeting).
  MeetingJoinRecord join = JoinRecord(0);
  Post(MSG_MEETING_JOIN, join);
  ASSERT_TRUE(WaitFor([&] { return output_->Count(kMeetingTimeout) == 2; }));
  EXPECT_TRUE(WaitFor([&] { return streams_->GetState() == 0; }));

  Join(3600);
  AdvanceClock(10001, std::nullopt);
  ASSERT_TRUE(WaitFor([&] { return streams_->GetState() == 0; }));
  EXPECT_EQ(output_->Count(kWebTimeout), 1);
  EXPECT_EQ(output_->Count(kAlone), 0);
}

}  // namespace
