// The queue library. Wire format of one datagram: the four bytes "QRL1", the int32 message id
// (little-endian), then the payload bytes (0 to 2048); its length is the datagram's length.
//
// The own queue: a socket bound at <folder>/<name>, held by an exclusive lock on
// <folder>/.<name>.lock so a socket left by a dead owner is told from a live one. The drain thread
// moves datagrams from the socket into `messages` as soon as they arrive, because the kernel keeps
// only a handful per socket; when `messages` is full it stops draining, so senders wait (briefly)
// rather than lose messages.
//
// Messages a process sends to its own queue skip the socket: they go into a lock-free ring
// (own_ring.h) and the sender wakes a waiting receiver itself through a futex, so a message costs
// no thread switch beyond the receiver's. A full ring sends by socket instead, as a "QRLS" datagram
// (magic, id, the own queue's generation, payload) that only this process may send; while any of
// those has not been received, every own message takes the socket too, and receivers take the ring
// before the socket's queue, so no sender's messages overtake each other.
#include "quorel/quorel.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "own_ring.h"
#include "queue_folder.h"
#include "win32/base.h"

namespace {

constexpr char kMagic[4] = {'Q', 'R', 'L', '1'};
constexpr char kSelfMagic[4] = {'Q', 'R', 'L', 'S'};
constexpr size_t kHeaderSize = 8;
constexpr size_t kSelfHeaderSize = 12;
constexpr size_t kMaxDatagram = kSelfHeaderSize + kQueuePayloadMax;
constexpr int kSendRetryMs = 500;  // how long a sender waits for room in a full queue
constexpr size_t kQueueCapacity = 4096;
constexpr int kSocketBufferBytes = 1 << 20;
constexpr int kReopenIntervalMs = 1000;

struct OwnAddress;

struct Message {
  int32_t id;
  int32_t pid;
  std::vector<uint8_t> payload;
  OwnAddress* bypassed = nullptr;  // a message of this process that took the socket
};

// One opening of the own queue: its address and generation, immutable once published, so a signal
// handler can read them; never freed, so a sender holding one after a close stays safe.
struct OwnAddress {
  sockaddr_un addr;
  socklen_t length;
  uint32_t generation;
  pid_t pid;                      // the process that opened it; a forked child sends by socket
  std::atomic<int> bypassing{0};  // own messages sent by socket and not yet received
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
  void Accept(const uint8_t* data, size_t header, size_t size, bool own, const ucred& cred);
  bool TakeOne(QueueMessage* buffer);

  // Open and Close run under g_openLock.
  std::string name_;
  std::string path_;
  int sock_ = -1;
  int lockFd_ = -1;
  int wakeFd_ = -1;
  std::thread drainer_;

  OwnAddress* current_ = nullptr;  // set before the drainer starts, kept until it has ended

  std::mutex mutex_;
  std::condition_variable room_;    // the drainer waits for room
  std::deque<Message> messages_;    // under mutex_
  std::atomic<size_t> waiting_{0};  // messages_.size(), written under mutex_
  bool stopping_ = false;           // under mutex_
};

std::mutex g_openLock;
OwnQueue g_queue;                                      // opened and closed under g_openLock
std::atomic<OwnAddress*> g_ownAddress{nullptr};        // published while the own queue is open
std::vector<std::unique_ptr<OwnAddress>> g_addresses;  // every address ever published (under g_openLock)
ULONGLONG g_lastOpenAttempt = 0;                       // under g_openLock
uint32_t g_lastGeneration = 0;                         // under g_openLock

// The own messages' ring, and the generation of the open own queue (0 while none is): a ring
// message of another generation was sent around a close and is dropped.
quorel::OwnRing g_ring;
std::atomic<uint32_t> g_liveGeneration{0};

// Receivers sleep on g_wakeCount (a futex word); whoever adds a message bumps it and, when someone
// sleeps, wakes them. Plain system calls, so a signal handler may wake.
std::atomic<uint32_t> g_wakeCount{0};
std::atomic<int> g_sleepers{0};
static_assert(sizeof(g_wakeCount) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

void WakeReceivers() {
  g_wakeCount.fetch_add(1, std::memory_order_seq_cst);
  if (g_sleepers.load(std::memory_order_seq_cst) > 0) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&g_wakeCount), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
  }
}

