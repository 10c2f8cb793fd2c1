// The assistant's local REST server: plain HTTP on one loopback address, served by CivetWeb worker
// threads. It answers CORS preflights ("OPTIONS") itself and hands every other request to its
// CHttpHandler, one request at a time (the handler's Complete follows outside that section), then
// writes the answer raw: the status line, the headers in ascending byte order of their names, the
// body.
// Safe forms: only requests without an Origin header or from an allowed web page origin are
// answered (403 otherwise); the Host header must name the server's address or localhost with its
// port (against DNS rebinding); request bodies above kMaxBodyBytes are refused with 413; a
// connection that takes more than two seconds to send its whole request (however steadily its
// bytes trickle in), or sits idle for a second between requests, is closed; and the pool serves
// 2048 connections at once, so sockets held open or fed slowly by another program cannot hold off
// the heartbeat.
// Threads: construct, SetAllowedOrigins, SetLimits, Serv, Stop and destroy on one thread (the process's main
// thread); the handler runs on the server's worker threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "httpserver/CHttpHandler.h"

struct mg_connection;

class CRestHttpServer {
 public:
  static constexpr size_t kMaxBodyBytes = 64 * 1024;

  struct Limits {
    // How long a connection may take to send a whole request (and each read or write of a body or
    // answer). A local client sends at once; the margin is for a machine so busy that it is not
    // scheduled.
    int requestMs = 2000;
    // How long a kept connection may sit idle between requests; the library also notices a stop
    // between waits of at most this long.
    int idleMs = 1000;
    // Connections served at once, a worker each; 0: the built-in pool.
    int threads = 0;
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
  // Asks the server thread to end and joins it; logs a warning when that takes more than 3000 ms.
  // When Stop returns, no handler call is running and none will follow, and the port is closed.
  // Calling it again does nothing more.
  void Stop();

 private:
  static void http_svr_proc(CRestHttpServer* server);
  static int OnHttpEvent(mg_connection* connection);
  static int OnLibraryLog(const mg_connection* connection, const char* message);
  // 0 when the request may be answered, else the refusal's status.
  int CheckPeer(const void* requestInfo, std::string* allowOrigin) const;
  void ThreadEnded();

  std::mutex stateLock_;
  std::condition_variable stateChanged_;
  bool stop_ = true;          // under stateLock_
  bool threadEnded_ = false;  // under stateLock_
  std::thread thread_;
  CHttpHandler* handler_;
  uint16_t port_;
  std::string host_;
  std::string hostWithPort_;  // the Host header texts that are answered
  std::string localhostWithPort_;
  std::vector<std::string> allowedOrigins_;  // read-only while serving
  Limits limits_;                            // read-only while serving
  std::mutex handleLock_;                    // one handler call at a time
};
