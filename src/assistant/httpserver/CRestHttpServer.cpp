#include "httpserver/CRestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
// GCC's sanitizer build takes the parser's optional content length for maybe uninitialised (a
// false alarm inside the library's own code).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#pragma GCC diagnostic pop
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "log.h"
#include "utils/utils.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using ErrorCode = boost::system::error_code;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

namespace {

constexpr int kStopWaitMs = 3000;
// Headers that reach the handler.
constexpr size_t kMaxRequestHeaders = 40;
// A request with more header lines, or more header bytes, is refused with 431: every header is
// read for the Host and Origin checks, so none may go unseen.
constexpr size_t kMaxHeaderLines = 64;
constexpr uint32_t kMaxHeaderBytes = 16 * 1024;
// What a connection's read buffer may hold. Bytes wait there until their line ends: a header, and in
// a chunked body each chunk-size line with its extension and then the trailers; a request whose chunk
// line or trailers run past it is refused with 413. Not below the header's limit, so that a header
// too long is still told apart (431).
constexpr size_t kMaxBufferedBytes = kMaxHeaderBytes;
// Loops that serve the connections, a thread each, taking new connections in turn. Requests of
// connections on different loops are read, completed and answered side by side (Handle itself waits
// its turn), so a route's send to the control thread after its call holds up only its own loop.
constexpr int kLoopThreads = 4;
// Descriptors the process needs beside the served connections (logs, queues, mappings, downloads,
// the co-hosting SDKs' sockets).
constexpr rlim_t kOtherDescriptors = 256;
constexpr rlim_t kFewestConnections = 16;
// Connections taken from the listening socket's queue before the loop turns to other work.
constexpr int kAcceptsPerWake = 64;
// Out of descriptors, accepting pauses this long, doubling up to the most while it lasts (the
// waiting connections would otherwise wake the loop at once, again and again).
constexpr Milliseconds kFirstAcceptPause{100};
constexpr Milliseconds kMaxAcceptPause{1000};
// What a kept connection's first read takes; its buffer is given back above kKeptBuffer.
constexpr size_t kFirstRead = 1024;
constexpr size_t kKeptBuffer = 4096;
constexpr int kYieldsBeforeSleep = 100;
// Deadlines fall on a grid of this step, so the loops wake once for the many that fall due together
// (connections that another program opens and feeds slowly all run out of time).
constexpr Clock::duration kDeadlineGrain = std::chrono::duration_cast<Clock::duration>(Milliseconds(50));
// At the cap, accepting resumes once this share of the connections has ended (one in eight).
constexpr int kResumeShare = 8;
constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

// Each served connection is a descriptor: the soft open-file limit (often 1024 on a desktop) is
// raised towards what the server serves, never past the hard limit. Answers the soft limit then.
rlim_t RaiseOpenFileLimit(rlim_t wanted) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return wanted;
  if (files.rlim_cur >= wanted) return files.rlim_cur;
  rlimit raised = files;
  raised.rlim_cur = std::min(wanted, files.rlim_max);
  if (setrlimit(RLIMIT_NOFILE, &raised) != 0) return files.rlim_cur;
  return raised.rlim_cur;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return beast::iequals(a, b); }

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

// Sets the fixed headers (replacing a handler's) and gives the answer's bytes.
std::string AnswerText(HttpResponse& response, const std::string& allowOrigin) {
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

const char* ReasonOf(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 413:
      return "Payload Too Large";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Error";
  }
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

bool IsParseError(const ErrorCode& error) {
  return error.category() == http::make_error_code(http::error::bad_method).category() &&
         error != http::error::end_of_stream && error != http::error::partial_message;
}

}  // namespace

template <typename Fields>
int CRestHttpServer::CheckPeer(const Fields& fields, std::string* allowOrigin) const {
  std::optional<std::string_view> origin;
  std::string_view host;
  int hosts = 0;
  for (const auto& field : fields) {
    const std::string_view name = field.name_string();
    if (EqualsNoCase(name, "Host")) {
      host = field.value();
      ++hosts;
    } else if (EqualsNoCase(name, "Origin")) {
      const std::string_view value = field.value();
      if (origin && *origin != value) {
        LOGW("refused request with two origins");
        return 403;
      }
      origin = value;
    }
  }
  if (hosts != 1 || !(EqualsNoCase(host, hostWithPort_) || EqualsNoCase(host, localhostWithPort_))) {
    LOGW("refused request for host '%s'", std::string(host).c_str());
    return 403;
  }
  if (!origin) {
    allowOrigin->assign(1, '*');
    return 0;
  }
  if (std::find(allowedOrigins_.begin(), allowedOrigins_.end(), *origin) == allowedOrigins_.end()) {
    LOGW("refused request from origin '%s'", std::string(*origin).c_str());
    return 403;
  }
  *allowOrigin = std::string(*origin);
  return 0;
}