void SleepUntilWoken(uint32_t seen, int64_t ns) {
  timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&g_wakeCount), FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr, 0);
}

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Fills the record as receivers read it: payload length and sender at the library's bytes 4 and
// 8, the payload area after the payload zeroed.
void FillRecord(QueueMessage* buffer, int32_t id, int32_t pid, const uint8_t* payload, int32_t length) {
  buffer->id = id;
  std::memset(buffer->library, 0, sizeof(buffer->library));
  std::memcpy(buffer->library, &length, sizeof(length));
  std::memcpy(buffer->library + 4, &pid, sizeof(pid));
  if (length > 0) std::memcpy(buffer->payload, payload, static_cast<size_t>(length));
  std::memset(buffer->payload + length, 0, sizeof(buffer->payload) - static_cast<size_t>(length));
}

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
  if (sock_ < 0 || wakeFd_ < 0 || setsockopt(sock_, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0 ||
      bind(sock_, reinterpret_cast<const sockaddr*>(&addr), addrLength) != 0 || chmod(addr.sun_path, 0600) != 0) {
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
    waiting_.store(0, std::memory_order_release);
  }
  if (++g_lastGeneration == 0) ++g_lastGeneration;  // 0 means "none open"
  auto published = std::make_unique<OwnAddress>();
  published->addr = addr;
  published->length = addrLength;
  published->generation = g_lastGeneration;
  published->pid = getpid();
  current_ = published.get();
  g_liveGeneration.store(published->generation, std::memory_order_release);
  drainer_ = std::thread([this] { Drain(); });
  g_ownAddress.store(published.get(), std::memory_order_release);
  g_addresses.push_back(std::move(published));
  return true;
}

void OwnQueue::Close() {
  if (sock_ < 0) return;
  g_ownAddress.store(nullptr, std::memory_order_release);
  g_liveGeneration.store(0, std::memory_order_release);  // the ring's messages are dropped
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
    waiting_.store(0, std::memory_order_release);
  }
  current_ = nullptr;
  WakeReceivers();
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
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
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
    // A "QRLS" datagram is this process's own message that found the ring full.
    const bool own = n >= 4 && std::memcmp(data, kSelfMagic, sizeof(kSelfMagic)) == 0;
    const size_t header = own ? kSelfHeaderSize : kHeaderSize;
    if ((msg.msg_flags & MSG_TRUNC) != 0 || static_cast<size_t>(n) > header + kQueuePayloadMax ||
        static_cast<size_t>(n) < header ||
        (own ? cred->pid != current_->pid : std::memcmp(data, kMagic, sizeof(kMagic)) != 0)) {
      DebugLine("dropped a malformed message of " + std::to_string(n) + " bytes");
      continue;
    }
    if (own) {
      uint32_t generation = 0;
      std::memcpy(&generation, data + 8, sizeof(generation));
      if (generation != current_->generation) continue;  // sent to an earlier opening
    }
    Accept(data, header, static_cast<size_t>(n), own, *cred);
  }
}

void OwnQueue::Accept(const uint8_t* data, size_t header, size_t size, bool own, const ucred& cred) {
  Message m;
  std::memcpy(&m.id, data + 4, sizeof(m.id));
  m.pid = cred.pid;
  m.payload.assign(data + header, data + size);
  if (own) m.bypassed = current_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(std::move(m));
    waiting_.store(messages_.size(), std::memory_order_release);
  }
  WakeReceivers();
}

// The oldest own message from the ring, else the oldest message that came by socket. An own
// message that came by socket waits until the ring is empty: the ring holds only what its sender
// sent before it.
bool OwnQueue::TakeOne(QueueMessage* buffer) {
  const uint32_t live = g_liveGeneration.load(std::memory_order_acquire);
  const int32_t pid = getpid();
  for (;;) {
    bool stale = false;
    const auto result = g_ring.Pop([&](const quorel::OwnRing::Slot& slot) {
      stale = slot.generation != live;
      if (!stale) FillRecord(buffer, slot.id, pid, slot.payload, slot.length);
    });
    if (result == quorel::OwnRing::PopResult::kBusy) return false;  // its sender wakes us when done
    if (result == quorel::OwnRing::PopResult::kEmpty) break;
    if (!stale) return true;
  }
  if (waiting_.load(std::memory_order_acquire) == 0) return false;
  Message m;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (messages_.empty() || (messages_.front().bypassed && !g_ring.Empty())) return false;
    m = std::move(messages_.front());
    messages_.pop_front();
    waiting_.store(messages_.size(), std::memory_order_release);
  }
  room_.notify_one();
  FillRecord(buffer, m.id, m.pid, m.payload.data(), static_cast<int32_t>(m.payload.size()));
  if (m.bypassed) m.bypassed->bypassing.fetch_sub(1, std::memory_order_acq_rel);
  return true;
}

