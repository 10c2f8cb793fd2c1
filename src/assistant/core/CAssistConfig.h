// The assistant's own settings file "assist.json" in the per-user data folder. The assistant never
// writes it. Any thread; every call reads the file again.
#pragma once

#include <json/json.h>

#include <string>

class CAssistConfig {
 public:
  // The whole file; an empty object when it is missing or is not a JSON object.
  static Json::Value Load();
  // "tls" → "caBundle": a PEM file of the certificates that downloads trust; empty: the system's
  // certificate store.
  static std::string GetCaBundle();
};
