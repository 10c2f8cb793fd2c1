// CPushcast with its real workers: the generated test sources, the real ffmpeg tool as the RTMP
// receiver on 127.0.0.1, real sockets for the failure cases.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "TestImages.h"
#include "pushcast/CPushcast.h"
#include "src/CCapturer.h"
#include "src/CDeviceCatalog.h"
#include "src/CPureStreamer.h"
#include "src/CWatermarkMaker.h"
#include "src/PushcastEntry.h"
#include "support/RtmpPeer.h"

// Gives the tests the workers held by a CPushcast. They are reached before Start, to set the stall
// time, and after Stop, to read final counters, and are used only while the CPushcast lives.
struct CPushcastProbe {
  static pushcast::CWatermarkMaker* Watermark(CPushcast& p) { return p.m_watermark; }
  static pushcast::CCapturer* Capturer(CPushcast& p) { return p.m_capturer; }
  static pushcast::CPureStreamer* Publisher(CPushcast& p) { return p.m_publisher; }
};

namespace {

using pushcast::CDeviceCatalog;

// The parameters that tests vary, with defaults that select the generated camera and microphone. A
// test changes just the fields its case is about and leaves the rest to Start.
struct Options {
  const char* camera = CDeviceCatalog::kTestCamera;
  const char* microphone = CDeviceCatalog::kTestMicrophone;
  int fps = 15;
  int width = 320;
  int height = 240;
  std::string logo;
  const char* fontName = "Arial";
  bool useHwEncoder = false;
};

// Fills the long argument list of CPushcast::Start from the options; the one logo path serves for
// all three logos, and the argument after the frame rate is twice that rate, 30 at 15. Callers
// pass temporary strings and options, so the text pointers are valid only until this call returns.
// The outcome of opening the devices and the address comes later, which is why tests wait for a
// status afterwards.
void Start(CPushcast& p, const std::string& url, const Options& o = Options()) {
  p.Start(o.camera, o.microphone, url.c_str(), o.fps, o.fps * 2, o.width, o.height, "veryfast", 300000, 48000,
          o.logo.c_str(), o.logo.c_str(), o.logo.c_str(), 10, 10, "ROOM", 15, 56, TimeDispDateClock, 9, o.fontName,
          0xFFFFFF, 0x282828, false, false, false, 11, 36, LensfeedMain, o.useHwEncoder);
}

// Returns false when the status was not seen within ms milliseconds. StatusStopped alone does not
// tell why a stream is not running, so tests read the last error code as well.
bool WaitStatus(CPushcast& p, RunningStatus status, int ms) {
  return pctest::WaitUntil([&] { return p.GetStatus() == status; }, ms);
}

class PushcastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before each test, so the library is initialised repeatedly within one process.
    pushcast::LibraryInit();
    haveFfmpeg_ = !pctest::FindProgram("ffmpeg").empty() && !pctest::FindProgram("ffprobe").empty();
  }
  bool haveFfmpeg_ = false;
  // Outlives the receivers and streamers declared in a test body, which are destroyed before the
  // fixture and its members.
  TempFolder dir_;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave only the helper and the test would go on.
#define REQUIRE_FFMPEG() \
  if (!haveFfmpeg_) GTEST_SKIP() << "the ffmpeg tool is not installed"

}  // namespace

TEST_F(PushcastTest, MissingRequiredTextsAreRefusedWithoutChangingAnything) {
  pctest::LogCapture log;
  CPushcast p;
  Options o;
  o.fontName = nullptr;
  Start(p, "rtmp://127.0.0.1:1/live/x", o);
  // Read without waiting: the refusal happens inside Start, before any worker reports anything.
  EXPECT_EQ(p.GetStatus(), StatusStopped);
  EXPECT_NE(log.Text().find("Invalid parameters (Null pointer); "), std::string::npos);
  EXPECT_EQ(log.Text().find("Start capturing.video"), std::string::npos);
  EXPECT_STREQ(p.GetHwCodecName(), "") << "never a null pointer";
}

TEST_F(PushcastTest, ACameraThatCannotBeOpenedEndsTheStreamWithErrorOpenInput) {
  CPushcast p;
  Options o;
  o.camera = "No Such Camera";
  // The address is no working receiver either, so the error code also shows which of the two
  // failures is reported.
  Start(p, "rtmp://127.0.0.1:1/live/x", o);
  ASSERT_TRUE(pctest::WaitUntil([&] { return p.GetStatus() == StatusStopped; }, 10000));
  EXPECT_EQ(p.GetLastErrorCode(), ErrorOpenInput) << "the capturer is tested first";
  const auto before = std::chrono::steady_clock::now();
  p.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2)) << "nothing left to wait for";
  EXPECT_EQ(p.GetLastErrorCode(), ErrorNone) << "Stop clears the error";
}