int OwnQueue::Receive(QueueMessage* buffer, int waitMs) {
  if (TakeOne(buffer)) return 0;
  const int64_t deadline = MonotonicNs() + static_cast<int64_t>(waitMs > 0 ? waitMs : 0) * 1000000;
  for (;;) {
    const int64_t left = deadline - MonotonicNs();
    // Counted as a sleeper before looking, so a message added after the look wakes this thread.
    g_sleepers.fetch_add(1, std::memory_order_seq_cst);
    const uint32_t seen = g_wakeCount.load(std::memory_order_seq_cst);
    const bool taken = TakeOne(buffer);
    if (!taken && left > 0) SleepUntilWoken(seen, left);
    g_sleepers.fetch_sub(1, std::memory_order_seq_cst);
    if (taken) return 0;
    if (left <= 0) return 1;
  }
}

// Opens the own queue under the executable's name when nothing is open; a failed attempt is
// repeated at most once a second.
void EnsureOpen() {
  if (g_ownAddress.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(g_openLock);
  if (g_queue.IsOpen()) return;
  ULONGLONG now = GetTickCount64();
  if (g_lastOpenAttempt != 0 && now - g_lastOpenAttempt < kReopenIntervalMs) return;
  g_lastOpenAttempt = now;
  g_queue.Open(ExecutableBaseName());
}

int64_t MonotonicMs() { return MonotonicNs() / 1000000; }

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

// A message to this process's own queue: into the ring, or by socket when the ring is full or
// earlier own messages still wait on the socket path. Async-signal-safe.
int SendOwn(OwnAddress* own, int32_t id, const void* data, int length) {
  if (own->bypassing.load(std::memory_order_acquire) == 0 && g_ring.Push(own->generation, id, data, length)) {
    WakeReceivers();
    return 0;
  }
  own->bypassing.fetch_add(1, std::memory_order_acq_rel);
  uint8_t datagram[kMaxDatagram];
  std::memcpy(datagram, kSelfMagic, sizeof(kSelfMagic));
  std::memcpy(datagram + 4, &id, sizeof(id));
  std::memcpy(datagram + 8, &own->generation, sizeof(own->generation));
  if (length > 0) std::memcpy(datagram + kSelfHeaderSize, data, static_cast<size_t>(length));
  const int result = SendDatagram(own->addr, own->length, datagram, kSelfHeaderSize + static_cast<size_t>(length));
  if (result != 0) own->bypassing.fetch_sub(1, std::memory_order_acq_rel);
  return result;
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
  sockaddr_un addr{};
  socklen_t addrLength = 0;
  OwnAddress* own = g_ownAddress.load(std::memory_order_acquire);
  if (!queueName) {
    if (!own) {
      EnsureOpen();
      own = g_ownAddress.load(std::memory_order_acquire);
    }
    if (!own) return -1;
  } else {
    EnsureOpen();  // the own queue exists from the first use, whatever the first call is
    own = g_ownAddress.load(std::memory_order_acquire);
    std::string name = WideToUtf8(queueName);
    std::string folder;
    if (!quorel::ValidQueueName(name) || !quorel::QueueFolder(false, &folder) ||
        !quorel::QueueAddress(folder, name, &addr, &addrLength)) {
      errno = savedErrno;
      return -1;
    }
    if (own && (addrLength != own->length || std::memcmp(&addr, &own->addr, addrLength) != 0)) own = nullptr;
  }
  int result = 0;
  if (own && own->pid == getpid()) {
    result = SendOwn(own, id, data, length);
  } else {
    uint8_t datagram[kMaxDatagram];
    std::memcpy(datagram, kMagic, sizeof(kMagic));
    int32_t id32 = id;
    std::memcpy(datagram + 4, &id32, sizeof(id32));
    if (length > 0) std::memcpy(datagram + kHeaderSize, data, static_cast<size_t>(length));
    result = own ? SendDatagram(own->addr, own->length, datagram, kHeaderSize + static_cast<size_t>(length))
                 : SendDatagram(addr, addrLength, datagram, kHeaderSize + static_cast<size_t>(length));
  }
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
