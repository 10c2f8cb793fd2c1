/*
 * Speaks HTTP/1.1 over loopback sockets and hands tests what the server really sent. A
 * RestConnection connects in its constructor; Send builds a request and passes it to SendRaw,
 * while Read pulls bytes through Fill into buffered_, takes one answer off its front and leaves
 * the rest for the next Read. FreeLocalPort finds a port for a server that is yet to start.
 * SlowSockets keeps many unfinished requests open from its own thread, which reports through two
 * atomic counters.
 */
#include "tests/RestClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

// Names are compared letter for letter, and the first of several equal ones wins. An empty result
// stands for an absent header as well as an empty one; HasHeader tells the two apart.
std::string RawResponse::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return {};
}

bool RawResponse::HasHeader(const std::string& name) const {
  for (const auto& header : headers) {
    if (header.first == name) return true;
  }
  return false;
}

// A refused connect leaves fd_ at -1, which the sending, filling and closing methods check before
// they touch a socket.
RestConnection::RestConnection(int port) : port_(port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    fd_ = fd;
  } else if (fd >= 0) {
    close(fd);
  }
}

RestConnection::~RestConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RestConnection::SendRaw(const std::string& bytes) {
  size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    // send may take just part of the bytes, so the loop goes on from there. MSG_NOSIGNAL turns a
    // write to a closed connection into an error return; otherwise SIGPIPE could end the test
    // process.
    const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return fd_ >= 0;
}

bool RestConnection::Send(const std::string& method, const std::string& path, const std::string& body,
                          const std::vector<std::string>& headers) {
  std::string request = method + " " + path + " HTTP/1.1\r\n";
  bool host = false;
  for (const std::string& line : headers) host = host || line.rfind("Host:", 0) == 0;
  if (!host) request += "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  for (const std::string& line : headers) request += line + "\r\n";
  if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  return SendRaw(request);
}

// One poll and one recv of up to 64 KiB, so callers loop until buffered_ holds enough. False
// covers a timeout, end of file and an error alike.
bool RestConnection::Fill(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (fd_ < 0 || poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[65536];
  const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
  if (n <= 0) return false;
  buffered_.append(buffer, static_cast<size_t>(n));
  return true;
}

RawResponse RestConnection::Read(int timeoutMs) {
  RawResponse response;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // One deadline covers the whole answer, however many Fill calls it takes. The clamp to 0 matters
  // because poll takes a negative timeout as waiting without end.
  auto left = [&] {
    return static_cast<int>(std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
  };
  size_t end;
  while ((end = buffered_.find("\r\n\r\n")) == std::string::npos) {
    if (!Fill(left())) return response;
  }
  const std::string head = buffered_.substr(0, end);
  size_t lineEnd = head.find("\r\n");
  response.statusLine = head.substr(0, lineEnd);
  // In "HTTP/1.1 404 Not Found" the blanks are at 8 and 12: atoi reads 404 from index 9, and the
  // reason runs from index 13 to the end.
  const size_t firstBlank = response.statusLine.find(' ');
  const size_t secondBlank = response.statusLine.find(' ', firstBlank + 1);
  response.status = std::atoi(response.statusLine.c_str() + firstBlank + 1);
  if (secondBlank != std::string::npos) response.reason = response.statusLine.substr(secondBlank + 1);
  size_t length = 0;
  while (lineEnd != std::string::npos) {
    const size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    response.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    if (line.compare(0, colon, "Content-Length") == 0) length = std::strtoul(line.c_str() + colon + 2, nullptr, 10);
  }
  // The 4 steps over the blank line: with end = 80 and a length of 5, 89 bytes must be there. If
  // they don't come, status and headers are returned but ok stays false.
  while (buffered_.size() < end + 4 + length) {
    if (!Fill(left())) return response;
  }
  response.body = buffered_.substr(end + 4, length);
  buffered_.erase(0, end + 4 + length);
  response.ok = true;
  return response;
}

void RestConnection::ShutdownSending() {
  if (fd_ >= 0) shutdown(fd_, SHUT_WR);
}

// Answer bytes still unread on the socket make this false even if a close follows them, so read
// the answers first. MSG_PEEK leaves such a byte for a later Read.
bool RestConnection::ClosedByServer(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (fd_ < 0 || poll(&p, 1, timeoutMs) <= 0) return false;
  char byte;
  // A close with bytes of ours still unread reaches us as a reset.
  const ssize_t n = recv(fd_, &byte, 1, MSG_PEEK);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

RawResponse RestRequest(int port, const std::string& method, const std::string& path, const std::string& body,
                        const std::vector<std::string>& headers) {
  RestConnection connection(port);
  if (!connection.Send(method, path, body, headers)) return {};
  return connection.Read();
}

namespace {

// Binds 127.0.0.1:port (0: any) and answers the port bound, 0 when refused.
int BindLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t size = sizeof(address);
  int bound = 0;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    bound = ntohs(address.sin_port);
  }
  // Closed again so that a server can bind the port; nothing reserves it meanwhile.
  close(fd);
  return bound;
}

}  // namespace

int FreeLocalPort() {
  // Below the range the kernel hands out to outgoing connections: a port taken from that range
  // can become the local end of another test's connection before the server binds it.
  int ephemeralLow = 32768;
  if (FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (std::fscanf(range, "%d", &ephemeralLow) != 1) ephemeralLow = 32768;
    std::fclose(range);
  }
  constexpr int kLowest = 20000;
  // With the default of 32768 the draw is from 20000 to 32767; with 1000 ports or fewer to choose
  // from, the kernel picks instead.
  if (ephemeralLow > kLowest + 1000) {
    std::random_device seed;
    std::mt19937 pick(seed() ^ static_cast<unsigned>(getpid()));
    std::uniform_int_distribution<int> ports(kLowest, ephemeralLow - 1);
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (const int port = BindLoopback(ports(pick))) return port;
    }
  }
  return BindLoopback(0);
}

