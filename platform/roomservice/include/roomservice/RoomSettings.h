// Settings shared by the room service and the stand-in SDKs: the file "roomservice.json" in the
// per-user settings folder (beside the registry file). Keys, each optional:
//   "address"  the service's IPv4 address: where it listens and where clients connect
//              ("127.0.0.1"; a LAN address lets two machines meet)
//   "port"     its TCP port (26740)
//   "agora" -> "appId"   the Agora app id the service admits
//   "zego"  -> "appId"   the Zego app id the service admits (unsigned 32-bit)
//   "zego"  -> "appSign" the Zego app sign, 64 hexadecimal digits (32 bytes); never logged
//   "recordingDevices"   names the stand-in SDKs list as recording devices after the machine's own
//   "loginTimeoutSeconds" how long the service waits for a new connection's credentials (5; 1 to 300)
//   "maxConnections"     how many connections the service keeps at once (256; 1 to 65536)
// Any thread; every Load reads the file again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace roomwire {

struct RoomSettings {
  std::string address = "127.0.0.1";
  int port = 26740;
  std::string agoraAppId;
  uint32_t zegoAppId = 0;
  std::array<uint8_t, 32> zegoAppSign{};
  std::vector<std::string> recordingDevices;
  int loginTimeoutSeconds = 5;
  int maxConnections = 256;

  // The built-in values, then the file `path` over them (the default file when empty). A value of
  // the wrong kind keeps the built-in one.
  static RoomSettings Load(const std::string& path = {});
  static std::string DefaultPath();
  // True for an address of the loopback network (127.0.0.0/8).
  bool IsLoopback() const;
};

// The 32 bytes that 64 hexadecimal digits spell; false for any other text.
bool ParseSign(const std::string& hex, std::array<uint8_t, 32>* sign);

}  // namespace roomwire
