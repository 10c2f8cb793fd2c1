// The stream manager with its real frame thread, frame channel, capture library and face kit: the
// picture it writes, its output formats and layouts, meetings without a backend, the members and
// their display order, the guidance rectangles and the camera states.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "capture/capture.h"
#include "core/CStreamManager.h"
#include "gdiplus/PictureConvert.h"
#include "protocol/LayoutCodes.h"
#include "tests/AssistantTestEnv.h"
#include "tests/ChannelReader.h"
#include "win32/base.h"

namespace {

using channel_test::ChannelReader;
using channel_test::Frame;

// Drives a CStreamManager through its public calls and checks it by its getters, by the lines
// caught in output_ and, in the first test, by frames read back from the channel. SetUp starts the
// capture after the base environment and before a test builds its manager, so the message counts
// cover that manager's whole life. A manager is a local of the test body and is destroyed before
// TearDown, which drops the capture first and the environment last.
class StreamManagerTest : public AssistantTestEnv {
 protected:
  void SetUp() override {
    AssistantTestEnv::SetUp();
    output_ = std::make_unique<OutputCapture>();
  }
  void TearDown() override {
    output_.reset();
    AssistantTestEnv::TearDown();
  }
  std::unique_ptr<OutputCapture> output_;
};

TEST_F(StreamManagerTest, ANewStreamManagerWritesTheDefaultPictureAtFifteenFramesASecond) {
  std::vector<uint8_t> expected;
  int w = 0, h = 0;
  ASSERT_TRUE(LoadPictureAsBgr24BottomUp(Utf8ToWide(Win32ExecutableDir() + "/Skin/img/AssistDefault.png").c_str(),
                                         &expected, &w, &h));
  CStreamManager manager;
  ChannelReader reader;
  Frame frame;
  ASSERT_TRUE(reader.WaitFrame([](const Frame&) { return true; }, &frame, static_cast<uint64_t>(getpid())));
  EXPECT_EQ(frame.Width(), 540);
  EXPECT_EQ(frame.Height(), 960);
  // Both sides are bottom-up 24-bit rows. A row of 540 pixels takes 1620 bytes, a multiple of
  // four, so there is no padding to differ.
  EXPECT_EQ(frame.pixels, expected);
  // Paced at 15 frames a second.
  const std::vector<uint64_t> ticks = reader.WriteTicks(10);
  // Only a lower bound is checked, so a slow machine cannot fail it. The integer division makes
  // the step 66 ms.
  EXPECT_GE(channel_test::Span(ticks), channel_test::PacedSpan(ticks.size(), 1000 / 15));
  EXPECT_EQ(manager.GetState(), 0);
  EXPECT_EQ(manager.GetLayout(), 2);
}

TEST_F(StreamManagerTest, OutputFormatsAndLayoutUsersFollowTheirTables) {
  CStreamManager manager;
  // A size without a match is replaced as a whole: 1280x720 is stored as 640x480. The rate is
  // rounded to a step instead of being refused: -5, 0 and 20 give 15, 21 and 25 give 30, and 51
  // gives 60.
  const struct {
    int width, height, fps;
    int storedWidth, storedHeight, storedFps;
  } formats[] = {
      {1280, 720, 25, 640, 480, 30},    {360, 640, 0, 360, 640, 15},    {1920, 1440, 51, 1920, 1440, 60},
      {1080, 1920, 20, 1080, 1920, 15}, {720, 1280, 21, 720, 1280, 30}, {540, 960, -5, 540, 960, 15},
  };
  for (const auto& f : formats) {
    manager.SetOutputResolution(f.width, f.height, f.fps);
    int w = 0, h = 0, fps = 0;
    manager.GetOutputResolution(&w, &h, &fps);
    EXPECT_EQ(w, f.storedWidth) << f.width << "x" << f.height;
    EXPECT_EQ(h, f.storedHeight);
    EXPECT_EQ(fps, f.storedFps) << f.fps;
  }
  EXPECT_EQ(output_->Count("没有匹配的视频格式，以默认的格式：640x480 输出"), 1);

  // The layout is stored as given, but the user count depends on it: layout 1 keeps 2 and turns 3
  // into 4, layout 2 turns 4 into 1, and layout 7 keeps its 3.
  const struct {
    int layout, users, stored;
  } layouts[] = {{1, 3, 4}, {1, 2, 2}, {0, 1, 4}, {2, 4, 1}, {3, 4, 2}, {4, 1, 4}, {7, 3, 3}};
  for (const auto& l : layouts) {
    manager.SetLayout(l.layout, l.users);
    EXPECT_EQ(manager.GetLayout(), l.layout);
    EXPECT_EQ(manager.GetLayoutUsers(), l.stored) << l.layout << "/" << l.users;
  }
}

TEST_F(StreamManagerTest, WithoutABackendAJoinFailsAndLeavesTheStateAsItWas) {
  CStreamManager manager;
  // The running camera gives state 1, so a failed join that reset the state to 0 would show.
  ASSERT_TRUE(manager.OpenCamera(cap::kTestPatternCameraName));
  ASSERT_EQ(manager.GetState(), 1);
  for (int vendor : {2}) {
    // Creation answers true even here, so its result does not tell whether a backend exists; the
    // refused profiles below do.
    EXPECT_TRUE(manager.CreateMeetingManager(vendor, false));
    EXPECT_FALSE(manager.SetVideoProfile(240, 424, 15, 260));
    EXPECT_FALSE(manager.SetAudioProfile(2, 56, 0));
    manager.SetAudioDevice("mic");
    manager.SetRemoteAudioVolume(0, 50);
    manager.JoinMeeting("room", 7);
    EXPECT_FALSE(manager.IsInMeeting());
    EXPECT_EQ(manager.GetState(), 1);
    EXPECT_EQ(manager.GetUserCount(), 0);
    EXPECT_EQ(manager.GetMasterUserIndex(), -1);
  }
  EXPECT_EQ(output_->Count("failed to join meeting(room.7)"), 1);
  // Each call breaks one precondition: an empty room, a zero uid, a null room. They are reported
  // by a message of their own, not as a failed join.
  manager.JoinMeeting("", 7);
  manager.JoinMeeting("room", 0);
  manager.JoinMeeting(nullptr, 7);
  EXPECT_EQ(output_->Count("invalid meeting params"), 3);
  EXPECT_TRUE(manager.CreateMeetingManager(2, false));
  // One message from the loop and one from the call just above.
  EXPECT_EQ(output_->Count("unknown vender"), 2);
  manager.LeaveMeeting();
  EXPECT_EQ(manager.GetState(), 1) << "the camera still runs";
  manager.CloseCamera();
  manager.LeaveMeeting();
  EXPECT_EQ(manager.GetState(), 0);
}

TEST_F(StreamManagerTest, MembersAndTheirDisplayOrder) {
  CStreamManager manager;
  EXPECT_EQ(manager.GetMasterUserIndex(), -1);
  manager.AddRemoteUser(11);
  manager.SetMasterUser(0);  // one member: nothing changes
  EXPECT_EQ(manager.GetDisplayOrder(), (std::vector<uint32_t>{11}));
  manager.AddRemoteUser(22);
  manager.AddRemoteUser(33);
  manager.AddRemoteUser(22);  // already a member
  EXPECT_EQ(manager.GetUserCount(), 3);
  EXPECT_EQ(manager.GetDisplayUserCount(), 3);

  // The first entry of the display order goes to the end and 22 moves up to the front. The users
  // list keeps its joining order, so the master's index there is 1, not 0.
  manager.SetMasterUser(0);
  EXPECT_EQ(manager.GetDisplayOrder(), (std::vector<uint32_t>{22, 33, 11}));
  EXPECT_EQ(manager.GetMasterUserIndex(), 1) << "22 is second in the users list";
  // Even a member's uid, 33, moves nothing here, just like the unknown 99.
  manager.SetMasterUser(33);
  manager.SetMasterUser(99);
  EXPECT_EQ(manager.GetDisplayOrder(), (std::vector<uint32_t>{22, 33, 11}));

  EXPECT_EQ(manager.GetUserAt(-1), 0u);
  EXPECT_EQ(manager.GetUserAt(3), 0u);
  EXPECT_EQ(manager.GetUserAt(2), 33u);
  manager.RemoveRemoteUser(44);  // not a member: the lists stay
  manager.RemoveRemoteUser(22);
  EXPECT_EQ(manager.GetDisplayOrder(), (std::vector<uint32_t>{33, 11}));
  EXPECT_EQ(manager.GetUserCount(), 2);
}

TEST_F(StreamManagerTest, GuidanceRectanglesAreCutAtTheOutputAndOnlyFourIndexesExist) {
  CStreamManager manager;
  manager.AddRemoteUser(11);
  manager.AddRemoteUser(22);
  manager.SetLayout(COHOST_LAYOUT_PIP, 4);
  manager.SetGuidance(true);
  GuidanceRectRecord record;
  record.index = 0;
  record.visible[0] = 1;
  record.x = 500;
  record.y = 0;
  record.w = 100;
  record.h = 100;
  // The rectangle spans x 500 to 600 on a 540 wide output, so 40 columns remain. Its top is turned
  // into a bottom-up row: 960 - 0 - 100 = 860.
  manager.SetGuidanceRect(&record);
  std::vector<UserRect> rects = manager.GetCurrentRects();
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[0].w, 40);
  EXPECT_EQ(rects[0].y, 860) << "counted in buffer rows";
  EXPECT_EQ(rects[0].kind, 3) << "uid 11 is not the local user outside a meeting";
  EXPECT_EQ(rects[2].kind, 0) << "never reported: hidden";

  // With x at 0 the record fits the output uncut, so one stored in a wrong slot from 1 to 3 would
  // show there as a width of 100.
  for (int index : {4, 5, -1}) {
    record.index = index;
    record.x = 0;
    manager.SetGuidanceRect(&record);
  }
  rects = manager.GetCurrentRects();
  ASSERT_EQ(rects.size(), 4u);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(rects[i].w, 0) << i;

  manager.SetGuidance(false);
  rects = manager.GetCurrentRects();
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[0].w, 540) << "back to the pip table";
}

TEST_F(StreamManagerTest, ACameraThatCannotOpenStillMeansPreviewUntilItIsClosed) {
  CStreamManager manager;
  // Starts from another layout, so that the change to layout 2 with one user, made even by a
  // failed open, can be seen.
  manager.SetLayout(COHOST_LAYOUT_SPLIT, 4);
  EXPECT_FALSE(manager.OpenCamera(L"No Such Camera"));
  EXPECT_EQ(manager.GetState(), 1);
  EXPECT_EQ(manager.GetLayout(), 2);
  EXPECT_EQ(manager.GetLayoutUsers(), 1);
  manager.CloseCamera();
  EXPECT_EQ(manager.GetState(), 0);
}

}  // namespace
