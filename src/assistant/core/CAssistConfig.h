// The assistant's own settings file "assist.json" in the per-user data folder. The assistant never
// writes it. Any thread; every call reads the file again.
#pragma once

#include <array>
#include <cstdint>

#include <json/json.h>

#include <string>
#include <vector>

class CAssistConfig {
 public:
  static constexpr int kDefaultRestPort = 26731;

  // The whole file; an empty object when it is missing or is not a JSON object.
  static Json::Value Load();
  // "tls" → "caBundle": a PEM file of the certificates that downloads trust; empty: the system's
  // certificate store.
  static std::string GetCaBundle();
  // "rest" → "port": the local REST server's port on 127.0.0.1, 1 to 65535; 26731 when absent or
  // out of range. The guard program is given the same port.
  static int GetRestPort();
  // "rest" → "allowedOrigins": the web page origins (scheme://host[:port], compared exactly) whose
  // requests the REST server answers; requests without an Origin header always pass. Empty by
  // default: no web page is answered until its origin is listed.
  static std::vector<std::string> GetRestAllowedOrigins();
  // "rest" → "pushHosts": the push-service host names the computer description resolves, in order.
  // Empty by default.
  static std::vector<std::string> GetPushHosts();
  // "debug" -> "pictureDumpFolder": a folder that receives a copy of the assistant's picture whenever
  // the default picture is drawn into a co-host rectangle ("image.bmp", only while the folder exists).
  // Empty by default: nothing is written.
  static std::string GetPictureDumpFolder();
  // Whether a publisher may use a hardware encoder: only when the request asks for one and "live" →
  // "gpu" is not false or 0 (the switch a user sets to forbid it; absent or of another type: no say).
  static bool UseHwEncoder(bool requested);
  // "meeting" -> "agoraAppId": the app id the Agora co-hosting backend shows its service; the
  // value the backend was built with when absent.
  static std::string GetAgoraAppId();
  // "meeting" -> "zegoAppId" (a number) and "zegoAppSign" (64 hexadecimal digits): what the Zego
  // co-hosting backend shows its service; the values the backend was built with when absent or
  // malformed. The sign is never logged.
  static uint32_t GetZegoAppId();
  static std::array<uint8_t, 32> GetZegoAppSign();
};
