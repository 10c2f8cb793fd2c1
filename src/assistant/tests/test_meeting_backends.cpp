// What both co-hosting backends share: the factory that replaces one backend by the next, the 60 s
// purge of remote users whose pictures stopped, and the debug copies of the pictures sent and
// received. The backends' data managers are handed pictures as their SDKs hand them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MeetingTestEnv.h"
#include "core/CAgoraMeetingDataManager.h"
#include "core/CAgoraMeetingManager.h"
#include "core/CAgoraObject.h"
#include "core/CMeetingManagerFactory.h"
#include "core/CZegoMeetingDataManager.h"
#include "core/CZegoMeetingManager.h"
#include "zego/ZegoStandin.h"

using namespace roomtest;

namespace {

int DibStride(int width) { return ((24 * width + 31) / 32) * 4; }

// A remote picture of w x h in the form each SDK hands it over, given to the data manager.
void FeedAgora(IMeetingDataManager* data, int uid, int w, int h, int yStride) {
  std::vector<uint8_t> y(static_cast<size_t>(yStride) * h, 100), u(static_cast<size_t>(w / 2) * (h / 2), 128),
      v(u.size(), 128);
  for (int row = 0; row < h; ++row) y[static_cast<size_t>(row) * yStride] = static_cast<uint8_t>(row);
  agora::media::VideoFrame frame;
  frame.width = w;
  frame.height = h;
  frame.yStride = yStride;
  frame.uStride = frame.vStride = w / 2;
  frame.yBuffer = y.data();
  frame.uBuffer = u.data();
  frame.vBuffer = v.data();
  frame.renderTimeMs = 1234;
  dynamic_cast<CAgoraMeetingDataManager*>(data)->onRenderVideoFrame(static_cast<unsigned>(uid), frame);
}

void FeedZego(IMeetingDataManager* data, int uid, int w, int h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 200);
  int strides[4] = {w * 4, 0, 0, 0};
  dynamic_cast<CZegoMeetingDataManager*>(data)->OnVideoDataCallback(rgba.data(), static_cast<unsigned>(rgba.size()),
                                                                    std::to_string(uid).c_str(), w, h, strides);
}

struct Backend {
  const char* name;
  int vendor;
  void (*feed)(IMeetingDataManager*, int uid);
  void (*advance)(IMeetingDataManager*, int64_t seconds);
};
const Backend kBackends[] = {
    {"agora", MEETING_VENDER_AGORA, [](IMeetingDataManager* d, int uid) { FeedAgora(d, uid, 8, 8, 8); },
     [](IMeetingDataManager* d, int64_t s) { dynamic_cast<CAgoraMeetingDataManager*>(d)->AdvanceClockForTesting(s); }},
    {"zego", MEETING_VENDER_ZEGO, [](IMeetingDataManager* d, int uid) { FeedZego(d, uid, 8, 8); },
     [](IMeetingDataManager* d, int64_t s) { dynamic_cast<CZegoMeetingDataManager*>(d)->AdvanceClockForTesting(s); }},
};

class MeetingBackendsTest : public MeetingTestEnv {
 protected:
  void TearDown() override {
    // Whatever backend the test made last goes with an unknown vendor's request.
    CMeetingManagerFactory::CreateMeetingManager(-1);
    MeetingTestEnv::TearDown();
  }
  static bool Draw(IMeetingDataManager* data, int uid) {
    std::vector<uint8_t> out(static_cast<size_t>(DibStride(4)) * 4, 0);
    return data->GetRemoteUserFrame(out.data(), 4, 4, 0, 0, 4, 4, uid);
  }
  static int ZegoCount(const std::string& callback) {
    ZegoStandinRecord r;
    zego_standin_record(&r);
    return static_cast<int>(std::count(r.callbacks.begin(), r.callbacks.end(), callback));
  }
};

// Creating a backend destroys the one before (it leaves its room and releases its service first);
// an unknown vendor makes none, and still destroys the one before.
TEST_F(MeetingBackendsTest, ANewBackendReplacesTheOneBefore) {
  OutputCapture output;
  Member peer;
  ASSERT_TRUE(peer.OpenZego(service_.Settings()));
  peer.Join("51", 7002);
  ASSERT_TRUE(peer.Next(roomwire::kJoined));

  IMeetingManager* zego = CMeetingManagerFactory::CreateMeetingManager(MEETING_VENDER_ZEGO);
  ASSERT_NE(dynamic_cast<CZegoMeetingManager*>(zego), nullptr);
  ASSERT_TRUE(zego->Join("51", 7001));
  ASSERT_TRUE(WaitFor([] { return ZegoCount("OnLoginRoom 0 51 streams 0") == 1; }));

  IMeetingManager* agora = CMeetingManagerFactory::CreateMeetingManager(MEETING_VENDER_AGORA);
  ASSERT_NE(dynamic_cast<CAgoraMeetingManager*>(agora), nullptr);
  EXPECT_EQ(CMeetingManagerFactory::GetVendor(), MEETING_VENDER_AGORA);
  auto left = peer.Next(roomwire::kMemberLeft);
  ASSERT_TRUE(left) << "the Zego backend left its room";
  EXPECT_EQ(roomwire::Reader(left->payload.data(), left->payload.size()).I32(), 7001);
  // Its teardown came before the new backend was made.
  const std::vector<std::string> lines = output.Lines();
  auto at = [&](const std::string& text) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
  };
  EXPECT_LT(at("MEETING_VENDER_ZEGO"), at("MEETING_VENDER_AGORA"));
  ASSERT_NE(CAgoraObject::ExistingEngine(), nullptr);

  EXPECT_EQ(CMeetingManagerFactory::CreateMeetingManager(2), nullptr);
  EXPECT_EQ(output.Count("unknown vender"), 1);
  EXPECT_EQ(CAgoraObject::ExistingEngine(), nullptr) << "the Agora backend is gone all the same";
}

