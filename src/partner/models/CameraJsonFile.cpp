/*
 * Passes the output size and rate between wide-path callers and camera_json, filling in a default
 * size on reading when the stored one is unusable.
 */
#include "models/CameraJsonFile.h"

#include "core/CSettings.h"
#include "core/SettingsRecords.h"
#include "win32/base.h"

std::wstring CameraJsonPath() { return Utf8ToWide(camera_json::Path()); }

CameraJsonValues ReadCameraJsonFile(const std::wstring& path) {
  CameraJsonValues values = camera_json::Read(WideToUtf8(path));
  // One bad side replaces both, so 1280 x 0 never becomes a mixed size; fps stays as read.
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
  return camera_json::Write(WideToUtf8(path), {width, height, fps}, camera_json::Layout::kStyled);
}
