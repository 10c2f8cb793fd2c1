#include "roomservice/RoomClient.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

extern char** environ;

namespace roomwire {

namespace {

int ConnectTo(const RoomSettings& s, int* error) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(s.port));
  if (inet_pton(AF_INET, s.address.c_str(), &addr.sin_addr) != 1 ||
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    *error = errno;
    close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return fd;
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
  int error = 0;
  const int probe = ConnectTo(settings, &error);
  if (probe < 0) return false;
  close(probe);
  return true;
}

RoomClient::OpenResult RoomClient::Open(const RoomSettings& settings, uint8_t vendor, const std::string& appId,
                                        const std::vector<uint8_t>& sign, MessageHandler onMessage,
                                        ClosedHandler onClosed) {
  Close();
  int error = 0;
  int fd = ConnectTo(settings, &error);
  if (fd < 0 && error == ECONNREFUSED && StartService(settings)) fd = ConnectTo(settings, &error);
  if (fd < 0) return OpenResult::kUnreachable;
  const auto hello = Writer(kHello).U8(vendor).Text(appId).Bytes(sign.data(), sign.size()).Done();
  uint32_t type = 0;
  std::vector<uint8_t> payload;
  if (!WriteAll(fd, hello.data(), hello.size()) || !ReadMessage(fd, &type, &payload) || type != kWelcome) {
    close(fd);
    return type == kRefused ? OpenResult::kRefused : OpenResult::kUnreachable;
  }
  fd_ = fd;
  closing_ = false;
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
  return fd_ >= 0 && WriteAll(fd_, message.data(), message.size());
}

void RoomClient::Close() {
  int fd;
  {
    std::lock_guard<std::mutex> lock(sendLock_);
    fd = fd_;
    fd_ = -1;
  }
  if (fd < 0) return;
  closing_ = true;
  shutdown(fd, SHUT_RDWR);
  if (reader_.joinable()) reader_.join();
  close(fd);
}

}  // namespace roomwire
