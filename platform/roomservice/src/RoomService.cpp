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

// Before admission a client may send nothing but a hello: a vendor, an app id and a sign.
constexpr uint32_t kMaxHelloPayload = 512;
// Every message of an admitted client but a picture is small.
constexpr uint32_t kMaxControlPayload = 64u << 10;
// What a stream's extra info may carry; the SDKs' stream records hold no more.
constexpr size_t kMaxExtraInfo = 1023;
// Bytes read from, and written to, one client in one pass of the loop: a client that keeps its
// socket full is served a slice at a time, between the others.
constexpr size_t kReadSlice = 1u << 20;
constexpr size_t kWriteSlice = 4u << 20;
// Pictures for a member whose queue holds this much are dropped, so a slow member gets the newest
// pictures late rather than a growing backlog.
constexpr size_t kMaxPictureBacklog = 4u << 20;
// A member whose queue would grow past this is disconnected: pictures alone never take it there
// (the backlog above plus one picture), only events it does not read.
constexpr size_t kMaxQueueBytes = 48u << 20;
static_assert(kMaxPictureBacklog + 8 + kMaxPayload < kMaxQueueBytes);
// Half-received pictures of all members together: three of the largest. A member whose picture would
// go past it is not read (its bytes wait in its socket) until pictures under way complete or are
// dropped.
constexpr size_t kMaxPicturesUnderWay = 32u << 20;
static_assert(kMaxPicturesUnderWay >= kMaxPayload);
// A picture must arrive whole within this time of its header, else it is dropped. A member sends a
// picture in one piece, so only a stalled (or hostile) sender takes longer; it is also well below
// the time a client gives a send before it gives up the connection, so a member waiting for room
// comes to be read first.
constexpr std::chrono::seconds kPictureTime{3};
// An input buffer larger than this is given back once its message is handled.
constexpr size_t kKeptInputCapacity = 64u << 10;
constexpr int kMaxAcceptsPerPass = 64;
// Out of descriptors, accepting pauses this long, doubling up to the most while it lasts.
constexpr std::chrono::milliseconds kFirstAcceptPause{100};
constexpr std::chrono::milliseconds kMaxAcceptPause{1000};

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

std::shared_ptr<const std::vector<uint8_t>> Shared(std::vector<uint8_t> bytes) {
  return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

}  // namespace

