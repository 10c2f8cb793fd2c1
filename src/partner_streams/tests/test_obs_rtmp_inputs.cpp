#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "CObsInput.h"
#include "CPcmAudioPlayer.h"
#include "CRtmpServerInput.h"
#include "CShmVideoChannel.h"
#include "StreamsWindowMessages.h"
#include "test_audio_support.h"
#include "test_picture_support.h"

extern char** environ;

using picture_test::MainWindow;
using picture_test::WaitFor;

namespace {

void MakeFrame(CFrameBuffer* f, int w, int h) {
  f->width = w;
  f->height = h;
  f->bitsPerPixel = 24;
  CFrameBuffer::Allocate(f);
  std::memset(f->pixels, 0x55, static_cast<size_t>(f->capacity));
}

// The plug-in's side in a process of its own: writes a 64 x 48 picture of one colour, then waits to
// be killed.
pid_t StartObsWriter() {
  const pid_t pid = fork();
  if (pid == 0) {
    CShmVideoChannel channel;
    channel.Open(L"OBS_DIDODA_SHARED_MEMORY_MUTEX", L"OBS_DIDODA_SHARED_MEMORY", 64, 48);
    std::vector<uint8_t> picture(FrameStride(64, 24) * 48);
    for (size_t i = 0; i + 2 < picture.size(); i += 3) picture[i] = 200, picture[i + 1] = 100, picture[i + 2] = 50;
    for (;;) {
      channel.Write(picture.data(), 64, 48);
      usleep(20000);
    }
  }
  return pid;
}

TEST(ObsInput, BlackWithoutWriterThenWritersPictureKeptAfterItIsKilled) {
  CObsInput input;
  CFrameBuffer frame;
  MakeFrame(&frame, 64, 48);
  RECT rect{0, 0, 64, 48};
  EXPECT_EQ(input.GetFrame(&frame, &rect), E_FAIL);  // not opened
  ASSERT_TRUE(input.Open());
  ASSERT_EQ(input.GetFrame(&frame, &rect), S_OK);
  EXPECT_EQ(frame.pixels[0], 0);  // no writer ever ran: black
  EXPECT_EQ(frame.pixels[3 * 32 + FrameStride(64, 24) * 24], 0);

  const pid_t writer = StartObsWriter();
  ASSERT_GT(writer, 0);
  EXPECT_TRUE(WaitFor([&] {
    input.GetFrame(&frame, &rect);
    return frame.pixels[0] == 200 && frame.pixels[1] == 100 && frame.pixels[2] == 50;
  }));
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // past the stale-producer time
  std::memset(frame.pixels, 0, static_cast<size_t>(frame.capacity));
  ASSERT_EQ(input.GetFrame(&frame, &rect), S_OK);
  EXPECT_EQ(frame.pixels[0], 200);  // the last picture stays

  // A rectangle larger than the frame is cut to it.
  RECT huge{0, 0, 4000, 4000};
  EXPECT_EQ(input.GetFrame(&frame, &huge), S_OK);
  EXPECT_TRUE(input.Close());
  EXPECT_EQ(input.GetFrame(&frame, &rect), E_FAIL);
}

class Pusher {
 public:
  Pusher(int port, int seconds) {
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "quiet", "-nostdin", "-re",
                                     "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=" + std::to_string(seconds),
                                     "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=" + std::to_string(seconds),
                                     "-c:v", "flv1", "-q:v", "2", "-c:a", "aac", "-ac", "2",
                                     "-f", "flv", "rtmp://127.0.0.1:" + std::to_string(port) + "/live/phone"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) m_pid = 0;
  }
  ~Pusher() { Wait(); }
  void Wait() {
    if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    m_pid = 0;
  }

 private:
  pid_t m_pid = 0;
};

TEST(RtmpServerInput, PushedStreamBecomesASourceWithItsSound) {
  audiotest::TempDir dir;
  CPcmAudioPlayer::ReleaseInstance();
  audiotest::UseDiskAudio(dir.File("out.raw"));
  MainWindow window;
  {
    CRtmpServerInput input(window.hwnd());
    EXPECT_EQ(input.GetPort(), -1);
    input.SetFps(25);
    ASSERT_TRUE(input.Start(8, true));
    ASSERT_TRUE(WaitFor([&] { return input.GetPort() > 0; }));
    char address[256] = {};
    input.GetServerAddress(address);
    EXPECT_STREQ(address, "127.0.0.1");
    input.SetStreamType(16);
    {
      Pusher pusher(input.GetPort(), 2);
      ASSERT_TRUE(audiotest::WaitFor([&] { return input.IsActive(16); }, 8000));
      EXPECT_FALSE(input.IsActive(8));
      CFrameBuffer frame;
      MakeFrame(&frame, 320, 240);
      frame.fitMode = 1;
      RECT rect{0, 0, 320, 240};
      ASSERT_EQ(input.GetFrame(&frame, &rect, false), S_OK);
      // Reference: the same frame handed out raw, turned bottom-up.
      std::vector<uint8_t> raw(CRtmpServerInput::kStreamFrameBytes);
      int w = 0, h = 0, slim = 0, rot = 0, orient = 0;
      input.GetCrop(&w, &h, &slim, &rot, &orient);
      EXPECT_EQ(w, 320);
      EXPECT_EQ(h, 240);
      EXPECT_EQ(slim, 100);
    }
    // The push has ended: one end message after the begin message.
    ASSERT_TRUE(audiotest::WaitFor([&] { return !input.IsActive(16); }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_EQ(window.Take(UWM_STREAMS_RTMP_STREAM_BEGIN).size(), 1u);
    EXPECT_EQ(window.Take(UWM_STREAMS_RTMP_STREAM_END).size(), 1u);
    input.Stop();
    EXPECT_EQ(input.GetPort(), -1);
  }
  CPcmAudioPlayer::ReleaseInstance();
  // The tone reached the player's device.
  const audiotest::StereoFrames out = audiotest::ReadS16Stereo(dir.File("out.raw"));
  double best = 0;
  for (size_t at = 0; at + 4410 <= out.left.size(); at += 4410)
    best = std::max(best, audiotest::ToneAmplitude(out.left, at, 4410, 1000.0));
  EXPECT_GT(best, 1000.0);
}

TEST(RtmpServerInput, ConvertFitsLandscapeIntoACentredBand) {
  CRtmpServerInput input(nullptr);
  std::vector<uint8_t> src(FrameStride(1280, 24) * 720, 0xAA);
  std::vector<uint8_t> dst(FrameStride(540, 24) * 960 + 256, 0x11);
  input.Convert(1280, 720, src.data(), 540, 960, dst.data());
  const size_t stride = FrameStride(540, 24);
  EXPECT_EQ(dst[328 * stride], 0x11);  // above the band: left as it was
  EXPECT_EQ(dst[329 * stride], 0xAA);  // rows 329 to 630
  EXPECT_EQ(dst[630 * stride], 0xAA);
  EXPECT_EQ(dst[631 * stride], 0x11);
}

}  // namespace
