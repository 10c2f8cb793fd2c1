// The assistant's local REST server: plain HTTP on one loopback address, served by event loops
// (Boost.Asio, with Beast's request parser): the server thread accepts, and four loop threads of its
// own each serve the connections given to them. A connection holds no thread: it is a socket, a
// timer and its buffers. The server answers CORS preflights ("OPTIONS") itself and hands every
// other request to its CHttpHandler, one request at a time (the handler's Complete follows outside
// that section), then writes the answer raw: the status line, the headers in ascending byte order
// of their names, the body.
// Safe forms: only requests without an Origin header or from an allowed web page origin are
// answered (403 otherwise); the Host header must name the server's address or localhost with its
// port (against DNS rebinding); request bodies above kMaxBodyBytes are refused with 413, as are
// chunk-size lines (with their extensions) or trailers longer than a header may be, which is all a
// connection's read buffer holds; requests with more header lines or bytes than kept are refused
// with 431, and requests whose Transfer-Encoding does not end in chunked with 400 (their body's end
// is unknown, so the connection ends); a connection that takes more than two seconds to send its
// whole request (however steadily its bytes trickle in), or sits idle for a second between
// requests, is closed. The soft open-file limit is raised (within the hard one) to the connections
// the server serves at once; beyond them (or beyond what a lower limit leaves room for, which is
// logged once) new connections wait in the listening socket's queue.
// Threads: construct, SetAllowedOrigins, SetLimits, Serv, Stop and destroy on one thread (the
// process's main thread); the handler runs on the server's loop threads.
#pragma once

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
  // Connections served at once when the open-file limit allows them.
  static constexpr int kMaxConnections = 8192;

  struct Limits {
    // How long a connection may take to send a whole request, from its first byte (on a new
    // connection: from its accept), and to take an answer. A local client sends at once; the
    // margin is for a machine so busy that it is not scheduled.
    int requestMs = 2000;
    // How long a kept connection may sit idle between requests.
    int idleMs = 1000;
    // Connections served at once; 0: kMaxConnections, or fewer when the open-file limit is lower.
    int connections = 0;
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
  // Asks the server thread to end and joins it; logs a warning when that takes more than 3000 ms
  // (a handler call still running is waited for). When Stop returns, no handler call is running and
  // none will follow, and the port and every connection are closed. Calling it again does nothing
  // more.
  void Stop();

 private:
  class Loop;
  class Connection;
  friend class Loop;
  friend class Connection;

  static void http_svr_proc(CRestHttpServer* server);
  // 0 when the request may be answered, else the refusal's status.
  template <typename Fields>
  int CheckPeer(const Fields& fields, std::string* allowOrigin) const;
  void ThreadEnded();

  std::mutex stateLock_;
  std::condition_variable stateChanged_;
  bool stop_ = true;          // under stateLock_
  bool threadEnded_ = false;  // under stateLock_
  Loop* loop_ = nullptr;      // under stateLock_: the running loop, to stop it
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
