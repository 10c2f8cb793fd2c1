// A 640 x 360 picture (I420) from one engine's capture pull to the other engine's render callback
// through a room service run in this process, beside a plain loopback TCP socket carrying the same
// bytes. The engines pull pictures at their profile rate (60 a second, the most they allow); the
// socket carries one picture at a time, as fast as it goes.
//
// Figures per run:
//   latency_ms   mean time from the capture pull (or the socket write) to the render callback (or the
//                last byte read)
//   fps          pictures received per second of wall time
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "RoomService.h"
#include "agora/AgoraRtc.h"
#include "roomservice/RoomWire.h"

using namespace agora;
using namespace agora::rtc;

namespace {

constexpr int kWidth = 640, kHeight = 360;
constexpr const char* kAppId = "0123456789abcdef0123456789abcdef";

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Stamps each picture it sends with the time of the pull; records the delay of each one received.
class Peer : public IRtcEngineEventHandler, public media::IVideoFrameObserver {
 public:
  void onUserJoined(uid_t, int) override {
    std::lock_guard<std::mutex> lock(mutex_);
    joined_ = true;
    cv_.notify_all();
  }
  bool onCaptureVideoFrame(media::VideoFrame& f) override {
    const int64_t now = NowNs();
    std::memcpy(f.yBuffer, &now, sizeof(now));
    return true;
  }
  bool onRenderVideoFrame(unsigned, media::VideoFrame& f) override {
    int64_t sent = 0;
    std::memcpy(&sent, f.yBuffer, sizeof(sent));
    std::lock_guard<std::mutex> lock(mutex_);
    if (sent > 0) {
      delayNs_ += NowNs() - sent;
      ++received_;
    }
    cv_.notify_all();
    return true;
  }
  bool WaitJoined() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [this] { return joined_; });
  }
  // Waits for one more picture than `seen`; false when none comes.
  bool WaitPicture(int64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return received_ > seen; });
  }
  void Totals(int64_t* received, int64_t* delayNs) {
    std::lock_guard<std::mutex> lock(mutex_);
    *received = received_;
    *delayNs = delayNs_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool joined_ = false;
  int64_t received_ = 0, delayNs_ = 0;
};

IRtcEngine* MakeEngine(Peer& peer) {
  IRtcEngine* e = createAgoraRtcEngine();
  RtcEngineContext context;
  context.eventHandler = &peer;
  context.appId = kAppId;
  e->initialize(context);
  void* p = nullptr;
  e->queryInterface(AGORA_IID_MEDIA_ENGINE, &p);
  static_cast<media::IMediaEngine*>(p)->registerVideoFrameObserver(&peer);
  e->queryInterface(AGORA_IID_RTC_ENGINE_PARAMETER, &p);
  static_cast<IRtcEngineParameter*>(p)->setParameters("{\"che.video.local.camera_index\":1024}");
  static_cast<IRtcEngine2*>(e)->setVideoProfileEx(kWidth, kHeight, 60, 1000);
  return e;
}

void ReleaseEngine(IRtcEngine* e) {
  void* p = nullptr;
  e->queryInterface(AGORA_IID_MEDIA_ENGINE, &p);
  static_cast<media::IMediaEngine*>(p)->registerVideoFrameObserver(nullptr);
  e->release(false);
}

void BM_RoomService_I420_640x360(benchmark::State& state) {
  // The engines find the service through the per-user settings, kept in a folder of this run.
  std::string folder = (std::filesystem::temp_directory_path() / "agora-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  roomwire::RoomService::Options options;
  options.settings.agoraAppId = kAppId;
  options.settings.port = 0;
  roomwire::RoomService service(options);
  if (!service.Listen()) {
    state.SkipWithError("the room service cannot listen");
    return;
  }
  std::thread serviceThread([&] { service.Run(); });
  const std::string settings = roomwire::RoomSettings::DefaultPath();
  std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
  std::ofstream(settings) << "{\"port\":" << service.port() << ",\"agora\":{\"appId\":\"" << kAppId << "\"}}";

  Peer sender, receiver;
  IRtcEngine* a = MakeEngine(sender);
  IRtcEngine* b = MakeEngine(receiver);
  // Only the sender's pictures are measured; the receiver sends too, as a co-host would.
  const bool joined = b->joinChannel(nullptr, "bench", nullptr, 2) == 0 &&
                      a->joinChannel(nullptr, "bench", nullptr, 1) == 0 && receiver.WaitJoined() &&
                      receiver.WaitPicture(0);
  int64_t before = 0, beforeDelay = 0;
  receiver.Totals(&before, &beforeDelay);
  const auto start = std::chrono::steady_clock::now();
  int64_t seen = before;
  for (auto _ : state) {
    if (!joined || !receiver.WaitPicture(seen)) {
      state.SkipWithError("no picture arrived");
      break;
    }
    int64_t delay = 0;
    receiver.Totals(&seen, &delay);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int64_t after = 0, afterDelay = 0;
  receiver.Totals(&after, &afterDelay);
  if (after > before) {
    state.counters["latency_ms"] =
        static_cast<double>(afterDelay - beforeDelay) / 1e6 / static_cast<double>(after - before);
    state.counters["fps"] = static_cast<double>(after - before) / seconds;
  }
  ReleaseEngine(a);
  ReleaseEngine(b);
  service.Stop();
  serviceThread.join();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_RoomService_I420_640x360)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoopbackSocket_I420_640x360(benchmark::State& state) {
  const size_t bytes = roomwire::PictureBytes(roomwire::kFormatI420, kWidth, kHeight);
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    state.SkipWithError("no loopback socket");
    return;
  }
  const int out = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  connect(out, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  const int in = accept(listener, nullptr, nullptr);
  int one = 1;
  setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  // The same message the engines send: the frame header and the picture.
  std::vector<uint8_t> picture(bytes, 128);
  std::vector<uint8_t> message = roomwire::Writer(roomwire::kFrame)
                                     .U32(roomwire::kFormatI420)
                                     .I32(kWidth)
                                     .I32(kHeight)
                                     .Bytes(picture.data(), bytes)
                                     .Done();
  std::vector<uint8_t> received(message.size());
  int64_t delayNs = 0, frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const int64_t sent = NowNs();
    std::thread writer([&] { roomwire::WriteAll(out, message.data(), message.size()); });
    size_t got = 0;
    while (got < received.size()) {
      const ssize_t n = read(in, received.data() + got, received.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    writer.join();
    if (got < received.size()) {
      state.SkipWithError("the socket closed");
      break;
    }
    delayNs += NowNs() - sent;
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (frames > 0) {
    state.counters["latency_ms"] = static_cast<double>(delayNs) / 1e6 / static_cast<double>(frames);
    state.counters["fps"] = static_cast<double>(frames) / seconds;
  }
  close(in);
  close(out);
  close(listener);
}
BENCHMARK(BM_LoopbackSocket_I420_640x360)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
