// CPureStreamer's media path fed directly, as the capturer's decode thread feeds it, with the real
// ffmpeg tool as the RTMP receiver on 127.0.0.1.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "src/CCyclicDataQueue.h"
#include "src/CPureStreamer.h"
#include "src/PushcastEntry.h"
#include "support/RtmpPeer.h"

namespace {

using pushcast::CPureStreamer;

// Keeps the calling thread, and every thread it starts meanwhile, on the processor it runs on.
// There a thread woken for a lock gets it only when the holder leaves it free for longer than an
// instant, as on a busy machine where the woken thread waits for a processor.
class OneProcessor {
 public:
  OneProcessor() {
    CPU_ZERO(&before_);
    sched_getaffinity(0, sizeof(before_), &before_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof(one), &one);
  }
  ~OneProcessor() { sched_setaffinity(0, sizeof(before_), &before_); }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;

 private:
  cpu_set_t before_;
};

// A streamer publishing to the ffmpeg tool listening on 127.0.0.1.
class PureStreamer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pctest::FindProgram("ffmpeg").empty()) << "the ffmpeg tool is not installed";
    pushcast::LibraryInit();
    ASSERT_TRUE(receiver_.Start());
  }
  // Starts publishing and waits until the output is open.
  void StartStreamer(int fps, int width, int height) {
    streamer_.Start(receiver_.Url().c_str(), fps, fps * 2, width, height, "veryfast", 200000, 48000);
    ASSERT_TRUE(pctest::WaitUntil([&] { return streamer_.GetState() == CPureStreamer::kRunning; }, 20000));
  }

  TempFolder dir_;
  pctest::RtmpReceiver receiver_{dir_ / "received.flv"};
  CPureStreamer streamer_;  // stops before the receiver goes
};

TEST_F(PureStreamer, PicturesGetInWhileTheEncoderWaitsForTheNextOne) {
  OneProcessor pin;
  constexpr int kFps = 25, kWidth = 160, kHeight = 120, kPictures = 100;
  StartStreamer(kFps, kWidth, kHeight);
  if (HasFatalFailure()) return;

  // Sound for longer than the pictures last, so that only the pictures decide what is encoded.
  const int samples = 44100 * (kPictures / kFps + 5);
  std::vector<float> silence(static_cast<size_t>(samples));
  const unsigned char* planes[2] = {reinterpret_cast<const unsigned char*>(silence.data()),
                                    reinterpret_cast<const unsigned char*>(silence.data())};
  streamer_.AppendAudioData(planes, 0, samples, AV_SAMPLE_FMT_FLTP, AV_CH_LAYOUT_STEREO, 44100, 1, 1000000);

  // A camera's pace: after each picture the encoder has the queue empty and waits for the next.
  std::vector<unsigned char> picture(static_cast<size_t>(pushcast::PaddedStride24(kWidth)) * kHeight, 0x80);
  std::atomic<int> appended{0};
  std::thread camera([&] {
    // The decode thread of a busy machine: it gets the processor only when nothing else wants it.
    sched_param none{};
    sched_setscheduler(0, SCHED_IDLE, &none);
    for (int i = 0; i < kPictures; ++i) {
      streamer_.AppendVideoData(picture.data(), kWidth, kHeight, pushcast::PaddedStride24(kWidth),
                                static_cast<int64_t>(i) * 1000000 / kFps, 1, 1000000);
      ++appended;
      std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kFps));
    }
  });
  EXPECT_TRUE(pctest::WaitUntil([&] { return appended.load() == kPictures; }, 30000))
      << appended.load() << " of " << kPictures << " pictures got in";
  streamer_.Stop();  // lets a held-off picture in, so the camera thread ends
  camera.join();
}

// Sound of another rate is resampled to the stream's 44100 a second before it is queued: its times
// count at that rate, so each packet of 1024 samples lasts 1024 / 44100 s and the sound keeps time
// with the pictures. Counted at the microphone's 48000, each would last 8 % too little.
TEST_F(PureStreamer, SoundOfAnotherRateKeepsItsTimeAfterResampling) {
  StartStreamer(25, 160, 120);
  if (HasFatalFailure()) return;

  constexpr int kRate = 48000, kSeconds = 3;
  std::vector<float> silence(static_cast<size_t>(kRate) * kSeconds);
  const unsigned char* planes[2] = {reinterpret_cast<const unsigned char*>(silence.data()),
                                    reinterpret_cast<const unsigned char*>(silence.data())};
  streamer_.AppendAudioData(planes, 0, static_cast<int>(silence.size()), AV_SAMPLE_FMT_FLTP, AV_CH_LAYOUT_STEREO, kRate,
                            1, 1000000);
  streamer_.Finish();  // everything queued is encoded and sent
  ASSERT_TRUE(receiver_.WaitExit(10000)) << "the publisher closed its connection";

  const std::string scratch = dir_ / "packets.txt";
  pctest::RunToFile(pctest::FindProgram("ffprobe"),
                    {"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "packet=pts_time", "-of",
                     "csv=p=0", dir_ / "received.flv"},
                    scratch);
  std::vector<double> times;
  std::istringstream lines(ReadFile(scratch));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) times.push_back(atof(line.c_str()));
  }
  // Some 130 packets of 1024 samples at 44100 a second, 23.2 ms apart (21.3 ms when counted at 48000).
  ASSERT_GE(times.size(), 100u);
  const double step = (times.back() - times.front()) / static_cast<double>(times.size() - 1);
  EXPECT_NEAR(step, 1024.0 / 44100, 0.0005) << times.size() << " packets";
}

}  // namespace
