// One connection to the room service, as the stand-in SDKs hold it. Open connects (starting the
// service beside this library when none answers at a loopback address), shows the credentials and
// waits for the answer, all within kOpenTimeoutMs; afterwards a reader thread hands every message
// to `onMessage` and, once, the end of the connection to `onClosed` (not after Close). Send may be
// called from any thread; a service that takes no bytes for kSendTimeoutMs counts as gone.
// Close: when it returns, no callback is running and none will follow.
// Cancel, from any thread, ends a running Open at once, so a thread stopping an SDK never waits
// for a service that does not answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "roomservice/RoomSettings.h"
#include "roomservice/RoomWire.h"

namespace roomwire {

class RoomClient {
 public:
  enum class OpenResult { kOk, kRefused, kUnreachable, kCancelled };
  using MessageHandler = std::function<void(uint32_t type, const std::vector<uint8_t>& payload)>;
  using ClosedHandler = std::function<void()>;

  // The longest an Open waits for the connection and the service's answer.
  static constexpr int kOpenTimeoutMs = 5000;
  // The longest a Send waits for the service to take bytes before the connection is given up.
  static constexpr int kSendTimeoutMs = 5000;

  RoomClient();
  ~RoomClient();
  RoomClient(const RoomClient&) = delete;
  RoomClient& operator=(const RoomClient&) = delete;

  OpenResult Open(const RoomSettings& settings, uint8_t vendor, const std::string& appId,
                  const std::vector<uint8_t>& sign, MessageHandler onMessage, ClosedHandler onClosed);
  // False when no connection is open or it broke (then it is shut down: its end comes through
  // `onClosed`).
  bool Send(const std::vector<uint8_t>& message);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // An Open running now, or started before the next Resume, returns kCancelled at once.
  void Cancel();
  void Resume();

  // Starts the room service program found beside this library on `settings`' address and port
  // (loopback only); true once it listens, or when another one took the port first.
  static bool StartService(const RoomSettings& settings);
  // The process id of the service this process started last (0: none); for tests.
  static int LastStartedServicePid();

 private:
  std::atomic<int> fd_{-1};
  int cancelFd_ = -1;
  std::atomic<bool> cancelled_{false};
  std::mutex sendLock_;
  std::mutex stateLock_;  // Open's and Close's changes of the connection and the reader
  std::atomic<bool> closing_{false};
  std::thread reader_;
};

}  // namespace roomwire
