#include "models/CameraJsonFile.h"

#include <string>

#include "core/CJsonManager.h"
#include "core/CSettings.h"
#include "core/SettingsRecords.h"
#include "win32/base.h"

CameraJsonValues ReadCameraJson() {
  const std::string folder = Win32UserDataDir();
  Win32CreateDirectories(folder);
  const std::wstring path = Utf8ToWide(folder + "/camera.json");
  CameraJsonValues values;
  {
    CJsonManager json;
    if (!json.Load(path.c_str())) {
      Json::Value& camera = json.GetNode("camera");
      camera["width"] = 540;
      camera["height"] = 960;
      camera["fps"] = 15;
      json.Save(path.c_str());
      return values;
    }
    const Json::Value& camera = json.GetNode("camera");
    auto read = [&camera](const char* key) {
      const Json::Value& v = camera.isObject() ? camera[key] : Json::Value();
      return v.isInt() ? v.asInt() : 0;
    };
    values.width = read("width");
    values.height = read("height");
    values.fps = read("fps");
  }
  if (values.width <= 0 || values.height <= 0) {
    GeneralSettings general{};
    CSettings::GetInstance()->GetGeneral(&general);
    values.width = general.displayMode == 0 ? 640 : 540;
    values.height = general.displayMode == 0 ? 480 : 960;
  }
  return values;
}
