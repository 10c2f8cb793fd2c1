#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "CShmVideoChannel.h"
#include "ShmFrameHeader.h"
#include "core/audio/CPcmAudioPlayer.h"
#include "core/sources/CObsInput.h"
#include "core/sources/CRtmpServerInput.h"
#include "partner_streams/StreamsMessages.h"
#include "test_audio_support.h"
#include "tests/test_picture_support.h"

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

// The plug-in's side in a process of its own, driven one step at a time through a pipe: 'A' and
// 'B' write a picture of one colour; 'Z' and 'H' put a header of 0 x 0 and of 4000 x 4000 into the
// mapping beside that picture, as a faulty plug-in could. Each step is acknowledged.
class ObsWriterProcess {
 public:
  ObsWriterProcess() {
    int commands[2], acks[2];
    if (pipe(commands) != 0 || pipe(acks) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      close(commands[1]);
      close(acks[0]);
      Serve(commands[0], acks[1]);
      _exit(0);
    }
    close(commands[0]);
    close(acks[1]);
    m_commands = commands[1];
    m_acks = acks[0];
  }
  ~ObsWriterProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_commands >= 0) close(m_commands);
    if (m_acks >= 0) close(m_acks);
  }
  bool Step(char command) {
    char ack = 0;
    return m_pid > 0 && write(m_commands, &command, 1) == 1 && read(m_acks, &ack, 1) == 1 && ack == command;
  }

 private:
  static void Serve(int commands, int acks) {
    CShmVideoChannel channel;
    channel.Open(L"OBS_DIDODA_SHARED_MEMORY_MUTEX", L"OBS_DIDODA_SHARED_MEMORY", 64, 48);
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, L"OBS_DIDODA_SHARED_MEMORY_MUTEX");
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"OBS_DIDODA_SHARED_MEMORY_MUTEX_MUTEX");
    auto* header =
        mapping ? static_cast<ShmFrameHeader*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
    std::vector<uint8_t> picture(FrameStride(64, 24) * 48);
    char command = 0;
    while (read(commands, &command, 1) == 1) {
      if (command == 'A' || command == 'B') {
        const uint8_t blue = command == 'A' ? 200 : 10;
        for (size_t i = 0; i + 2 < picture.size(); i += 3) picture[i] = blue, picture[i + 1] = 100, picture[i + 2] = 50;
        channel.Write(picture.data(), 64, 48);
      } else if (header && mutex && WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0) {
        header->width = command == 'Z' ? 0 : 4000;
        header->height = command == 'Z' ? 0 : 4000;
        header->contentFlag = 1;
        header->tick = GetTickCount64();
        header->producerPid = GetCurrentProcessId();
        ReleaseMutex(mutex);
      }
      if (write(acks, &command, 1) != 1) break;
    }
  }

  pid_t m_pid = -1;
  int m_commands = -1;
  int m_acks = -1;
};

