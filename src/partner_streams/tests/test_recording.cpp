// The recorder fed as the engine feeds it, with pictures read from a frame channel by the engine's
// channel source (the engine's own tests record its output with sound). Files are read back with
// ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "CShmVideoChannel.h"
#include "ShmFrameHeader.h"
#include "engine/CChannelFrameSource.h"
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

// A producer that has written one picture and keeps the channel open.
class Producer {
 public:
  explicit Producer(const std::wstring& name) {
    EXPECT_EQ(channel_.Open(name.c_str(), nullptr, kWidth, kHeight), 1);
    const std::vector<uint8_t> picture = Halves();
    channel_.Write(picture.data(), kWidth, kHeight, 24);
  }

 private:
  CShmVideoChannel channel_;
};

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

  const std::string file = dir.File("stalled.mp4");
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
  EXPECT_TRUE(audiotest::WaitFor([&] { return mediatest::Mp4Finished(file); }, 20000));
  EXPECT_FALSE(stopped);  // the reader still waits on the lock
  ReleaseMutex(lock);
  CloseHandle(lock);
  stopper.join();
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(recorder.IsRecording());
  ExpectHalves(FrameAt(dir, file, 0.0));
}

}  // namespace
