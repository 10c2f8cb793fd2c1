// The queue library. Wire format of one datagram: the four bytes "QRL1", the int32 message id
// (little-endian), then the payload bytes (0 to 2048); its length is the datagram's length.
//
// The own queue: a socket bound at <folder>/<name>, held by an exclusive lock on
// <folder>/.<name>.lock so a socket left by a dead owner is told from a live one. The drain thread
// moves datagrams from the socket into `messages` as soon as they arrive, because the kernel keeps
// only a handful per socket; when `messages` is full it stops draining, so senders wait (briefly)
// rather than lose messages.
#include "quorel/quorel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "queue_folder.h"
#include "win32/base.h"

namespace {

constexpr char kMagic[4] = {'Q', 'R', 'L', '1'};
constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxDatagram = kHeaderSize + kQueuePayloadMax;
constexpr int kSendRetryMs = 500;    // how long a sender waits for room in a full queue
constexpr size_t kQueueCapacity = 4096;
constexpr int kSocketBufferBytes = 1 << 20;
constexpr int kReopenIntervalMs = 1000;

struct Message {
  int32_t id;
  int32_t pid;
  std::vector<uint8_t> payload;
};

// The own queue's address, immutable once published, so a signal handler can read it.
struct OwnAddress {
  sockaddr_un addr;
  socklen_t length;
};

class OwnQueue {
 public:
  bool Open(const std::string& name);
  void Close();
  bool IsOpen() const { return sock_ >= 0; }
  const std::string& name() const { return name_; }
  int Receive(QueueMessage* buffer, int waitMs);

 private:
  void Drain();
  void ReadDatagrams();
  void Accept(const uint8_t* data, size_t size, const ucred& cred);

  // Open and Close run under g_openLock.
  std::string name_;
  std::string path_;
  int sock_ = -1;
  int lockFd_ = -1;
  int wakeFd_ = -1;
  std::thread drainer_;

  std::mutex mutex_;
  std::condition_variable arrived_;   // receivers wait for a message
  std::condition_variable room_;      // the drainer waits for room
  std::deque<Message> messages_;      // under mutex_
  bool stopping_ = false;             // under mutex_
};

std::mutex g_openLock;
OwnQueue g_queue;                                       // opened and closed under g_openLock
std::atomic<const OwnAddress*> g_ownAddress{nullptr};   // published while the own queue is open
std::vector<std::unique_ptr<OwnAddress>> g_addresses;  // every address ever published (under g_openLock)
ULONGLONG g_lastOpenAttempt = 0;                        // under g_openLock

int SendSocket();

void DebugLine(const std::string& text) { OutputDebugStringA(("quorel: " + text + "\n").c_str()); }

std::string ExecutableBaseName() {
  std::string path = Win32ExecutablePath();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

bool OwnQueue::Open(const std::string& name) {
  std::string folder;
  sockaddr_un addr{};
  socklen_t addrLength = 0;
  if (!quorel::ValidQueueName(name) || !quorel::QueueFolder(true, &folder) ||
      !quorel::QueueAddress(folder, name, &addr, &addrLength)) {
    DebugLine("cannot open queue '" + name + "'");
    return false;
  }
  std::string lockPath = folder + "/." + name + ".lock";
  lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd_ < 0 || flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    DebugLine("queue '" + name + "' is owned by another process");
    CloseFd(&lockFd_);
    return false;
  }
  // The lock is ours, so a socket file at the path is a dead owner's.
  unlink(addr.sun_path);
  sock_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  int on = 1;
  int bufferBytes = kSocketBufferBytes;
  if (sock_ < 0 || wakeFd_ < 0 ||
      setsockopt(sock_, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0 ||
      bind(sock_, reinterpret_cast<const sockaddr*>(&addr), addrLength) != 0 ||
      chmod(addr.sun_path, 0600) != 0) {
    DebugLine("cannot bind queue '" + name + "': " + std::strerror(errno));
    if (sock_ >= 0) unlink(addr.sun_path);
    CloseFd(&sock_);
    CloseFd(&wakeFd_);
    CloseFd(&lockFd_);
    return false;
  }
  setsockopt(sock_, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof(bufferBytes));  // best effort
  SendSocket();  // made before the address is published, so a signal handler only uses it
  name_ = name;
  path_ = addr.sun_path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
    messages_.clear();
  }
  drainer_ = std::thread([this] { Drain(); });
  auto published = std::make_unique<OwnAddress>();
  published->addr = addr;
  published->length = addrLength;
  g_ownAddress.store(published.get(), std::memory_order_release);
  g_addresses.push_back(std::move(published));
  return true;
}

void OwnQueue::Close() {
  if (sock_ < 0) return;
  g_ownAddress.store(nullptr, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  uint64_t one = 1;
  (void)!write(wakeFd_, &one, sizeof(one));
  drainer_.join();
  unlink(path_.c_str());
  CloseFd(&sock_);
  CloseFd(&wakeFd_);
  CloseFd(&lockFd_);  // releases the name
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
  }
  arrived_.notify_all();
  name_.clear();
  path_.clear();
}

void OwnQueue::Drain() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      room_.wait(lock, [this] { return stopping_ || messages_.size() < kQueueCapacity; });
      if (stopping_) return;
    }
    pollfd fds[2] = {{sock_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int r = poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      DebugLine(std::string("poll failed: ") + std::strerror(errno));
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents != 0) ReadDatagrams();
  }
}

