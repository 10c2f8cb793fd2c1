#include "httpserver/CRestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "httpserver/HttpWire.h"
#include "log.h"
#include "utils/utils.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStopWaitMs = 3000;
// Headers a handler is given; more header lines than kMaxHeaderLines, or a head above
// kMaxHeadBytes, are refused.
constexpr size_t kMaxRequestHeaders = 40;
constexpr size_t kMaxHeaderLines = 64;
constexpr size_t kMaxHeadBytes = 16 * 1024;
// Threads that serve the connections and run the handler (its calls are serialised, its Complete
// calls are not). A few keep the connections served while one waits for a slow handler call; more
// only wake and switch more for the same work.
constexpr int kServerThreads = 4;
// The server threads look at the time-outs this often.
constexpr int kPollMs = 100;
// Connections held at once: at most this many, and the open-file limit less what the rest of the
// process needs.
constexpr size_t kMostConnections = 1024;
constexpr size_t kDescriptorsKept = 256;
constexpr size_t kFewestConnections = 16;
constexpr int kMostAcceptsPerWake = 64;
// Bytes taken from one connection per wake, so a fast sender does not hold up the others.
constexpr size_t kMostReadPerWake = 64 * 1024;
// Out of descriptors with nothing to close, accepting waits this long.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
constexpr auto kReportInterval = std::chrono::seconds(1);
constexpr uint64_t kListenId = 0;
constexpr uint64_t kWakeId = 1;
constexpr int kYieldsBeforeSleep = 100;

bool EqualsNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The raw answer: status line, headers in the map's (ascending byte) order, blank line, body.
std::string Serialize(const HttpResponse& response) {
  const std::string status = std::to_string(response.status);
  size_t size = response.version.size() + status.size() + response.reason.size() + 6 + response.body.size();
  for (const auto& [name, value] : response.headers) size += name.size() + value.size() + 4;
  std::string text;
  text.reserve(size);
  text.append(response.version).append(" ").append(status).append(" ").append(response.reason).append("\r\n");
  for (const auto& [name, value] : response.headers) text.append(name).append(": ").append(value).append("\r\n");
  text.append("\r\n").append(response.body);
  return text;
}

// Text of bytes below 0x80 reads the same in every code page the body may be in.
bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The answer's text, with the fixed headers set (replacing a handler's).
std::string Answer(HttpResponse& response, const std::string& allowOrigin) {
  if (!response.body.empty() && !IsAscii(response.body)) {
    std::string utf8;
    utils::ansi_to_utf8(response.body.c_str(), utf8);
    response.body.swap(utf8);
  }
  response.headers["Content-Length"] = std::to_string(response.body.size());
  if (allowOrigin.empty())
    response.headers.erase("Access-Control-Allow-Origin");
  else
    response.headers["Access-Control-Allow-Origin"] = allowOrigin;
  response.headers["Content-type"] = "application/json,text/plain;charset=utf-8";
  return Serialize(response);
}

// A handler call is short, and a waiter put to sleep is woken late; so a waiter first gives the
// processor away a few times before it sleeps on the lock. (Spinning in place was slower: it takes
// processors the other connections, the network and the woken control thread need.)
void LockForHandler(std::mutex& lock) {
  for (int i = 0; i < kYieldsBeforeSleep; ++i) {
    if (lock.try_lock()) return;
    sched_yield();
  }
  lock.lock();
}

void Wake(int fd) {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(fd, &one, sizeof(one));
}

size_t ConnectionBound(size_t configured) {
  if (configured > 0) return configured;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return kMostConnections;
  const size_t open = static_cast<size_t>(files.rlim_cur);
  return std::clamp(open > kDescriptorsKept ? open - kDescriptorsKept : 0, kFewestConnections, kMostConnections);
}

}  // namespace

// The connections, shared by the server threads. A connection is held by one thread at a time: the
// one its one-shot event woke, until it is armed again.
class CRestHttpServer::Loop {
 public:
  explicit Loop(CRestHttpServer& server)
      : server_(server), maxConnections_(ConnectionBound(server.limits_.maxConnections)) {}
  ~Loop() {
    for (auto& [id, c] : connections_) close(c->fd);
    if (listenFd_ >= 0) close(listenFd_);
    if (epollFd_ >= 0) close(epollFd_);
  }
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  bool Listen();
  // One server thread's share of the serving, until the server is asked to stop.
  void Serve();

