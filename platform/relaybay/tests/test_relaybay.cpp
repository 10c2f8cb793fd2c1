#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "relaybay/relaybay.h"

extern char** environ;

namespace {

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// True while something listens on the port; read from the kernel's socket table, so that asking
// spends no connection (the server takes one publisher per listen).
bool Listening(int port) {
  FILE* table = fopen("/proc/net/tcp", "r");
  if (!table) return false;
  char line[512];
  bool found = false;
  while (!found && fgets(line, sizeof(line), table)) {
    unsigned localPort = 0, state = 0;
    found = sscanf(line, " %*d: %*x:%x %*x:%*x %x", &localPort, &state) == 2 &&
            localPort == static_cast<unsigned>(port) && state == 0x0A;
  }
  fclose(table);
  return found;
}

// The ffmpeg tool pushing a generated picture with a tone, started directly (no shell).
class Pusher {
 public:
  Pusher(int port, const std::string& size, int seconds) {
    std::vector<std::string> args = {"ffmpeg",
                                     "-hide_banner",
                                     "-loglevel",
                                     "quiet",
                                     "-nostdin",
                                     "-re",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc=size=" + size + ":rate=25:duration=" + std::to_string(seconds),
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=frequency=1000:sample_rate=44100:duration=" + std::to_string(seconds),
                                     "-c:v",
                                     "flv1",
                                     "-q:v",
                                     "3",
                                     "-c:a",
                                     "aac",
                                     "-ac",
                                     "2",
                                     "-f",
                                     "flv",
                                     "rtmp://127.0.0.1:" + std::to_string(port) + "/live/test"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) m_pid = 0;
  }
  ~Pusher() {
    if (m_pid > 0) {
      kill(m_pid, SIGCONT);
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  pid_t pid() const { return m_pid; }
  // True once the tool has ended (it ends when the server hangs up on it).
  bool Ended() {
    if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid) m_pid = 0;
    return m_pid <= 0;
  }

 private:
  pid_t m_pid = 0;
};

class RelaybayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_server = std::thread([this] { m_result = StartRtmpServer(m_text, &m_port, 0, false, true); });
    ASSERT_TRUE(WaitFor([this] { return Port() > 0; }, 5000));
  }
  void TearDown() override {
    // The stopper repeats its request until the run has returned (a run may begin after a stop).
    do {
      StopRtmpServer();
    } while (m_server.joinable() && !WaitFor([this] { return m_result.load() != 99; }, 50));
    if (m_server.joinable()) m_server.join();
    EXPECT_EQ(m_result.load(), 0);
  }
  int Port() { return std::atomic_ref<int>(m_port).load(); }
  // The server takes a publisher only while it listens; a publisher that comes earlier is refused.
  bool ServerListens() {
    return WaitFor([this] { return Listening(Port()); }, 20000);
  }
  bool FrameArrives(int timeoutMs, int* w, int* h) {
    return WaitFor([&] { return GetVideoFrameData(m_frame.data(), w, h); }, timeoutMs);
  }

  char m_text[260] = {};
  int m_port = 0;
  std::atomic<int> m_result{99};
  std::thread m_server;
  std::vector<uint8_t> m_frame = std::vector<uint8_t>(kRelaybayMaxFrameBytes);
};

