#include "tests/RestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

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

bool RestConnection::ClosedByServer(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (fd_ < 0 || poll(&p, 1, timeoutMs) <= 0) return false;
  char byte;
  return recv(fd_, &byte, 1, MSG_PEEK) == 0;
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
