#include "RoomService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "roomservice/RoomWire.h"

namespace roomwire {

namespace {

// Pictures for a client whose queue holds more than this are dropped, so one slow member cannot
// make the service hold an unbounded backlog; events are always queued.
constexpr size_t kMaxPictureBacklog = 24u << 20;

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fprintf(stderr, "roomservice: ");
  std::vfprintf(stderr, format, args);
  std::fprintf(stderr, "\n");
  va_end(args);
}

bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  uint8_t diff = 0;
  for (size_t i = 0; i < n; ++i) diff |= a[i] ^ b[i];
  return diff == 0;
}

}  // namespace

struct RoomService::Client {
  int fd = -1;
  std::vector<uint8_t> in;
  std::deque<std::vector<uint8_t>> out;
  size_t outOffset = 0;
  size_t outBytes = 0;
  bool admitted = false;
  bool closing = false;  // close once the queue is written
  bool dead = false;     // close now
  uint8_t vendor = 0;
  std::string appId;
  bool joined = false;
  std::string room;  // vendor, app id and room name: rooms of different services never meet
  std::string roomName;
  int32_t uid = 0;
  bool publishing = false;
  std::string extra;
};

RoomService::RoomService(Options options) : options_(std::move(options)) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

RoomService::~RoomService() {
  for (auto& c : clients_) close(c->fd);
  if (listenFd_ >= 0) close(listenFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool RoomService::Listen() {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) return false;
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(options_.settings.port));
  if (inet_pton(AF_INET, options_.settings.address.c_str(), &addr.sin_addr) != 1 ||
      bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(listenFd_, 64) != 0) {
    Say("cannot listen on %s:%d: %s", options_.settings.address.c_str(), options_.settings.port, strerror(errno));
    return false;
  }
  socklen_t len = sizeof(addr);
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  return true;
}

void RoomService::Stop() {
  stop_ = true;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof(one));
}

void RoomService::Run() {
  using Clock = std::chrono::steady_clock;
  auto idleSince = Clock::now();
  std::vector<pollfd> fds;
  while (!stop_) {
    fds.clear();
    fds.push_back({listenFd_, POLLIN, 0});
    fds.push_back({wakeFd_, POLLIN, 0});
    for (auto& c : clients_) {
      short events = c->closing ? 0 : POLLIN;
      if (!c->out.empty()) events |= POLLOUT;
      fds.push_back({c->fd, events, 0});
    }
    int timeout = -1;
    if (options_.exitWhenIdleSeconds > 0) {
      if (!clients_.empty()) idleSince = Clock::now();
      const auto left = idleSince + std::chrono::seconds(options_.exitWhenIdleSeconds) - Clock::now();
      if (clients_.empty() && left <= Clock::duration::zero()) {
        Say("no client for %d s, ending", options_.exitWhenIdleSeconds);
        return;
      }
      timeout = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
    }
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) Accept();
    for (size_t i = 2; i < fds.size(); ++i) {
      Client& c = *clients_[i - 2];
      if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        if (!(fds[i].revents & POLLIN)) c.dead = true;
      }
      if (!c.dead && (fds[i].revents & POLLIN) && !ReadFrom(c)) c.dead = true;
      if (!c.dead && (fds[i].revents & POLLOUT)) {
        while (!c.out.empty()) {
          const auto& m = c.out.front();
          const ssize_t n = send(c.fd, m.data() + c.outOffset, m.size() - c.outOffset, MSG_NOSIGNAL | MSG_DONTWAIT);
          if (n < 0) {
            if (errno != EAGAIN && errno != EINTR) c.dead = true;
            break;
          }
          c.outOffset += static_cast<size_t>(n);
          c.outBytes -= static_cast<size_t>(n);
          if (c.outOffset < m.size()) break;
          c.out.pop_front();
          c.outOffset = 0;
        }
      }
      if (c.closing && c.out.empty()) c.dead = true;
    }
    // Members that went away are removed from their rooms (telling the others) before closing.
    for (auto& c : clients_)
      if (c->dead && c->joined) LeaveRoom(*c, kLeftDropped);
    auto gone = std::remove_if(clients_.begin(), clients_.end(), [](const std::unique_ptr<Client>& c) {
      if (c->dead) close(c->fd);
      return c->dead;
    });
    clients_.erase(gone, clients_.end());
  }
}

void RoomService::Accept() {
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    auto c = std::make_unique<Client>();
    c->fd = fd;
    clients_.push_back(std::move(c));
  }
}

bool RoomService::ReadFrom(Client& c) {
  uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t n = recv(c.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return false;
      break;
    }
    c.in.insert(c.in.end(), buffer, buffer + n);
  }
  size_t at = 0;
  while (!c.dead && !c.closing && c.in.size() - at >= 8) {
    Reader header(c.in.data() + at, 8);
    const uint32_t type = header.U32();
    const uint32_t length = header.U32();
    if (length > kMaxPayload) return false;
    if (c.in.size() - at - 8 < length) break;
    Handle(c, type, c.in.data() + at + 8, length);
    at += 8 + length;
  }
  c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

bool RoomService::Admit(uint8_t vendor, const std::string& appId, const uint8_t* sign, size_t signSize) const {
  const RoomSettings& s = options_.settings;
  if (vendor == kVendorAgora) return !s.agoraAppId.empty() && appId == s.agoraAppId && signSize == 0;
  if (vendor == kVendorZego)
    return appId == std::to_string(s.zegoAppId) && signSize == s.zegoAppSign.size() &&
           SameBytes(sign, s.zegoAppSign.data(), signSize);
  return false;
}

