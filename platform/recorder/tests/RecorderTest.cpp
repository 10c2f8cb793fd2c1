// Recordings read back with the ffprobe and ffmpeg tools: size, frame rate and length, the frame
// source's pictures, a tone fed as the mix in the sound, and a Stop that finishes the file while the
// source waits on its producer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "recorder/Recorder.h"
#include "test_audio_support.h"
#include "test_media_probe.h"
#include "win32/base.h"

extern "C" {
#include <libavutil/samplefmt.h>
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

struct Bgr {
  int b, g, r;
};
constexpr Bgr kLeft{30, 40, 220};   // red
constexpr Bgr kRight{210, 60, 20};  // blue

size_t Stride(int w) { return (static_cast<size_t>(w) * 3 + 3) / 4 * 4; }

std::vector<uint8_t> Picture(int w, int h, Bgr left, Bgr right) {
  const size_t stride = Stride(w);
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

// The pictures a test records: one picture of its own, up to a largest size. A test may hold the
// source, and Read then waits as on a producer that holds its lock.
struct SourceState {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint8_t> picture = Picture(kWidth, kHeight, kLeft, kRight);
  size_t largest = Stride(kWidth) * kHeight;
  bool held = false;
  int waiting = 0;  // reads waiting on the hold
  int opens = 0;
  int closes = 0;
  int reads = 0;  // pictures the recorder took

  void Hold() {
    std::lock_guard<std::mutex> guard(lock);
    held = true;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> guard(lock);
      held = false;
    }
    changed.notify_all();
  }
  // Waits (without time-out) until a read waits on the hold.
  void WaitForAWaitingRead() {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return waiting > 0; });
  }
};

class TestSource final : public IRecorderFrameSource {
 public:
  explicit TestSource(std::shared_ptr<SourceState> state) : state_(std::move(state)) {}
  bool Open(int width, int height) override {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (Stride(width) * static_cast<size_t>(height) > state_->largest) return false;
    ++state_->opens;
    return true;
  }
  void Read(uint8_t* frame, int width, int height) override {
    std::unique_lock<std::mutex> guard(state_->lock);
    ++state_->waiting;
    state_->changed.notify_all();
    state_->changed.wait(guard, [&] { return !state_->held; });
    --state_->waiting;
    ++state_->reads;
    if (width == kWidth && height == kHeight) std::memcpy(frame, state_->picture.data(), state_->picture.size());
  }
  void Close() override {
    std::lock_guard<std::mutex> guard(state_->lock);
    ++state_->closes;
  }

 private:
  std::shared_ptr<SourceState> state_;
};

std::unique_ptr<IRecorderFrameSource> Source(std::shared_ptr<SourceState> state = std::make_shared<SourceState>()) {
  return std::make_unique<TestSource>(std::move(state));
}