 private:
  struct Connection {
    int fd = -1;
    uint64_t id = 0;
    bool busy = false;            // under lock_: a thread holds it, and its other fields are that thread's
    bool closeOnRelease = false;  // under lock_
    enum class Phase { kReading, kWriting } phase = Phase::kReading;
    std::string in;   // received, not yet taken
    std::string out;  // the answer being written
    size_t written = 0;
    Clock::time_point deadline;
    bool started = true;  // a request is under way (a new connection's first one from the start)
    bool peerClosed = false;
    bool closeAfter = false;
    size_t discard = 0;        // body bytes of a refused request, read and thrown away
    uint64_t waitOrder = 0;    // when it began to wait for its current request
    uint64_t queuedOrder = 0;  // under lock_: the order it stands under in waiting_ (0: none)
    // The request under way, once its head is in.
    bool haveHead = false;
    httpwire::Head head;
    std::string allowOrigin;
    std::string body;
    httpwire::ChunkedDecoder chunked;
    bool continueSent = false;
  };
  using Phase = Connection::Phase;
  enum class Step { kWait, kAnswer, kClose };

  void Accept();
  Connection* Take(uint64_t id);
  // Reads, handles and writes what the connection has now; false when it is to be closed.
  bool Work(Connection& c, uint32_t events);
  bool Read(Connection& c, Clock::time_point now);
  // The next request received whole, answered into `answer` (handled here, or refused).
  Step Next(Connection& c, std::string* answer);
  Step Refuse(Connection& c, int status, const char* reason, bool close, std::string* answer);
  // Writes what the socket takes; false on an error or once a last answer is out.
  bool Flush(Connection& c, Clock::time_point now);
  void Release(Connection& c, bool keep);
  void Arm(int fd, uint64_t id, uint32_t events, int op = EPOLL_CTL_MOD);
  void Drop(Connection& c);    // under lock_
  bool CloseLongestWaiting();  // under lock_
  void Sweep();

  CRestHttpServer& server_;
  const size_t maxConnections_;
  int listenFd_ = -1;
  int epollFd_ = -1;
  std::atomic<uint64_t> nextWait_{0};
  std::atomic<int64_t> nextSweep_{0};  // steady clock, nanoseconds

  std::mutex lock_;
  uint64_t nextId_ = kWakeId + 1;                                          // under lock_
  std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections_;  // under lock_
  // Connections waiting for a whole request, in the order they began to wait (stale entries are
  // passed over): the first is the one closed for a newcomer.
  std::deque<std::pair<uint64_t, uint64_t>> waiting_;  // under lock_; wait order, connection id
  bool accepting_ = true;                              // under lock_
  Clock::time_point acceptPausedUntil_{};              // under lock_
  Clock::time_point nextReport_{};                     // under lock_
  int timedOut_ = 0;                                   // under lock_, and the two below
  int madeWay_ = 0;
  int turnedAway_ = 0;
};

bool CRestHttpServer::Loop::Listen() {
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (epollFd_ < 0 || listenFd_ < 0) return false;
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server_.port_);
  if (inet_pton(AF_INET, server_.host_.c_str(), &address.sin_addr) != 1 ||
      bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listenFd_, SOMAXCONN) != 0)
    return false;
  // The stop wakes every thread, and keeps waking them.
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.u64 = kWakeId;
  if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, server_.wakeFd_, &wake) != 0) return false;
  Arm(listenFd_, kListenId, EPOLLIN, EPOLL_CTL_ADD);
  return true;
}

void CRestHttpServer::Loop::Arm(int fd, uint64_t id, uint32_t events, int op) {
  epoll_event event{};
  event.events = events | EPOLLONESHOT;
  event.data.u64 = id;
  epoll_ctl(epollFd_, op, fd, &event);
}