TEST_F(PushcastTest, OnlyRtmpAddressesAreOpened) {
  const std::string file = dir_ / "out.flv";
  // The first two would create out.flv if they were handed to ffmpeg, hence the check for the file
  // below. The last has the right scheme but names no host, so looking at the scheme alone is not
  // enough.
  const std::string urls[] = {"file:" + file, file, "http://127.0.0.1:1/x", "tcp://127.0.0.1:1", "rtmp://"};
  for (const std::string& url : urls) {
    // A new capture for each address, so a line logged for an earlier one cannot satisfy the
    // check. Declared before the CPushcast, it also outlives it.
    pctest::LogCapture log;
    CPushcast p;
    Start(p, url);
    ASSERT_TRUE(WaitStatus(p, StatusStopped, 10000)) << url;
    EXPECT_EQ(p.GetLastErrorCode(), ErrorOpenUrl) << url;
    EXPECT_NE(log.Text().find("Couldn't open url for writing"), std::string::npos) << url;
    EXPECT_FALSE(std::filesystem::exists(file)) << url;
  }
}

TEST_F(PushcastTest, AnUnreachableServerEndsTheStreamWithErrorOpenUrl) {
  pctest::LogCapture log;
  CPushcast p;
  Start(p, "rtmp://127.0.0.1:" + std::to_string(pctest::FreePort()) + "/live/x");
  ASSERT_TRUE(WaitStatus(p, StatusStopped, 10000));
  EXPECT_EQ(p.GetLastErrorCode(), ErrorOpenUrl);
  const std::string text = log.Text();
  const size_t open = text.find("Couldn't open url for writing");
  ASSERT_NE(open, std::string::npos);
  // The search starts at the failure line, so ffmpeg's own text must follow it and cannot come
  // from an earlier message.
  EXPECT_NE(text.find("ffmpeg error:", open), std::string::npos);
}

TEST_F(PushcastTest, WithoutAHardwareEncoderTheSoftwareOneTakesOver) {
  pctest::LogCapture log;
  CPushcast p;
  Options o;
  o.useHwEncoder = true;
  Start(p, "rtmp://127.0.0.1:" + std::to_string(pctest::FreePort()) + "/live/x", o);
  ASSERT_TRUE(WaitStatus(p, StatusStopped, 10000));
  // The missing hardware encoder is not reported as an error: the stream goes on to the address
  // and fails there.
  EXPECT_EQ(p.GetLastErrorCode(), ErrorOpenUrl) << "nothing listens there";
  const std::string text = log.Text();
  const size_t guessed = text.find("guessed hw video codec '");
  if (guessed != std::string::npos) {
    // A machine with a hardware encoder: the name is the one that opened.
    const size_t begin = guessed + strlen("guessed hw video codec '");
    // Cuts out the text between the quotes: for 'h264_nvenc' begin is at the h, the closing quote
    // is 10 characters further, and those 10 characters are compared.
    EXPECT_EQ(p.GetHwCodecName(), text.substr(begin, text.find('\'', begin) - begin));
    return;
  }
  EXPECT_STREQ(p.GetHwCodecName(), "libx264") << "the name stays after the stream";
  EXPECT_NE(text.find("use cpu codec h264"), std::string::npos);
}

TEST_F(PushcastTest, StopAbandonsAConnectionThatNeverAnswers) {
  // A peer that accepts the connection and then says nothing: the RTMP handshake blocks.
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  // The port in addr is 0, so the system picks a free one; getsockname below writes it back for
  // use in the address.
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  // The system completes TCP connections for a listening socket even though accept is never
  // called, so the client connects and then waits for an RTMP answer that does not come.
  ASSERT_EQ(listen(server, 4), 0);
  getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
  // Counted before the CPushcast exists, so every thread it starts and leaves running would show
  // up as a surplus.
  const int threadsBefore = pctest::ThreadCount();
  {
    CPushcast p;
    Start(p, "rtmp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/live/x");
    EXPECT_TRUE(WaitStatus(p, StatusRunning, 60000)) << "the capture runs while the connection hangs";
    p.Stop();
    EXPECT_EQ(p.GetStatus(), StatusStopped);
    // Checked while the object is still alive: Stop itself has to end the threads, not the
    // destructor.
    EXPECT_EQ(pctest::ThreadCount(), threadsBefore);
  }
  close(server);
}

