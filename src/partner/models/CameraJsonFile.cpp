#include "models/CameraJsonFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "core/CJsonManager.h"
#include "core/CSettings.h"
#include "core/SettingsRecords.h"
#include "win32/base.h"

namespace {

constexpr CameraJsonValues kFirstSize{};

int ReadNumber(const Json::Value& camera, const char* key) {
  const Json::Value& v = camera.isObject() ? camera[key] : Json::Value();
  return v.isNumeric() && v.isConvertibleTo(Json::intValue) ? v.asInt() : 0;
}

bool Missing(const std::wstring& path) {
  struct stat st {};
  return lstat(WideToUtf8(path).c_str(), &st) != 0 && errno == ENOENT;
}

void SetKeys(CJsonManager& json, int width, int height, int fps) {
  Json::Value& camera = json.GetNode("camera");
  if (!camera.isObject()) camera = Json::Value(Json::objectValue);
  camera["width"] = width;
  camera["height"] = height;
  camera["fps"] = fps;
}

}  // namespace

std::wstring CameraJsonPath() {
  const std::string folder = Win32UserDataDir();
  Win32CreateDirectories(folder);
  return Utf8ToWide(folder + "/camera.json");
}

CameraJsonValues ReadCameraJsonFile(const std::wstring& path) {
  CameraJsonValues values;
  {
    CJsonManager json;
    if (!json.Load(path.c_str())) {
      if (Missing(path)) {
        SetKeys(json, kFirstSize.width, kFirstSize.height, kFirstSize.fps);
        json.Save(path.c_str());
      }
      return kFirstSize;
    }
    const Json::Value& camera = json.GetNode("camera");
    values.width = ReadNumber(camera, "width");
    values.height = ReadNumber(camera, "height");
    values.fps = ReadNumber(camera, "fps");
  }
  if (values.width <= 0 || values.height <= 0) {
    GeneralSettings general{};
    CSettings::GetInstance()->GetGeneral(&general);
    values.width = general.displayMode == 0 ? 640 : 540;
    values.height = general.displayMode == 0 ? 480 : 960;
  }
  return values;
}

CameraJsonValues ReadCameraJson() { return ReadCameraJsonFile(CameraJsonPath()); }

bool WriteCameraJsonFile(const std::wstring& path, int width, int height, int fps) {
  CJsonManager json;
  json.Load(path.c_str());
  SetKeys(json, width, height, fps);
  return json.Save(path.c_str());
}