void CRestHttpServer::Loop::Serve() {
  epoll_event events[16];
  while (!server_.stop_) {
    const int n = epoll_wait(epollFd_, events, static_cast<int>(std::size(events)), kPollMs);
    if (n < 0 && errno != EINTR) {
      LOGE("rest server: epoll_wait failed: %s", strerror(errno));
      return;
    }
    for (int i = 0; i < n && !server_.stop_; ++i) {
      const uint64_t id = events[i].data.u64;
      if (id == kListenId) {
        Accept();
      } else if (id != kWakeId) {
        if (Connection* c = Take(id)) Release(*c, Work(*c, events[i].events));
      }
    }
    Sweep();
  }
}

void CRestHttpServer::Loop::Accept() {
  const auto now = Clock::now();
  for (int i = 0; i < kMostAcceptsPerWake; ++i) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    std::lock_guard<std::mutex> lock(lock_);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        if (CloseLongestWaiting()) continue;
        // Nothing to close: connections wait in the backlog until a descriptor comes free.
        accepting_ = false;
        acceptPausedUntil_ = now + kAcceptPause;
        return;
      }
      break;
    }
    if (connections_.size() >= maxConnections_ && !CloseLongestWaiting()) {
      close(fd);
      ++turnedAway_;
      continue;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->id = nextId_++;
    c->deadline = now + std::chrono::milliseconds(server_.limits_.requestMs);
    c->waitOrder = c->queuedOrder = ++nextWait_;
    waiting_.emplace_back(c->waitOrder, c->id);
    const uint64_t id = c->id;
    connections_.emplace(id, std::move(c));
    Arm(fd, id, EPOLLIN | EPOLLRDHUP, EPOLL_CTL_ADD);
  }
  Arm(listenFd_, kListenId, EPOLLIN);
}

CRestHttpServer::Loop::Connection* CRestHttpServer::Loop::Take(uint64_t id) {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = connections_.find(id);
  if (it == connections_.end() || it->second->busy) return nullptr;
  it->second->busy = true;
  return it->second.get();
}

void CRestHttpServer::Loop::Release(Connection& c, bool keep) {
  std::lock_guard<std::mutex> lock(lock_);
  c.busy = false;
  // Once a stop is asked no answer is waited for.
  if (!keep || c.closeOnRelease || server_.stop_) {
    Drop(c);
    return;
  }
  if (c.phase == Phase::kReading && c.queuedOrder != c.waitOrder) {
    waiting_.emplace_back(c.waitOrder, c.id);
    c.queuedOrder = c.waitOrder;
  }
  Arm(c.fd, c.id, c.phase == Phase::kReading ? EPOLLIN | EPOLLRDHUP : EPOLLOUT);
}

void CRestHttpServer::Loop::Drop(Connection& c) {
  close(c.fd);  // also leaves the epoll set
  connections_.erase(c.id);
}

bool CRestHttpServer::Loop::CloseLongestWaiting() {
  while (!waiting_.empty()) {
    const auto [order, id] = waiting_.front();
    waiting_.pop_front();
    auto it = connections_.find(id);
    if (it == connections_.end() || it->second->queuedOrder != order) continue;
    Connection& c = *it->second;
    c.queuedOrder = 0;
    // One writing its answer stands in line again once it waits again.
    if (!c.busy && c.phase != Phase::kReading) continue;
    // One being read right now goes when its thread lets it go.
    if (c.busy)
      c.closeOnRelease = true;
    else
      Drop(c);
    ++madeWay_;
    return true;
  }
  return false;
}

bool CRestHttpServer::Loop::Work(Connection& c, uint32_t events) {
  const auto now = Clock::now();
  if (c.phase == Phase::kWriting) {
    if (!Flush(c, now)) return false;
    if (c.phase == Phase::kWriting) return true;
  } else if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) && !Read(c, now)) {
    return false;
  }
  for (;;) {
    std::string answer;
    const Step step = Next(c, &answer);
    if (step == Step::kClose) return false;
    if (step == Step::kWait) break;
    c.out = std::move(answer);
    c.written = 0;
    c.phase = Phase::kWriting;
    c.deadline = now + std::chrono::milliseconds(server_.limits_.requestMs);
    if (!Flush(c, now)) return false;
    if (c.phase == Phase::kWriting) return true;
  }
  // The client ended before a whole request came: nothing to answer.
  return !c.peerClosed;
}