void RoomService::Handle(Client& c, uint32_t type, const uint8_t* data, size_t size) {
  Reader r(data, size);
  if (!c.admitted) {
    if (type != kHello) {
      c.dead = true;
      return;
    }
    const uint8_t vendor = r.U8();
    const std::string appId = r.Text();
    size_t signSize = 0;
    const uint8_t* sign = r.Bytes(&signSize);
    if (!r.ok() || !Admit(vendor, appId, sign, signSize)) {
      Say("refused a client of vendor %d: wrong app id or sign", vendor);
      Queue(c, Writer(kRefused).I32(r.ok() ? kRefusedCredentials : kRefusedMalformed).Done());
      c.closing = true;
      return;
    }
    c.admitted = true;
    c.vendor = vendor;
    c.appId = appId;
    Queue(c, Writer(kWelcome).Done());
    return;
  }
  switch (type) {
    case kJoin: {
      const std::string room = r.Text();
      const int32_t uid = r.I32();
      if (r.ok() && !c.joined) Join(c, room, uid);
      break;
    }
    case kLeave:
      if (c.joined) LeaveRoom(c, kLeftQuit);
      if (!withholdLeft_) Queue(c, Writer(kLeft).Done());
      break;
    case kPublish: {
      const std::string extra = r.Text();
      if (!r.ok() || !c.joined || c.publishing) break;
      c.publishing = true;
      c.extra = extra;
      Broadcast(c, Writer(kStreamAdded).I32(c.uid).Text(c.extra).Done());
      break;
    }
    case kUnpublish:
      if (!c.joined || !c.publishing) break;
      c.publishing = false;
      Broadcast(c, Writer(kStreamRemoved).I32(c.uid).Text(c.extra).Done());
      break;
    case kFrame: {
      const uint32_t format = r.U32();
      const int32_t width = r.I32();
      const int32_t height = r.I32();
      size_t n = 0;
      const uint8_t* picture = r.Bytes(&n);
      // An impossible size is dropped here, so members only ever receive consistent pictures.
      const size_t expected = PictureBytes(format, width, height);
      if (!r.ok() || !c.joined || expected == 0 || n != expected) break;
      Broadcast(c, Writer(kRemoteFrame).I32(c.uid).U32(format).I32(width).I32(height).Bytes(picture, n).Done(), true);
      break;
    }
    case kControl: {
      const uint32_t op = r.U32();
      const int32_t argument = r.I32();
      const std::string room = r.Text();
      if (!options_.testControls || !r.ok()) break;
      if (op == kControlWithholdLeft) withholdLeft_ = argument != 0;
      if (op == kControlDropMember) {
        for (auto& other : clients_)
          if (other->joined && other->vendor == c.vendor && other->roomName == room && other->uid == argument)
            other->dead = true;
      }
      break;
    }
    default:
      break;
  }
}

void RoomService::Join(Client& c, const std::string& room, int32_t uid) {
  const std::string key = std::to_string(c.vendor) + '\n' + c.appId + '\n' + room;
  // A second Zego login with the same user id puts the first one out of the room.
  if (c.vendor == kVendorZego) {
    for (auto& other : clients_) {
      if (other.get() == &c || !other->joined || other->room != key || other->uid != uid) continue;
      Queue(*other, Writer(kKicked).I32(kKickSameUser).Done());
      LeaveRoom(*other, kLeftQuit);
      other->closing = true;
    }
  }
  c.joined = true;
  c.room = key;
  c.roomName = room;
  c.uid = uid;
  std::vector<const Client*> members;
  for (auto& other : clients_)
    if (other.get() != &c && other->joined && other->room == key) members.push_back(other.get());
  Writer joined(kJoined);
  joined.U32(static_cast<uint32_t>(members.size()));
  for (const Client* m : members) joined.I32(m->uid).U8(m->publishing ? 1 : 0).Text(m->extra);
  Queue(c, joined.Done());
  Broadcast(c, Writer(kMemberJoined).I32(uid).Done());
  Say("vendor %d user %d joined room '%s' (%zu others)", c.vendor, uid, room.c_str(), members.size());
}

void RoomService::LeaveRoom(Client& c, int32_t reason) {
  if (c.publishing) Broadcast(c, Writer(kStreamRemoved).I32(c.uid).Text(c.extra).Done());
  Broadcast(c, Writer(kMemberLeft).I32(c.uid).I32(reason).Done());
  Say("vendor %d user %d left room '%s'%s", c.vendor, c.uid, c.roomName.c_str(),
      reason == kLeftDropped ? " (dropped)" : "");
  c.joined = false;
  c.publishing = false;
  c.extra.clear();
  c.room.clear();
  c.roomName.clear();
}

void RoomService::Queue(Client& c, std::vector<uint8_t> message, bool droppable) {
  if (c.dead || (droppable && c.outBytes > kMaxPictureBacklog)) return;
  c.outBytes += message.size();
  c.out.push_back(std::move(message));
}

void RoomService::Broadcast(const Client& from, const std::vector<uint8_t>& message, bool droppable) {
  for (auto& other : clients_)
    if (other.get() != &from && other->joined && other->room == from.room) Queue(*other, message, droppable);
}

}  // namespace roomwire
