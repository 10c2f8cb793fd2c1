// The recorder fed as the engine feeds it: pictures read from a frame channel by the engine's
// channel source, sound from the audio player's mix. Files are read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "CChannelFrameSource.h"
#include "CPcmAudioPlayer.h"
#include "CShmVideoChannel.h"
#include "ShmFrameHeader.h"
#include "recorder/Recorder.h"
#include "test_audio_support.h"
#include "test_media_probe.h"
#include "win32/base.h"

namespace {

using audiotest::TempDir;
using mediatest::FrameAt;
using mediatest::Number;
using mediatest::Probe;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 15;

std::wstring ChannelName() {
  static std::atomic<int> counter{0};
  return L"RECORDING_TEST_" + std::to_wstring(getpid()) + L"_" + std::to_wstring(counter++);
}

// Left half red, right half blue.
std::vector<uint8_t> Halves() {
  const size_t stride = ShmFrameStride(kWidth, 24);
  std::vector<uint8_t> frame(stride * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &frame[y * stride + x * 3];
      const bool left = x < kWidth / 2;
      p[0] = left ? 30 : 210;
      p[1] = left ? 40 : 60;
      p[2] = left ? 220 : 20;
    }
  return frame;
}

void ExpectHalves(const std::vector<uint8_t>& frame) {
  ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth * kHeight * 3));
  for (int y : {10, kHeight / 2, kHeight - 10}) {
    const uint8_t* left = &frame[(y * kWidth + 40) * 3];
    const uint8_t* right = &frame[(y * kWidth + kWidth - 40) * 3];
    EXPECT_NEAR(left[2], 220, 20) << "left at row " << y;
    EXPECT_NEAR(left[0], 30, 20) << "left at row " << y;
    EXPECT_NEAR(right[0], 210, 20) << "right at row " << y;
    EXPECT_NEAR(right[2], 20, 20) << "right at row " << y;
  }
}

// Writes the channel at the recording's frame rate until destroyed.
class Producer {
 public:
  explicit Producer(const std::wstring& name) : picture_(Halves()) {
    EXPECT_EQ(channel_.Open(name.c_str(), nullptr, kWidth, kHeight), 1);
    channel_.Write(picture_.data(), kWidth, kHeight, 24);
    thread_ = std::thread([this] {
      while (!stop_) {
        channel_.Write(picture_.data(), kWidth, kHeight, 24);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kFps));
      }
    });
  }
  ~Producer() {
    stop_ = true;
    thread_.join();
  }

 private:
  CShmVideoChannel channel_;
  std::vector<uint8_t> picture_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The audio player on SDL's disk driver, fed a 440 Hz tone on one of its channels.
class TonePlayer {
 public:
  explicit TonePlayer(const std::string& deviceFile) {
    audiotest::UseDiskAudio(deviceFile);
    player_ = CPcmAudioPlayer::GetInstance();
    channel_ = player_->AllocChannel();
    EXPECT_GE(channel_, 0);
    thread_ = std::thread([this] {
      std::vector<int16_t> block(2 * 441);
      int64_t n = 0;
      while (!stop_) {
        if (!player_->HasSpace(channel_)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        for (int i = 0; i < 441; ++i, ++n) {
          const auto v = static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(n) / 44100.0));
          block[2 * i] = block[2 * i + 1] = v;
        }
        const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(block.data())};
        player_->PushSamples(channel_, planes, 441, AV_SAMPLE_FMT_S16, 3 /* front left | right */, 44100);
      }
    });
  }
  ~TonePlayer() {
    stop_ = true;
    thread_.join();
    CPcmAudioPlayer::ReleaseInstance();
    unsetenv("SDL_AUDIODRIVER");
  }

 private:
  CPcmAudioPlayer* player_ = nullptr;
  int channel_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(Recording, RecordsTheOutputChannelsPictureAndThePlayersMix) {
  TempDir dir;
  const std::wstring name = ChannelName();
  Producer producer(name);
  TonePlayer tone(dir.File("device.raw"));
  // Let the player's queue fill so the mix holds the tone from the first block on.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  const std::string file = dir.File("recording.flv");
  Recorder recorder(std::make_unique<CChannelFrameSource>(name));
  ASSERT_TRUE(recorder.Start(L"Title", kWidth, kHeight, kFps, 800000, 30, L"Microphone", 96000,
                             Utf8ToWide(file).c_str()));
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  recorder.Stop();

  const auto video = Probe(file, "stream=width,height", "v:0");
  EXPECT_EQ(Number(video, "width"), kWidth);
  EXPECT_EQ(Number(video, "height"), kHeight);
  ExpectHalves(FrameAt(dir, file, 0.2));
  ExpectHalves(FrameAt(dir, file, 1.5));

  const std::string pcm = dir.File("sound.raw");
  ASSERT_TRUE(audiotest::RunFfmpeg({"-i", file, "-vn", "-ac", "2", "-ar", "44100", "-f", "s16le", pcm}));
  const auto sound = audiotest::ReadS16Stereo(pcm);
  ASSERT_GT(sound.left.size(), 44100u);
  // 0.5 s from 0.5 s on (220 whole cycles of 440 Hz): the tone, and not its neighbours.
  const double tone440 = audiotest::ToneAmplitude(sound.left, 22050, 22050, 440.0);
  EXPECT_GT(tone440, 12000.0 * 0.6);
  EXPECT_LT(audiotest::ToneAmplitude(sound.left, 22050, 22050, 1000.0), tone440 * 0.05);
}

