#include "httpserver/CRestHttpServer.h"

#include <arpa/inet.h>
#include <civetweb.h>
#include <netinet/in.h>
#include <sched.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

#include "log.h"
#include "utils/utils.h"

namespace {

constexpr int kStopWaitMs = 3000;
constexpr size_t kMaxRequestHeaders = 40;
// The library gives every open connection a worker of its own until the connection sends a whole
// request or its request time passes, so sockets that another local program opens and feeds a line
// at a time hold a worker each. With fewer workers than such sockets everyone else queues behind
// them (128 workers kept the heartbeat waiting seconds behind 500). So the pool is as large as the
// connections the server is meant to serve at once: idle workers cost only their stacks' untouched
// pages, and the heartbeat finds a free one beside 1500 slow sockets. Beyond the pool a connection
// waits at most one request time for a worker. The handler calls themselves are serialised.
constexpr int kWorkerThreads = 2048;
// Descriptors the process needs beside the served connections (logs, queues, mappings, the
// library's own).
constexpr rlim_t kOtherDescriptors = 256;

constexpr int kPokeIntervalMs = 20;
constexpr int kYieldsBeforeSleep = 100;

std::once_flag g_libraryInit;

// Each served connection is a descriptor: the soft open-file limit (often 1024 on a desktop) is
// raised towards what the pool serves, never past the hard limit.
void RaiseOpenFileLimit(rlim_t wanted) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= wanted) return;
  files.rlim_cur = std::min(wanted, files.rlim_max);
  if (setrlimit(RLIMIT_NOFILE, &files) != 0)
    LOGW("open-file limit stays %llu", static_cast<unsigned long long>(files.rlim_cur));
}

// The library's listener looks at its stop flag only between waits of up to two seconds; a
// connection wakes it at once. A connection made before the flag is set is served as an empty one.
void PokeListener(const std::string& host, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  close(fd);
}

bool EqualsNoCase(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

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

// Sets the fixed headers (replacing a handler's) and sends the answer in one write.
void Send(mg_connection* connection, HttpResponse& response, const std::string& allowOrigin) {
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
  const std::string text = Serialize(response);
  mg_write(connection, text.data(), text.size());
}

void Refuse(mg_connection* connection, int status, const char* reason, const std::string& allowOrigin) {
  HttpResponse response;
  response.status = status;
  response.reason = reason;
  Send(connection, response, allowOrigin);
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

enum class BodyRead { kComplete, kTooLong, kBroken };

// Reads the body up to kMaxBodyBytes. A body cut short (the client went away) is kBroken.
BodyRead ReadBody(mg_connection* connection, const mg_request_info* info, std::string* body) {
  if (info->content_length > static_cast<long long>(CRestHttpServer::kMaxBodyBytes)) return BodyRead::kTooLong;
  char buffer[8192];
  for (;;) {
    const int n = mg_read(connection, buffer, sizeof(buffer));
    if (n < 0) return BodyRead::kBroken;
    if (n == 0) break;
    if (body->size() + static_cast<size_t>(n) > CRestHttpServer::kMaxBodyBytes) return BodyRead::kTooLong;
    body->append(buffer, static_cast<size_t>(n));
  }
  if (info->content_length >= 0 && body->size() != static_cast<size_t>(info->content_length)) return BodyRead::kBroken;
  return BodyRead::kComplete;
}

}  // namespace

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
  }
  stateChanged_.notify_all();
  if (!thread_.joinable()) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
  bool ended = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(stateLock_);
      const auto next =
          std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(kPokeIntervalMs));
      ended = stateChanged_.wait_until(lock, next, [&] { return threadEnded_; });
    }
    if (ended || std::chrono::steady_clock::now() >= deadline) break;
    PokeListener(host_, port_);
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
  std::call_once(g_libraryInit, [] { mg_init_library(0); });
  char address[300];
  std::snprintf(address, sizeof(address), "tcp://%s:%d", server->host_.c_str(), server->port_);
  const std::string& ports = server->hostWithPort_;
  mg_callbacks callbacks{};
  callbacks.begin_request = &CRestHttpServer::OnHttpEvent;
  callbacks.log_message = &CRestHttpServer::OnLibraryLog;
  const Limits& limits = server->limits_;
  const std::string threads = std::to_string(limits.threads > 0 ? limits.threads : kWorkerThreads);
  const std::string idleMs = std::to_string(limits.idleMs);
  const std::string requestMs = std::to_string(limits.requestMs);
  RaiseOpenFileLimit(static_cast<rlim_t>(std::stoi(threads)) + kOtherDescriptors);
  // The path is routed as received, so the library must not decode it.
  const char* options[] = {"listening_ports",
                           ports.c_str(),
                           "num_threads",
                           threads.c_str(),
                           "enable_keep_alive",
                           "yes",
                           "keep_alive_timeout_ms",
                           idleMs.c_str(),
                           "request_timeout_ms",
                           requestMs.c_str(),
                           "decode_url",
                           "no",
                           nullptr};
  mg_context* context = mg_start(&callbacks, server, options);
  if (!context) {
    LOGE("failed bind addr %s", address);
    server->ThreadEnded();
    return;
  }
  LOGI("assistant work at %s://%s:%d", "http", server->host_.c_str(), server->port_);
  LOGT("mongoose.poll.begin");
  {
    std::unique_lock<std::mutex> lock(server->stateLock_);
    server->stateChanged_.wait(lock, [&] { return server->stop_; });
  }
  LOGT("mongoose.poll.stop");
  // Returns once every worker has finished its request and ended.
  mg_stop(context);
  LOGT("mongoose.thread.exit");
  server->ThreadEnded();
}