// A user whose pictures stopped more than 60 s ago is dropped at the next successful draw of any
// user; a failed draw purges nothing.
TEST_F(MeetingBackendsTest, RemoteUsersSilentForAMinuteArePurgedAtTheNextDraw) {
  for (const Backend& b : kBackends) {
    SCOPED_TRACE(b.name);
    IMeetingManager* manager = CMeetingManagerFactory::CreateMeetingManager(b.vendor);
    IMeetingDataManager* data = manager->GetDataManager();
    b.feed(data, 1);
    b.feed(data, 2);
    b.advance(data, 30);
    b.feed(data, 2);
    b.advance(data, 31);  // user 1 silent for 61 s, user 2 for 31 s
    EXPECT_FALSE(Draw(data, 999));
    EXPECT_TRUE(Draw(data, 1)) << "no purge after a failed draw";
    EXPECT_FALSE(Draw(data, 1)) << "purged after the successful one";
    EXPECT_TRUE(Draw(data, 2));
    b.advance(data, 61);
    EXPECT_TRUE(Draw(data, 2));
    EXPECT_FALSE(Draw(data, 2));
  }
}

// With "debug" -> "pictureDumpFolder" set and the folder there, every picture sent and received is
// copied into it, under the names the backends give them; without the folder nothing is written.
TEST_F(MeetingBackendsTest, PicturesSentAndReceivedAreCopiedIntoTheDumpFolderWhileItExists) {
  const std::string folder = Path("dumps");
  std::filesystem::create_directories(folder);
  WriteCredentials(kAgoraId, kZegoSignHex, "\"debug\": {\"pictureDumpFolder\": \"" + folder + "\"}");
  OutputCapture output;
  const std::vector<uint8_t> local(static_cast<size_t>(DibStride(8)) * 4, 60);

  IMeetingDataManager* data = CMeetingManagerFactory::CreateMeetingManager(MEETING_VENDER_AGORA)->GetDataManager();
  ASSERT_TRUE(data->SetVideoProfile(8, 4, 15, 300));
  ASSERT_TRUE(data->UpdateLocalUserBuffer(local.data(), 8, 4));
  std::vector<uint8_t> y(8 * 4), u(4 * 2), v(4 * 2);
  agora::media::VideoFrame out;
  out.width = 8;
  out.height = 4;
  out.yStride = 8;
  out.uStride = out.vStride = 4;
  out.yBuffer = y.data();
  out.uBuffer = u.data();
  out.vBuffer = v.data();
  out.renderTimeMs = 99;
  ASSERT_TRUE(dynamic_cast<CAgoraMeetingDataManager*>(data)->onCaptureVideoFrame(out));
  EXPECT_EQ(ReadFile(folder + "/agora_out.struct"),
            "video_frame_type=0\nwidth=8\nheight=4\nyStride=8\nuStride=4\nvStride=4\nrotation=0\nrenderTimeMs=99\n");
  EXPECT_EQ(ReadFile(folder + "/agora_out.y"), std::string(y.begin(), y.end()));
  EXPECT_EQ(ReadFile(folder + "/agora_out.u").size(), 8u);
  EXPECT_EQ(ReadFile(folder + "/agora_out.v").size(), 8u);
  EXPECT_EQ(ReadFile(folder + "/agora_out.bmp").size(), 54u + DibStride(8) * 4) << "24-bit, profile size";
  // A received picture with padded rows: its rows without the padding.
  FeedAgora(data, 5, 6, 4, 8);
  EXPECT_EQ(ReadFile(folder + "/agora_in_.struct"),
            "video_frame_type=0\nwidth=6\nheight=4\nyStride=8\nuStride=3\nvStride=3\nrotation=0\nrenderTimeMs=1234\n");
  const std::string in = ReadFile(folder + "/agora_in.y");
  ASSERT_EQ(in.size(), 24u);
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(in[row * 6], static_cast<char>(row));
    EXPECT_EQ(in[row * 6 + 1], static_cast<char>(100));
  }
  EXPECT_EQ(ReadFile(folder + "/agora_in.u").size(), 6u);

  data = CMeetingManagerFactory::CreateMeetingManager(MEETING_VENDER_ZEGO)->GetDataManager();
  ASSERT_TRUE(data->SetVideoProfile(8, 4, 15, 300));
  ASSERT_TRUE(data->UpdateLocalUserBuffer(local.data(), 8, 4));
  EXPECT_EQ(ReadFile(folder + "/zego_out_rgba.bmp").size(), 54u + 8 * 4 * 4) << "32-bit, profile size";
  FeedZego(data, 12, 4, 2);
  EXPECT_EQ(ReadFile(folder + "/zego_in_rgba.bmp").size(), 54u + 4 * 2 * 4);
  EXPECT_EQ(output.Count("zego.video.frame uid = 12"), 1);

  // Without the folder nothing is written, and the folder is not made.
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(data->UpdateLocalUserBuffer(local.data(), 8, 4));
  FeedZego(data, 12, 4, 2);
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(output.Count("zego.video.frame uid = 12"), 1);
}

}  // namespace
