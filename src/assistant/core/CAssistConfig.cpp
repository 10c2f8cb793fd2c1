#include "core/CAssistConfig.h"

#include <fstream>

#include "core/AssistantPaths.h"
#include "log.h"
#include "roomservice/RoomSettings.h"
#include "utils/CUrlDownloader.h"
#include "win32/file_limits.h"
#include "win32/json_read.h"

namespace {

// The texts of an array member of "rest"; other element types are skipped.
std::vector<std::string> RestTexts(const char* key) {
  std::vector<std::string> texts;
  const Json::Value root = CAssistConfig::Load();
  const Json::Value& rest = root["rest"];
  if (!rest.isObject()) return texts;
  const Json::Value& list = rest[key];
  if (!list.isArray()) return texts;
  for (const Json::Value& item : list) {
    if (item.isString() && !item.asString().empty()) texts.push_back(item.asString());
  }
  return texts;
}

// A text member of an object member of the file; empty when either is missing or of another type.
std::string SectionText(const char* section, const char* key) {
  const Json::Value root = CAssistConfig::Load();
  const Json::Value& object = root[section];
  if (!object.isObject()) return {};
  const Json::Value& value = object[key];
  return value.isString() ? value.asString() : std::string();
}

// Every download of the assistant trusts the bundle that assist.json names at the time; set once
// as the process loads, so no download can run before it.
const bool g_caBundleSourceSet = [] {
  CUrlDownloader::SetDefaultCaBundleSource(&CAssistConfig::GetCaBundle);
  return true;
}();

}  // namespace

Json::Value CAssistConfig::Load() {
  Json::Value root;
  const std::string path = assist::DataFolder() + "/assist.json";
  const JsonFileRead read = ReadJsonFile(path, &root, file_limits::kSettingsFileBytes);
  // As an unreadable file: every setting takes its default.
  if (read == JsonFileRead::kTooLarge) LOGW("'%s' refused: larger than a settings file may be", path.c_str());
  if (read != JsonFileRead::kOk || !root.isObject()) return Json::Value(Json::objectValue);
  return root;
}

std::string CAssistConfig::GetCaBundle() { return SectionText("tls", "caBundle"); }

int CAssistConfig::GetRestPort() {
  Json::Value root = Load();
  const Json::Value& rest = root["rest"];
  if (!rest.isObject()) return kDefaultRestPort;
  const Json::Value& port = rest["port"];
  if (!port.isInt()) return kDefaultRestPort;
  const int value = port.asInt();
  return value >= 1 && value <= 65535 ? value : kDefaultRestPort;
}

std::vector<std::string> CAssistConfig::GetRestAllowedOrigins() { return RestTexts("allowedOrigins"); }

std::vector<std::string> CAssistConfig::GetPushHosts() { return RestTexts("pushHosts"); }

std::string CAssistConfig::GetAgoraAppId() {
  const std::string id = SectionText("meeting", "agoraAppId");
  return id.empty() ? "3f6d1c0b8e2a47d59c14b7e60a2d8f93" : id;
}

uint32_t CAssistConfig::GetZegoAppId() {
  const Json::Value root = Load();
  const Json::Value& id = root["meeting"].isObject() ? root["meeting"]["zegoAppId"] : Json::Value();
  return id.isUInt() ? id.asUInt() : 1739260815u;
}

std::array<uint8_t, 32> CAssistConfig::GetZegoAppSign() {
  std::array<uint8_t, 32> sign{};
  if (!roomwire::ParseSign(SectionText("meeting", "zegoAppSign"), &sign))
    roomwire::ParseSign("8d41e2a09c7b356f1e0d24c8b97a3f5e6c12d0b48f7e9a3c5d61b2e08f4a7c93", &sign);
  return sign;
}

std::string CAssistConfig::GetPictureDumpFolder() { return SectionText("debug", "pictureDumpFolder"); }

bool CAssistConfig::UseHwEncoder(bool requested) {
  if (!requested) return false;
  const Json::Value root = Load();
  const Json::Value& live = root["live"];
  if (!live.isObject() || !live.isMember("gpu")) return true;
  const Json::Value& gpu = live["gpu"];
  if (gpu.isBool()) return gpu.asBool();
  if (gpu.isNumeric()) return gpu.asDouble() != 0;
  return true;
}
