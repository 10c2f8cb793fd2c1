// Recordings read back with the ffprobe and ffmpeg tools: size, frame rate and length, pictures
// from the frame channel, the audio player's tone in the sound, and a Stop that finishes the file
// while the channel's producer is busy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "CPcmAudioPlayer.h"
#include "CShmVideoChannel.h"
#include "ShmFrameHeader.h"
#include "recorder/Recorder.h"
#include "test_audio_support.h"
#include "test_media_probe.h"
#include "win32/base.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

// SDL's audio keeps its D-Bus connection until the process ends: no leak of the recorder. Read by
// the leak checker of sanitizer builds only.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace {

using audiotest::TempDir;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 15;

using mediatest::FrameAt;
using mediatest::Number;
using mediatest::Probe;
using Clock = std::chrono::steady_clock;

// A recording lasts from Start to Stop by the clock, whatever the machine's load: no shorter than
// from Start's return to Stop's call, no longer than from Start's call to Stop's entry, give or
// take its last frame and the sound's last block.
void ExpectLength(double duration, Clock::time_point startCalled, Clock::time_point started,
                  Clock::time_point stopCalled, Clock::time_point stopEntered) {
  const double slack = 2.0 / kFps;
  EXPECT_GE(duration, std::chrono::duration<double>(stopCalled - started).count() - slack);
  EXPECT_LE(duration, std::chrono::duration<double>(stopEntered - startCalled).count() + slack);
}

std::wstring ChannelName() {
  static std::atomic<int> counter{0};
  return L"RECORDER_TEST_" + std::to_wstring(getpid()) + L"_" + std::to_wstring(counter++);
}

struct Bgr {
  int b, g, r;
};
constexpr Bgr kLeft{30, 40, 220};   // red
constexpr Bgr kRight{210, 60, 20};  // blue

std::vector<uint8_t> Picture(int w, int h, Bgr left, Bgr right) {
  const size_t stride = ShmFrameStride(w, 24);
  std::vector<uint8_t> frame(stride * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Bgr c = x < w / 2 ? left : right;
      uint8_t* p = &frame[y * stride + x * 3];
      p[0] = static_cast<uint8_t>(c.b);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.r);
    }
  return frame;
}

bool Near(const uint8_t* p, Bgr c, int tolerance = 20) {
  return std::abs(p[0] - c.b) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.r) <= tolerance;
}

void ExpectHalves(const std::vector<uint8_t>& frame) {
  ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth * kHeight * 3));
  for (int y : {10, kHeight / 2, kHeight - 10}) {
    EXPECT_TRUE(Near(&frame[(y * kWidth + 40) * 3], kLeft)) << "left at row " << y;
    EXPECT_TRUE(Near(&frame[(y * kWidth + kWidth - 40) * 3], kRight)) << "right at row " << y;
  }
}

// Writes the channel at the recording's frame rate until stopped.
class Producer {
 public:
  explicit Producer(const std::wstring& name) {
    EXPECT_EQ(channel_.Open(name.c_str(), nullptr, kWidth, kHeight), 1);
    picture_ = Picture(kWidth, kHeight, kLeft, kRight);
    channel_.Write(picture_.data(), kWidth, kHeight, 24);
  }
  void Run() {
    thread_ = std::thread([this] {
      while (!stop_) {
        channel_.Write(picture_.data(), kWidth, kHeight, 24);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kFps));
      }
    });
  }
  ~Producer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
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

