// A room service of the test's own on a free loopback port (with test controls), one that never
// answers, and members that record what the service tells them, for waiting on events.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>
#include <fstream>
#include "roomservice/RoomClient.h"
#include "roomservice/RoomSettings.h"
#include "roomservice/RoomWire.h"
#include "temp_folder.h"

extern char** environ;

namespace roomtest {

constexpr const char* kAgoraId = "0123456789abcdef0123456789abcdef";
constexpr uint32_t kZegoId = 424242;
constexpr const char* kZegoSignHex = "00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0";

inline std::vector<uint8_t> ZegoSign() {
  std::array<uint8_t, 32> sign{};
  roomwire::ParseSign(kZegoSignHex, &sign);
  return {sign.begin(), sign.end()};
}

inline std::string SettingsJson(const std::string& address = "127.0.0.1", int port = 26740) {
  return std::string("{\"address\":\"") + address + "\",\"port\":" + std::to_string(port) + ",\"agora\":{\"appId\":\"" +
         kAgoraId + "\"},\"zego\":{\"appId\":" + std::to_string(kZegoId) + ",\"appSign\":\"" + kZegoSignHex + "\"}}";
}

// `n` bytes of a picture that differs with `seed`.
inline std::vector<uint8_t> Picture(size_t n, uint8_t seed) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed + i * 7);
  return p;
}

// A picture message as a member sends it.
inline std::vector<uint8_t> FrameMessage(uint32_t format, int w, int h, const std::vector<uint8_t>& picture) {
  return roomwire::Writer(roomwire::kFrame).U32(format).I32(w).I32(h).Bytes(picture.data(), picture.size()).Done();
}

// The program started with `args` (beside the test program), its standard error in `errFile`;
// the first line of its standard output is returned through `firstLine`.
inline pid_t Spawn(std::vector<std::string> args, const std::string& errFile, std::string* firstLine) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  char ch;
  while (pid > 0 && read(out[0], &ch, 1) == 1 && ch != '\n') *firstLine += ch;
  close(out[0]);
  return pid;
}

class Service {
 public:
  // `settings`: further keys of its settings file, as JSON members (",\"key\":value").
  explicit Service(std::vector<std::string> extra = {}, const std::string& settings = {}) {
    std::string json = SettingsJson();
    json.insert(json.size() - 1, settings);
    settingsFile_ = folder_.Write("roomservice.json", json);
    std::vector<std::string> args = {"./roomservice", "--settings", settingsFile_, "--port", "0", "--test-controls"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string line;
    pid_ = Spawn(args, log(), &line);
    const size_t colon = line.rfind(':');
    if (line.rfind("listening ", 0) == 0 && colon != std::string::npos) port_ = std::stoi(line.substr(colon + 1));
  }
  ~Service() { Stop(); }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string log() const { return folder_ / "service.log"; }
  roomwire::RoomSettings Settings() const {
    roomwire::RoomSettings s = roomwire::RoomSettings::Load(settingsFile_);
    s.port = port_;
    return s;
  }

 private:
  TempFolder folder_;
  std::string settingsFile_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A plain socket to a service on loopback, for peers that do not follow the protocol; -1 when the
// connection fails.
inline int RawSocket(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A value of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when unreadable.
inline long StatusKb(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  return -1;
}

// How often `needle` stands in `text`.
inline int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

inline std::vector<uint8_t> AgoraHello() {
  return roomwire::Writer(roomwire::kHello).U8(roomwire::kVendorAgora).Text(kAgoraId).Bytes(nullptr, 0).Done();
}

inline bool SendRaw(int fd, const std::vector<uint8_t>& bytes) {
  return roomwire::WriteAll(fd, bytes.data(), bytes.size());
}

// A client that logs in and joins `room` as `uid` over a plain socket, and reads nothing after;
// -1 when it could not connect. Its sends wait up to a minute.
inline int RawMember(int port, const std::string& room, int32_t uid) {
  const int fd = RawSocket(port);
  if (fd < 0) return -1;
  const timeval minute{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &minute, sizeof(minute));
  if (!SendRaw(fd, AgoraHello()) || !SendRaw(fd, roomwire::Writer(roomwire::kJoin).Text(room).I32(uid).Done())) {
    close(fd);
    return -1;
  }
  return fd;
}

// A service that accepts connections and never answers: it reads nothing and writes nothing, and
// holds every connection until it goes.
class SilentService {
 public:
  SilentService() {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    socklen_t len = sizeof(addr);
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(listen_, SOMAXCONN) != 0 || getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    wake_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] {
      for (;;) {
        pollfd p[2] = {{listen_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR) return;
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        held_.push_back(fd);
        cv_.notify_all();
      }
    });
  }
  ~SilentService() {
    if (thread_.joinable()) {
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof(one));
      thread_.join();
    }
    for (int fd : held_) close(fd);
    if (wake_ >= 0) close(wake_);
    if (listen_ >= 0) close(listen_);
  }
  int port() const { return port_; }
  // Until it holds `n` connections; false when they do not come within `seconds`.
  bool WaitConnections(size_t n, int seconds = 60) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(seconds), [&] { return held_.size() >= n; });
  }

 private:
  int listen_ = -1;
  int wake_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<int> held_;
};