TEST(ObsInput, ImpossibleHeadersLeaveTheLastPictureAndReadNothingOutsideTheMapping) {
  CObsInput input;
  ASSERT_TRUE(input.Open());
  ObsWriterProcess writer;
  ASSERT_TRUE(writer.Step('A'));
  CFrameBuffer frame;
  MakeFrame(&frame, 64, 48);
  RECT rect{0, 0, 64, 48};
  ASSERT_EQ(input.GetFrame(&frame, &rect), S_OK);
  ASSERT_EQ(frame.pixels[0], 200);
  // The upload path at the picture's size and at a size the header claims.
  std::vector<uint8_t> upload(FrameStride(64, 24) * 48, 0x33);
  std::vector<uint8_t> hugeUpload(FrameStride(4000, 24) * 4000, 0x33);

  // Each header would divide by zero (0 x 0) or copy 48 MB out of an 8 MB mapping (4000 x 4000).
  for (const char bad : {'Z', 'H'}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(writer.Step(bad));
    ASSERT_EQ(input.GetFrame(&frame, &rect), S_OK);
    EXPECT_EQ(frame.pixels[0], 200);  // the last picture stays
    EXPECT_EQ(frame.pixels[FrameStride(64, 24) * 47 + 3 * 63 + 2], 50);
    EXPECT_TRUE(CObsInput::WriteFrameCallback(&input, upload.data(), 64, 48, 24));
    EXPECT_TRUE(CObsInput::WriteFrameCallback(&input, hugeUpload.data(), 4000, 4000, 24));
    EXPECT_TRUE(std::all_of(upload.begin(), upload.end(), [](uint8_t v) { return v == 0x33; }));
    EXPECT_TRUE(std::all_of(hugeUpload.begin(), hugeUpload.end(), [](uint8_t v) { return v == 0x33; }));
  }
  // A sound header again: the channel delivers the writer's next picture.
  ASSERT_TRUE(writer.Step('B'));
  ASSERT_EQ(input.GetFrame(&frame, &rect), S_OK);
  EXPECT_EQ(frame.pixels[0], 10);
  EXPECT_TRUE(CObsInput::WriteFrameCallback(&input, upload.data(), 64, 48, 24));
  EXPECT_EQ(upload[0], 10);
}

// The pushed picture: flat blocks of twelve colours, 80 x 80 each (whole macroblocks, so the
// encoder keeps them flat), as a binary PPM (red, green, blue; rows top-down).
constexpr int kPushW = 320, kPushH = 240, kBlock = 80;

void BlockColour(int x, int y, uint8_t rgb[3]) {
  static const uint8_t colours[12][3] = {{200, 40, 40},  {40, 180, 60},  {50, 60, 200},   {220, 200, 60},
                                         {60, 200, 200}, {190, 60, 190}, {230, 230, 230}, {30, 30, 30},
                                         {130, 90, 40},  {90, 130, 160}, {160, 160, 90},  {100, 100, 100}};
  const uint8_t* c = colours[(y / kBlock) * (kPushW / kBlock) + x / kBlock];
  std::memcpy(rgb, c, 3);
}

bool WriteBlockPicture(const std::string& path) {
  std::ofstream file(path, std::ios::binary);
  file << "P6\n" << kPushW << " " << kPushH << "\n255\n";
  for (int y = 0; y < kPushH; ++y)
    for (int x = 0; x < kPushW; ++x) {
      uint8_t rgb[3];
      BlockColour(x, y, rgb);
      file.write(reinterpret_cast<const char*>(rgb), 3);
    }
  return static_cast<bool>(file);
}

// The block picture scaled by libswscale (bicubic) to w x h: blue-green-red, rows top-down, padded.
std::vector<uint8_t> ReferenceScaling(int w, int h) {
  std::vector<uint8_t> src(FrameStride(kPushW, 24) * kPushH);
  for (int y = 0; y < kPushH; ++y)
    for (int x = 0; x < kPushW; ++x) {
      uint8_t rgb[3];
      BlockColour(x, y, rgb);
      uint8_t* p = &src[y * FrameStride(kPushW, 24) + 3 * x];
      p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0];
    }
  std::vector<uint8_t> dst(FrameStride(w, 24) * h);
  SwsContext* context =
      sws_getContext(kPushW, kPushH, AV_PIX_FMT_BGR24, w, h, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!context) return {};
  const uint8_t* srcPlanes[1] = {src.data()};
  const int srcStrides[1] = {static_cast<int>(FrameStride(kPushW, 24))};
  uint8_t* dstPlanes[1] = {dst.data()};
  const int dstStrides[1] = {static_cast<int>(FrameStride(w, 24))};
  sws_scale(context, srcPlanes, srcStrides, 0, kPushH, dstPlanes, dstStrides);
  sws_freeContext(context);
  return dst;
}

