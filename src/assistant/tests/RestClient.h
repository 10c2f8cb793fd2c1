// A raw HTTP/1.1 client over a real socket to 127.0.0.1, for the REST tests: it writes requests
// byte for byte and reads answers as they come, so header order and spelling can be checked.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct RawResponse {
  bool ok = false;         // a whole answer arrived
  std::string statusLine;  // without "\r\n"
  int status = 0;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

// One connection; keep-alive: several requests may follow one another.
class RestConnection {
 public:
  explicit RestConnection(int port);
  ~RestConnection();
  RestConnection(const RestConnection&) = delete;
  RestConnection& operator=(const RestConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool SendRaw(const std::string& bytes);
  // A request with "Host: 127.0.0.1:<port>" (unless `headers` holds a Host line), the extra header
  // lines, and a Content-Length when the body is not empty.
  bool Send(const std::string& method, const std::string& path, const std::string& body = {},
            const std::vector<std::string>& headers = {});
  // Reads one answer (status line, headers, Content-Length body); waits up to timeoutMs.
  RawResponse Read(int timeoutMs = 10000);
  // Ends the request side (the server reads end of file).
  void ShutdownSending();
  // True when the server closed the connection (reads end of file, or a reset) within timeoutMs.
  bool ClosedByServer(int timeoutMs);

 private:
  bool Fill(int timeoutMs);
  int fd_ = -1;
  int port_;
  std::string buffered_;
};

// One request on its own connection.
RawResponse RestRequest(int port, const std::string& method, const std::string& path, const std::string& body = {},
                        const std::vector<std::string>& headers = {});

// A port on 127.0.0.1 that nothing listens on right now.
int FreeLocalPort();

// Connections that each send a request line and then one header line every `lineIntervalMs`, never
// ending their request, as any local program could; one the server closes is opened again at once.
// A thread of its own drives them until the object is destroyed.
class SlowSockets {
 public:
  SlowSockets(int port, int count, int lineIntervalMs = 1000);
  ~SlowSockets();
  SlowSockets(const SlowSockets&) = delete;
  SlowSockets& operator=(const SlowSockets&) = delete;

  // Until every one of them has been connected at least once; false when that takes a minute.
  bool WaitAllConnected();
  // Connections the server closed so far.
  uint64_t closedByServer() const { return closed_; }

 private:
  void Run();
  int port_;
  int count_;
  int intervalMs_;
  int wake_ = -1;
  std::atomic<int> connectedOnce_{0};
  std::atomic<uint64_t> closed_{0};
  std::thread thread_;
};