// One run of the server: the listening socket on the server thread's own loop, and the connections
// on a few loops of one thread each (a connection stays on the loop it was given, so its socket and
// timer are never touched by two threads, and an event wakes no other thread).
class CRestHttpServer::Loop {
 public:
  Loop(CRestHttpServer& server, int connections)
      : server_(server),
        cap_(connections),
        resumeAt_(connections - std::max(1, connections / kResumeShare)),
        acceptor_(acceptContext_),
        pauseTimer_(acceptContext_) {
    for (int i = 0; i < kLoopThreads; ++i) workers_.push_back(std::make_unique<Worker>());
  }

  // Closes the listening socket and every connection left; the loops' threads have ended.
  ~Loop() {
    closing_ = true;
    ErrorCode ignored;
    acceptor_.close(ignored);
    pauseTimer_.cancel();
    workers_.clear();
  }

  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  bool Listen(const std::string& host, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return false;
    // Close-on-exec: a program the assistant starts must not keep its port.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, SOMAXCONN) != 0) {
      close(fd);
      return false;
    }
    ErrorCode error;
    acceptor_.assign(tcp::v4(), fd, error);
    if (error) {
      close(fd);
      return false;
    }
    WaitForConnections();
    return true;
  }

  // Accepts on the calling thread and serves on the loops' threads until Stop.
  void Run() {
    size_t started = 0;
    for (auto& worker : workers_) {
      try {
        worker->thread = std::thread([&worker = *worker] {
          pthread_setname_np(pthread_self(), "rest-loop");
          worker.context->run();
          // Each loop closes its own connections, side by side with the others.
          worker.work.reset();
          worker.context.reset();
        });
        ++started;
      } catch (const std::system_error& error) {
        LOGW("rest loop thread not started: %s", error.what());
        break;
      }
    }
    if (started == 0) return;
    // Connections go only to the loops that run.
    running_ = started;
    // Accepting may wait, with nothing under way, for a connection to end.
    auto work = net::make_work_guard(acceptContext_);
    acceptContext_.run();
    // Nothing is accepted or handed to a loop any more.
    closing_ = true;
    for (auto& worker : workers_) {
      if (worker->thread.joinable()) worker->context->stop();
    }
    for (auto& worker : workers_) {
      if (worker->thread.joinable()) worker->thread.join();
    }
  }

  // Any thread: Run returns once the handler calls under way are done and the connections closed.
  void Stop() { acceptContext_.stop(); }

  CRestHttpServer& server() const { return server_; }

  void Opened() { ++open_; }
  void Closed() {
    // At the cap, accepting waits until a few connections have ended, and then takes as many.
    if (open_.fetch_sub(1) == resumeAt_ + 1 && !closing_) net::post(acceptContext_, [this] { ResumeAccepting(); });
  }

 private:
  struct Worker {
    std::unique_ptr<net::io_context> context = std::make_unique<net::io_context>(1);
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work{net::make_work_guard(*context)};
    std::thread thread;
  };

  void WaitForConnections() {
    if (open_.load() >= cap_) {
      capReached_ = true;
      return;
    }
    acceptor_.async_wait(tcp::acceptor::wait_read, [this](ErrorCode error) {
      if (error == net::error::operation_aborted || closing_) return;
      if (error) {
        PauseAccepting(error.message().c_str());
        return;
      }
      AcceptWaiting();
    });
  }

  void ResumeAccepting() {
    if (!capReached_ || closing_) return;
    capReached_ = false;
    WaitForConnections();
  }

  void AcceptWaiting();

  void PauseAccepting(const char* why) {
    if (!saidOutOfDescriptors_) LOGW("rest server cannot accept (%s): new connections wait", why);
    saidOutOfDescriptors_ = true;
    acceptPause_ = std::min(acceptPause_.count() == 0 ? kFirstAcceptPause : 2 * acceptPause_, kMaxAcceptPause);
    pauseTimer_.expires_after(acceptPause_);
    pauseTimer_.async_wait([this](ErrorCode error) {
      if (!error && !closing_) WaitForConnections();
    });
  }

  CRestHttpServer& server_;
  const int cap_;
  const int resumeAt_;  // after the cap was reached, accepting resumes at this many connections
  std::atomic<int> open_{0};
  std::atomic<bool> closing_{false};
  // On the server thread:
  bool capReached_ = false;
  bool saidOutOfDescriptors_ = false;
  Milliseconds acceptPause_{0};
  size_t nextWorker_ = 0;
  size_t running_ = 0;  // loops whose threads run, the first ones
  // Destroyed before the members above: the connections still open end through Closed.
  net::io_context acceptContext_{1};
  tcp::acceptor acceptor_;
  net::steady_timer pauseTimer_;
  std::vector<std::unique_ptr<Worker>> workers_;
};