// The real ffmpeg tool pushing the still picture with a 1 kHz tone for `seconds` in real time.
class Pusher {
 public:
  Pusher(const std::string& picture, int port, int seconds) {
    const std::string duration = std::to_string(seconds);
    const std::string tone = "sine=frequency=1000:sample_rate=44100:duration=" + duration;
    std::vector<std::string> args = {
        "ffmpeg",     "-hide_banner", "-loglevel", "quiet",
        "-nostdin",   "-re",          "-loop",     "1",
        "-framerate", "25",           "-t",        duration,
        "-i",         picture,        "-re",       "-f",
        "lavfi",      "-i",           tone,        "-c:v",
        "flv1",       "-q:v",         "2",         "-pix_fmt",
        "yuv420p",    "-c:a",         "aac",       "-ac",
        "2",          "-f",           "flv",       "rtmp://127.0.0.1:" + std::to_string(port) + "/live/phone"};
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
  TempFolder dir;
  const std::string picture = dir / "blocks.ppm";
  ASSERT_TRUE(WriteBlockPicture(picture));
  CPcmAudioPlayer::ReleaseInstance();
  audiotest::UseDiskAudio(dir / "out.raw");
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
      Pusher pusher(picture, input.GetPort(), 2);
      ASSERT_TRUE(audiotest::WaitFor([&] { return input.IsActive(16); }, 8000));
      EXPECT_FALSE(input.IsActive(8));
      int w = 0, h = 0, slim = 0, rot = 0, orient = 0;
      input.GetCrop(&w, &h, &slim, &rot, &orient);
      EXPECT_EQ(w, kPushW);
      EXPECT_EQ(h, kPushH);
      EXPECT_EQ(slim, 100);

      // The frame delivered at another size matches the pushed picture scaled the same way: the
      // codec and 4:2:0 chroma only soften the block edges.
      constexpr int kOutW = 480, kOutH = 360;
      const std::vector<uint8_t> reference = ReferenceScaling(kOutW, kOutH);
      ASSERT_FALSE(reference.empty());
      CFrameBuffer frame;
      MakeFrame(&frame, kOutW, kOutH);
      frame.fitMode = 1;
      RECT rect{0, 0, kOutW, kOutH};
      ASSERT_EQ(input.GetFrame(&frame, &rect, false), S_OK);
      const size_t stride = FrameStride(kOutW, 24);
      const int edge = kBlock * kOutW / kPushW;
      double sum = 0;
      int worstInside = 0;
      for (int y = 0; y < kOutH; ++y)
        for (int x = 0; x < kOutW; ++x) {
          const bool nearEdge = std::min(x % edge, edge - x % edge) < 8 || std::min(y % edge, edge - y % edge) < 8;
          for (int c = 0; c < 3; ++c) {
            // The delivered frame is bottom-up, the reference top-down.
            const int diff = std::abs(int(frame.pixels[(kOutH - 1 - y) * stride + 3 * x + c]) -
                                      int(reference[y * stride + 3 * x + c]));
            sum += diff;
            if (!nearEdge) worstInside = std::max(worstInside, diff);
          }
        }
      EXPECT_LT(sum / (3.0 * kOutW * kOutH), 3.0);
      EXPECT_LE(worstInside, 10);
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
  const audiotest::StereoFrames out = audiotest::ReadS16Stereo(dir / "out.raw");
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

// A 24-bit top-down stream frame whose colour depends on the column or on the row only.
std::vector<uint8_t> StreamFrame(int w, int h, const std::function<void(int x, int y, uint8_t* bgr)>& colour) {
  std::vector<uint8_t> frame(FrameStride(w, 24) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) colour(x, y, &frame[y * FrameStride(w, 24) + 3 * x]);
  return frame;
}

// Largest difference of any pixel from the middle row's pixel of its column (alongColumns) or
// from the middle column's pixel of its row.
int Spread(const std::vector<uint8_t>& picture, int w, int h, bool alongColumns) {
  const size_t stride = FrameStride(w, 24);
  int worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const uint8_t ref =
            alongColumns ? picture[(h / 2) * stride + 3 * x + c] : picture[y * stride + 3 * (w / 2) + c];
        worst = std::max(worst, std::abs(int(picture[y * stride + 3 * x + c]) - int(ref)));
      }
  return worst;
}

// Width of the blue run through the middle row of a 24-bit picture, and its centre.
void BlueRun(const std::vector<uint8_t>& picture, int w, int h, int* width, double* centre) {
  const uint8_t* row = &picture[(h / 2) * FrameStride(w, 24)];
  int first = -1, last = -1;
  for (int x = 0; x < w; ++x)
    if (row[3 * x] > 128 && row[3 * x + 2] < 128) {
      if (first < 0) first = x;
      last = x;
    }
  *width = first < 0 ? 0 : last - first + 1;
  *centre = (first + last) / 2.0;
}

TEST(RtmpServerInput, SlimSqueezesTheCentreAndKeepsTheSidesInsideTheRow) {
  // A phone picture of 720 x 1280: a blue figure 200 columns wide in the middle of grey; the last
  // 20 columns green, column 0 red, so a band reading past the end of a row (into the next row's
  // first pixel) shows red.
  const auto colour = [](int x, int, uint8_t* p) {
    p[0] = 120, p[1] = 120, p[2] = 120;
    if (x >= 260 && x < 460) p[0] = 230, p[1] = 40, p[2] = 30;
    if (x >= 700) p[0] = 20, p[1] = 220, p[2] = 20;
    if (x == 0) p[0] = 0, p[1] = 0, p[2] = 255;
  };
  const std::vector<uint8_t> src = StreamFrame(720, 1280, colour);
  CRtmpServerInput input(nullptr);
  std::vector<uint8_t> plain(FrameStride(540, 24) * 960 + 256), slim(plain.size());
  input.Convert(720, 1280, src.data(), 540, 960, plain.data());
  input.SetSlimLevel(80);
  input.Convert(720, 1280, src.data(), 540, 960, slim.data());

  int plainWidth = 0, slimWidth = 0;
  double plainCentre = 0, slimCentre = 0;
  BlueRun(plain, 540, 960, &plainWidth, &plainCentre);
  BlueRun(slim, 540, 960, &slimWidth, &slimCentre);
  EXPECT_NEAR(plainWidth, 150, 2);  // 200 x 540 / 720
  // Slim 80: 396 centre columns squeezed into 360, then the 684 columns kept scaled to 540.
  EXPECT_NEAR(slimWidth, 200.0 * 360 / 396 * 540 / 684, 2.5);
  EXPECT_NEAR(slimCentre, 270, 2);
  // Every column the same from top to bottom (the fast bilinear scaler rounds to within a few levels).
  EXPECT_LE(Spread(slim, 540, 960, true), 4);
  const size_t stride = FrameStride(540, 24);
  for (int y = 0; y < 960; ++y) {
    const uint8_t* right = &slim[y * stride + 3 * 539];
    ASSERT_GT(right[1], 200) << "row " << y;
    ASSERT_LT(right[2], 60) << "row " << y;
  }
}

TEST(RtmpServerInput, SlimBandsLineUpForPhonesTallerThanTheTarget) {
  // 720 x 1600 into 540 x 960: the crop is 1280 rows of 1600. A vertical gradient makes every
  // output row one colour when the sides and the centre come from the same source rows.
  const auto colour = [](int, int y, uint8_t* p) {
    p[0] = static_cast<uint8_t>(y * 255 / 1599);
    p[1] = static_cast<uint8_t>(255 - y * 255 / 1599);
    p[2] = 64;
  };
  const std::vector<uint8_t> src = StreamFrame(720, 1600, colour);
  CRtmpServerInput input(nullptr);
  for (const int level : {80, 120}) {
    SCOPED_TRACE(level);
    input.SetSlimLevel(level);
    std::vector<uint8_t> out(FrameStride(540, 24) * 960 + 256, 0);
    input.Convert(720, 1600, src.data(), 540, 960, out.data());
    EXPECT_LE(Spread(out, 540, 960, false), 4);
    // Bottom-up output: its last row is the top of the window read back, its first the bottom.
    const size_t stride = FrameStride(540, 24);
    const int top = out[959 * stride + 3 * 270], bottom = out[3 * 270];
    EXPECT_GT(top, 15);
    EXPECT_LT(bottom, 240);
    EXPECT_GT(bottom - top, 150);
  }
}

TEST(RtmpServerInput, SlimCopiesAndTurnsRowsAtTheirPaddedLength) {
  // Widths whose 24-bit rows carry padding (150, 75): a column-coded picture must stay straight.
  const auto columns = [](int x, int, uint8_t* p) {
    p[0] = static_cast<uint8_t>(x * 255 / 149);
    p[1] = static_cast<uint8_t>(x % 2 ? 200 : 40);
    p[2] = static_cast<uint8_t>(255 - x * 255 / 149);
  };
  const std::vector<uint8_t> src = StreamFrame(150, 266, columns);
  CRtmpServerInput input(nullptr);
  // Slim 98 moves the centre by less than a pixel: its band is copied, not scaled.
  input.SetSlimLevel(98);
  std::vector<uint8_t> out(FrameStride(75, 24) * 133 + 256, 0);
  input.Convert(150, 266, src.data(), 75, 133, out.data());
  EXPECT_LE(Spread(out, 75, 133, true), 2);

  // A quarter turn of a row-coded picture: every output column one colour.
  const auto rows = [](int, int y, uint8_t* p) { p[0] = p[1] = p[2] = static_cast<uint8_t>(y * 255 / 265); };
  const std::vector<uint8_t> tall = StreamFrame(150, 266, rows);
  input.SetRotation(1);
  input.SetSlimLevel(80);
  std::vector<uint8_t> turned(FrameStride(75, 24) * 133 + 256, 0);
  input.Convert(150, 266, tall.data(), 75, 133, turned.data());
  EXPECT_LE(Spread(turned, 75, 133, true), 2);
}

TEST(RtmpServerInput, SlimBeforeAQuarterTurnSqueezesTheMiddleRows) {
  // 720 x 1280 turned into 540 x 960: the crop is 405 rows (437..841). At slim 80 the middle band
  // takes 223 rows (528..750) into the middle half of the output, the outer bands 101 rows each
  // (427..527 and 751..851). Rows 400..911 are coded two to a level.
  const auto colour = [](int, int y, uint8_t* p) {
    p[0] = p[1] = p[2] = static_cast<uint8_t>(std::clamp((y - 400) / 2, 0, 255));
  };
  const std::vector<uint8_t> src = StreamFrame(720, 1280, colour);
  CRtmpServerInput input(nullptr);
  input.SetRotation(1);
  input.SetSlimLevel(80);
  std::vector<uint8_t> out(FrameStride(540, 24) * 960 + 256, 0);
  input.Convert(720, 1280, src.data(), 540, 960, out.data());
  EXPECT_LE(Spread(out, 540, 960, true), 2);
  // Output column j comes from row 539 - j of the turned picture.
  const uint8_t* row = &out[480 * FrameStride(540, 24)];
  const auto sourceRow = [&](int column) { return 400 + 2 * row[3 * column]; };
  EXPECT_NEAR(sourceRow(539), 427, 4);
  EXPECT_NEAR(sourceRow(539 - 135), 528, 4);
  EXPECT_NEAR(sourceRow(539 - 404), 750, 4);
  EXPECT_NEAR(sourceRow(0), 851, 4);
}

}  // namespace