struct Event {
  uint32_t type = 0;
  std::vector<uint8_t> payload;
};

// One client of the service; what it receives is queued for Next.
class Member {
 public:
  ~Member() { client.Close(); }
  roomwire::RoomClient::OpenResult Open(const roomwire::RoomSettings& s, uint8_t vendor, const std::string& appId,
                                        const std::vector<uint8_t>& sign = {}) {
    return client.Open(
        s, vendor, appId, sign,
        [this](uint32_t type, const std::vector<uint8_t>& payload) {
          std::lock_guard<std::mutex> lock(mutex_);
          ++counts_[type];
          if (keep_) events_.push_back({type, payload});
          cv_.notify_all();
        },
        [this] {
          std::lock_guard<std::mutex> lock(mutex_);
          closed_ = true;
          cv_.notify_all();
        });
  }
  bool OpenAgora(const roomwire::RoomSettings& s) {
    return Open(s, roomwire::kVendorAgora, kAgoraId) == roomwire::RoomClient::OpenResult::kOk;
  }
  bool OpenZego(const roomwire::RoomSettings& s) {
    return Open(s, roomwire::kVendorZego, std::to_string(kZegoId), ZegoSign()) == roomwire::RoomClient::OpenResult::kOk;
  }
  void Join(const std::string& room, int32_t uid) {
    client.Send(roomwire::Writer(roomwire::kJoin).Text(room).I32(uid).Done());
  }
  // The next message of `type`, skipping others; nothing when the connection ends first.
  std::optional<Event> Next(uint32_t type) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (!events_.empty()) {
        Event e = std::move(events_.front());
        events_.pop_front();
        if (e.type == type) return e;
      }
      if (closed_) return std::nullopt;
      // A bound far above any wait a working service needs, so a broken one fails instead of hanging.
      if (!cv_.wait_for(lock, std::chrono::seconds(60), [this] { return !events_.empty() || closed_; }))
        return std::nullopt;
    }
  }
  // The very next message, whatever its type.
  std::optional<Event> NextAny() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(60), [this] { return !events_.empty() || closed_; });
    if (events_.empty()) return std::nullopt;
    Event e = std::move(events_.front());
    events_.pop_front();
    return e;
  }
  // Until `n` messages of `type` came in all; false when they do not.
  bool WaitCount(uint32_t type, size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(60), [&] { return counts_[type] >= n; });
  }
  // Only counts what comes in from now on (for members that receive a great deal).
  void CountOnly() {
    std::lock_guard<std::mutex> lock(mutex_);
    keep_ = false;
    events_.clear();
  }
  bool WaitClosed() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(60), [this] { return closed_; });
  }

  roomwire::RoomClient client;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Event> events_;
  std::map<uint32_t, size_t> counts_;
  bool keep_ = true;
  bool closed_ = false;
};

// a and b open as Zego (or Agora) clients and join `room` in that order; a has heard of b.
inline void OpenAndJoinBoth(const roomwire::RoomSettings& settings, bool zego, Member& a, Member& b,
                            const std::string& room, int32_t uidA, int32_t uidB) {
  ASSERT_TRUE(zego ? a.OpenZego(settings) : a.OpenAgora(settings));
  ASSERT_TRUE(zego ? b.OpenZego(settings) : b.OpenAgora(settings));
  a.Join(room, uidA);
  ASSERT_TRUE(a.Next(roomwire::kJoined));
  b.Join(room, uidB);
  ASSERT_TRUE(b.Next(roomwire::kJoined));
  ASSERT_TRUE(a.Next(roomwire::kMemberJoined));
}

}  // namespace roomtest