// Takes what waits in the socket, up to the queue's capacity.
void OwnQueue::ReadDatagrams() {
  alignas(8) uint8_t data[kMaxDatagram + 1];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_ || messages_.size() >= kQueueCapacity) return;
    }
    iovec iov{data, sizeof(data)};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    ssize_t n = recvmsg(sock_, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: drained
    }
    const ucred* cred = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
          c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
        cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
      } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
        // Nobody should pass descriptors here; close them rather than leak them.
        size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        const int* fds = reinterpret_cast<const int*>(CMSG_DATA(c));
        for (size_t i = 0; i < count; ++i) close(fds[i]);
      }
    }
    if (!cred || cred->uid != geteuid()) {
      DebugLine("dropped a message from another user");
      continue;
    }
    if ((msg.msg_flags & MSG_TRUNC) != 0 || static_cast<size_t>(n) > kMaxDatagram ||
        static_cast<size_t>(n) < kHeaderSize || std::memcmp(data, kMagic, sizeof(kMagic)) != 0) {
      DebugLine("dropped a malformed message of " + std::to_string(n) + " bytes");
      continue;
    }
    Accept(data, static_cast<size_t>(n), *cred);
  }
}

void OwnQueue::Accept(const uint8_t* data, size_t size, const ucred& cred) {
  Message m;
  std::memcpy(&m.id, data + 4, sizeof(m.id));
  m.pid = cred.pid;
  m.payload.assign(data + kHeaderSize, data + size);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(m));
  }
  arrived_.notify_one();
}

int OwnQueue::Receive(QueueMessage* buffer, int waitMs) {
  Message m;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0);
    if (!arrived_.wait_until(lock, deadline, [this] { return !messages_.empty(); })) return 1;
    m = std::move(messages_.front());
    messages_.pop_front();
  }
  room_.notify_one();
  int32_t length = static_cast<int32_t>(m.payload.size());
  buffer->id = m.id;
  std::memset(buffer->library, 0, sizeof(buffer->library));
  std::memcpy(buffer->library, &length, sizeof(length));
  std::memcpy(buffer->library + 4, &m.pid, sizeof(m.pid));
  if (length > 0) std::memcpy(buffer->payload, m.payload.data(), m.payload.size());
  std::memset(buffer->payload + length, 0, sizeof(buffer->payload) - static_cast<size_t>(length));
  return 0;
}

// Opens the own queue under the executable's name when nothing is open; a failed attempt is
// repeated at most once a second.
void EnsureOpen() {
  std::lock_guard<std::mutex> lock(g_openLock);
  if (g_queue.IsOpen()) return;
  ULONGLONG now = GetTickCount64();
  if (g_lastOpenAttempt != 0 && now - g_lastOpenAttempt < kReopenIntervalMs) return;
  g_lastOpenAttempt = now;
  g_queue.Open(ExecutableBaseName());
}

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The one socket this process sends every datagram from. It is never connected: each datagram
// names its queue, so a queue whose owner restarted is found again by its path, and no socket is
// made or closed per message. Blocking with a send time-out, so a sender facing a full queue sleeps
// in the kernel until the owner's thread makes room (or the time-out passes). Never closed, so a
// signal handler can never see it change under it.
std::atomic<int> g_sendSocket{-1};