// One connection: read a request whole within its time, answer it, wait for the next while the
// connection is kept. It lives as long as a read or write of its own is under way; its deadline
// closes the socket, which ends that operation.
class CRestHttpServer::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Loop& loop, tcp::socket socket)
      : loop_(loop), server_(loop.server()), socket_(std::move(socket)), deadline_(socket_.get_executor()) {}
  ~Connection() { loop_.Closed(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // On the connection's loop.
  void Start() { ReadRequest(Clock::now()); }

 private:
  using Parser = http::request_parser<http::string_body>;

  Milliseconds RequestTime() const { return Milliseconds(server_.limits_.requestMs); }

  // Until `when` (rounded up to the deadlines' grain); the deadline does not keep the connection
  // alive.
  void CloseAt(Clock::time_point when) {
    const auto grains = (when.time_since_epoch() + kDeadlineGrain - Clock::duration(1)) / kDeadlineGrain;
    deadline_.expires_at(Clock::time_point(grains * kDeadlineGrain));
    deadline_.async_wait([weak = weak_from_this()](ErrorCode error) {
      if (error) return;
      if (auto self = weak.lock()) {
        ErrorCode ignored;
        self->socket_.close(ignored);
      }
    });
  }

  // The header first, within the request's time from `start`; the body once the header is judged.
  void ReadRequest(Clock::time_point start) {
    requestEnd_ = start + RequestTime();
    CloseAt(requestEnd_);
    parser_.emplace();
    parser_->header_limit(kMaxHeaderBytes);
    // Judged once the header is in (the parser takes no limit as one below any length).
    parser_->body_limit(std::numeric_limits<uint64_t>::max());
    http::async_read_header(socket_, buffer_, *parser_,
                            [self = shared_from_this()](ErrorCode error, size_t) { self->OnHeader(error); });
  }

  void OnHeader(ErrorCode error) {
    if (error == http::error::header_limit) {
      Refuse(431, {}, false);
      return;
    }
    // Closed, cut short, reset or timed out (the stream is closed then): nothing to answer.
    if (error) {
      if (IsParseError(error)) Refuse(400, {}, false);
      return;
    }
    const auto& message = parser_->get();
    if (static_cast<size_t>(std::distance(message.begin(), message.end())) > kMaxHeaderLines) {
      RefuseUnread(431, {});
      return;
    }
    // The body's length is known only when chunked is the last transfer coding: any other request
    // with one cannot be told from the next, so its connection ends.
    if (message.find(http::field::transfer_encoding) != message.end() && !parser_->chunked()) {
      LOGW("refused request whose transfer coding is not chunked for '%s'", std::string(message.target()).c_str());
      Refuse(400, {}, false);
      return;
    }
    if (const int refusal = server_.CheckPeer(message, &allowOrigin_)) {
      RefuseUnread(refusal, {});
      return;
    }
    const auto length = parser_->content_length();
    if (length && *length > kMaxBodyBytes) {
      LOGW("refused request body above %zu bytes for '%s'", kMaxBodyBytes, std::string(message.target()).c_str());
      RefuseUnread(413, allowOrigin_);
      return;
    }
    if (parser_->is_done()) {
      Serve();
      return;
    }
    parser_->body_limit(kMaxBodyBytes);
    if (ExpectsContinue()) {
      // The client sends its body once it hears it may.
      net::async_write(socket_, net::buffer(kContinue, sizeof(kContinue) - 1),
                       [self = shared_from_this()](ErrorCode error, size_t) {
                         if (!error) self->ReadBody();
                       });
      return;
    }
    ReadBody();
  }

  bool ExpectsContinue() const {
    const auto& message = parser_->get();
    const auto expect = message.find(http::field::expect);
    return message.version() >= 11 && expect != message.end() && EqualsNoCase(expect->value(), "100-continue");
  }

  void ReadBody() {
    http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](ErrorCode error, size_t) {
      if (error == http::error::body_limit) {
        LOGW("refused request body above %zu bytes for '%s'", kMaxBodyBytes,
             std::string(self->parser_->get().target()).c_str());
        self->Refuse(413, self->allowOrigin_, false);
      } else if (error == http::error::buffer_overflow) {
        LOGW("refused request whose chunk line or trailers run past %zu bytes for '%s'", kMaxBufferedBytes,
             std::string(self->parser_->get().target()).c_str());
        self->Refuse(413, self->allowOrigin_, false);
      } else if (!error) {
        self->Serve();
      }
      // Otherwise the body was cut short: only whole requests are handled, and the connection ends.
    });
  }

  void Serve() {
    auto& message = parser_->get();
    HttpRequest request;
    request.method = std::string(message.method_string());
    const std::string_view target = message.target();
    const size_t question = target.find('?');
    request.uri = std::string(target.substr(0, question));
    if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
    request.version = "HTTP/" + std::to_string(message.version() / 10) + "." + std::to_string(message.version() % 10);
    size_t headers = 0;
    for (const auto& field : message) {
      if (headers++ == kMaxRequestHeaders || field.name_string().empty()) break;
      request.headers[std::string(field.name_string())] = std::string(field.value());
    }
    request.body = std::move(message.body());
    const bool keep = message.keep_alive();

    HttpResponse response;
    if (request.method == "OPTIONS") {
      response.headers["Access-Control-Allow-Methods"] = "GET, POST, PUT, DELETE, OPTIONS";
      response.headers["Access-Control-Allow-Headers"] = "X-Requested-With, Content-Type";
      response.headers["Access-Control-Max-Age"] = "1728000";
    } else {
      {
        LockForHandler(server_.handleLock_);
        std::lock_guard<std::mutex> locked(server_.handleLock_, std::adopt_lock);
        server_.handler_->Handle(request, response);
      }
      server_.handler_->Complete(request, response);
    }
    Write(AnswerText(response, allowOrigin_), keep);
  }

  void Refuse(int status, const std::string& allowOrigin, bool keep) {
    HttpResponse response;
    response.status = status;
    response.reason = ReasonOf(status);
    Write(AnswerText(response, allowOrigin), keep);
  }

  // A refusal before the body was read: a body of known length is read and thrown away (within the
  // request's time), so the connection can carry the next request; any other ends it.
  void RefuseUnread(int status, const std::string& allowOrigin) {
    const auto length = parser_->content_length();
    // A client that waits to hear it may send its body sends none after a refusal.
    const bool keep = parser_->get().keep_alive() && length && !parser_->chunked() && !ExpectsContinue();
    if (keep) {
      const uint64_t buffered = std::min<uint64_t>(buffer_.size(), *length);
      buffer_.consume(static_cast<size_t>(buffered));
      skip_ = *length - buffered;
    }
    Refuse(status, allowOrigin, keep);
  }

  void Write(std::string text, bool keep) {
    answer_ = std::move(text);
    CloseAt(Clock::now() + RequestTime());
    net::async_write(socket_, net::buffer(answer_), [self = shared_from_this(), keep](ErrorCode error, size_t) {
      self->answer_.clear();
      if (error) return;
      if (!keep) {
        ErrorCode ignored;
        self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
        return;
      }
      if (self->skip_ > 0)
        self->Skip();
      else
        self->WaitForRequest();
    });
  }

  // Reads away the rest of a refused body.
  void Skip() {
    CloseAt(requestEnd_);
    const size_t want = static_cast<size_t>(std::min<uint64_t>(skip_, buffer_.max_size() - buffer_.size()));
    socket_.async_read_some(buffer_.prepare(want), [self = shared_from_this()](ErrorCode error, size_t n) {
      if (error) return;
      self->skip_ -= n;
      if (self->skip_ > 0)
        self->Skip();
      else
        self->WaitForRequest();
    });
  }

  // A kept connection may sit idle for the idle time; its next request then has the request time
  // from its first byte.
  void WaitForRequest() {
    parser_.reset();
    allowOrigin_.clear();
    if (buffer_.size() > 0) {
      ReadRequest(Clock::now());
      return;
    }
    if (buffer_.capacity() > kKeptBuffer) buffer_.shrink_to_fit();
    CloseAt(Clock::now() + Milliseconds(server_.limits_.idleMs));
    socket_.async_read_some(buffer_.prepare(kFirstRead), [self = shared_from_this()](ErrorCode error, size_t n) {
      if (error) return;
      self->buffer_.commit(n);
      self->ReadRequest(Clock::now());
    });
  }

  Loop& loop_;
  CRestHttpServer& server_;
  tcp::socket socket_;
  net::steady_timer deadline_;
  Clock::time_point requestEnd_;  // the request under way must be in by then
  beast::flat_buffer buffer_{kMaxBufferedBytes};
  std::optional<Parser> parser_;
  std::string allowOrigin_;
  std::string answer_;
  uint64_t skip_ = 0;  // bytes of a refused body still to read away
};