SlowSockets::SlowSockets(int port, int count, int lineIntervalMs)
    : port_(port), count_(count), intervalMs_(lineIntervalMs), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  thread_ = std::thread(&SlowSockets::Run, this);
}

SlowSockets::~SlowSockets() {
  const uint64_t one = 1;
  // Makes wake_ readable, which ends Run's poll at once. The thread polls wake_ until it is
  // joined, so the close comes last.
  [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof(one));
  thread_.join();
  close(wake_);
}

bool SlowSockets::WaitAllConnected() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (connectedOnce_.load() < count_) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void SlowSockets::Run() {
  using Clock = std::chrono::steady_clock;
  struct Slow {
    int fd = -1;
    bool connected = false;
    bool counted = false;
    int lines = 0;
    Clock::time_point next;
  };
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<Slow> slow(static_cast<size_t>(count_));
  const std::string requestLine = "PUT /quintar/assist/heartbeat HTTP/1.1\r\n";
  // Starts the slot over, so a reopened connection begins again with the request line. A connect
  // still in progress is finished by the main loop.
  auto open = [&](Slow& s, Clock::time_point now) {
    s = Slow{};
    s.next = now;
    s.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s.fd < 0) return;
    if (connect(s.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
      s.connected = true;
    } else if (errno != EINPROGRESS) {
      close(s.fd);
      s.fd = -1;
      s.next = now + std::chrono::milliseconds(100);  // tried again then
    }
  };
  auto reopen = [&](Slow& s, Clock::time_point now, bool byServer) {
    if (s.fd >= 0) close(s.fd);
    if (byServer) ++closed_;
    open(s, now);
  };
  // The lines of the connections are spread over each interval.
  const auto start = Clock::now();
  for (size_t i = 0; i < slow.size(); ++i) {
    open(slow[i], start);
    // With 4 connections and 1000 ms, the first lines are due at 0, 250, 500 and 750 ms.
    slow[i].next = start + std::chrono::milliseconds(intervalMs_ * static_cast<int>(i) / count_);
  }
  std::vector<pollfd> fds;
  char sink[4096];
  for (;;) {
    fds.clear();
    fds.push_back({wake_, POLLIN, 0});
    // A slot without a socket still gets an entry, which poll ignores for its negative fd; this
    // keeps fds[i + 1] matched to slow[i].
    for (const Slow& s : slow) fds.push_back({s.fd, static_cast<short>(s.connected ? POLLIN : POLLOUT), 0});
    if ((poll(fds.data(), fds.size(), 20) < 0 && errno != EINTR) || fds[0].revents) break;
    const auto now = Clock::now();
    for (size_t i = 0; i < slow.size(); ++i) {
      Slow& s = slow[i];
      const short revents = fds[i + 1].revents;
      if (s.fd < 0) {
        if (now >= s.next) open(s, now);
        continue;
      }
      if (!s.connected) {
        if (!revents) continue;
        int error = 0;
        socklen_t size = sizeof(error);
        // A non-blocking connect reports its end through poll whether it worked or not; SO_ERROR
        // tells which. A failed one is not counted as closed by the server.
        if (getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
          reopen(s, now, false);
          continue;
        }
        s.connected = true;
      }
      if (!s.counted) {
        s.counted = true;
        ++connectedOnce_;
      }
      if (revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = recv(s.fd, sink, sizeof(sink), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
          reopen(s, now, true);
          continue;
        }
      }
      if (now < s.next) continue;
      // No blank line is ever sent, so the server never sees the end of the headers.
      const std::string line = s.lines == 0 ? requestLine : "X-Slow-" + std::to_string(s.lines) + ": 1\r\n";
      if (send(s.fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) {
        reopen(s, now, true);
        continue;
      }
      ++s.lines;
      s.next = now + std::chrono::milliseconds(intervalMs_);
    }
  }
  for (const Slow& s : slow) {
    if (s.fd >= 0) close(s.fd);
  }
}