// The engine's channel source, with the recorder's reads counted as they begin and end.
struct ReadCounts {
  std::mutex lock;
  std::condition_variable changed;
  int begun = 0;
  int ended = 0;
  template <class Done>
  void WaitUntil(Done done) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return done(*this); });
  }
  void Count(int ReadCounts::*which) {
    {
      std::lock_guard<std::mutex> guard(lock);
      ++(this->*which);
    }
    changed.notify_all();
  }
};

class CountedChannelSource final : public IRecorderFrameSource {
 public:
  CountedChannelSource(const std::wstring& name, std::shared_ptr<ReadCounts> counts)
      : channel_(name), counts_(std::move(counts)) {}
  bool Open(int width, int height) override { return channel_.Open(width, height); }
  void Read(uint8_t* frame, int width, int height) override {
    counts_->Count(&ReadCounts::begun);
    channel_.Read(frame, width, height);
    counts_->Count(&ReadCounts::ended);
  }
  void Close() override { channel_.Close(); }

 private:
  CChannelFrameSource channel_;
  std::shared_ptr<ReadCounts> counts_;
};

TEST(Recording, StopFinishesTheFileWhileTheProducerHoldsTheChannelsLock) {
  TempDir dir;
  const std::wstring name = ChannelName();
  Producer producer(name);
  auto counts = std::make_shared<ReadCounts>();
  Recorder recorder(std::make_unique<CountedChannelSource>(name, counts));
  // A picture larger than the channel holds is refused before any file is made.
  const std::string refused = dir.File("too-large.mp4");
  EXPECT_FALSE(recorder.Start(L"", 4096, 4096, kFps, 0, 0, L"", 0, Utf8ToWide(refused).c_str()));
  EXPECT_FALSE(std::filesystem::exists(refused));

  const std::string file = dir.File("stalled.mp4");  // unreadable until its index is written at the end
  ASSERT_TRUE(recorder.Start(L"", kWidth, kHeight, kFps, 0, 0, L"", 0, Utf8ToWide(file).c_str()));
  counts->WaitUntil([](const ReadCounts& c) { return c.ended > 0; });  // the recording has a picture
  // Held as a producer busy writing would hold it, until the recorder's reader waits on it.
  HANDLE lock = CreateMutexW(nullptr, FALSE, (name + L"_MUTEX").c_str());
  ASSERT_NE(lock, nullptr);
  ASSERT_EQ(WaitForSingleObject(lock, INFINITE), WAIT_OBJECT_0);
  int begun = 0;
  {
    std::lock_guard<std::mutex> guard(counts->lock);
    begun = counts->begun;
  }
  counts->WaitUntil([&](const ReadCounts& c) { return c.begun > begun; });
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    recorder.Stop();
    stopped = true;
  });
  EXPECT_TRUE(audiotest::WaitFor([&] { return Number(Probe(file, "format=duration", nullptr), "duration") > 0; },
                                 20000));
  EXPECT_FALSE(stopped);  // the reader still waits on the lock
  ReleaseMutex(lock);
  CloseHandle(lock);
  stopper.join();
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(recorder.IsRecording());
  ExpectHalves(FrameAt(dir, file, 0.0));
}

}  // namespace