TEST_F(PushcastTest, TheStreamKeyNeverReachesTheLog) {
  REQUIRE_FFMPEG();
  pctest::LogCapture log;
  pctest::RtmpReceiver receiver(dir_ / "r.flv");
  ASSERT_TRUE(receiver.Start("Secret0Key7"));
  CPushcast p;
  Start(p, receiver.Url("Secret0Key7"));
  ASSERT_TRUE(WaitStatus(p, StatusRunning, 5000));
  // The header is written once the connection is up, so by then the steps that handle the full
  // address have had their chance to log it. Stopping earlier could pass with little logged.
  ASSERT_TRUE(pctest::WaitUntil([&] { return log.Text().find("Wrote header") != std::string::npos; }, 5000));
  p.Stop();
  const std::string text = log.Text();
  EXPECT_EQ(text.find("Secret0Key7"), std::string::npos);
  // The address has to appear with its last part masked; otherwise the check above would also pass
  // if no address were logged at all.
  EXPECT_NE(text.find("url:rtmp://127.0.0.1:" + std::to_string(receiver.port()) + "/live/***"), std::string::npos);
}

// Ended on request, a stream publishes what it had taken: every picture handed to the publisher is
// encoded and sent, and the receiver gets every one sent (the last ones included).
TEST_F(PushcastTest, AStreamEndedOnRequestDeliversEveryPictureItTook) {
  REQUIRE_FFMPEG();
  pctest::RtmpReceiver receiver(dir_ / "r.flv");
  ASSERT_TRUE(receiver.Start());
  CPushcast p;
  Start(p, receiver.Url());
  ASSERT_TRUE(WaitStatus(p, StatusRunning, 5000));
  pushcast::CPureStreamer* publisher = CPushcastProbe::Publisher(p);
  // 20 pictures at 15 a second take about 1.3 s, enough for a stream that is well under way when
  // Stop arrives.
  ASSERT_TRUE(pctest::WaitUntil([&] { return publisher->SentVideoPackets() >= 20; }, 20000));
  p.Stop();
  EXPECT_EQ(p.GetLastErrorCode(), ErrorNone);
  // Read after Stop, when the workers have finished and the counters no longer move.
  const pushcast::CCapturer::Counts counts = CPushcastProbe::Capturer(p)->GetCounts();
  // The receiver has to exit before its file is probed, or the last packets might not be written
  // yet.
  ASSERT_TRUE(receiver.WaitExit(10000)) << "the publisher closed its connection";
  const pctest::ProbeResult probe = pctest::Probe(dir_ / "r.flv", dir_ / "probe.txt");
  // The counts are compared stage by stage, converted to encoded, encoded to sent, sent to
  // received, so the failing line shows where a picture was lost.
  EXPECT_EQ(publisher->EncodedPictures(), counts.converted);
  EXPECT_EQ(publisher->SentVideoPackets(), publisher->EncodedPictures());
  EXPECT_EQ(static_cast<uint64_t>(probe.videoPackets), publisher->SentVideoPackets());
}

TEST_F(PushcastTest, StartWhileRunningDoesNothingNotEvenALogLine) {
  REQUIRE_FFMPEG();
  pctest::RtmpReceiver receiver(dir_ / "r.flv");
  ASSERT_TRUE(receiver.Start());
  CPushcast p;
  Start(p, receiver.Url());
  ASSERT_TRUE(WaitStatus(p, StatusRunning, 5000));
  // Starts only once the stream is running, so the lines of the first Start are not in it.
  pctest::LogCapture log;
  Start(p, receiver.Url());
  // Leaves time for a worker started by mistake to write its line; an immediate check could miss
  // it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(log.Text().find("Start capturing.video"), std::string::npos) << log.Text();
  EXPECT_EQ(log.Text().find("Start streaming."), std::string::npos) << log.Text();
  EXPECT_EQ(log.Text().find("Invalid"), std::string::npos) << log.Text();
  EXPECT_EQ(p.GetStatus(), StatusRunning);
  p.Stop();
}