TEST(Recorder, RecordsTheChannelsPictureAndTheMixedTone) {
  TempDir dir;
  const std::wstring name = ChannelName();
  Producer producer(name);
  producer.Run();
  TonePlayer tone(dir.File("device.raw"));
  // Let the player's queue fill so the mix holds the tone from the first block on.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  const std::string file = dir.File("2024010112000000.flv");
  Recorder recorder(name.c_str());
  const Clock::time_point startCalled = Clock::now();
  ASSERT_TRUE(recorder.Start(L"Title", kWidth, kHeight, kFps, 800000, 30, L"Microphone", 96000,
                             Utf8ToWide(file).c_str()));
  const Clock::time_point started = Clock::now();
  EXPECT_TRUE(recorder.IsRecording());
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  const Clock::time_point stopCalled = Clock::now();
  recorder.Stop();
  const Clock::time_point stopped = Clock::now();
  EXPECT_FALSE(recorder.IsRecording());

  const auto video = Probe(file, "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "v:0");
  EXPECT_EQ(video.count("codec_name") ? video.at("codec_name") : "", "h264");
  EXPECT_EQ(Number(video, "width"), kWidth);
  EXPECT_EQ(Number(video, "height"), kHeight);
  EXPECT_EQ(video.count("r_frame_rate") ? video.at("r_frame_rate") : "", "15/1");
  const auto format = Probe(file, "format=duration:format_tags=title", nullptr);
  const double duration = Number(format, "duration");
  ExpectLength(duration, startCalled, started, stopCalled, stopped);
  EXPECT_EQ(format.count("TAG:title") ? format.at("TAG:title") : "", "Title");
  // One frame per period of the whole recording, whatever the producer's pace.
  EXPECT_NEAR(Number(video, "nb_read_frames"), duration * kFps, 2.0);

  ExpectHalves(FrameAt(dir, file, 0.2));
  ExpectHalves(FrameAt(dir, file, 1.5));

  const auto audio = Probe(file, "stream=codec_name,sample_rate,channels", "a:0");
  EXPECT_EQ(audio.count("codec_name") ? audio.at("codec_name") : "", "aac");
  const std::string pcm = dir.File("sound.raw");
  ASSERT_TRUE(audiotest::RunFfmpeg({"-i", file, "-vn", "-ac", "2", "-ar", "44100", "-f", "s16le", pcm}));
  const auto sound = audiotest::ReadS16Stereo(pcm);
  ASSERT_GT(sound.left.size(), 44100u);
  // 0.5 s from 0.5 s on (220 whole cycles of 440 Hz): the tone, and not its neighbours.
  const double tone440 = audiotest::ToneAmplitude(sound.left, 22050, 22050, 440.0);
  EXPECT_GT(tone440, 12000.0 * 0.6);
  EXPECT_LT(audiotest::ToneAmplitude(sound.left, 22050, 22050, 1000.0), tone440 * 0.05);
  EXPECT_LT(audiotest::ToneAmplitude(sound.left, 22050, 22050, 220.0), tone440 * 0.05);
}

// Holds the channel's lock as a producer busy writing would.
class ChannelLockHolder {
 public:
  explicit ChannelLockHolder(const std::wstring& name) {
    mutex_ = CreateMutexW(nullptr, FALSE, (name + L"_MUTEX").c_str());
    EXPECT_NE(mutex_, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex_, INFINITE), WAIT_OBJECT_0);
  }
  void Release() {
    if (mutex_) {
      ReleaseMutex(mutex_);
      CloseHandle(mutex_);
      mutex_ = nullptr;
    }
  }
  ~ChannelLockHolder() { Release(); }

 private:
  HANDLE mutex_ = nullptr;
};

TEST(Recorder, StopFinishesTheFileWhileTheProducerIsStalledAndHoldsTheLock) {
  TempDir dir;
  const std::wstring name = ChannelName();
  Producer producer(name);  // writes one picture, then nothing more
  const std::string file = dir.File("stalled.mp4");  // unreadable until its index is written at the end
  Recorder recorder(name.c_str());
  const Clock::time_point startCalled = Clock::now();
  ASSERT_TRUE(recorder.Start(L"", kWidth, kHeight, kFps, 0, 0, L"", 0, Utf8ToWide(file).c_str()));
  const Clock::time_point started = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));

  ChannelLockHolder busy(name);
  std::atomic<bool> stopped{false};
  Clock::time_point stopCalled;
  std::thread stopper([&] {
    stopCalled = Clock::now();
    recorder.Stop();
    stopped = true;
  });
  // The file becomes complete while the lock is still held.
  std::map<std::string, std::string> format;
  EXPECT_TRUE(audiotest::WaitFor(
      [&] {
        format = Probe(file, "format=duration", nullptr);
        return Number(format, "duration") > 0;
      },
      10000));
  const Clock::time_point complete = Clock::now();
  busy.Release();
  stopper.join();
  ExpectLength(Number(format, "duration"), startCalled, started, stopCalled, complete);
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(recorder.IsRecording());
  const auto video = Probe(file, "stream=codec_name,width,height,nb_read_frames", "v:0");
  EXPECT_EQ(Number(video, "width"), kWidth);
  EXPECT_EQ(Number(video, "height"), kHeight);
  ExpectHalves(FrameAt(dir, file, 0.8));
  EXPECT_TRUE(Probe(file, "stream=codec_name", "a:0").empty());  // no audio device named: no sound
}

