// Shared pieces of the settings tests: a private per-user data and configuration folder for each
// test, a store of the test's own, JSON file helpers, and a capture of the log lines.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "core/CSettings.h"
#include "edition.h"
#include "log.h"
#include "temp_folder.h"
#include "win32/base.h"

namespace settings_test {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The tree of a JSON file; a null value when it is missing or does not parse.
inline Json::Value ReadJson(const std::string& path) {
  Json::Value root;
  Json::Reader reader;
  std::string text = ReadText(path);
  if (!reader.parse(text, root)) return Json::Value();
  return root;
}

inline void WriteJson(const std::string& path, const Json::Value& root) {
  Json::StyledStreamWriter writer("\t");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  writer.write(out, root);
}

inline std::string Pretty(const Json::Value& value) { return Json::StyledWriter().write(value); }

// A fixture file copied beside the test program by the build.
inline std::string FixturePath(const std::string& name) { return Win32ExecutableDir() + "/partner_test_data/" + name; }

// A store of the test's own (the program's one instance would keep its paths between tests).
class TestSettings : public CSettings {
 public:
  TestSettings() = default;
};

// Captures every log line of the process while it lives.
class LogCapture {
 public:
  LogCapture() {
    LogSetOutput(LOG_OUT_DEBUGGER);
    LogSetLevel(LOG_TRACE);
    Win32SetDebugSink(&LogCapture::Sink, this);
  }
  ~LogCapture() {
    Win32SetDebugSink(nullptr, nullptr);
    LogSetOutput(LOG_OUT_CONSOLE | LOG_OUT_DEBUGGER | LOG_OUT_FILE);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  bool Contains(const std::string& text) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const std::string& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static void Sink(const char* text, void* context) {
    auto* self = static_cast<LogCapture*>(context);
    std::lock_guard<std::mutex> guard(self->lock_);
    self->lines_.emplace_back(text);
  }

  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

// Every settings test runs with its own data and configuration folders, so the settings file, the
// legacy files, the registry file and the autostart entry all lie in a temporary folder.
class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest()
      : data_("XDG_DATA_HOME", (root_ / "data").c_str()), config_("XDG_CONFIG_HOME", (root_ / "config").c_str()) {}

  // <data home>/<edition>/<program>
  std::string DataDir() const { return Win32UserDataDir(); }
  std::string SettingsPath() const { return DataDir() + "/" EDITION_PROGRAM_NAME ".json"; }
  std::string IniPath() const { return DataDir() + "/" EDITION_PROGRAM_NAME ".ini"; }
  std::string XmlPath() const { return DataDir() + "/" EDITION_PROGRAM_NAME ".xml"; }
  std::wstring WideSettingsPath() const { return Utf8ToWide(SettingsPath()); }

  void PlaceLegacyFiles(bool ini, bool xml) const {
    std::filesystem::create_directories(DataDir());
    if (ini) std::filesystem::copy_file(FixturePath("legacy_settings.ini"), IniPath());
    if (xml) std::filesystem::copy_file(FixturePath("legacy_scenes.xml"), XmlPath());
  }

  // A store that went through its start-up load.
  std::unique_ptr<TestSettings> StartedStore() const {
    auto store = std::make_unique<TestSettings>();
    store->LoadSettings();
    return store;
  }

  Json::Value File() const { return ReadJson(SettingsPath()); }
  void SetFile(const Json::Value& root) const { WriteJson(SettingsPath(), root); }

  // The golden file with this build's edition word in "config".
  static Json::Value Golden(const std::string& name) {
    Json::Value golden = ReadJson(FixturePath(name));
    golden["config"]["product"] = EDITION_WORD;
    return golden;
  }

  const std::string& Root() const { return root_.path(); }

 private:
  TempFolder root_;
  ScopedEnv data_;
  ScopedEnv config_;
};

}  // namespace settings_test
