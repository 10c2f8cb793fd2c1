// The room service: one thread, one poll loop, non-blocking sockets. Clients first show their
// vendor's credentials (kHello), then join one room, publish, send pictures and leave; the service
// tells every other member of the room. Rooms of the two vendors, and of different app ids, never
// meet. Run blocks until the service is idle for `exitWhenIdleSeconds` (0: never) or Stop is called
// (from any thread).
#pragma once

#include <atomic>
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
  struct Client;
  void Accept();
  bool ReadFrom(Client& c);
  void Handle(Client& c, uint32_t type, const uint8_t* data, size_t size);
  void Join(Client& c, const std::string& room, int32_t uid);
  void LeaveRoom(Client& c, int32_t reason);
  void Queue(Client& c, std::vector<uint8_t> message, bool droppable = false);
  void Broadcast(const Client& from, const std::vector<uint8_t>& message, bool droppable = false);
  bool Admit(uint8_t vendor, const std::string& appId, const uint8_t* sign, size_t signSize) const;

  Options options_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  int port_ = 0;
  bool withholdLeft_ = false;
  std::atomic<bool> stop_{false};
  std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace roomwire