TEST(Recorder, RefusedStartsLeaveNothingRunningAndStopIsAlwaysHarmless) {
  TempDir dir;
  const std::wstring name = ChannelName();
  Recorder recorder(name.c_str());
  recorder.Stop();  // nothing records
  const std::wstring good = Utf8ToWide(dir.File("good.flv"));
  struct Case {
    const char* what;
    int width, height, fps;
    std::wstring path;
  };
  const Case cases[] = {
      {"empty path", kWidth, kHeight, kFps, L""},
      {"folder missing", kWidth, kHeight, kFps, Utf8ToWide(dir.File("no/such/folder.flv"))},
      {"too small", 1, kHeight, kFps, good},
      {"larger than the channel", 4096, 4096, kFps, good},
      {"no frame rate", kWidth, kHeight, 0, good},
      {"frame rate too high", kWidth, kHeight, 1000, good},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(recorder.Start(L"", c.width, c.height, c.fps, 0, 0, L"mic", 0, c.path.c_str()));
    EXPECT_FALSE(recorder.IsRecording());
  }
  EXPECT_FALSE(recorder.Start(L"", kWidth, kHeight, kFps, 0, 0, L"mic", 0, nullptr));
  EXPECT_FALSE(std::filesystem::exists(dir.File("good.flv")));

  // One recording at a time, and one recording of the process takes the mix.
  ASSERT_TRUE(recorder.Start(L"", kWidth, kHeight, kFps, 0, 0, L"mic", 0, good.c_str()));
  EXPECT_FALSE(recorder.Start(L"", kWidth, kHeight, kFps, 0, 0, L"mic", 0, good.c_str()));
  Recorder second(name.c_str());
  EXPECT_FALSE(second.Start(L"", kWidth, kHeight, kFps, 0, 0, L"mic", 0, Utf8ToWide(dir.File("b.flv")).c_str()));
  const std::wstring silent = Utf8ToWide(dir.File("silent.flv"));
  EXPECT_TRUE(second.Start(L"", kWidth, kHeight, kFps, 0, 0, L"", 0, silent.c_str()));
  second.Stop();
  recorder.Stop();
  recorder.Stop();
  EXPECT_GT(Number(Probe(dir.File("good.flv"), "format=duration", nullptr), "duration"), 0.0);
  // A device that refuses every write once its buffer flushes: Stop still ends everything.
  if (recorder.Start(L"", kWidth, kHeight, kFps, 0, 0, L"mic", 0, L"/dev/full")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    recorder.Stop();
  }
  EXPECT_FALSE(recorder.IsRecording());
  // Started again after a stop, with the mix free again.
  EXPECT_TRUE(recorder.Start(L"", kWidth, kHeight, kFps, 0, 0, L"mic", 0, Utf8ToWide(dir.File("again.flv")).c_str()));
  recorder.Stop();
}

TEST(Recorder, DestroyingTheRecorderFinishesTheFileAndJoinsItsThreads) {
  TempDir dir;
  const std::wstring name = ChannelName();
  Producer producer(name);
  const int threadsBefore = audiotest::ThreadCount();
  const std::string file = dir.File("destroyed.mp4");
  Clock::time_point startCalled, started, stopCalled;
  {
    Recorder recorder(name.c_str());
    startCalled = Clock::now();
    ASSERT_TRUE(recorder.Start(L"", kWidth, kHeight, kFps, 0, 0, L"mic", 0, Utf8ToWide(file).c_str()));
    started = Clock::now();
    EXPECT_GT(audiotest::ThreadCount(), threadsBefore);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stopCalled = Clock::now();
  }
  const Clock::time_point destroyed = Clock::now();
  EXPECT_EQ(audiotest::ThreadCount(), threadsBefore);
  const auto format = Probe(file, "format=duration", nullptr);
  ExpectLength(Number(format, "duration"), startCalled, started, stopCalled, destroyed);
  // No player ran: the sound track is silence of the pictures' length.
  const auto audio = Probe(file, "stream=codec_name,duration", "a:0");
  EXPECT_EQ(audio.count("codec_name") ? audio.at("codec_name") : "", "aac");
}

// True while a thread of this process sleeps in a write to a full pipe.
bool AWriteWaitsOnAFullPipe() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream wchan(task.path() / "wchan");
    std::string where;
    if (std::getline(wchan, where) && where.find("pipe_write") != std::string::npos) return true;
  }
  return false;
}

// A writer that fell behind the clock (here: a file that takes no more bytes for a while) ends the
// recording where Stop was called; it does not add the frames that fall due while it catches up.
TEST(Recorder, AWriterThatFellBehindEndsTheRecordingWhereStopWasCalled) {
  TempDir dir;
  const std::wstring name = ChannelName();
  Producer producer(name);
  // The file is a pipe that the test empties only after Stop: the writer blocks once it is full.
  const std::string pipe = dir.File("late.flv");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int in = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(in, 0);
  ASSERT_GT(fcntl(in, F_SETPIPE_SZ, 4096), 0);  // full after a few pictures
  Recorder recorder(name.c_str());
  const Clock::time_point startCalled = Clock::now();
  ASSERT_TRUE(recorder.Start(L"", kWidth, kHeight, kFps, 0, 0, L"", 0, Utf8ToWide(pipe).c_str()));
  const Clock::time_point started = Clock::now();
  // From here on the pipe is always emptied, or the recording's end would wait on it for ever.
  EXPECT_TRUE(audiotest::WaitFor(AWriteWaitsOnAFullPipe, 20000));
  Clock::time_point stopCalled;
  std::thread stopper([&] {
    stopCalled = Clock::now();
    recorder.Stop();
  });
  // The writer stays blocked a while after the stop, then gets the pipe emptied to its end.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::string file = dir.File("copy.flv");
  {
    std::ofstream out(file, std::ios::binary);
    char buffer[65536];
    pollfd readable{in, POLLIN, 0};
    for (;;) {
      const ssize_t n = read(in, buffer, sizeof(buffer));
      if (n > 0) {
        out.write(buffer, n);
      } else if (n == 0) {
        break;  // the recording closed its end
      } else if (errno == EAGAIN) {
        poll(&readable, 1, -1);
      } else {
        ADD_FAILURE() << "reading the pipe: " << errno;
        break;
      }
    }
  }
  close(in);
  stopper.join();
  ExpectLength(Number(Probe(file, "format=duration", nullptr), "duration"), startCalled, started, stopCalled,
               stopCalled);
}

}  // namespace
