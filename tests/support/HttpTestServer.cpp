/*
 * Serves canned answers over loopback HTTP, or HTTPS with a certificate made at construction. One
 * thread accepts connections and starts a thread per connection, which reads one request, answers
 * it from the route table and closes. The route table, the counters and the list of connection
 * threads are shared between these threads and the caller under one mutex. A pipe that carries no
 * data is the stop signal: closing its write end wakes the threads waiting in poll, and the
 * destructor then joins them before it releases the sockets and the TLS context.
 */
#include "HttpTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so the extension is freed here.
bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
  if (!ext) return false;
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  return true;
}

// A self-signed certificate for 127.0.0.1 and localhost, and its server context.
SSL_CTX* MakeTlsContext(std::string* certPem) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (!key || !cert) return nullptr;
  // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(getpid()));
  // Valid from an hour ago until a day from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
  // A client that checks the host name matches the address in the URL against these entries.
  AddExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  X509_sign(cert, key, EVP_sha256());

  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  // The data pointer refers to memory the BIO owns, so the text is copied before BIO_free.
  certPem->assign(data, static_cast<size_t>(size));
  BIO_free(bio);

  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx && (SSL_CTX_use_certificate(ctx, cert) != 1 || SSL_CTX_use_PrivateKey(ctx, key) != 1)) {
    SSL_CTX_free(ctx);
    ctx = nullptr;
  }
  // The context holds its own references to the certificate and key; these calls drop only the
  // local ones.
  X509_free(cert);
  EVP_PKEY_free(key);
  return ctx;
}

// Owns the socket and, with TLS, the session over it. The session goes first, while its descriptor
// is still open.
class Connection {
 public:
  Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Connection() {
    if (ssl_) SSL_free(ssl_);
    close(fd_);
  }
  ssize_t Read(char* buffer, size_t size) {
    if (ssl_) return SSL_read(ssl_, buffer, static_cast<int>(size));
    return recv(fd_, buffer, size, 0);
  }
  // Loops because one call may take only part of the data. MSG_NOSIGNAL covers plain sockets; TLS
  // writes depend on the signal mask set in Accept.
  bool Write(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ssl_ ? SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done))
                       : send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
  SSL* ssl_;
};

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

// A failed step returns with listenFd_ still -1, which makes ok() false. Port 0 lets the kernel
// choose a free port, which getsockname reads back for Url. listenFd_ is set before the thread
// that polls it starts.
HttpTestServer::HttpTestServer(bool tls) : tls_(tls) {
  if (pipe2(stopPipe_, O_CLOEXEC) != 0) return;
  if (tls_) {
    ctx_ = MakeTlsContext(&certPem_);
    if (!ctx_) return;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    if (fd >= 0) close(fd);
    return;
  }
  port_ = ntohs(addr.sin_port);
  listenFd_ = fd;
  acceptor_ = std::thread([this] { Accept(); });
}

HttpTestServer::~HttpTestServer() {
  if (stopPipe_[1] >= 0) close(stopPipe_[1]);  // every waiting thread sees the pipe end
  // The acceptor ends first, so no connection thread can be added after the swap. The joins run
  // without the lock because Serve takes it too and would otherwise deadlock.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(lock_);
    connections.swap(connections_);
  }
  for (auto& t : connections) t.join();
  if (listenFd_ >= 0) close(listenFd_);
  if (stopPipe_[0] >= 0) close(stopPipe_[0]);
  if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

// The key is compared with the request target exactly, including any query string. A second call
// for the same path replaces the route.
void HttpTestServer::Route(const std::string& path, const HttpRoute& route) {
  std::lock_guard<std::mutex> lock(lock_);
  routes_[path] = route;
}

std::string HttpTestServer::Url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::string HttpTestServer::WriteCertificate(const std::string& path) const {
  std::ofstream(path, std::ios::binary) << certPem_;
  return path;
}

int HttpTestServer::Requests(const std::string& path) {
  std::lock_guard<std::mutex> lock(lock_);
  // An unknown path gives 0, and the lookup inserts that entry, so even reading needs the lock.
  return requests_[path];
}

int HttpTestServer::Stalled(const std::string& path) {
  std::lock_guard<std::mutex> lock(lock_);
  return stalled_[path];
}

int HttpTestServer::ClosedByClient(const std::string& path) {
  std::lock_guard<std::mutex> lock(lock_);
  return closedByClient_[path];
}

void HttpTestServer::Accept() {
  // A client that hangs up early (curl does on an error status) must not end the test process: a
  // TLS write to its socket gives EPIPE in this thread, and in the connection threads made from it,
  // instead of SIGPIPE.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(lock_);
    // Finished threads stay in the list until the destructor joins them.
    connections_.emplace_back([this, fd] { Serve(fd); });
  }
}

void HttpTestServer::Serve(int fd) {
  // A client silent for five seconds fails the handshake or the read, which bounds how long the
  // destructor waits for it.
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) <= 0) {  // e.g. the client refused the certificate
      SSL_free(ssl);
      close(fd);
      return;
    }
  }
  Connection connection(fd, ssl);
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    ssize_t n = connection.Read(buffer, sizeof(buffer));
    if (n <= 0) return;
    request.append(buffer, static_cast<size_t>(n));
  }
  size_t start = request.find(' ');
  size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
  if (end == std::string::npos) return;
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so two characters from 4 give "/a".
  const std::string path = request.substr(start + 1, end - start - 1);
  HttpRoute route;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Counted before the lookup, so requests answered with 404 count too. The route is copied so
    // that sending needs no lock.
    ++requests_[path];
    auto it = routes_.find(path);
    if (it == routes_.end()) {
      route.status = 404;
      route.body = "<html>no such file</html>";
    } else {
      route = it->second;
    }
  }
  std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + Reason(route.status) + "\r\n";
  // Announces the full size even when less is sent: a body of 100 with sendOnly 40 promises 100
  // and delivers 40, which the client sees as a cut-off download.
  head += "Content-Length: " + std::to_string(route.body.size()) + "\r\nConnection: close\r\n";
  if (!route.location.empty()) head += "Location: " + route.location + "\r\n";
  head += "\r\n";
  const size_t sent = std::min(route.sendOnly, route.body.size());
  if (!connection.Write(head + route.body.substr(0, sent))) return;
  if (route.stall) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      ++stalled_[path];
    }
    // Silent until the server stops or the client gives up.
    pollfd fds[2] = {{stopPipe_[0], POLLIN, 0}, {connection.fd(), POLLIN, 0}};
    poll(fds, 2, -1);
    std::lock_guard<std::mutex> lock(lock_);
    --stalled_[path];
    // When the server is stopping as well, the hang-up is not counted as the client's.
    if (fds[0].revents == 0 && fds[1].revents != 0) ++closedByClient_[path];
  }
}
