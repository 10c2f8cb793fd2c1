/*
 * Writes a camera's property values as JSON members into that camera's own file. The two public
 * writers each build a table that pairs a value with its two key names, and pass it to one shared
 * routine that checks the path, loads the file, changes a single object and saves the file again.
 * Callers get the path from the static path builder first, as a path outside the property folder
 * is refused. The object keeps no camera values between calls, only a default path.
 */
#include "core/CPropertyPagesSettings.h"

#include <iterator>

#include "core/CJsonManager.h"
#include "core/JsonFields.h"
#include "core/SafeFileName.h"
#include "log.h"
#include "win32/base.h"
#include "win32/file_limits.h"

namespace {

constexpr char kSourceFile[] = "src/partner/propertypagessettings";
constexpr char kFolderName[] = "DevicePropertyPage";

// The path builder and the check in Save both take the folder from here; if they differed, Save
// would refuse the paths built for it.
std::string PropertyFolder() { return Win32UserDataDir() + "/" + kFolderName; }

}  // namespace

CPropertyPagesSettings::CPropertyPagesSettings() { MakeDefaultPath(); }

CPropertyPagesSettings::~CPropertyPagesSettings() = default;

void CPropertyPagesSettings::MakeDefaultPath() {
  if (!m_defaultPath.empty()) return;
  std::string data = Win32UserDataDir();  // <data home>/<edition>/<program>
  // A failure is only logged and the path is set regardless. This creates the data folder alone;
  // the property folder below it is made by Save.
  if (!Win32CreateDirectories(data)) {
    WriteLog(LOG_ERROR, kSourceFile, __LINE__, "CPropertyPagesSettings::MakeDefaultPath",
             "could not create the folder '%s'", data.c_str());
  }
  m_defaultPath = Utf8ToWide(data + "/" + kFolderName + "/" + kFolderName + ".json");
}

std::wstring CPropertyPagesSettings::MakeCameraFilePath(const wchar_t* cameraDisplayName) {
  // A null name is handled as an empty one.
  return MakeFilePathInFolder(Utf8ToWide(PropertyFolder()), cameraDisplayName ? cameraDisplayName : L"", L".json");
}

void CPropertyPagesSettings::Save(const char* objectName, const Property* properties, size_t count,
                                  const wchar_t* path) {
  std::string folder = PropertyFolder();
  // Tested before the folder is made or the file is loaded, so a refused path leaves the disk
  // untouched. The null test must come first, as the folder check needs a string.
  if (!path || !IsFileDirectlyInFolder(path, Utf8ToWide(folder))) {
    WriteLog(LOG_ERROR, kSourceFile, __LINE__, "CPropertyPagesSettings::Save",
             "'%s' does not lie in the camera property folder; nothing written",
             path ? WideToUtf8(path).c_str() : "(null)");
    return;
  }
  // The folder is made here: without it no camera's values would ever be kept.
  Win32CreateDirectories(folder);
  CJsonManager json(file_limits::kSettingsFileBytes);
  json.Load(path);  // a missing or unreadable file leaves the document empty
  // The reference points into the document held by json, so the loop's assignments are what
  // json.Save writes.
  Json::Value& object = JsonObjectForWrite(json.GetNode(nullptr), objectName);
  for (size_t i = 0; i < count; ++i) {
    // For example, a brightness with value 128 and flags 2 becomes "Brightness_Value": 128 and
    // "Brightness_Flag": 2.
    object[properties[i].valueKey] = properties[i].value.value;
    object[properties[i].flagKey] = properties[i].value.flags;
  }
  json.Save(path);
}

// All ten values share one type, so the compiler accepts swapped arguments; only their order ties
// a value to its key.
void CPropertyPagesSettings::SaveVideoProcAmp(CameraPropertyValue brightness, CameraPropertyValue contrast,
                                              CameraPropertyValue hue, CameraPropertyValue saturation,
                                              CameraPropertyValue sharpness, CameraPropertyValue gamma,
                                              CameraPropertyValue colorEnable, CameraPropertyValue whiteBalance,
                                              CameraPropertyValue backlightCompensation, CameraPropertyValue gain,
                                              const wchar_t* path) {
  // "Hue_Flag " and "Gain_Flag " end in a blank: that is how the files spell them.
  const Property properties[] = {
      {"Brightness_Value", "Brightness_Flag", brightness},
      {"Contrast_Value", "Contrast_Flag", contrast},
      {"Hue_Value", "Hue_Flag ", hue},
      {"Saturation_Value", "Saturation_Flag", saturation},
      {"Sharpness_Value", "Sharpness_Flag", sharpness},
      {"Gamma_Value", "Gamma_Flag", gamma},
      {"ColorEnable_Value", "ColorEnable_Flag", colorEnable},
      {"WhiteBalance_Value", "WhiteBalance_Flag", whiteBalance},
      {"BacklightCompensation_Value", "BacklightCompensation_Flag", backlightCompensation},
      {"Gain_Value", "Gain_Flag ", gain},
  };
  // The count comes from the array, so a row added to the table is written without another change.
  Save("VideoProcAmp", properties, std::size(properties), path);
}

// Uses an object name of its own, so it can share a path with SaveVideoProcAmp: the later call
// loads what the earlier one saved and keeps it.
void CPropertyPagesSettings::SaveCameraControl(CameraPropertyValue pan, CameraPropertyValue tilt,
                                               CameraPropertyValue roll, CameraPropertyValue zoom,
                                               CameraPropertyValue exposure, CameraPropertyValue iris,
                                               CameraPropertyValue focus, const wchar_t* path) {
  const Property properties[] = {
      {"Pan_Value", "Pan_Flag", pan},
      {"Tilt_Value", "Tilt_Flag", tilt},
      {"Roll_Value", "Roll_Flag", roll},
      {"Zoom_Value", "Zoom_Flag", zoom},
      {"Exposure_Value", "Exposure_Flag", exposure},
      {"Iris_Value", "Iris_Flag", iris},
      {"Focus_Value", "Focus_Flag", focus},
  };
  Save("CameraControl", properties, std::size(properties), path);
}