bool CRestHttpServer::Loop::Read(Connection& c, Clock::time_point now) {
  char buffer[16 * 1024];
  size_t taken = 0;
  while (taken < kMostReadPerWake && !c.peerClosed) {
    const ssize_t n = recv(c.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n > 0) {
      // The first byte of a later request on a kept connection starts its time.
      if (!c.started) {
        c.started = true;
        c.deadline = now + std::chrono::milliseconds(server_.limits_.requestMs);
      }
      c.in.append(buffer, static_cast<size_t>(n));
      taken += static_cast<size_t>(n);
      // Less than asked for: the socket is empty now (a later byte arms the event again).
      if (static_cast<size_t>(n) < sizeof(buffer)) break;
    } else if (n == 0) {
      c.peerClosed = true;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      break;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

CRestHttpServer::Loop::Step CRestHttpServer::Loop::Next(Connection& c, std::string* answer) {
  if (c.discard > 0) {
    const size_t take = std::min(c.discard, c.in.size());
    c.in.erase(0, take);
    c.discard -= take;
    if (c.discard > 0) return Step::kWait;
  }
  if (!c.haveHead) {
    if (c.in.empty()) return Step::kWait;
    size_t headBytes = 0;
    switch (httpwire::ParseHead(c.in, kMaxHeadBytes, kMaxHeaderLines, &c.head, &headBytes)) {
      case httpwire::HeadResult::kIncomplete:
        return Step::kWait;
      case httpwire::HeadResult::kTooLarge:
        return Refuse(c, 431, "Request Header Fields Too Large", true, answer);
      case httpwire::HeadResult::kMalformed:
        return Refuse(c, 400, "Bad Request", true, answer);
      case httpwire::HeadResult::kUnsupported:
        return Refuse(c, 501, "Not Implemented", true, answer);
      case httpwire::HeadResult::kComplete:
        break;
    }
    c.in.erase(0, headBytes);
    c.haveHead = true;
    c.body.clear();
    c.chunked = httpwire::ChunkedDecoder();
    c.continueSent = false;
    c.allowOrigin.clear();
    if (const int refusal = server_.CheckPeer(&c.head, &c.allowOrigin))
      return Refuse(c, refusal, "Forbidden", true, answer);
    if (c.head.contentLength > static_cast<long long>(kMaxBodyBytes)) {
      LOGW("refused request body above %zu bytes for '%s'", kMaxBodyBytes, c.head.target.c_str());
      // Read and thrown away, so that the connection can carry the next request.
      c.discard = static_cast<size_t>(c.head.contentLength);
      return Refuse(c, 413, "Payload Too Large", !c.head.keepAlive, answer);
    }
  }
  bool whole = true;
  if (c.head.chunked) {
    size_t used = 0;
    const auto result = c.chunked.Decode(c.in, &used, &c.body, kMaxBodyBytes);
    c.in.erase(0, used);
    if (result == httpwire::ChunkedDecoder::Result::kMalformed) return Refuse(c, 400, "Bad Request", true, answer);
    if (result == httpwire::ChunkedDecoder::Result::kTooLarge) {
      LOGW("refused request body above %zu bytes for '%s'", kMaxBodyBytes, c.head.target.c_str());
      return Refuse(c, 413, "Payload Too Large", true, answer);
    }
    whole = result == httpwire::ChunkedDecoder::Result::kDone;
  } else if (c.head.contentLength > 0) {
    const size_t length = static_cast<size_t>(c.head.contentLength);
    const size_t take = std::min(length - c.body.size(), c.in.size());
    c.body.append(c.in, 0, take);
    c.in.erase(0, take);
    whole = c.body.size() == length;
  }
  if (!whole) {
    if (c.head.expectContinue && !c.continueSent) {
      // A client that waits for leave to send its body; the line is short enough for any socket.
      static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      [[maybe_unused]] ssize_t n = send(c.fd, kContinue, sizeof(kContinue) - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      c.continueSent = true;
    }
    return Step::kWait;
  }

  HttpRequest request;
  request.method = c.head.method;
  const size_t question = c.head.target.find('?');
  request.uri = c.head.target.substr(0, question);
  if (question != std::string::npos) request.query = c.head.target.substr(question + 1);
  request.version = c.head.version;
  for (size_t i = 0; i < c.head.headers.size() && i < kMaxRequestHeaders; ++i)
    request.headers[c.head.headers[i].first] = c.head.headers[i].second;
  request.body.swap(c.body);
  c.haveHead = false;
  c.closeAfter = !c.head.keepAlive || c.peerClosed;

  HttpResponse response;
  if (request.method == "OPTIONS") {
    response.headers["Access-Control-Allow-Methods"] = "GET, POST, PUT, DELETE, OPTIONS";
    response.headers["Access-Control-Allow-Headers"] = "X-Requested-With, Content-Type";
    response.headers["Access-Control-Max-Age"] = "1728000";
  } else {
    // Once a stop is asked no handler call begins.
    if (server_.stop_) return Step::kClose;
    {
      LockForHandler(server_.handleLock_);
      std::lock_guard<std::mutex> locked(server_.handleLock_, std::adopt_lock);
      server_.handler_->Handle(request, response);
    }
    server_.handler_->Complete(request, response);
  }
  *answer = Answer(response, c.allowOrigin);
  return Step::kAnswer;
}

CRestHttpServer::Loop::Step CRestHttpServer::Loop::Refuse(Connection& c, int status, const char* reason, bool close,
                                                          std::string* answer) {
  HttpResponse response;
  response.status = status;
  response.reason = reason;
  c.closeAfter = close;
  c.haveHead = false;
  // Only a request that passed the peer checks may be read by the page that sent it.
  *answer = Answer(response, status == 413 ? c.allowOrigin : std::string());
  return Step::kAnswer;
}

bool CRestHttpServer::Loop::Flush(Connection& c, Clock::time_point now) {
  while (c.written < c.out.size()) {
    const ssize_t n = send(c.fd, c.out.data() + c.written, c.out.size() - c.written, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0)
      c.written += static_cast<size_t>(n);
    else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return true;
    else if (n >= 0 || errno != EINTR)
      return false;
  }
  std::string().swap(c.out);
  if (c.closeAfter) return false;
  c.phase = Phase::kReading;
  c.waitOrder = ++nextWait_;
  c.started = c.discard > 0 || !c.in.empty();
  c.deadline = now + std::chrono::milliseconds(c.started ? server_.limits_.requestMs : server_.limits_.idleMs);
  return true;
}

void CRestHttpServer::Loop::Sweep() {
  const auto now = Clock::now();
  const int64_t nowNs = now.time_since_epoch().count();
  int64_t due = nextSweep_.load();
  if (nowNs < due || !nextSweep_.compare_exchange_strong(due, nowNs + int64_t{kPollMs} * 1000000)) return;
  std::lock_guard<std::mutex> lock(lock_);
  std::vector<Connection*> late;
  for (auto& [id, c] : connections_) {
    if (!c->busy && now >= c->deadline) late.push_back(c.get());
  }
  for (Connection* c : late) {
    // A kept connection that merely stayed idle ends quietly.
    if (c->started || c->phase == Phase::kWriting) ++timedOut_;
    Drop(*c);
  }
  if (waiting_.size() > 2 * connections_.size() + 64) {
    std::deque<std::pair<uint64_t, uint64_t>> current;
    for (auto& [id, c] : connections_) {
      if (c->queuedOrder != 0) current.emplace_back(c->queuedOrder, id);
    }
    std::sort(current.begin(), current.end());
    waiting_.swap(current);
  }
  if (!accepting_ && now >= acceptPausedUntil_) {
    accepting_ = true;
    Arm(listenFd_, kListenId, EPOLLIN);
  }
  // Told at most once a second: under a flood every line would be a line too many.
  if ((timedOut_ || madeWay_ || turnedAway_) && now >= nextReport_) {
    LOGW(
        "rest connections: %d closed without a whole request in time, %d closed for newer ones, %d turned away (%zu "
        "open, at most %zu)",
        timedOut_, madeWay_, turnedAway_, connections_.size(), maxConnections_);
    timedOut_ = madeWay_ = turnedAway_ = 0;
    nextReport_ = now + kReportInterval;
  }
}

CRestHttpServer::CRestHttpServer(CHttpHandler* handler) : CRestHttpServer(nullptr, 80, handler) {}

CRestHttpServer::CRestHttpServer(const char* host, uint16_t port, CHttpHandler* handler)
    : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      handler_(handler),
      port_(port),
      host_(host ? host : "127.0.0.1"),
      hostWithPort_(host_ + ":" + std::to_string(port_)),
      localhostWithPort_("localhost:" + std::to_string(port_)) {}

CRestHttpServer::~CRestHttpServer() {
  Stop();
  if (wakeFd_ >= 0) close(wakeFd_);
}

void CRestHttpServer::SetAllowedOrigins(std::vector<std::string> origins) { allowedOrigins_ = std::move(origins); }

bool CRestHttpServer::Serv() {
  if (thread_.joinable()) return false;
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    threadEnded_ = false;
  }
  stop_ = false;
  uint64_t stale;  // an earlier run's stop
  [[maybe_unused]] ssize_t n = read(wakeFd_, &stale, sizeof(stale));
  try {
    thread_ = std::thread(&CRestHttpServer::http_svr_proc, this);
  } catch (const std::system_error& error) {
    LOGE("_beginthreadex. GetLastError() = %d\n", error.code().value());
    stop_ = true;
    return false;
  }
  return true;
}

void CRestHttpServer::Stop() {
  stop_ = true;
  if (!thread_.joinable()) return;
  Wake(wakeFd_);
  bool ended;
  {
    std::unique_lock<std::mutex> lock(stateLock_);
    ended = stateChanged_.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [&] { return threadEnded_; });
  }
  // No thread is killed: a handler still running is waited for.
  if (!ended) LOGW("rest thread didn't stop in time(3000 ms), terminate it force");
  thread_.join();
}

void CRestHttpServer::ThreadEnded() {
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    threadEnded_ = true;
  }
  stateChanged_.notify_all();
}

void CRestHttpServer::http_svr_proc(CRestHttpServer* server) {
  char address[300];
  std::snprintf(address, sizeof(address), "tcp://%s:%d", server->host_.c_str(), server->port_);
  {
    Loop loop(*server);
    if (!loop.Listen()) {
      LOGE("failed bind addr %s", address);
      server->ThreadEnded();
      return;
    }
    LOGI("assistant work at %s://%s:%d", "http", server->host_.c_str(), server->port_);
    LOGT("mongoose.poll.begin");
    std::vector<std::thread> others;
    try {
      for (int i = 1; i < kServerThreads; ++i) others.emplace_back(&Loop::Serve, &loop);
    } catch (const std::system_error& error) {
      LOGW("rest server: %zu more threads serve (%s)", others.size(), error.what());
    }
    loop.Serve();
    LOGT("mongoose.poll.stop");
    // Each ends once its request under way is answered; then the port and the connections close.
    for (std::thread& thread : others) thread.join();
  }
  LOGT("mongoose.thread.exit");
  server->ThreadEnded();
}

int CRestHttpServer::CheckPeer(const void* requestHead, std::string* allowOrigin) const {
  const auto* head = static_cast<const httpwire::Head*>(requestHead);
  const std::string* origin = nullptr;
  const std::string* host = nullptr;
  int hosts = 0;
  for (const auto& [name, value] : head->headers) {
    if (EqualsNoCase(name, "Host")) {
      host = &value;
      ++hosts;
    } else if (EqualsNoCase(name, "Origin")) {
      if (origin && *origin != value) {
        LOGW("refused request with two origins");
        return 403;
      }
      origin = &value;
    }
  }
  if (hosts != 1 || !(EqualsNoCase(*host, hostWithPort_.c_str()) || EqualsNoCase(*host, localhostWithPort_.c_str()))) {
    LOGW("refused request for host '%s'", host ? host->c_str() : "");
    return 403;
  }
  if (!origin) {
    allowOrigin->assign(1, '*');
    return 0;
  }
  if (std::find(allowedOrigins_.begin(), allowedOrigins_.end(), *origin) == allowedOrigins_.end()) {
    LOGW("refused request from origin '%s'", origin->c_str());
    return 403;
  }
  *allowOrigin = *origin;
  return 0;
}