void CRestHttpServer::Loop::AcceptWaiting() {
  for (int i = 0; i < kAcceptsPerWake; ++i) {
    if (open_.load() >= cap_) {
      capReached_ = true;
      return;
    }
    const int fd = accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        PauseAccepting(std::strerror(errno));
        return;
      }
      break;  // none waiting
    }
    acceptPause_ = Milliseconds(0);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // The loops take the connections in turn; a connection counts from its accept.
    Worker& worker = *workers_[nextWorker_++ % running_];
    tcp::socket socket(*worker.context);
    ErrorCode error;
    socket.assign(tcp::v4(), fd, error);
    if (error) {
      close(fd);
      continue;
    }
    Opened();
    net::post(*worker.context, [this, socket = std::move(socket)]() mutable {
      std::make_shared<Connection>(*this, std::move(socket))->Start();
    });
  }
  WaitForConnections();
}

CRestHttpServer::CRestHttpServer(CHttpHandler* handler) : CRestHttpServer(nullptr, 80, handler) {}

CRestHttpServer::CRestHttpServer(const char* host, uint16_t port, CHttpHandler* handler)
    : handler_(handler),
      port_(port),
      host_(host ? host : "127.0.0.1"),
      hostWithPort_(host_ + ":" + std::to_string(port_)),
      localhostWithPort_("localhost:" + std::to_string(port_)) {}

