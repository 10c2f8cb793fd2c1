#include "roomservice/RoomClient.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

extern char** environ;

namespace roomwire {

namespace {

using Clock = std::chrono::steady_clock;

enum class Wait { kReady, kTimedOut, kCancelled, kFailed };

// Until `fd` is ready for `events`, the deadline passes or `cancelFd` (when not -1) is signalled.
Wait WaitReady(int fd, short events, int cancelFd, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Wait::kTimedOut;
    pollfd p[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    const int n = poll(p, cancelFd >= 0 ? 2 : 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Wait::kFailed;
    if (n == 0) return Wait::kTimedOut;
    if (cancelFd >= 0 && (p[1].revents & POLLIN)) return Wait::kCancelled;
    return Wait::kReady;  // an error on the socket shows in the call that follows
  }
}

// A connected socket (non-blocking), or -1 with the reason in `how` and `error`.
int ConnectTo(const RoomSettings& s, int cancelFd, Clock::time_point deadline, Wait* how, int* error) {
  *how = Wait::kFailed;
  *error = 0;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(s.port));
  bool connected = false;
  if (inet_pton(AF_INET, s.address.c_str(), &addr.sin_addr) == 1) {
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
      connected = true;
    } else if (errno != EINPROGRESS) {
      *error = errno;
    } else {
      *how = WaitReady(fd, POLLOUT, cancelFd, deadline);
      socklen_t len = sizeof(*error);
      if (*how == Wait::kReady && getsockopt(fd, SOL_SOCKET, SO_ERROR, error, &len) == 0 && *error == 0)
        connected = true;
    }
  }
  if (!connected) {
    if (*how == Wait::kReady) *how = Wait::kFailed;
    close(fd);
    return -1;
  }
  *how = Wait::kReady;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return fd;
}

// Moves `size` bytes over the non-blocking `fd` in the given direction before the deadline.
Wait Transfer(int fd, bool write, uint8_t* bytes, size_t size, int cancelFd, Clock::time_point deadline) {
  while (size > 0) {
    const ssize_t n = write ? send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT) : recv(fd, bytes, size, MSG_DONTWAIT);
    if (n > 0) {
      bytes += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return Wait::kFailed;
    const Wait w = WaitReady(fd, write ? POLLOUT : POLLIN, cancelFd, deadline);
    if (w != Wait::kReady) return w;
  }
  return Wait::kReady;
}

std::string OwnFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ConnectTo), &info) || !info.dli_fname) return ".";
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::atomic<int> g_lastStartedPid{0};

}  // namespace

RoomClient::RoomClient() : cancelFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

RoomClient::~RoomClient() {
  Close();
  if (cancelFd_ >= 0) close(cancelFd_);
}

int RoomClient::LastStartedServicePid() { return g_lastStartedPid; }

