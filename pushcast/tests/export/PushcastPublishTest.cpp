// End to end through the shared library: CPushcast publishes the generated test camera and tone to
// the real ffmpeg tool listening on 127.0.0.1, and the received stream is examined with ffprobe.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gdiplus/CImage.h"
#include "pushcast/CPushcast.h"
#include "support/RtmpPeer.h"

namespace {

constexpr const char* kCamera = "Test Pattern Camera";
constexpr const char* kMicrophone = "Test Tone Microphone";

// A 32-bit PNG of one opaque colour.
std::string WriteLogo(const TempFolder& dir, const char* name, int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  CImage image;
  image.Create(w, h, 32);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(image.GetPixelAddress(0, y));
    for (int x = 0; x < w; ++x) {
      row[4 * x] = b;
      row[4 * x + 1] = g;
      row[4 * x + 2] = r;
      row[4 * x + 3] = 255;
    }
  }
  const std::string path = dir / name;
  const std::wstring wide(path.begin(), path.end());
  image.Save(wide.c_str());
  return path;
}

struct StreamSettings {
  int fps = 25;
  int width = 640;
  int height = 360;
  int videoBitrate = 800000;
  int audioBitrate = 64000;
  int logoX = 330;
  int logoY = 60;
};

void StartStream(CPushcast& p, const std::string& url, const std::string& logo, const StreamSettings& s,
                 const char* camera = kCamera) {
  p.Start(camera, kMicrophone, url.c_str(), s.fps, s.fps * 2, s.width, s.height, "veryfast", s.videoBitrate,
          s.audioBitrate, logo.c_str(), logo.c_str(), logo.c_str(), s.logoX, s.logoY, "ROOM 123456", s.logoX + 5,
          s.logoY + 46, TimeDispSecond, 10, "Arial", 0xFFFFFF, 0x282828, false, false, false, s.logoX + 1, s.logoY + 26,
          LensfeedMain, false);
}

class PushcastPublish : public ::testing::Test {
 protected:
  void SetUp() override {
    if (pctest::FindProgram("ffmpeg").empty() || pctest::FindProgram("ffprobe").empty()) {
      GTEST_SKIP() << "the ffmpeg tool is not installed";
    }
  }
  TempFolder dir_;
};

TEST_F(PushcastPublish, PublishesH264AndAacWithWatermarkAndStopsCleanly) {
  const int threadsBefore = pctest::ThreadCount();
  const std::string logo = WriteLogo(dir_, "logo.png", 96, 48, 0, 128, 255);
  const std::string received = dir_ / "received.flv";
  pctest::RtmpReceiver receiver(received);
  ASSERT_TRUE(receiver.Start());

  CPushcast publisher;
  EXPECT_STREQ(publisher.GetHwCodecName(), "");
  EXPECT_EQ(publisher.GetStatus(), StatusStopped);
  StreamSettings s;
  StartStream(publisher, receiver.Url(), logo, s);
  EXPECT_NE(publisher.GetStatus(), StatusStopped);
  ASSERT_TRUE(pctest::WaitUntil([&] { return publisher.GetStatus() == StatusRunning; }, 5000));
  ASSERT_TRUE(pctest::WaitUntil([&] { return strlen(publisher.GetHwCodecName()) > 0; }, 5000));
  EXPECT_STREQ(publisher.GetHwCodecName(), "libx264");
  // About 3.5 s of stream at the asked rates (a loaded machine takes longer to get there).
  const uintmax_t enough = static_cast<uintmax_t>((s.videoBitrate + s.audioBitrate) / 8 * 3.5);
  EXPECT_TRUE(pctest::WaitUntil(
      [&] {
        std::error_code ignored;
        return std::filesystem::file_size(received, ignored) >= enough && !ignored;
      },
      60000));
  EXPECT_EQ(publisher.GetStatus(), StatusRunning);
  EXPECT_EQ(publisher.GetLastErrorCode(), ErrorNone);

  publisher.Stop();
  EXPECT_EQ(publisher.GetStatus(), StatusStopped);
  EXPECT_EQ(publisher.GetLastErrorCode(), ErrorNone);
  EXPECT_EQ(pctest::ThreadCount(), threadsBefore) << "every thread of the publisher is joined by Stop";
  ASSERT_TRUE(receiver.WaitExit(10000));

  const pctest::ProbeResult probe = pctest::Probe(received, dir_ / "probe.txt");
  EXPECT_EQ(probe.videoCodec, "h264");
  EXPECT_EQ(probe.audioCodec, "aac");
  EXPECT_EQ(probe.width, s.width);
  EXPECT_EQ(probe.height, s.height);
  EXPECT_EQ(probe.sampleRate, 44100);
  EXPECT_EQ(probe.channels, 2);
  EXPECT_EQ(probe.declaredFrameRate, std::to_string(s.fps) + "/1");
  EXPECT_GT(probe.videoSeconds, 2.5);
  // Pictures keep the camera's times: one frame apart, or whole frames apart where a busy machine
  // made the live stream drop some rather than fall behind; never anything in between. FLV times
  // are whole milliseconds.
  ASSERT_GT(probe.videoTimes.size(), 2u);
  for (size_t i = 1; i < probe.videoTimes.size(); ++i) {
    const double frames = (probe.videoTimes[i] - probe.videoTimes[i - 1]) * s.fps;
    EXPECT_GE(std::lround(frames), 1) << "packet " << i;
    EXPECT_NEAR(frames, std::round(frames), 0.0015 * s.fps) << "packet " << i;
  }
  // Each picture gets the share of the asked bit rate that one frame time gives it.
  const double bitsPerPicture = probe.videoBytes * 8 / probe.videoPackets;
  EXPECT_NEAR(bitsPerPicture, s.videoBitrate / s.fps, s.videoBitrate / s.fps * 0.35);
  printf("received %d video packets, %.2f fps, %.0f bit/s over %.2f s\n", probe.videoPackets, probe.frameRate,
         probe.videoBitrate, probe.videoSeconds);

  // The logo (scaled by 640 / 960 to 64 x 32) is opaque: its inside carries its colour.
  const std::vector<unsigned char> frame = pctest::GrabFrame(received, 2.0, dir_ / "frame.bgr");
  ASSERT_EQ(frame.size(), static_cast<size_t>(s.width * s.height * 3));
  auto at = [&](int x, int y, int c) {
    return static_cast<int>(frame[(static_cast<size_t>(y) * s.width + x) * 3 + c]);
  };
  double sum[3] = {0, 0, 0};
  int n = 0;
  for (int y = s.logoY + 6; y < s.logoY + 32 - 6; ++y) {
    for (int x = s.logoX + 6; x < s.logoX + 64 - 6; ++x, ++n) {
      for (int c = 0; c < 3; ++c) sum[c] += at(x, y, c);
    }
  }
  EXPECT_NEAR(sum[0] / n, 0, 30);
  EXPECT_NEAR(sum[1] / n, 128, 30);
  EXPECT_NEAR(sum[2] / n, 255, 30);
  // The time line (white on a one-pixel dark shadow) sits right under the logo; the test picture has
  // no white of its own there.
  int white = 0;
  for (int y = s.logoY + 32; y < s.logoY + 32 + 16; ++y) {
    for (int x = 0; x < s.width; ++x) {
      if (at(x, y, 0) > 190 && at(x, y, 1) > 190 && at(x, y, 2) > 190) ++white;
    }
  }
  EXPECT_GT(white, 40) << "time text pixels under the logo";
}

}  // namespace
