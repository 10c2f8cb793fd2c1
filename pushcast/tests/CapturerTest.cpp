#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "dshow/FilterRegistry.h"
#include "edition.h"
#include "pushcast/CPushcast.h"
#include "src/CCapturer.h"
#include "src/CCyclicDataQueue.h"
#include "src/CDeviceCatalog.h"
#include "src/PushcastEntry.h"
#include "support/RtmpPeer.h"

using namespace pushcast;

namespace {

// What the capturer handed out.
struct Received {
  std::mutex mutex;
  std::vector<int64_t> videoPts;
  std::vector<int64_t> audioPts;
  int width = 0, height = 0, stride = 0;
  int sampleRate = 0, sampleFormat = -1, samples = 0;
  uint64_t layout = 0;
  int blends = 0;
  std::vector<unsigned char> lastPicture;

  static void Blend(void* ctx, unsigned char*, int, int, int) {
    auto* r = static_cast<Received*>(ctx);
    std::lock_guard<std::mutex> g(r->mutex);
    ++r->blends;
  }
  static void Video(void* ctx, const unsigned char* bgr, int w, int h, int stride, int64_t pts, int, int) {
    auto* r = static_cast<Received*>(ctx);
    std::lock_guard<std::mutex> g(r->mutex);
    r->videoPts.push_back(pts);
    r->width = w;
    r->height = h;
    r->stride = stride;
    r->lastPicture.assign(bgr, bgr + static_cast<size_t>(stride) * h);
  }
  static void Audio(void* ctx, const unsigned char**, int64_t pts, int, int, int n, int format, uint64_t layout,
                    int rate) {
    auto* r = static_cast<Received*>(ctx);
    std::lock_guard<std::mutex> g(r->mutex);
    r->audioPts.push_back(pts);
    r->samples = n;
    r->sampleFormat = format;
    r->layout = layout;
    r->sampleRate = rate;
  }
  size_t Pictures() {
    std::lock_guard<std::mutex> g(mutex);
    return videoPts.size();
  }
};

class CapturerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LibraryInit();
    capturer_.SetBlendCallback(&Received::Blend, &received_);
    capturer_.SetVideoCallback(&Received::Video, &received_);
    capturer_.SetAudioCallback(&Received::Audio, &received_);
  }
  void TearDown() override {
    capturer_.Stop();
    for (const std::string& name : added_) CDeviceCatalog::RemoveGeneratedSource(name);
  }
  void AddSource(const std::string& name, bool video, const std::string& graph) {
    CDeviceCatalog::AddGeneratedSource(name, video, graph);
    added_.push_back(name);
  }
  bool WaitStopped(int ms) {
    return pctest::WaitUntil([&] { return capturer_.GetState() == CCapturer::kStopped; }, ms);
  }

  Received received_;
  CCapturer capturer_;
  std::vector<std::string> added_;
};

