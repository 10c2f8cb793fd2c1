#include "CAssistConfig.h"

#include <fstream>

#include "AssistantPaths.h"

Json::Value CAssistConfig::Load() {
  std::ifstream in(assist::DataFolder() + "/assist.json", std::ios::binary);
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!in || !Json::parseFromStream(builder, in, &root, &errors) || !root.isObject()) {
    return Json::Value(Json::objectValue);
  }
  return root;
}

std::string CAssistConfig::GetCaBundle() {
  Json::Value root = Load();
  const Json::Value& tls = root["tls"];
  if (!tls.isObject()) return {};
  const Json::Value& bundle = tls["caBundle"];
  return bundle.isString() ? bundle.asString() : std::string();
}