bool RoomClient::StartService(const RoomSettings& settings) {
  if (!settings.IsLoopback()) return false;
  const std::string program = OwnFolder() + "/roomservice";
  std::vector<std::string> args = {
      program, "--address", settings.address, "--port", std::to_string(settings.port), "--exit-when-idle",
      "3",     "--detach"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The service detaches into a session of its own and outlives its starter; the started process
  // ends as soon as the service listens (or cannot).
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  // Its first line says it listens; end of output without it means it could not (another one
  // took the port first, which serves as well).
  std::string line;
  char ch;
  while (spawned == 0 && read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
  close(out[0]);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  if (line.rfind("listening ", 0) == 0) {
    const size_t at = line.rfind(" pid ");
    if (at != std::string::npos) g_lastStartedPid = std::atoi(line.c_str() + at + 5);
    return true;
  }
  Wait how;
  int error = 0;
  const int probe = ConnectTo(settings, -1, Clock::now() + std::chrono::milliseconds(kOpenTimeoutMs), &how, &error);
  if (probe < 0) return false;
  close(probe);
  return true;
}

RoomClient::OpenResult RoomClient::Open(const RoomSettings& settings, uint8_t vendor, const std::string& appId,
                                        const std::vector<uint8_t>& sign, MessageHandler onMessage,
                                        ClosedHandler onClosed) {
  Close();
  if (cancelled_) return OpenResult::kCancelled;
  auto deadline = Clock::now() + std::chrono::milliseconds(kOpenTimeoutMs);
  Wait how;
  int error = 0;
  int fd = ConnectTo(settings, cancelFd_, deadline, &how, &error);
  if (fd < 0 && error == ECONNREFUSED && StartService(settings)) {
    deadline = Clock::now() + std::chrono::milliseconds(kOpenTimeoutMs);
    fd = ConnectTo(settings, cancelFd_, deadline, &how, &error);
  }
  auto failed = [&](Wait w) {
    if (fd >= 0) close(fd);
    return w == Wait::kCancelled ? OpenResult::kCancelled : OpenResult::kUnreachable;
  };
  if (fd < 0) return failed(how);
  std::vector<uint8_t> hello = Writer(kHello).U8(vendor).Text(appId).Bytes(sign.data(), sign.size()).Done();
  Wait w = Transfer(fd, true, hello.data(), hello.size(), cancelFd_, deadline);
  if (w != Wait::kReady) return failed(w);
  // The answer: a welcome, or a refusal with its reason; nothing else is this short.
  uint8_t header[8];
  w = Transfer(fd, false, header, sizeof(header), cancelFd_, deadline);
  if (w != Wait::kReady) return failed(w);
  Reader r(header, sizeof(header));
  const uint32_t type = r.U32();
  const uint32_t length = r.U32();
  if (length > 64) return failed(Wait::kFailed);
  uint8_t answer[64];
  w = Transfer(fd, false, answer, length, cancelFd_, deadline);
  if (w != Wait::kReady) return failed(w);
  if (type != kWelcome) {
    close(fd);
    return type == kRefused ? OpenResult::kRefused : OpenResult::kUnreachable;
  }
  // From here on reads wait for the service, and a send waits a bounded time.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const timeval sendTimeout{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));

  std::lock_guard<std::mutex> state(stateLock_);
  if (cancelled_) {
    close(fd);
    return OpenResult::kCancelled;
  }
  closing_ = false;
  fd_ = fd;
  reader_ = std::thread([this, fd, onMessage = std::move(onMessage), onClosed = std::move(onClosed)] {
    uint32_t t = 0;
    std::vector<uint8_t> p;
    while (ReadMessage(fd, &t, &p)) onMessage(t, p);
    // Close shuts the socket down, which also ends the loop: only an end it did not cause calls back.
    if (!closing_ && onClosed) onClosed();
  });
  return OpenResult::kOk;
}

bool RoomClient::Send(const std::vector<uint8_t>& message) {
  std::lock_guard<std::mutex> lock(sendLock_);
  const int fd = fd_;
  if (fd < 0) return false;
  if (WriteAll(fd, message.data(), message.size())) return true;
  // Part of a message leaves the stream unusable, and a service that took nothing for so long is
  // gone: the reader sees the end.
  shutdown(fd, SHUT_RDWR);
  return false;
}

void RoomClient::Close() {
  std::lock_guard<std::mutex> state(stateLock_);
  const int fd = fd_;
  if (fd < 0 && !reader_.joinable()) return;
  closing_ = true;
  // Wakes the reader and a Send waiting on the socket; the descriptor is closed only once neither
  // can use it.
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
  {
    std::lock_guard<std::mutex> lock(sendLock_);
    fd_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  if (fd >= 0) close(fd);
}

void RoomClient::Cancel() {
  cancelled_ = true;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(cancelFd_, &one, sizeof(one));
}

void RoomClient::Resume() {
  cancelled_ = false;
  uint64_t ignored;
  [[maybe_unused]] ssize_t n = read(cancelFd_, &ignored, sizeof(ignored));
}

}  // namespace roomwire