// Feeds a 440 Hz tone as the mix, at the pace of a sound device: 16-bit stereo in blocks of 10 ms,
// kept a little ahead of the clock as a device's buffer is.
class ToneFeeder {
 public:
  ToneFeeder() {
    thread_ = std::thread([this] {
      std::vector<int16_t> block(2 * 441);
      const Clock::time_point begin = Clock::now();
      int64_t n = 0;
      while (!stop_) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
        const auto due = static_cast<int64_t>((elapsed + 0.1) * 44100.0);
        while (n < due) {
          for (int i = 0; i < 441; ++i, ++n) {
            const auto v =
                static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(n) / 44100.0));
            block[2 * i] = block[2 * i + 1] = v;
          }
          RecorderFeedMix(block.data(), 441, AV_SAMPLE_FMT_S16, 2, 44100);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~ToneFeeder() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(Recorder, RecordsTheSourcesPictureAndTheMixedTone) {
  TempDir dir;
  ToneFeeder tone;
  const std::string file = dir.File("2024010112000000.flv");
  Recorder recorder(Source());
  const Clock::time_point startCalled = Clock::now();
  ASSERT_TRUE(
      recorder.Start(L"Title", kWidth, kHeight, kFps, 800000, 30, L"Microphone", 96000, Utf8ToWide(file).c_str()));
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
  EXPECT_NEAR(mediatest::FlvHeaderDuration(file), duration, 0.001);  // the header states it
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

// One recorder records file after file: each file's sound begins with it and carries the mix, as the
// first one's does.
TEST(Recorder, EveryRecordingOfOneRecorderCarriesTheMixFromItsStart) {
  TempDir dir;
  ToneFeeder tone;
  auto state = std::make_shared<SourceState>();
  Recorder recorder(Source(state));
  auto reads = [&] {
    std::lock_guard<std::mutex> guard(state->lock);
    return state->reads;
  };
  for (int take = 0; take < 2; ++take) {
    SCOPED_TRACE(take);
    const std::string file = dir.File("take" + std::to_string(take) + ".flv");
    const int before = reads();
    ASSERT_TRUE(
        recorder.Start(L"Title", kWidth, kHeight, kFps, 800000, 30, L"Microphone", 96000, Utf8ToWide(file).c_str()));
    // About a second and a half of pictures taken (two reads a frame).
    ASSERT_TRUE(audiotest::WaitFor([&] { return reads() >= before + 3 * kFps; }, 60000));
    recorder.Stop();
    const auto audio = Probe(file, "stream=start_time", "a:0");
    EXPECT_NEAR(Number(audio, "start_time"), 0.0, 0.1);
    const std::string pcm = dir.File("take.raw");
    ASSERT_TRUE(audiotest::RunFfmpeg({"-i", file, "-vn", "-ac", "2", "-ar", "44100", "-f", "s16le", pcm}));
    const auto sound = audiotest::ReadS16Stereo(pcm);
    ASSERT_GT(sound.left.size(), 44100u);
    EXPECT_GT(audiotest::ToneAmplitude(sound.left, 11025, 22050, 440.0), 12000.0 * 0.6);
  }
}

TEST(Recorder, StopFinishesTheFileWhileTheSourceWaitsOnItsProducer) {
  TempDir dir;
  auto state = std::make_shared<SourceState>();
  const std::string file = dir.File("stalled.mp4");
  Recorder recorder(Source(state));
  const Clock::time_point startCalled = Clock::now();
  ASSERT_TRUE(recorder.Start(L"", kWidth, kHeight, kFps, 0, 0, L"", 0, Utf8ToWide(file).c_str()));
  const Clock::time_point started = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));

  state->Hold();
  state->WaitForAWaitingRead();
  std::atomic<bool> stopped{false};
  Clock::time_point stopCalled;
  std::thread stopper([&] {
    stopCalled = Clock::now();
    recorder.Stop();
    stopped = true;
  });
  // The file becomes complete while the lock is still held.
  EXPECT_TRUE(audiotest::WaitFor([&] { return mediatest::Mp4Finished(file); }, 10000));
  const Clock::time_point complete = Clock::now();
  const auto format = Probe(file, "format=duration", nullptr);
  EXPECT_FALSE(stopped);  // the reader still waits
  state->Release();
  stopper.join();
  ExpectLength(Number(format, "duration"), startCalled, started, stopCalled, complete);
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(recorder.IsRecording());
  {
    std::lock_guard<std::mutex> guard(state->lock);
    EXPECT_EQ(state->opens, 1);
    EXPECT_EQ(state->closes, 1);  // closed by the time Stop returned
  }
  const auto video = Probe(file, "stream=codec_name,width,height,nb_read_frames", "v:0");
  EXPECT_EQ(Number(video, "width"), kWidth);
  EXPECT_EQ(Number(video, "height"), kHeight);
  ExpectHalves(FrameAt(dir, file, 0.8));
  EXPECT_TRUE(Probe(file, "stream=codec_name", "a:0").empty());  // no audio device named: no sound
}

TEST(Recorder, RefusedStartsLeaveNothingRunningAndStopIsAlwaysHarmless) {
  TempDir dir;
  auto state = std::make_shared<SourceState>();
  Recorder recorder(Source(state));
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
      {"refused by the source", kWidth + 4, kHeight, kFps, good},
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
  {
    // Only the missing folder got as far as the source, which was closed again.
    std::lock_guard<std::mutex> guard(state->lock);
    EXPECT_EQ(state->opens, 1);
    EXPECT_EQ(state->closes, 1);
  }
  Recorder blind(nullptr);
  EXPECT_FALSE(blind.Start(L"", kWidth, kHeight, kFps, 0, 0, L"", 0, good.c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir.File("good.flv")));

  // One recording at a time, and one recording of the process takes the mix.
  ASSERT_TRUE(recorder.Start(L"", kWidth, kHeight, kFps, 0, 0, L"mic", 0, good.c_str()));
  EXPECT_FALSE(recorder.Start(L"", kWidth, kHeight, kFps, 0, 0, L"mic", 0, good.c_str()));
  Recorder second(Source());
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
  const int threadsBefore = audiotest::ThreadCount();
  const std::string file = dir.File("destroyed.mp4");
  Clock::time_point startCalled, started, stopCalled;
  {
    Recorder recorder(Source());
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
  // Nothing fed the mix: the sound track is silence of the pictures' length.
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
  // The file is a pipe that the test empties only after Stop: the writer blocks once it is full.
  const std::string pipe = dir.File("late.flv");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int in = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(in, 0);
  ASSERT_GT(fcntl(in, F_SETPIPE_SZ, 4096), 0);  // full after a few pictures
  Recorder recorder(Source());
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

// ---- recordings that end without Stop: a killed process, a file that refuses a write ----------

constexpr int kLiveFps = 30;

// A child process of this test (forked: the recording's threads start in the child) that reports
// one byte through a pipe, then waits for the test to end it.
class Child {
 public:
  // `run` is handed the report and calls it once, at any point.
  template <class Run>
  explicit Child(Run run) {
    if (pipe2(pipe_, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(pipe_[0]);
      run([this](char byte) {
        if (write(pipe_[1], &byte, 1) != 1) _exit(3);
      });
      for (;;) pause();
    }
    close(pipe_[1]);
  }
  ~Child() {
    End();
    close(pipe_[0]);
  }
  bool Started() const { return pid_ > 0; }
  // The child's byte, 0 when none came within four minutes (a loaded machine's sanitizer build
  // records slowly).
  char Report() {
    pollfd readable{pipe_[0], POLLIN, 0};
    char byte = 0;
    if (poll(&readable, 1, 240000) == 1 && read(pipe_[0], &byte, 1) != 1) byte = 0;
    return byte;
  }
  // Kills the child (SIGKILL) and returns its wait status.
  int End() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    pid_ = 0;
    return status_;
  }

 private:
  int pipe_[2] = {-1, -1};
  pid_t pid_ = -1;
  int status_ = 0;
};

// Pictures that change every frame, so each one costs the file some bytes.
class MovingSource final : public IRecorderFrameSource {
 public:
  bool Open(int width, int height) override { return width == kWidth && height == kHeight; }
  void Read(uint8_t* frame, int, int) override {
    const std::vector<uint8_t> picture = Picture(kWidth, kHeight, Bgr{next_ % 256, 40, 220}, kRight);
    next_ += 17;
    std::memcpy(frame, picture.data(), picture.size());
  }
  void Close() override {}

 private:
  int next_ = 0;
};

// In a child: records into `file` with its size limited and reports how that went ('f': as it
// should, the file's refusal heard once, for the recorder's first recording).
char RecordUnderALimit(const std::string& file, rlim_t limitBytes) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = limitBytes;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 'l';
  std::mutex lock;
  std::condition_variable told;
  int failures = 0;
  uint32_t failed = 0;
  ToneFeeder tone;
  Recorder recorder(std::make_unique<MovingSource>(), [&](uint32_t recording) {
    std::lock_guard<std::mutex> guard(lock);
    ++failures;
    failed = recording;
    told.notify_all();
  });
  if (!recorder.Start(L"", kWidth, kHeight, kLiveFps, 0, 0, L"mic", 0, Utf8ToWide(file).c_str())) return 'x';
  {
    std::unique_lock<std::mutex> guard(lock);
    if (!told.wait_for(guard, std::chrono::minutes(3), [&] { return failures > 0; })) return 't';
  }
  if (recorder.IsRecording()) return 'r';
  // The ended recording is no running one: a new one starts without a Stop between.
  if (!recorder.Start(L"", kWidth, kHeight, kLiveFps, 0, 0, L"", 0, Utf8ToWide(file + ".2").c_str())) return 's';
  recorder.Stop();
  return failures == 1 && failed == 1 ? 'f' : 'n';
}

class EndedRecording : public ::testing::TestWithParam<const char*> {
 protected:
  std::string File() const { return dir_.File(std::string("recording.") + GetParam()); }
  TempDir dir_;
};

// Killed six seconds into a recording with sound, the process leaves a file that reads up to about
// a second before the kill. The six seconds are those the recorder has handed to the file: on a
// loaded machine the writer trails the clock, and what it has not encoded yet is lost in any case.
TEST_P(EndedRecording, AProcessKilledMidwayLeavesAFileThatReadsUpToAboutASecondBefore) {
  const std::string file = File();
  Child child([&](auto report) {
    ToneFeeder tone;
    Recorder recorder(std::make_unique<MovingSource>());
    if (!recorder.Start(L"", kWidth, kHeight, kLiveFps, 0, 0, L"mic", 0, Utf8ToWide(file).c_str())) return report('x');
    while (recorder.RecordedSeconds() < 6.0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    report('k');
    for (;;) pause();  // recording on until the kill
  });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Report(), 'k');
  const int status = child.End();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  const auto video = Probe(file, "stream=nb_read_frames", "v:0");
  EXPECT_GE(Number(video, "nb_read_frames"), 5 * kLiveFps);
}

// A file that stops taking bytes (a size limit here, as a full disk would) ends the recording at
// once: its owner hears of it, IsRecording turns false, and the file keeps every whole packet with
// the duration they make.
TEST_P(EndedRecording, AFileThatRefusesAWriteEndsTheRecordingWithItsDuration) {
  constexpr rlim_t kLimitBytes = 48 * 1024;
  const std::string file = File();
  Child child([&](auto report) { report(RecordUnderALimit(file, kLimitBytes)); });
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Report(), 'f');
  child.End();
  EXPECT_LE(std::filesystem::file_size(file), kLimitBytes);
  const auto video = Probe(file, "stream=nb_read_frames", "v:0");
  const double frames = Number(video, "nb_read_frames");
  EXPECT_GT(frames, kLiveFps / 2);
  // The whole packets read without an error, and the duration is theirs.
  const auto format = Probe(file, "format=duration", nullptr);
  ASSERT_FALSE(format.empty());
  const double duration =
      std::string(GetParam()) == "flv" ? mediatest::FlvHeaderDuration(file) : Number(format, "duration");
  EXPECT_NEAR(duration, frames / kLiveFps, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Containers, EndedRecording, ::testing::Values("flv", "mp4"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