TEST_F(RelaybayTest, PushedPictureAndSoundArriveThenNextPublisherIsTaken) {
  EXPECT_STREQ(m_text, "127.0.0.1");
  int w = 0, h = 0;
  EXPECT_FALSE(GetVideoFrameData(m_frame.data(), &w, &h));
  {
    ASSERT_TRUE(ServerListens());
    Pusher pusher(Port(), "320x240", 60);
    ASSERT_GT(pusher.pid(), 0);
    ASSERT_TRUE(FrameArrives(20000, &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    // testsrc's top-left is not black, its picture has many colours.
    int distinct = 0;
    for (int x = 1; x < 320; ++x) distinct += std::memcmp(&m_frame[0], &m_frame[x * 3], 3) != 0;
    EXPECT_GT(distinct, 100);

    std::vector<uint8_t> audio(kRelaybayMaxAudioBytes);
    uint8_t* planes[1] = {audio.data()};
    int format = -1, rate = 0;
    uint64_t layout = 0;
    ASSERT_TRUE(WaitFor([&] { return GetAudioFrameData(planes, 1024, &format, &layout, &rate); }, 5000));
    EXPECT_EQ(format, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(layout, AV_CH_LAYOUT_STEREO);
    EXPECT_EQ(rate, 44100);
    EXPECT_FALSE(GetAudioFrameData(planes, 4097, &format, &layout, &rate));  // would overrun 16384 bytes
  }
  // The first publisher is gone; its picture goes stale and a second one is accepted.
  EXPECT_TRUE(WaitFor([&] { return !GetVideoFrameData(m_frame.data(), &w, &h); }, 5000));
  ASSERT_TRUE(ServerListens());
  Pusher second(Port(), "176x144", 60);
  ASSERT_TRUE(FrameArrives(20000, &w, &h));
  EXPECT_EQ(w, 176);
  EXPECT_EQ(h, 144);
  StopCurrentStream();  // dropped at once; the server keeps its port
  EXPECT_FALSE(GetVideoFrameData(m_frame.data(), &w, &h));
  // Nor does a picture that was being decoded while the drop was made show up afterwards.
  EXPECT_FALSE(WaitFor([&] { return GetVideoFrameData(m_frame.data(), &w, &h); }, 300));
  EXPECT_GT(Port(), 0);
}

TEST_F(RelaybayTest, GarbageOversizeAndStalledPublishersAreDropped) {
  // Raw bytes instead of an RTMP handshake: the server hangs up.
  {
    ASSERT_TRUE(ServerListens());
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    std::vector<uint8_t> junk(8192);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 131 + 7);
    EXPECT_GT(send(fd, junk.data(), junk.size(), MSG_NOSIGNAL), 0);
    const timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    uint8_t reply[256];
    ssize_t got = 0;
    while ((got = recv(fd, reply, sizeof(reply), 0)) > 0) {
    }
    EXPECT_TRUE(got == 0 || errno == ECONNRESET) << "the server kept a connection that sent garbage";
    close(fd);
  }
  int w = 0, h = 0;
  // A picture of 2048 x 1536 needs 9 MiB: the publisher is dropped, and nothing is delivered.
  {
    ASSERT_TRUE(ServerListens());
    Pusher big(Port(), "2048x1536", 60);
    bool delivered = false;
    EXPECT_TRUE(WaitFor(
        [&] {
          delivered = delivered || GetVideoFrameData(m_frame.data(), &w, &h);
          return big.Ended();
        },
        30000));
    EXPECT_FALSE(delivered);
  }
  // A publisher that stops sending without closing: its picture goes stale, then it is dropped and
  // the server listens again and takes the next one.
  ASSERT_TRUE(ServerListens());
  Pusher stalled(Port(), "160x120", 60);
  ASSERT_TRUE(FrameArrives(20000, &w, &h));
  ASSERT_EQ(kill(stalled.pid(), SIGSTOP), 0);
  EXPECT_TRUE(WaitFor([&] { return !GetVideoFrameData(m_frame.data(), &w, &h); }, 5000));
  ASSERT_TRUE(ServerListens());
  Pusher next(Port(), "200x100", 60);
  ASSERT_TRUE(FrameArrives(20000, &w, &h));
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
}

// A cache time set while the server already listens serves the publisher that connects next; the
// publisher keeps the one it connected with.
TEST_F(RelaybayTest, TheCacheTimeSetWhileListeningServesTheNextPublisher) {
  for (const int cache : {0, 1000}) {
    SCOPED_TRACE(cache);
    ASSERT_TRUE(ServerListens());
    SetCacheTime(cache);
    EXPECT_EQ(GetCacheTime(), cache);
    EXPECT_EQ(GetServedCacheTime(), -1);
    Pusher pusher(Port(), "160x120", 60);
    int w = 0, h = 0;
    ASSERT_TRUE(FrameArrives(20000, &w, &h));
    EXPECT_EQ(GetServedCacheTime(), cache);
    SetCacheTime(cache == 0 ? 1000 : 0);
    EXPECT_EQ(GetServedCacheTime(), cache);
    StopCurrentStream();
    EXPECT_EQ(GetServedCacheTime(), -1);
  }
  SetCacheTime(-5);
  EXPECT_EQ(GetCacheTime(), 0);
  SetCacheTime(20000);
  EXPECT_EQ(GetCacheTime(), 10000);
  SetCacheTime(1000);
}

TEST(Relaybay, SecondRunIsRefusedAndStopEndsTheRun) {
  char text[260] = {};
  int port = 0;
  std::atomic<int> result{99};
  std::thread server([&] { result = StartRtmpServer(text, &port, 0, false, true); });
  ASSERT_TRUE(WaitFor([&] { return std::atomic_ref<int>(port).load() > 0; }, 5000));
  char other[260] = {};
  int otherPort = 0;
  EXPECT_NE(StartRtmpServer(other, &otherPort, 0, false, true), 0);
  EXPECT_EQ(StartRtmpServer(nullptr, &otherPort, 0, false, true), -1);
  StopRtmpServer();
  server.join();  // returns without a publisher ever coming
  EXPECT_EQ(result.load(), 0);
  // The listening socket is gone with the run.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  close(fd);
}

// The test switch: no socket listens, the run fails at once and the port stays unwritten; without
// it the next run listens again.
TEST(Relaybay, TheTestSwitchMakesTheRunFailWithoutListening) {
  char text[260] = {};
  int port = 0;
  setenv("LIVECOMPANION_RTMP_FAIL_LISTEN", "1", 1);
  EXPECT_NE(StartRtmpServer(text, &port, 0, false, true), 0);
  unsetenv("LIVECOMPANION_RTMP_FAIL_LISTEN");
  EXPECT_EQ(port, 0);
  std::atomic<int> result{99};
  std::thread server([&] { result = StartRtmpServer(text, &port, 0, false, true); });
  EXPECT_TRUE(WaitFor([&] { return std::atomic_ref<int>(port).load() > 0; }, 5000));
  StopRtmpServer();
  server.join();
  EXPECT_EQ(result.load(), 0);
}

}  // namespace
