// The room service under members and clients that try to bloat it or crowd real members out; each
// run starts a room service of its own (the program beside this one) on a free loopback port.
//
// BloatingMembers/<MiB>: 20 members log in, join one room and each announce a picture message of
// the given size and send all of it but the last MiB, then stall (40: larger than any picture the
// service carries; 10: 10.55 MiB, the largest it carries, a 1920 x 1440 picture of 4 bytes per
// pixel). Figures:
//   rest_mb, peak_mb   the service's resident size before, and the most it reached
//   after_mb           its resident size once every stalled picture was dropped (or 30 s passed)
//   disconnected       members the service closed
//   dropped            stalled pictures the service dropped
// ReconnectFlood: 1000 clients connect and never log in, each opening again as soon as the service
// closes it, while 20 new members log in one after another. Figures:
//   admitted           members that logged in and joined (of 20)
//   login_ms_max       the longest a member took from its connect to its joined answer
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "RoomServiceFixture.h"
#include "open_files.h"

using namespace roomtest;

namespace {

using Clock = std::chrono::steady_clock;

double Mb(long kb) { return static_cast<double>(kb) / 1024.0; }

// False (the run marked failed) when the service did not start.
bool Started(const Service& service, benchmark::State& state) {
  if (service.port() > 0) return true;
  state.SkipWithError("the room service did not start");
  return false;
}

void BloatingMembers(benchmark::State& state) {
  const size_t announced = state.range(0) == 10 ? roomwire::kMaxPayload - 8 : static_cast<size_t>(state.range(0)) << 20;
  constexpr int kMembers = 20;
  for (auto _ : state) {
    Service service;
    if (!Started(service, state)) return;
    const long rest = StatusKb(service.pid(), "VmRSS");
    std::vector<int> fds;
    for (int i = 0; i < kMembers; ++i) fds.push_back(RawMember(service.port(), "bloat", i + 1));
    // The header announces the size; the picture's own fields say 1920 x 1440, which a 40 MiB
    // message does not match either way.
    std::vector<uint8_t> message(8 + announced - (1u << 20), 0x44);
    const uint32_t type = roomwire::kFrame, length = static_cast<uint32_t>(announced);
    std::memcpy(message.data(), &type, 4);
    std::memcpy(message.data() + 4, &length, 4);
    std::atomic<int> refused{0};
    std::vector<std::thread> senders;
    for (int fd : fds)
      senders.emplace_back([&, fd] {
        if (fd < 0 || !SendRaw(fd, message)) ++refused;
      });
    for (auto& t : senders) t.join();
    const std::string dropped = "did not arrive whole";
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline && refused + Count(ReadFile(service.log()), dropped) < kMembers)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    state.counters["rest_mb"] = Mb(rest);
    state.counters["peak_mb"] = Mb(StatusKb(service.pid(), "VmHWM"));
    state.counters["after_mb"] = Mb(StatusKb(service.pid(), "VmRSS"));
    state.counters["disconnected"] = refused.load();
    state.counters["dropped"] = Count(ReadFile(service.log()), dropped);
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
}

// Connections that never log in, each opened again as soon as the service closes it.
class SilentFlood {
 public:
  SilentFlood(int port, int count) : port_(port), count_(count), wake_(eventfd(0, EFD_CLOEXEC)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~SilentFlood() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof(one));
    thread_.join();
    close(wake_);
  }
  int opened() const { return opened_; }

 private:
  void Run() {
    std::vector<pollfd> fds(static_cast<size_t>(count_) + 1);
    fds[0] = {wake_, POLLIN, 0};
    for (size_t i = 1; i < fds.size(); ++i) fds[i] = {Open(), POLLIN, 0};
    char sink[256];
    while (poll(fds.data(), fds.size(), 100) >= 0 && !fds[0].revents) {
      for (size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].fd >= 0 && !fds[i].revents) continue;
        if (fds[i].fd >= 0 && recv(fds[i].fd, sink, sizeof(sink), MSG_DONTWAIT) > 0) continue;
        if (fds[i].fd >= 0) close(fds[i].fd);
        fds[i].fd = Open();
      }
    }
    for (size_t i = 1; i < fds.size(); ++i)
      if (fds[i].fd >= 0) close(fds[i].fd);
  }
  int Open() {
    const int fd = RawSocket(port_);
    if (fd >= 0) ++opened_;
    return fd;
  }
  int port_;
  int count_;
  int wake_;
  std::atomic<int> opened_{0};
  std::thread thread_;
};

void ReconnectFlood(benchmark::State& state) {
  constexpr int kMembers = 20;
  // A thousand connections here and their ends in the service, which inherits the limit.
  RaiseOpenFileLimit();
  for (auto _ : state) {
    Service service;
    if (!Started(service, state)) return;
    SilentFlood flood(service.port(), 1000);
    while (flood.opened() < 1000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int admitted = 0;
    double longest = 0;
    for (int i = 0; i < kMembers; ++i) {
      const auto start = Clock::now();
      Member member;
      if (!member.OpenAgora(service.Settings())) continue;
      member.Join("flood", i + 1);
      if (!member.Next(roomwire::kJoined)) continue;
      ++admitted;
      longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["admitted"] = admitted;
    state.counters["login_ms_max"] = longest;
    state.counters["flood_connections"] = flood.opened();
  }
}

BENCHMARK(BloatingMembers)->Arg(40)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReconnectFlood)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
