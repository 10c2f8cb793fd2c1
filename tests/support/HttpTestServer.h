// A small HTTP/1.1 server on 127.0.0.1 for download tests, optionally over TLS with a certificate it
// makes for itself (for 127.0.0.1 and localhost). Each route answers with a status, a body, an
// optional redirect, and optionally sends only part of the body and then stalls or hangs up.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct HttpRoute {
  HttpRoute(int status_ = 200, std::string body_ = {}, std::string location_ = {}, size_t sendOnly_ = SIZE_MAX,
            bool stall_ = false)
      : status(status_), body(std::move(body_)), location(std::move(location_)), sendOnly(sendOnly_), stall(stall_) {}
  int status = 200;
  std::string body;
  std::string location;        // a Location header (for 3xx)
  size_t sendOnly = SIZE_MAX;  // send this many body bytes, announced as the whole body
  bool stall = false;          // after sendOnly bytes, keep the connection open and silent
};

class HttpTestServer {
 public:
  explicit HttpTestServer(bool tls);
  // When it returns, the server's threads have ended and its connections are closed.
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  bool ok() const { return listenFd_ >= 0; }
  void Route(const std::string& path, const HttpRoute& route);
  std::string Url(const std::string& path) const;
  // The server's certificate as a PEM file (TLS only), for a CA bundle setting.
  std::string WriteCertificate(const std::string& path) const;
  int Requests(const std::string& path);
  // Connections of a stalling route now silent after their part of the body.
  int Stalled(const std::string& path);
  // Stalled connections of the route that the client closed (the server saw it hang up).
  int ClosedByClient(const std::string& path);

 private:
  void Accept();
  void Serve(int fd);

  bool tls_;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  void* ctx_ = nullptr;  // SSL_CTX
  std::string certPem_;
  std::thread acceptor_;
  std::mutex lock_;
  std::map<std::string, HttpRoute> routes_;    // under lock_
  std::map<std::string, int> requests_;        // under lock_
  std::map<std::string, int> stalled_;         // under lock_
  std::map<std::string, int> closedByClient_;  // under lock_
  std::vector<std::thread> connections_;       // under lock_
};