// A grey 320 x 240 camera stamped at 25 pictures a second that the test feeds through a pipe, so
// that the capture thread waits in its read for each picture the test has not written yet.
// Pictures go in `intervalMs` apart (0: as fast as the capture takes them); the one after
// `holdAfter` is held back for `holdMs`.
class PipeCamera {
 public:
  PipeCamera(const std::string& path, int intervalMs, int holdAfter = -1, int holdMs = 0) : path_(path) {
    // Read and write: opening does not wait for the capture to open the other end.
    if (mkfifo(path.c_str(), 0600) == 0) fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    thread_ = std::thread([this, intervalMs, holdAfter, holdMs] {
      std::string picture = "FRAME\n";
      picture.append(320 * 240 * 3 / 2, '\x80');
      Write("YUV4MPEG2 W320 H240 F25:1 Ip A1:1 C420jpeg\n");
      for (int i = 0; Write(picture); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(i == holdAfter ? holdMs : intervalMs));
      }
    });
  }
  ~PipeCamera() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  // False once the test ends.
  bool Write(const std::string& data) {
    for (size_t done = 0; done < data.size();) {
      if (stop_) return false;
      const ssize_t n = write(fd_, data.data() + done, data.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else {
        pollfd writable{fd_, POLLOUT, 0};
        poll(&writable, 1, 20);
      }
    }
    return true;
  }

  std::string path_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

TEST(CapturerCrop, KeepsTheCentredWindowOfTheOutputsShape) {
  struct Case {
    int w, h, W, H, cropW, cropH;
  } cases[] = {
      {640, 480, 540, 960, 376, 0},  // portrait output: 264 x 480 kept from x = 188
      {1280, 720, 640, 360, 0, 0},   // same shape: plain scaling
      {640, 480, 640, 360, 0, 128},  // wider output: rows cut
      {1920, 1080, 720, 1280, 1320, 0}, {0, 480, 640, 360, 0, 0},
  };
  for (const Case& c : cases) {
    int cw = -1, ch = -1;
    CCapturer::ComputeCrop(c.w, c.h, c.W, c.H, &cw, &ch);
    EXPECT_EQ(cw, c.cropW) << c.w << "x" << c.h << " to " << c.W << "x" << c.H;
    EXPECT_EQ(ch, c.cropH) << c.w << "x" << c.h << " to " << c.W << "x" << c.H;
  }
}

TEST_F(CapturerTest, DeliversPicturesAtTheOutputSizeAndSoundFromTheListedTestSources) {
  const int threadsBefore = pctest::ThreadCount();
  capturer_.Start(CDeviceCatalog::kTestCamera, CDeviceCatalog::kTestMicrophone, 25, 320, 180);
  ASSERT_TRUE(pctest::WaitUntil([&] { return received_.Pictures() >= 12; }, 5000));
  EXPECT_EQ(capturer_.GetState(), CCapturer::kCapturing);
  capturer_.Stop();
  EXPECT_EQ(capturer_.GetState(), CCapturer::kStopped);
  EXPECT_EQ(pctest::ThreadCount(), threadsBefore) << "Stop joins both threads";
  const size_t pictures = received_.Pictures();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(received_.Pictures(), pictures) << "no callback after Stop";

  std::lock_guard<std::mutex> g(received_.mutex);
  EXPECT_EQ(received_.width, 320);
  EXPECT_EQ(received_.height, 180);
  EXPECT_EQ(received_.stride, 960);
  EXPECT_EQ(received_.blends, static_cast<int>(received_.videoPts.size())) << "every picture is blended first";
  for (size_t i = 1; i < received_.videoPts.size(); ++i) EXPECT_GT(received_.videoPts[i], received_.videoPts[i - 1]);
  // 25 pictures a second: 40 ms apart on the microsecond clock.
  const int64_t span = received_.videoPts.back() - received_.videoPts.front();
  EXPECT_NEAR(static_cast<double>(span) / (received_.videoPts.size() - 1), 40000, 4000);
  ASSERT_FALSE(received_.audioPts.empty());
  EXPECT_EQ(received_.sampleRate, 44100);
  EXPECT_EQ(received_.layout, AV_CH_LAYOUT_STEREO);
  EXPECT_EQ(received_.sampleFormat, AV_SAMPLE_FMT_S16);
  EXPECT_EQ(received_.samples, 1024);
  // Sound is stamped 0.35 s after the picture of the same moment.
  EXPECT_NEAR(static_cast<double>(received_.audioPts.front() - received_.videoPts.front()), 350000, 100000);
}

// A receiver whose queue has room for every other picture only: the pictures it has no room for
// are neither decoded nor converted, and every picture converted reaches it.
TEST_F(CapturerTest, PicturesTheReceiverHasNoRoomForAreNotDecodedOrConverted) {
  struct Room {
    std::atomic<int> asked{0}, refused{0};
    static bool Ask(void* ctx, int pictures) {
      auto* r = static_cast<Room*>(ctx);
      EXPECT_EQ(pictures, 1) << "a camera at the output rate makes one picture of each";
      if (r->asked++ % 2 == 0) return true;
      ++r->refused;
      return false;
    }
  } room;
  capturer_.SetRoomCallback(&Room::Ask, &room);
  capturer_.Start(CDeviceCatalog::kTestCamera, CDeviceCatalog::kTestMicrophone, 25, 320, 180);
  ASSERT_TRUE(pctest::WaitUntil([&] { return room.refused.load() >= 6; }, 10000));
  capturer_.Stop();

  const CCapturer::Counts counts = capturer_.GetCounts();
  const uint64_t taken = static_cast<uint64_t>(room.asked.load() - room.refused.load());
  EXPECT_EQ(counts.decoded, taken) << "a picture without room is dropped before its decoding";
  EXPECT_EQ(counts.converted, taken);
  EXPECT_EQ(received_.Pictures(), taken);
  EXPECT_GE(counts.captured, static_cast<uint64_t>(room.asked.load()));
}

// A receiver still opening its output: the packets read meanwhile wait for it instead of being
// handed to it and lost, and a finish hands on every packet read before the capture ends.
TEST_F(CapturerTest, PacketsWaitForAReceiverNotReadyYetAndAFinishHandsOnEveryOneRead) {
  std::atomic<bool> ready{false};
  capturer_.SetReadyCallback([](void* ctx) { return static_cast<std::atomic<bool>*>(ctx)->load(); }, &ready);
  capturer_.Start(CDeviceCatalog::kTestCamera, CDeviceCatalog::kTestMicrophone, 25, 320, 180);
  ASSERT_TRUE(pctest::WaitUntil([&] { return capturer_.GetCounts().captured >= 5; }, 10000));
  EXPECT_EQ(capturer_.GetCounts().decoded, 0u) << "nothing is decoded for a receiver that is not ready";
  EXPECT_EQ(received_.Pictures(), 0u);
  ready = true;
  ASSERT_TRUE(pctest::WaitUntil([&] { return received_.Pictures() >= 15; }, 10000));
  capturer_.Finish();
  EXPECT_EQ(capturer_.GetState(), CCapturer::kStopped);

  const CCapturer::Counts counts = capturer_.GetCounts();
  EXPECT_EQ(counts.decoded + counts.dropped, counts.captured) << "every picture read is handed on or counted";
  EXPECT_EQ(received_.Pictures(), counts.decoded);
}

TEST_F(CapturerTest, NamesOutsideTheDeviceListsAreRefused) {
  const char* names[] = {"No Such Camera", "Test Pattern Camera:audio=Test Tone Microphone", "/dev/video0", "testsrc2",
                         ""};
  for (const char* name : names) {
    capturer_.Start(name, CDeviceCatalog::kTestMicrophone, 15, 320, 240);
    ASSERT_TRUE(WaitStopped(5000)) << name;
    EXPECT_EQ(capturer_.GetErrorCode(), ErrorOpenInput) << name;
    EXPECT_TRUE(received_.videoPts.empty());
    capturer_.Stop();
  }
  capturer_.Start(CDeviceCatalog::kTestCamera, CDeviceCatalog::kTestCamera, 15, 320, 240);
  ASSERT_TRUE(WaitStopped(5000));
  EXPECT_EQ(capturer_.GetErrorCode(), ErrorOpenInput) << "a camera is not a microphone";
}

TEST_F(CapturerTest, CropsAndScalesAPictureOfAnotherShape) {
  // 640 x 480, blue except the 264 x 480 window from x = 188 that a 540 x 960 output keeps.
  AddSource("Window Camera", true,
            "color=c=blue:size=640x480:rate=10,drawbox=x=188:y=0:w=264:h=480:color=red:t=fill,format=yuv444p");
  capturer_.Start("Window Camera", CDeviceCatalog::kTestMicrophone, 10, 540, 960);
  ASSERT_TRUE(pctest::WaitUntil([&] { return received_.Pictures() >= 2; }, 5000));
  capturer_.Stop();
  std::lock_guard<std::mutex> g(received_.mutex);
  ASSERT_EQ(received_.width, 540);
  ASSERT_EQ(received_.height, 960);
  int notRed = 0;
  for (int y = 4; y < 956; y += 8) {
    for (int x = 4; x < 536; x += 8) {
      const unsigned char* p = received_.lastPicture.data() + static_cast<size_t>(y) * received_.stride + x * 3;
      if (!(p[2] > 200 && p[0] < 60)) ++notRed;
    }
  }
  EXPECT_EQ(notRed, 0) << "only the centred window is shown";
}

TEST_F(CapturerTest, ASlowCameraDeliversEveryPictureTwiceHalfAFrameLater) {
  AddSource("Slow Camera", true, "testsrc2=size=320x240:rate=10");
  capturer_.Start("Slow Camera", CDeviceCatalog::kTestMicrophone, 30, 320, 240);
  ASSERT_TRUE(pctest::WaitUntil([&] { return received_.Pictures() >= 8; }, 5000));
  capturer_.Stop();
  std::lock_guard<std::mutex> g(received_.mutex);
  for (size_t i = 0; i + 1 < received_.videoPts.size(); i += 2) {
    EXPECT_EQ(received_.videoPts[i + 1] - received_.videoPts[i], 50000)
        << i << ": " << ::testing::PrintToString(received_.videoPts);
  }
}

// A capture thread held up in one input's read for longer than the stall limit (as on a busy
// machine) finds the other input's packets waiting: neither stream counts as missing.
TEST_F(CapturerTest, ACaptureThreadHeldUpInAReadDoesNotTakeTheOtherStreamForStalled) {
  TempFolder dir;
  PipeCamera camera(dir / "camera.y4m", 0, 50, 1600);
  ASSERT_TRUE(camera.ok());
  AddSource("Pipe Camera", true, "movie=" + camera.path());
  capturer_.SetStallTimeoutMs(800);
  capturer_.Start("Pipe Camera", CDeviceCatalog::kTestMicrophone, 25, 320, 240);
  EXPECT_TRUE(pctest::WaitUntil(
      [&] { return received_.Pictures() >= 75 || capturer_.GetState() == CCapturer::kStopped; }, 30000));
  EXPECT_EQ(capturer_.GetState(), CCapturer::kCapturing) << "ended with code " << capturer_.GetErrorCode();
  capturer_.Stop();
}

// A camera that keeps the capture thread waiting in every read (here one slower than its stamps)
// leaves the sound in step with the clock: the microphone's 43 packets a second are all taken, not
// one for each picture.
TEST_F(CapturerTest, ACameraThatKeepsTheThreadWaitingLeavesTheSoundInStep) {
  TempFolder dir;
  PipeCamera camera(dir / "camera.y4m", 50);  // at most 20 pictures a second
  ASSERT_TRUE(camera.ok());
  AddSource("Pipe Camera", true, "movie=" + camera.path());
  capturer_.Start("Pipe Camera", CDeviceCatalog::kTestMicrophone, 25, 320, 240);
  ASSERT_TRUE(pctest::WaitUntil([&] { return received_.Pictures() >= 60; }, 30000));
  capturer_.Stop();
  std::lock_guard<std::mutex> g(received_.mutex);
  // 1024 samples at 44100 a second, a picture every 50 ms or more: two packets of sound a picture.
  EXPECT_GT(received_.audioPts.size(), received_.videoPts.size() * 3 / 2);
}

TEST_F(CapturerTest, SourcesThatEndOrStallEndTheCaptureWithCodesThatSayWhat) {
  struct Case {
    const char* video;
    const char* videoGraph;
    const char* audio;
    const char* audioGraph;
    int stallMs;
    int code;
  } cases[] = {
      // A camera that stops delivering: read failures (the stall limit is not what ends it).
      {"Ending Camera", "testsrc2=size=320x240:rate=25:duration=0.5", CDeviceCatalog::kTestMicrophone, nullptr, 10000,
       ErrorReadFrame},
      // A camera whose next picture never comes while the sound goes on.
      {"Stalling Camera", "testsrc2=size=320x240:rate=25,setpts='if(gte(T,0.5),PTS+3600/TB,PTS)'",
       CDeviceCatalog::kTestMicrophone, nullptr, 800, ErrorNoVideoPackets},
      // A microphone that falls silent while pictures go on.
      {CDeviceCatalog::kTestCamera, nullptr, "Stalling Microphone",
       "sine=sample_rate=44100:samples_per_frame=1024,asetpts='if(gte(T,0.5),PTS+3600/TB,PTS)'", 800,
       ErrorNoAudioPackets},
  };
  for (const Case& c : cases) {
    capturer_.SetStallTimeoutMs(c.stallMs);
    if (c.videoGraph) AddSource(c.video, true, c.videoGraph);
    if (c.audioGraph) AddSource(c.audio, false, c.audioGraph);
    capturer_.Start(c.video, c.audio, 25, 320, 240);
    ASSERT_TRUE(pctest::WaitUntil([&] { return capturer_.GetState() == CCapturer::kCapturing; }, 5000)) << c.video;
    ASSERT_TRUE(WaitStopped(8000)) << c.video << " / " << c.audio;
    EXPECT_EQ(capturer_.GetErrorCode(), c.code) << c.video << " / " << c.audio;
    capturer_.Stop();
  }
}

// A camera device registered in the video input category is listed and captured through the device
// client: here the desktop application's device, registered for this test alone, with no producer
// beside it, so that it delivers its placeholder picture.
TEST_F(CapturerTest, ARegisteredCameraDeviceIsListedAndDeliversPicturesAtTheOutputSize) {
  TempFolder dir;
  const char* oldConfig = getenv("XDG_CONFIG_HOME");
  const std::string restore = oldConfig ? oldConfig : "";
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  std::filesystem::create_directories(dir / "x64");
  std::filesystem::copy_file(Win32ExecutableDir() + "/x64/Lensfeed64.so", dir / "x64/Lensfeed64.so");
  std::filesystem::copy(Win32ExecutableDir() + "/Skin", dir / "Skin", std::filesystem::copy_options::recursive);
  ASSERT_EQ(DShowRegisterModule(dir / "x64/Lensfeed64.so", false), S_OK);

  CaptureDevice device;
  ASSERT_TRUE(CDeviceCatalog::Find(EDITION_COMPANION_CAMERA_TITLE, true, &device));
  EXPECT_STREQ(device.format.c_str(), CDeviceCatalog::kCameraDeviceFormat);
  EXPECT_FALSE(CDeviceCatalog::Find(EDITION_COMPANION_CAMERA_TITLE, false, nullptr)) << "not a microphone";

  // 640 x 480 is one of the device's formats; the output is another size.
  capturer_.Start(EDITION_COMPANION_CAMERA_TITLE, CDeviceCatalog::kTestMicrophone, 15, 320, 240);
  ASSERT_TRUE(pctest::WaitUntil([&] { return received_.Pictures() >= 8; }, 10000)) << capturer_.GetErrorCode();
  capturer_.Stop();
  EXPECT_EQ(capturer_.GetErrorCode(), ErrorNone);
  {
    std::lock_guard<std::mutex> g(received_.mutex);
    EXPECT_EQ(received_.width, 320);
    EXPECT_EQ(received_.height, 240);
    for (size_t i = 1; i < received_.videoPts.size(); ++i) EXPECT_GT(received_.videoPts[i], received_.videoPts[i - 1]);
    // The placeholder is a picture, not an empty frame.
    size_t lit = 0;
    for (unsigned char v : received_.lastPicture) lit += v > 16;
    EXPECT_GT(lit, received_.lastPicture.size() / 4);
  }
  EXPECT_EQ(DShowRegisterModule(dir / "x64/Lensfeed64.so", true), S_OK);
  EXPECT_FALSE(CDeviceCatalog::Find(EDITION_COMPANION_CAMERA_TITLE, true, nullptr));
  if (oldConfig)
    setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}
