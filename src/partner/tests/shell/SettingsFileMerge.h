// Writes members into the settings file of the per-user data folder, keeping the others it holds
// (the downloads' server and certificate bundle are such members).
#pragma once

#include <fstream>
#include <string>

#include <json/json.h>

#include "edition.h"
#include "win32/base.h"

inline void MergeSettings(const Json::Value& values) {
  const std::string path = Win32UserDataDir() + "/" EDITION_PROGRAM_NAME ".json";
  Json::Value root;
  std::ifstream in(path);
  if (in) in >> root;
  for (const std::string& key : values.getMemberNames()) {
    for (const std::string& member : values[key].getMemberNames()) root[key][member] = values[key][member];
  }
  std::ofstream(path) << root;
}
