/*
 * Builds the service's settings from built-in values and a JSON file laid over them. Load starts
 * from the built-in values and replaces a field only when the file holds a value of the right type
 * and range, so a bad entry costs just that entry and an unreadable file changes nothing.
 * ParseSign turns the hex form of a sign into bytes for both sources.
 */
#include "roomservice/RoomSettings.h"

#include <arpa/inet.h>
#include <json/json.h>

#include <cstdio>
#include <fstream>

#include "win32/base.h"
#include "win32/file_limits.h"
#include "win32/json_read.h"

namespace roomwire {

namespace {

// The values the co-hosting backends were built with; kept as defaults of the settings.
constexpr const char* kDefaultAgoraAppId = "3f6d1c0b8e2a47d59c14b7e60a2d8f93";
constexpr uint32_t kDefaultZegoAppId = 1739260815u;
constexpr const char* kDefaultZegoAppSign = "8d41e2a09c7b356f1e0d24c8b97a3f5e6c12d0b48f7e9a3c5d61b2e08f4a7c93";

}  // namespace

// Writes `*sign` only after all 64 digits are accepted. Load relies on this: a malformed sign in
// the file leaves the built-in one in place.
bool ParseSign(const std::string& hex, std::array<uint8_t, 32>* sign) {
  if (hex.size() != 64) return false;
  std::array<uint8_t, 32> out{};
  for (size_t i = 0; i < 64; ++i) {
    const char c = hex[i];
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      return false;
    // Two digits share one byte, the high one first: for "a3" the byte becomes 10, then 10 << 4 |
    // 3 = 163.
    out[i / 2] = static_cast<uint8_t>(out[i / 2] << 4 | v);
  }
  *sign = out;
  return true;
}

std::string RoomSettings::DefaultPath() {
  std::string registry = Win32RegistryPath();
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the result is the bare file
  // name.
  return registry.substr(0, registry.rfind('/') + 1) + "roomservice.json";
}

RoomSettings RoomSettings::Load(const std::string& path) {
  RoomSettings s;
  s.agoraAppId = kDefaultAgoraAppId;
  s.zegoAppId = kDefaultZegoAppId;
  ParseSign(kDefaultZegoAppSign, &s.zegoAppSign);

  Json::Value root;
  const std::string file = path.empty() ? DefaultPath() : path;
  const JsonFileRead read = ReadJsonFile(file, &root, file_limits::kSettingsFileBytes);
  // As an unreadable file: the defaults hold. Said on the standard error stream, the service's log.
  if (read == JsonFileRead::kTooLarge)
    std::fprintf(stderr, "roomservice: settings file '%s' refused: larger than a settings file may be\n", file.c_str());
  // The object check must come before the lookups by key below, which JsonCpp allows only on an
  // object or null.
  if (read != JsonFileRead::kOk || !root.isObject()) return s;
  if (root["address"].isString()) {
    in_addr probe{};
    // inet_pton takes numeric IPv4 only, so a host name here leaves the default address.
    if (inet_pton(AF_INET, root["address"].asCString(), &probe) == 1) s.address = root["address"].asString();
  }
  const Json::Value& agora = root["agora"];
  if (agora.isObject() && agora["appId"].isString()) s.agoraAppId = agora["appId"].asString();
  const Json::Value& zego = root["zego"];
  if (zego.isObject()) {
    if (zego["appId"].isUInt()) s.zegoAppId = zego["appId"].asUInt();
    if (zego["appSign"].isString()) ParseSign(zego["appSign"].asString(), &s.zegoAppSign);
  }
  auto whole = [&](const char* key, int low, int high, int* to) {
    // Out of range is ignored, not clamped: port 70000 keeps the default port.
    const Json::Value& v = root[key];
    if (v.isInt() && v.asInt() >= low && v.asInt() <= high) *to = v.asInt();
  };
  whole("port", 1, 65535, &s.port);
  whole("loginTimeoutSeconds", 1, 300, &s.loginTimeoutSeconds);
  whole("maxConnections", 1, 65536, &s.maxConnections);
  const Json::Value& devices = root["recordingDevices"];
  if (devices.isArray()) {
    for (const Json::Value& d : devices)
      if (d.isString()) s.recordingDevices.push_back(d.asString());
  }
  return s;
}

bool RoomSettings::IsLoopback() const {
  in_addr a{};
  return inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

}  // namespace roomwire