TEST_F(PushcastTest, LogoScaleFollowsTheOutputWidthAndTheLensfeedTypeSwitchesLive) {
  Options o;
  o.logo = dir_ / "logo.png";
  ASSERT_TRUE(pctest::WritePicture(o.logo, 96, 48, 32, 0, 0, 255));
  o.camera = "No Such Camera";  // the logos are prepared even when capture fails
  struct Case {
    int width, height, logoW, logoH;
  };
  // The 96x48 logo becomes 4/3 as large at 1280x720 and 3/4 as large at 540x960, keeping its 2:1
  // shape. The two factors are not in proportion to the widths: the logo takes 1/10 of the wide
  // picture and 2/15 of the narrow one.
  for (const Case& c : {Case{1280, 720, 128, 64}, Case{540, 960, 72, 36}}) {
    CPushcast p;
    o.width = c.width;
    o.height = c.height;
    Start(p, "rtmp://127.0.0.1:1/live/x", o);
    ASSERT_TRUE(WaitStatus(p, StatusStopped, 10000));
    int w = 0, h = 0;
    CPushcastProbe::Watermark(p)->GetLogoSize(1, &w, &h);
    EXPECT_EQ(w, c.logoW) << c.width << "x" << c.height;
    EXPECT_EQ(h, c.logoH) << c.width << "x" << c.height;
    EXPECT_EQ(CPushcastProbe::Watermark(p)->GetLensfeedType(), LensfeedMain);
    p.SetLensfeedType(LensfeedPartner);
    EXPECT_EQ(CPushcastProbe::Watermark(p)->GetLensfeedType(), LensfeedPartner);
  }
}

TEST_F(PushcastTest, LossOfTheReceiverEndsTheStreamWithErrorWriteFrame) {
  REQUIRE_FFMPEG();
  pctest::RtmpReceiver receiver(dir_ / "r.flv");
  ASSERT_TRUE(receiver.Start());
  CPushcast p;
  Start(p, receiver.Url());
  ASSERT_TRUE(WaitStatus(p, StatusRunning, 5000));
  // StatusRunning can come while the connection is still being made. A codec name shows that the
  // encoder has opened; losing the receiver before the output is open would be an opening error
  // instead of a write error.
  ASSERT_TRUE(pctest::WaitUntil([&] { return *p.GetHwCodecName() != '\0'; }, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  receiver.Kill();
  // More than five times the frame rate of failed picture writes in a row: about 5 s.
  ASSERT_TRUE(WaitStatus(p, StatusStopped, 15000));
  // The stream ended by itself, and the code stays readable until Stop clears it.
  EXPECT_EQ(p.GetLastErrorCode(), ErrorWriteFrame);
  p.Stop();
  EXPECT_EQ(p.GetLastErrorCode(), ErrorNone);
}

TEST_F(PushcastTest, AStalledCameraEndsTheStreamWithErrorNoVideoPackets) {
  REQUIRE_FFMPEG();
  // From the first second on, setpts moves each picture 3600 s ahead; at 15 pictures a second,
  // with a time base of 1/15, that is 54000 ticks. A capture paced by these times delivers for a
  // second and then has nothing due for an hour. The quotes keep the commas of the expression from
  // separating filters.
  CDeviceCatalog::AddGeneratedSource("Stalling Camera", true,
                                     "testsrc2=size={size}:rate={rate},setpts='if(gte(T,1),PTS+3600/TB,PTS)'");
  pctest::RtmpReceiver receiver(dir_ / "r.flv");
  ASSERT_TRUE(receiver.Start());
  CPushcast p;
  // Set before Start, and well below the 10 s that the test waits for the stream to end.
  CPushcastProbe::Capturer(p)->SetStallTimeoutMs(1000);
  Options o;
  o.camera = "Stalling Camera";
  Start(p, receiver.Url(), o);
  ASSERT_TRUE(WaitStatus(p, StatusRunning, 5000));
  ASSERT_TRUE(WaitStatus(p, StatusStopped, 10000));
  EXPECT_EQ(p.GetLastErrorCode(), ErrorNoVideoPackets);
  p.Stop();
  // Removed only after Stop, when the capturer no longer reads from it.
  CDeviceCatalog::RemoveGeneratedSource("Stalling Camera");
  // The error survives until Stop or the next Start; the object can be started again.
  pctest::RtmpReceiver second(dir_ / "r2.flv");
  ASSERT_TRUE(second.Start());
  // The same object starts again, now with the default options, because the stalling source is
  // gone.
  Start(p, second.Url());
  ASSERT_TRUE(WaitStatus(p, StatusRunning, 5000));
  EXPECT_EQ(p.GetLastErrorCode(), ErrorNone);
  p.Stop();
}
