// The control loop's idle checks against their time-outs: the web page's silence and its eleven
// "stopped" heartbeats end the camera, the meeting and publishing; a meeting in which the streamer
// stays alone for five minutes, or which outlives its duration, is left. The core's clock stands
// still and is moved forward by the test, so every time-out comes exactly when the test says,
// however slow the machine; the page's heartbeats come through the own queue.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "LoopTestEnv.h"
#include "MeetingTestEnv.h"
#include "core/IStreamManager.h"
#include "protocol/LayoutCodes.h"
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
    core_->FreezeClockForTesting();
    // The desktop application stays silent from here on: every idle pass forgets its layout,
    // which is how Settle sees a pass go by.
    AdvanceClock(10001, 1);
  }
  virtual void PrepareWorld() {}

  // Moves the core's clock `ms` forward. With `heartbeat`, the page's heartbeat of that state is
  // handled at the new time and before the next idle pass: the clock moves while the control thread
  // is held inside a handler, and a pass is preceded by everything queued.
  void AdvanceClock(uint64_t ms, std::optional<int32_t> heartbeat) {
    output_->HoldUntilRead(kHoldLine);
    Post(MSG_VIDEO_MASTER, kHoldUid);
    ASSERT_TRUE(output_->WaitUntilHeld());
    core_->AdvanceClockForTesting(ms);
    if (heartbeat) Post(MSG_ASSISTANT_HEARTBEAT, *heartbeat);
    output_->Lines();  // lets the control thread go on
  }

  // Returns once everything posted before is handled and a whole idle pass has run after it. A
  // pass forgets the layout before its other checks, so the pass that forgets a layout handled now
  // has begun after the handling, and the one that forgets it next began after that pass ended.
  // The layout comes as the desktop application sends it, to be set on the control thread, with a
  // rectangle of its own: a forgotten layout keeps its rectangle, which tells it from one not yet
  // handled.
  void Settle() {
    CPartner& partner = CPartner::GetInstance();
    for (int pass = 0; pass < 2; ++pass) {
      PartnerLayoutRecord layout;
      layout.mode = LAYOUT_FULL;
      layout.rect = RECT{0, 0, 1, ++settles_};
      Post(MSG_PARTNER_LAYOUT, layout);
      ASSERT_TRUE(WaitFor([&] {
        RECT now{};
        return partner.GetLayout(&now) == kNoLayoutMode && now.bottom == layout.rect.bottom;
      }));
    }
  }
  int settles_ = 0;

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
  OpenCamera();  // a sign of life of the page
  core_->AdvanceClockForTesting(10000);
  Settle();
  EXPECT_EQ(streams_->GetState(), 1) << "10 s of silence are within the limit";

  core_->AdvanceClockForTesting(1);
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
  core_->AdvanceClockForTesting(20000);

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
  ASSERT_TRUE(WaitFor([&] {
    core_->GetStatus(&status);
    return status.stream_state == StatusRunning;
  })) << status.stream_state
      << " " << status.stream_error;

  core_->AdvanceClockForTesting(10001);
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

  void Join(int32_t durationSeconds) {
    MeetingJoinRecord join;
    std::strcpy(join.channel, "idle");
    join.uid = 7;
    join.duration = durationSeconds;
    join.vendor = 1;
    join.quality = 1;
    join.fps = 15;
    join.layout = COHOST_LAYOUT_FULL;
    join.user_num = 1;
    join.volume = -1;
    join.request_version = 210;
    Post(MSG_MEETING_JOIN, join);
    ASSERT_TRUE(WaitFor([&] { return streams_->GetState() == 2; })) << output_->Count("failed to join");
  }

  roomtest::Service service_;
};

TEST_F(MeetingIdleCheckTest, AMeetingAloneForFiveMinutesIsLeftAndASecondUserStartsTheTimeAgain) {
  Join(3600);
  Settle();  // alone from here on
  AdvanceClock(200000, 1);
  // A co-host comes and goes: the pass that sees two users starts the alone time again.
  Post(MSG_REMOTE_USER_JOIN, int32_t{9});
  Settle();
  Post(MSG_REMOTE_USER_LEAVE, int32_t{9});
  AdvanceClock(300000, 1);
  Settle();
  EXPECT_EQ(streams_->GetState(), 2) << "alone for 300 s since the co-host left: within the limit";
  EXPECT_EQ(output_->Count(kAlone), 0);

  AdvanceClock(1, 1);
  ASSERT_TRUE(WaitFor([&] { return streams_->GetState() == 0; }));
  EXPECT_EQ(output_->Count(kAlone), 1);
  EXPECT_EQ(output_->Count(kWebTimeout), 0);
  EXPECT_EQ(output_->Count(kMeetingTimeout), 0);
}

TEST_F(MeetingIdleCheckTest, AMeetingEndsWithItsDurationAndWithThePagesSilence) {
  Join(60);
  AdvanceClock(60000, 1);
  Settle();
  EXPECT_EQ(streams_->GetState(), 2) << "60 s are within 60 s";
  AdvanceClock(1, 1);
  ASSERT_TRUE(WaitFor([&] { return streams_->GetState() == 0; }));
  EXPECT_EQ(output_->Count(kMeetingTimeout), 1);

  Join(0);  // over as soon as any time has passed
  Settle();
  EXPECT_EQ(streams_->GetState(), 2);
  AdvanceClock(1, 1);
  ASSERT_TRUE(WaitFor([&] { return streams_->GetState() == 0; }));
  EXPECT_EQ(output_->Count(kMeetingTimeout), 2);

  Join(-1);  // no time left, not the longest time
  Settle();
  EXPECT_EQ(streams_->GetState(), 2);
  AdvanceClock(1, 1);
  ASSERT_TRUE(WaitFor([&] { return streams_->GetState() == 0; }));
  EXPECT_EQ(output_->Count(kMeetingTimeout), 3);

  Join(3600);
  core_->AdvanceClockForTesting(10001);
  ASSERT_TRUE(WaitFor([&] { return streams_->GetState() == 0; }));
  EXPECT_EQ(output_->Count(kWebTimeout), 1);
  EXPECT_EQ(output_->Count(kAlone), 0);
}

}  // namespace