CRestHttpServer::~CRestHttpServer() { Stop(); }

void CRestHttpServer::SetAllowedOrigins(std::vector<std::string> origins) { allowedOrigins_ = std::move(origins); }

bool CRestHttpServer::Serv() {
  if (thread_.joinable()) return false;
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    stop_ = false;
    threadEnded_ = false;
  }
  try {
    thread_ = std::thread(&CRestHttpServer::http_svr_proc, this);
  } catch (const std::system_error& error) {
    LOGE("_beginthreadex. GetLastError() = %d\n", error.code().value());
    std::lock_guard<std::mutex> lock(stateLock_);
    stop_ = true;
    return false;
  }
  return true;
}

void CRestHttpServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    stop_ = true;
    if (loop_) loop_->Stop();
  }
  if (!thread_.joinable()) return;
  bool ended;
  {
    std::unique_lock<std::mutex> lock(stateLock_);
    ended = stateChanged_.wait_for(lock, Milliseconds(kStopWaitMs), [&] { return threadEnded_; });
  }
  // No thread is killed: a handler still running is waited for.
  if (!ended) LOGW("rest thread didn't stop in time(3000 ms), waiting for the handler still running");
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
  // Named, so the server's threads can be told apart in a process listing.
  pthread_setname_np(pthread_self(), "rest");
  char address[300];
  std::snprintf(address, sizeof(address), "tcp://%s:%d", server->host_.c_str(), server->port_);
  const Limits& limits = server->limits_;
  const rlim_t files = RaiseOpenFileLimit(static_cast<rlim_t>(kMaxConnections) + kOtherDescriptors);
  rlim_t connections = static_cast<rlim_t>(limits.connections > 0 ? limits.connections : kMaxConnections);
  const rlim_t room = files > kOtherDescriptors + kFewestConnections ? files - kOtherDescriptors : kFewestConnections;
  if (room < connections) {
    LOGW("open-file limit %llu: %llu connections are served at once, later ones wait",
         static_cast<unsigned long long>(files), static_cast<unsigned long long>(room));
    connections = room;
  }
  {
    Loop loop(*server, static_cast<int>(connections));
    if (!loop.Listen(server->host_, server->port_)) {
      LOGE("failed bind addr %s", address);
      server->ThreadEnded();
      return;
    }
    LOGI("assistant work at %s://%s:%d", "http", server->host_.c_str(), server->port_);
    LOGT("mongoose.poll.begin");
    bool run;
    {
      std::lock_guard<std::mutex> lock(server->stateLock_);
      run = !server->stop_;
      if (run) server->loop_ = &loop;
    }
    if (run) loop.Run();
    {
      std::lock_guard<std::mutex> lock(server->stateLock_);
      server->loop_ = nullptr;
    }
    LOGT("mongoose.poll.stop");
  }
  LOGT("mongoose.thread.exit");
  server->ThreadEnded();
}
