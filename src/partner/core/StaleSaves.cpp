#include "core/StaleSaves.h"

#include <string>

#include "core/CJsonManager.h"
#include "core/JsonParser.h"
#include "win32/base.h"

namespace {

constexpr char kCameraJson[] = "camera.json";

bool IsJson(const std::string& name) { return name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0; }

}  // namespace

int RemoveStaleSaves() {
  const std::string data = Win32UserDataDir();
  int removed = 0;
  {
    // The settings file and the beauty presets are written under the settings store's mutex.
    JsonParser settings;
    removed +=
        settings.RemoveStaleSaves(data, [](const std::string& name) { return IsJson(name) && name != kCameraJson; });
  }
  {
    CJsonManager files;
    removed += files.RemoveStaleSaves(data, [](const std::string& name) { return name == kCameraJson; });
    removed += files.RemoveStaleSaves(data + "/EffectList", IsJson);
    removed += files.RemoveStaleSaves(data + "/DevicePropertyPage", IsJson);
  }
  return removed;
}
