// Per-camera files of the standard camera properties: after the device tab showed a camera's own
// property page, it stores the camera's current video-processing amplifier and camera-control
// values in <data folder>/DevicePropertyPage/<camera name>.json. Nothing reads these files back.
//
// Threads: the UI thread; the writers serialise with every other JSON file user through
// "json_manager_mutex".
#pragma once

#include <string>

#include "core/CameraPropertyValue.h"

class CPropertyPagesSettings {
 public:
  // Makes the per-user data folders and the default path.
  CPropertyPagesSettings();
  // When it returns nothing of the object is left; no file is touched.
  virtual ~CPropertyPagesSettings();

  // The file of a camera: the display name becomes one safe file name inside DevicePropertyPage
  // (separators and reserved characters replaced), so no camera name can place it elsewhere.
  static std::wstring MakeCameraFilePath(const wchar_t* cameraDisplayName);

  // Write the "VideoProcAmp" (or "CameraControl") object of the file at path, keeping every other
  // member of the file. A path that does not lie directly in DevicePropertyPage is refused (logged);
  // the folder is created when missing. Nothing is returned: a failed save is logged and the values
  // are lost.
  void SaveVideoProcAmp(CameraPropertyValue brightness, CameraPropertyValue contrast, CameraPropertyValue hue,
                        CameraPropertyValue saturation, CameraPropertyValue sharpness, CameraPropertyValue gamma,
                        CameraPropertyValue colorEnable, CameraPropertyValue whiteBalance,
                        CameraPropertyValue backlightCompensation, CameraPropertyValue gain, const wchar_t* path);
  void SaveCameraControl(CameraPropertyValue pan, CameraPropertyValue tilt, CameraPropertyValue roll,
                         CameraPropertyValue zoom, CameraPropertyValue exposure, CameraPropertyValue iris,
                         CameraPropertyValue focus, const wchar_t* path);

  // Only while the default path is empty: creates the per-user data folders and sets the default
  // path <data folder>/DevicePropertyPage/DevicePropertyPage.json (used by no writer).
  void MakeDefaultPath();

 private:
  struct Property {
    const char* valueKey;
    const char* flagKey;
    CameraPropertyValue value;
  };
  void Save(const char* objectName, const Property* properties, size_t count, const wchar_t* path);

  std::wstring m_defaultPath;
};