struct RoomService::Client {
  int fd = -1;
  std::vector<uint8_t> in;  // the message under way: its header, then its payload as it comes
  uint32_t inType = 0;      // once its header is in
  uint32_t inLength = 0;
  size_t pictureHeld = 0;  // bytes reserved for the picture under way (0: none)
  Clock::time_point pictureDeadline;
  bool waitingForRoom = false;  // a picture's header is in; it is read once room is reserved for it
  uint64_t waitOrder = 0;
  size_t skip = 0;  // bytes of a dropped picture still to come: read and thrown away
  std::deque<Message> out;
  size_t outOffset = 0;
  size_t outBytes = 0;
  Clock::time_point loginDeadline;  // until admitted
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

RoomService::RoomService(Options options) : options_(std::move(options)), scratch_(256u << 10) {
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
      bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(listenFd_, SOMAXCONN) != 0) {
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
  auto idleSince = Clock::now();
  std::vector<pollfd> fds;
  while (!stop_) {
    const auto now = Clock::now();
    const bool accepting = now >= acceptPausedUntil_;
    auto wakeAt = accepting ? Clock::time_point::max() : acceptPausedUntil_;
    fds.clear();
    // A paused listening socket stays out of the poll: it would report its waiting connections at once.
    fds.push_back({accepting ? listenFd_ : -1, POLLIN, 0});
    fds.push_back({wakeFd_, POLLIN, 0});
    ResumeWaitingPictures();
    for (auto& c : clients_) {
      short events = c->closing || c->waitingForRoom ? 0 : POLLIN;
      if (!c->out.empty()) events |= POLLOUT;
      fds.push_back({c->fd, events, 0});
      if (!c->admitted) wakeAt = std::min(wakeAt, c->loginDeadline);
      if (c->pictureHeld > 0) wakeAt = std::min(wakeAt, c->pictureDeadline);
    }
    if (options_.exitWhenIdleSeconds > 0) {
      if (!clients_.empty()) idleSince = now;
      const auto end = idleSince + std::chrono::seconds(options_.exitWhenIdleSeconds);
      if (clients_.empty() && end <= now) {
        Say("no client for %d s, ending", options_.exitWhenIdleSeconds);
        return;
      }
      wakeAt = std::min(wakeAt, end);
    }
    int timeout = -1;
    if (wakeAt != Clock::time_point::max()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now).count();
      timeout = static_cast<int>(std::clamp<int64_t>(left, 0, 24 * 3600 * 1000));
    }
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) {
      uint64_t ignored;
      [[maybe_unused]] ssize_t n = read(wakeFd_, &ignored, sizeof(ignored));
    }
    if (fds[0].revents & POLLIN) Accept();
    const auto after = Clock::now();
    int lateLogins = 0;
    // New clients were appended behind the ones polled.
    for (size_t i = 2; i < fds.size(); ++i) {
      Client& c = *clients_[i - 2];
      if ((fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fds[i].revents & POLLIN)) c.dead = true;
      if (!c.dead && (fds[i].revents & POLLIN) && !ReadFrom(c)) c.dead = true;
      if (!c.dead && (fds[i].revents & POLLOUT) && !WriteTo(c)) c.dead = true;
      if (c.closing && c.out.empty()) c.dead = true;
      if (!c.dead && !c.admitted && after >= c.loginDeadline) {
        c.dead = true;
        ++lateLogins;
      }
      if (!c.dead && c.pictureHeld > 0 && after >= c.pictureDeadline) DropPicture(c);
    }
    if (lateLogins > 0)
      Say("%d client(s) showed no credentials within %d s: closed", lateLogins, options_.settings.loginTimeoutSeconds);
    // Members that went away are removed from their rooms (telling the others) before closing;
    // telling them may end another member that reads too slowly, which goes the same way.
    for (bool again = true; again;) {
      again = false;
      for (auto& c : clients_) {
        if (c->dead && c->joined) {
          LeaveRoom(*c, kLeftDropped);
          again = true;
        }
      }
    }
    const size_t before = clients_.size();
    auto gone = std::remove_if(clients_.begin(), clients_.end(), [this](const std::unique_ptr<Client>& c) {
      if (!c->dead) return false;
      ReleasePicture(*c);
      close(c->fd);
      return true;
    });
    clients_.erase(gone, clients_.end());
    // A descriptor came free: connections waiting for one are taken at once.
    if (clients_.size() < before) acceptPausedUntil_ = {};
  }
}

void RoomService::Accept() {
  size_t open = 0;
  for (const auto& c : clients_) open += c->dead ? 0 : 1;
  size_t oldest = 0;  // where to look for the oldest client that has not logged in
  int madeWay = 0;
  for (int i = 0; i < kMaxAcceptsPerPass; ++i) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The connections wait in the backlog until a descriptor comes free or the pause ends.
        if (acceptPause_.count() == 0) Say("out of descriptors (%s): new connections wait", strerror(errno));
        acceptPause_ = std::min(acceptPause_.count() == 0 ? kFirstAcceptPause : 2 * acceptPause_, kMaxAcceptPause);
        acceptPausedUntil_ = Clock::now() + acceptPause_;
      }
      break;
    }
    acceptPause_ = std::chrono::milliseconds(0);
    if (open >= static_cast<size_t>(options_.settings.maxConnections)) {
      // The oldest connection that has shown no credentials makes way: a flood of connections that
      // never log in must not keep out a member that logs in at once. Members are never closed.
      while (oldest < clients_.size() && (clients_[oldest]->admitted || clients_[oldest]->dead)) ++oldest;
      if (oldest == clients_.size()) {
        close(fd);
        if (!saidFull_) Say("%d members: new connections are closed until some end", options_.settings.maxConnections);
        saidFull_ = true;
        continue;
      }
      clients_[oldest]->dead = true;
      --open;
      ++madeWay;
    }
    saidFull_ = false;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    auto c = std::make_unique<Client>();
    c->fd = fd;
    c->loginDeadline = Clock::now() + std::chrono::seconds(options_.settings.loginTimeoutSeconds);
    clients_.push_back(std::move(c));
    ++open;
  }
  if (madeWay > 0)
    Say("%d connections: %d that had shown no credentials were closed for new ones", options_.settings.maxConnections,
        madeWay);
}

