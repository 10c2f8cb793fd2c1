// The assistant's local REST server: plain HTTP/1.1 on one loopback address. A few server threads
// wait together on every connection and read it without blocking; a thread holds a connection only
// while there are bytes to take or room to write, and a whole request (head and body) is handled on
// the thread that read its last byte. So sockets that another local program opens and feeds a byte
// at a time cost a descriptor and a few kilobytes each, never a thread, and the heartbeat is
// answered beside them. The server answers CORS preflights ("OPTIONS") itself and hands every other
// request to its CHttpHandler, one request at a time (the handler's Complete follows outside that
// section), then writes the answer raw: the status line, the headers in ascending byte order of
// their names, the body.
// Bounds on every connection: a request (head and body) must arrive whole within the request time
// from the connection's start, or from its first byte on a kept connection; a kept connection idle
// longer than the idle time is closed; a head holds at most 16 KiB and 64 header lines (431), a body
// at most kMaxBodyBytes (413); an answer the client does not take within the request time ends the
// connection. The number of connections stays below the process's open-file limit: at the bound,
// the connection that has waited longest without a whole request is closed for a new one.
// Safe forms: only requests without an Origin header or from an allowed web page origin are
// answered (403 otherwise); the Host header must name the server's address or localhost with its
// port (against DNS rebinding).
// Threads: construct, SetAllowedOrigins, SetLimits, Serv, Stop and destroy on one thread (the
// process's main thread); the handler runs on the server threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "httpserver/CHttpHandler.h"

class CRestHttpServer {
 public:
  static constexpr size_t kMaxBodyBytes = 64 * 1024;

  struct Limits {
    int requestMs = 2000;       // a whole request, and the writing of its answer
    int idleMs = 1000;          // a kept connection between requests
    size_t maxConnections = 0;  // 0: from the open-file limit (at most 1024)
  };

  // Host "127.0.0.1", port 80. The handler is not owned and must outlive the server's run.
  explicit CRestHttpServer(CHttpHandler* handler);
  // A null host means "127.0.0.1".
  CRestHttpServer(const char* host, uint16_t port, CHttpHandler* handler);
  // As Stop.
  virtual ~CRestHttpServer();
  CRestHttpServer(const CRestHttpServer&) = delete;
  CRestHttpServer& operator=(const CRestHttpServer&) = delete;

  // The web page origins ("scheme://host[:port]", compared exactly) that are answered. Before Serv.
  void SetAllowedOrigins(std::vector<std::string> origins);
  // Other bounds than the built-in ones (tests). Before Serv.
  void SetLimits(const Limits& limits) { limits_ = limits; }

  // Starts the server thread, which binds the address and serves until Stop; a failed bind ends
  // the thread (logged) and the process runs on without the API. False when the thread could not
  // be started or was started before.
  bool Serv();
  // Asks the server threads to end and joins them; logs a warning when that takes more than
  // 3000 ms. When Stop returns, no handler call is running and none will follow, and the port is
  // closed. Calling it again does nothing more.
  void Stop();

 private:
  class Loop;
  static void http_svr_proc(CRestHttpServer* server);
  // 0 when the request may be answered, else the refusal's status.
  int CheckPeer(const void* head, std::string* allowOrigin) const;
  void ThreadEnded();

  std::mutex stateLock_;
  std::condition_variable stateChanged_;
  bool threadEnded_ = false;  // under stateLock_
  std::atomic<bool> stop_{true};
  int wakeFd_ = -1;  // wakes the server threads to stop
  std::thread thread_;
  CHttpHandler* handler_;
  uint16_t port_;
  std::string host_;
  std::string hostWithPort_;  // the Host header texts that are answered
  std::string localhostWithPort_;
  std::vector<std::string> allowedOrigins_;  // read-only while serving
  Limits limits_;
  std::mutex handleLock_;  // one handler call at a time
};
