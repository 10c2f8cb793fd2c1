// Values written into the program's settings file before the window starts, the file's other
// members kept: for the settings that only the file holds (the resource server, the CA bundle).
#pragma once

#include <json/json.h>

#include <fstream>
#include <string>

#include "edition.h"
#include "win32/base.h"

// values: { section: { member: value } }.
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