bool RoomService::ReadFrom(Client& c) {
  size_t budget = kReadSlice;
  while (budget > 0 && !c.dead && !c.closing && !c.waitingForRoom) {
    // Never past the end of the message under way: a client makes the service hold one message at
    // most, its header judged before its payload is taken in.
    size_t want;
    if (c.skip > 0)
      want = c.skip;
    else if (c.in.size() < 8)
      want = 8 - c.in.size();
    else
      want = 8 + size_t{c.inLength} - c.in.size();
    want = std::min({want, budget, scratch_.size()});
    const ssize_t n = recv(c.fd, scratch_.data(), want, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    budget -= static_cast<size_t>(n);
    if (c.skip > 0) {
      c.skip -= static_cast<size_t>(n);
      continue;
    }
    c.in.insert(c.in.end(), scratch_.data(), scratch_.data() + n);
    if (c.in.size() == 8 && !TakeHeader(c)) return false;
    if (c.waitingForRoom || c.in.size() < 8 + size_t{c.inLength}) continue;
    Handle(c, c.inType, c.in.data() + 8, c.inLength);
    ReleasePicture(c);
    c.in.clear();
    // The room a large message took is given back once it is handled.
    if (c.in.capacity() > kKeptInputCapacity) std::vector<uint8_t>().swap(c.in);
  }
  return true;
}

bool RoomService::TakeHeader(Client& c) {
  Reader header(c.in.data(), 8);
  c.inType = header.U32();
  c.inLength = header.U32();
  // Before admission a client may send nothing but a hello.
  if (!c.admitted && c.inType != kHello) return false;
  const uint32_t limit = !c.admitted ? kMaxHelloPayload : c.inType == kFrame ? kMaxPayload : kMaxControlPayload;
  if (c.inLength > limit) {
    if (c.joined)
      Say("vendor %d user %d in room '%s' announced a message of %u bytes: disconnected", c.vendor, c.uid,
          c.roomName.c_str(), c.inLength);
    return false;
  }
  if (c.inType == kFrame && !HoldPicture(c)) {
    c.waitingForRoom = true;
    c.waitOrder = ++nextWait_;
  }
  return true;
}

bool RoomService::HoldPicture(Client& c) {
  if (picturesHeld_ + c.inLength > kMaxPicturesUnderWay) return false;
  picturesHeld_ += c.inLength;
  c.pictureHeld = c.inLength;
  c.pictureDeadline = Clock::now() + kPictureTime;
  // Exactly the message's room, taken as its bytes come (not doubled as it grows).
  c.in.reserve(8 + size_t{c.inLength});
  return true;
}

void RoomService::ReleasePicture(Client& c) {
  picturesHeld_ -= c.pictureHeld;
  c.pictureHeld = 0;
}

void RoomService::DropPicture(Client& c) {
  c.skip = 8 + size_t{c.inLength} - c.in.size();
  ReleasePicture(c);
  std::vector<uint8_t>().swap(c.in);
  // Said once the memory is given back, so the line tells a reader it is.
  Say("vendor %d user %d in room '%s': a picture of %u bytes did not arrive whole within %d s: dropped", c.vendor,
      c.uid, c.roomName.c_str(), c.inLength, static_cast<int>(kPictureTime.count()));
}

void RoomService::ResumeWaitingPictures() {
  std::vector<Client*> waiting;
  for (auto& c : clients_)
    if (c->waitingForRoom && !c->dead) waiting.push_back(c.get());
  std::sort(waiting.begin(), waiting.end(),
            [](const Client* a, const Client* b) { return a->waitOrder < b->waitOrder; });
  // In order: a large picture at the head is not passed over for ever by smaller ones behind it.
  for (Client* c : waiting) {
    if (!HoldPicture(*c)) break;
    c->waitingForRoom = false;
  }
}

bool RoomService::WriteTo(Client& c) {
  size_t budget = kWriteSlice;
  while (!c.out.empty() && budget > 0) {
    const std::vector<uint8_t>& m = *c.out.front();
    const size_t chunk = std::min(m.size() - c.outOffset, budget);
    const ssize_t n = send(c.fd, m.data() + c.outOffset, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c.outOffset += static_cast<size_t>(n);
    c.outBytes -= static_cast<size_t>(n);
    budget -= static_cast<size_t>(n);
    if (c.outOffset < m.size()) continue;
    c.out.pop_front();
    c.outOffset = 0;
  }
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
      Queue(c, Shared(Writer(kRefused).I32(r.ok() ? kRefusedCredentials : kRefusedMalformed).Done()));
      c.closing = true;
      return;
    }
    c.admitted = true;
    c.vendor = vendor;
    c.appId = appId;
    Queue(c, Shared(Writer(kWelcome).Done()));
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
      if (!withholdLeft_) Queue(c, Shared(Writer(kLeft).Done()));
      break;
    case kPublish: {
      const std::string extra = r.Text();
      if (!r.ok() || !c.joined || c.publishing) break;
      c.publishing = true;
      c.extra = extra.substr(0, kMaxExtraInfo);
      Broadcast(c, Shared(Writer(kStreamAdded).I32(c.uid).Text(c.extra).Done()));
      break;
    }
    case kUnpublish:
      if (!c.joined || !c.publishing) break;
      c.publishing = false;
      Broadcast(c, Shared(Writer(kStreamRemoved).I32(c.uid).Text(c.extra).Done()));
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
      BroadcastPicture(c, format, width, height, picture, n);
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
      Queue(*other, Shared(Writer(kKicked).I32(kKickSameUser).Done()));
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
  Queue(c, Shared(joined.Done()));
  Broadcast(c, Shared(Writer(kMemberJoined).I32(uid).Done()));
  Say("vendor %d user %d joined room '%s' (%zu others)", c.vendor, uid, room.c_str(), members.size());
}

void RoomService::LeaveRoom(Client& c, int32_t reason) {
  if (c.publishing) Broadcast(c, Shared(Writer(kStreamRemoved).I32(c.uid).Text(c.extra).Done()));
  Broadcast(c, Shared(Writer(kMemberLeft).I32(c.uid).I32(reason).Done()));
  Say("vendor %d user %d left room '%s'%s", c.vendor, c.uid, c.roomName.c_str(),
      reason == kLeftDropped ? " (dropped)" : "");
  c.joined = false;
  c.publishing = false;
  c.extra.clear();
  c.room.clear();
  c.roomName.clear();
}

void RoomService::Queue(Client& c, Message message) {
  if (c.dead) return;
  if (c.outBytes + message->size() > kMaxQueueBytes) {
    // It stopped reading: rather than hold an ever longer backlog, let it go.
    if (c.joined)
      Say("vendor %d user %d in room '%s' does not read: disconnected", c.vendor, c.uid, c.roomName.c_str());
    else
      Say("a client that does not read was disconnected");
    c.dead = true;
    c.out.clear();
    c.outBytes = 0;
    c.outOffset = 0;
    return;
  }
  c.outBytes += message->size();
  c.out.push_back(std::move(message));
}

void RoomService::Broadcast(const Client& from, const Message& message) {
  for (auto& other : clients_)
    if (other.get() != &from && other->joined && other->room == from.room) Queue(*other, message);
}

void RoomService::BroadcastPicture(const Client& from, uint32_t format, int32_t width, int32_t height,
                                   const uint8_t* picture, size_t size) {
  // One copy for every member that takes it; none when every member is still behind.
  Message message;
  for (auto& other : clients_) {
    if (other.get() == &from || !other->joined || other->room != from.room || other->dead ||
        other->outBytes >= kMaxPictureBacklog)
      continue;
    if (!message)
      message =
          Shared(Writer(kRemoteFrame).I32(from.uid).U32(format).I32(width).I32(height).Bytes(picture, size).Done());
    Queue(*other, message);
  }
}

}  // namespace roomwire
