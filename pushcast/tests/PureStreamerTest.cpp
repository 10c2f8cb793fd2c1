// CPureStreamer's media path fed directly, as the capturer's decode thread feeds it, with the real
// ffmpeg tool as the RTMP receiver on 127.0.0.1.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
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

TEST(PureStreamer, PicturesGetInWhileTheEncoderWaitsForTheNextOne) {
  ASSERT_FALSE(pctest::FindProgram("ffmpeg").empty()) << "the ffmpeg tool is not installed";
  pushcast::LibraryInit();
  TempFolder dir;
  pctest::RtmpReceiver receiver(dir / "received.flv");
  ASSERT_TRUE(receiver.Start());
  OneProcessor pin;
  constexpr int kFps = 25, kWidth = 160, kHeight = 120, kPictures = 100;
  CPureStreamer streamer;
  streamer.Start(receiver.Url().c_str(), kFps, kFps * 2, kWidth, kHeight, "veryfast", 200000, 48000);
  ASSERT_TRUE(pctest::WaitUntil([&] { return streamer.GetState() == CPureStreamer::kRunning; }, 20000));

  // Sound for longer than the pictures last, so that only the pictures decide what is encoded.
  const int samples = 44100 * (kPictures / kFps + 5);
  std::vector<float> silence(static_cast<size_t>(samples));
  const unsigned char* planes[2] = {reinterpret_cast<const unsigned char*>(silence.data()),
                                    reinterpret_cast<const unsigned char*>(silence.data())};
  streamer.AppendAudioData(planes, 0, samples, AV_SAMPLE_FMT_FLTP, AV_CH_LAYOUT_STEREO, 44100, 1, 1000000);

  // A camera's pace: after each picture the encoder has the queue empty and waits for the next.
  std::vector<unsigned char> picture(static_cast<size_t>(pushcast::PaddedStride24(kWidth)) * kHeight, 0x80);
  std::atomic<int> appended{0};
  std::thread camera([&] {
    // The decode thread of a busy machine: it gets the processor only when nothing else wants it.
    sched_param none{};
    sched_setscheduler(0, SCHED_IDLE, &none);
    for (int i = 0; i < kPictures; ++i) {
      streamer.AppendVideoData(picture.data(), kWidth, kHeight, pushcast::PaddedStride24(kWidth),
                               static_cast<int64_t>(i) * 1000000 / kFps, 1, 1000000);
      ++appended;
      std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kFps));
    }
  });
  EXPECT_TRUE(pctest::WaitUntil([&] { return appended.load() == kPictures; }, 30000))
      << appended.load() << " of " << kPictures << " pictures got in";
  streamer.Stop();  // lets a held-off picture in, so the camera thread ends
  camera.join();
}

}  // namespace
