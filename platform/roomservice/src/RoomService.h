// The room service: one thread, one poll loop, non-blocking sockets. Clients first show their
// vendor's credentials (kHello), then join one room, publish, send pictures and leave; the service
// tells every other member of the room. Rooms of the two vendors, and of different app ids, never
// meet. Run blocks until the service is idle for `exitWhenIdleSeconds` (0: never) or Stop is called
// (from any thread).
//
// What one peer can cost the others is bounded: before admission only a small hello is read, and it
// must come within the login time; the number of connections is capped, and at the cap the oldest
// connection that has not logged in makes way for a new one; each pass reads at most a slice of any
// one client, so a member sending without pause never holds up the others; only the message under
// way is read from a client, and a picture no larger than the largest one carried; half-received
// pictures of all members together hold at most a fixed budget (a member whose picture would go
// past it is not read until others complete), and a picture that does not arrive whole in time is
// dropped and its memory freed (its remaining bytes are read and thrown away, so its sender stays a
// member); each member's outgoing queue is bounded in bytes (pictures are dropped first, and a
// member whose events would go past the bound is disconnected); out of descriptors, the loop stops
// accepting for a while instead of spinning on the listening socket.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "roomservice/RoomSettings.h"

namespace roomwire {

class RoomService {
 public:
  struct Options {
    RoomSettings settings;
    int exitWhenIdleSeconds = 0;
    bool testControls = false;  // accept kControl messages (tests only)
  };

  explicit RoomService(Options options);
  ~RoomService();
  // Binds and listens; false (said on standard error) when the address is taken or wrong.
  bool Listen();
  int port() const { return port_; }
  void Run();
  void Stop();

 private:
  using Clock = std::chrono::steady_clock;
  using Message = std::shared_ptr<const std::vector<uint8_t>>;
  struct Client;
  void Accept();
  bool ReadFrom(Client& c);
  // The header of the message under way is in: false when it ends the connection.
  bool TakeHeader(Client& c);
  bool HoldPicture(Client& c);
  void ReleasePicture(Client& c);
  void DropPicture(Client& c);
  // Members waiting to send a picture are read again, the longest waiting first, as room allows.
  void ResumeWaitingPictures();
  bool WriteTo(Client& c);
  void Handle(Client& c, uint32_t type, const uint8_t* data, size_t size);
  void Join(Client& c, const std::string& room, int32_t uid);
  void LeaveRoom(Client& c, int32_t reason);
  void Queue(Client& c, Message message);
  void Broadcast(const Client& from, const Message& message);
  void BroadcastPicture(const Client& from, uint32_t format, int32_t width, int32_t height, const uint8_t* picture,
                        size_t size);
  bool Admit(uint8_t vendor, const std::string& appId, const uint8_t* sign, size_t signSize) const;

  Options options_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  int port_ = 0;
  bool withholdLeft_ = false;
  std::atomic<bool> stop_{false};
  std::vector<std::unique_ptr<Client>> clients_;
  std::vector<uint8_t> scratch_;  // what one recv takes in
  // Accepting is paused until then after the process ran out of descriptors.
  Clock::time_point acceptPausedUntil_{};
  std::chrono::milliseconds acceptPause_{0};
  bool saidFull_ = false;    // the connection cap was reported and still holds
  size_t picturesHeld_ = 0;  // bytes reserved for half-received pictures
  uint64_t nextWait_ = 0;    // orders members waiting to send a picture
};

}  // namespace roomwire