// The sending socket, made on first use. Async-signal-safe (socket, setsockopt and close are
// plain system calls, the publication a lock-free exchange); Open makes it before publishing the
// own address, so the signal path always finds it made.
int SendSocket() {
  int fd = g_sendSocket.load(std::memory_order_acquire);
  if (fd >= 0) return fd;
  fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval timeout{kSendRetryMs / 1000, (kSendRetryMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  int expected = -1;
  if (!g_sendSocket.compare_exchange_strong(expected, fd, std::memory_order_acq_rel)) {
    close(fd);  // another thread was first
    return expected;
  }
  return fd;
}

// One datagram to one address, waiting up to about kSendRetryMs for room. Async-signal-safe.
int SendDatagram(const sockaddr_un& addr, socklen_t addrLength, const uint8_t* data, size_t size) {
  const int fd = SendSocket();
  if (fd < 0) return -1;
  const int64_t deadline = MonotonicMs() + kSendRetryMs;
  for (;;) {
    if (sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr), addrLength) ==
        static_cast<ssize_t>(size)) {
      return 0;
    }
    // EINTR: a signal cut the wait short; EAGAIN: the queue stayed full for the whole time-out.
    // ENOENT / ECONNREFUSED: nobody receives there, which fails at once.
    if (errno != EINTR || MonotonicMs() >= deadline) return -1;
  }
}

// Closes the own queue at process exit, so its thread is joined and its socket removed.
struct ExitCloser {
  ~ExitCloser() { QuorelClose(); }
} g_exitCloser;

}  // namespace

int QuorelSend(const wchar_t* queueName, int id, int reserved, const void* data, int length) {
  (void)reserved;
  if (length < 0 || length > kQueuePayloadMax || (length > 0 && !data)) return -1;
  const int savedErrno = errno;  // a signal handler may call this
  OwnAddress target{};
  if (!queueName) {
    const OwnAddress* own = g_ownAddress.load(std::memory_order_acquire);
    if (!own) {
      EnsureOpen();
      own = g_ownAddress.load(std::memory_order_acquire);
    }
    if (!own) return -1;
    target = *own;
  } else {
    EnsureOpen();  // the own queue exists from the first use, whatever the first call is
    std::string name = WideToUtf8(queueName);
    std::string folder;
    if (!quorel::ValidQueueName(name) || !quorel::QueueFolder(false, &folder) ||
        !quorel::QueueAddress(folder, name, &target.addr, &target.length)) {
      return -1;
    }
  }
  uint8_t datagram[kMaxDatagram];
  std::memcpy(datagram, kMagic, sizeof(kMagic));
  int32_t id32 = id;
  std::memcpy(datagram + 4, &id32, sizeof(id32));
  if (length > 0) std::memcpy(datagram + kHeaderSize, data, static_cast<size_t>(length));
  int result = SendDatagram(target.addr, target.length, datagram, kHeaderSize + static_cast<size_t>(length));
  errno = savedErrno;
  return result;
}

int QuorelReceive(QueueMessage* buffer, int waitMs, int reserved) {
  (void)reserved;
  if (!buffer) return -1;
  EnsureOpen();
  return g_queue.Receive(buffer, waitMs);
}

bool QuorelOpen(const wchar_t* name) {
  std::string wanted = name ? WideToUtf8(name) : ExecutableBaseName();
  std::lock_guard<std::mutex> lock(g_openLock);
  if (g_queue.IsOpen() && (!name || g_queue.name() == wanted)) return true;
  g_queue.Close();
  g_lastOpenAttempt = GetTickCount64();
  return g_queue.Open(wanted);
}

void QuorelClose() {
  std::lock_guard<std::mutex> lock(g_openLock);
  g_queue.Close();
  g_lastOpenAttempt = 0;
}