int CRestHttpServer::OnLibraryLog(const mg_connection*, const char* message) {
  LOGT("civetweb: %s", message ? message : "");
  return 1;
}

int CRestHttpServer::CheckPeer(const void* requestInfo, std::string* allowOrigin) const {
  const auto* info = static_cast<const mg_request_info*>(requestInfo);
  // The library keeps at most MG_MAX_HEADERS headers: a request that reached it may have lost an
  // Origin header, so it is not trusted.
  if (info->num_headers >= MG_MAX_HEADERS) return 431;
  const char* origin = nullptr;
  const char* host = nullptr;
  int hosts = 0;
  for (int i = 0; i < info->num_headers; ++i) {
    const mg_header& header = info->http_headers[i];
    if (EqualsNoCase(header.name, "Host")) {
      host = header.value;
      ++hosts;
    } else if (EqualsNoCase(header.name, "Origin")) {
      const char* value = header.value ? header.value : "";
      if (origin && std::strcmp(origin, value) != 0) {
        LOGW("refused request with two origins");
        return 403;
      }
      origin = value;
    }
  }
  if (hosts != 1 || !host ||
      !(EqualsNoCase(host, hostWithPort_.c_str()) || EqualsNoCase(host, localhostWithPort_.c_str()))) {
    LOGW("refused request for host '%s'", host ? host : "");
    return 403;
  }
  if (!origin) {
    allowOrigin->assign(1, '*');
    return 0;
  }
  if (std::find(allowedOrigins_.begin(), allowedOrigins_.end(), origin) == allowedOrigins_.end()) {
    LOGW("refused request from origin '%s'", origin);
    return 403;
  }
  *allowOrigin = origin;
  return 0;
}

int CRestHttpServer::OnHttpEvent(mg_connection* connection) {
  const mg_request_info* info = mg_get_request_info(connection);
  auto* server = info ? static_cast<CRestHttpServer*>(info->user_data) : nullptr;
  if (!server || !server->handler_) {
    // Nothing can answer: the connection is closed instead of being left waiting.
    mg_disable_connection_keep_alive(connection);
    return 1;
  }

  std::string allowOrigin;
  if (int refusal = server->CheckPeer(info, &allowOrigin)) {
    Refuse(connection, refusal, refusal == 431 ? "Request Header Fields Too Large" : "Forbidden", std::string());
    return refusal;
  }

  HttpRequest request;
  request.method = info->request_method ? info->request_method : "";
  if (info->local_uri_raw && info->local_uri_raw[0]) request.uri = info->local_uri_raw;
  request.version = std::string("HTTP/") + (info->http_version ? info->http_version : "");
  const int headers = std::min(info->num_headers, static_cast<int>(kMaxRequestHeaders));
  for (int i = 0; i < headers; ++i) {
    const mg_header& header = info->http_headers[i];
    if (!header.name || !header.name[0]) break;
    request.headers[header.name] = header.value ? header.value : "";
  }
  if (info->query_string && info->query_string[0]) request.query = info->query_string;

  HttpResponse response;
  if (request.method == "OPTIONS") {
    response.headers["Access-Control-Allow-Methods"] = "GET, POST, PUT, DELETE, OPTIONS";
    response.headers["Access-Control-Allow-Headers"] = "X-Requested-With, Content-Type";
    response.headers["Access-Control-Max-Age"] = "1728000";
  } else if (const BodyRead read = ReadBody(connection, info, &request.body); read != BodyRead::kComplete) {
    if (read == BodyRead::kBroken) {
      // Only whole requests are handled; the connection is closed.
      mg_disable_connection_keep_alive(connection);
      return 1;
    }
    LOGW("refused request body above %zu bytes for '%s'", kMaxBodyBytes, request.uri.c_str());
    Refuse(connection, 413, "Payload Too Large", allowOrigin);
    return 413;
  } else {
    {
      LockForHandler(server->handleLock_);
      std::lock_guard<std::mutex> locked(server->handleLock_, std::adopt_lock);
      server->handler_->Handle(request, response);
    }
    server->handler_->Complete(request, response);
  }
  Send(connection, response, allowOrigin);
  return response.status >= 1 && response.status <= 999 ? response.status : 1;
}
