// Where the library's cameras come from: the registered camera devices (DirectShow client), V4L2
// devices, and the synthetic cameras (with their failure switches); plus the audio inputs and the
// kept property values of cameras that have no controls of their own.
// Threads: any; the synthetic table and the kept values are guarded by one lock inside.
#pragma once

#include <string>
#include <vector>

#include "capture/capture.h"

enum class CameraKind { Registered, V4L2, Synthetic };

struct CameraFormatEntry {
  std::wstring name;  // "MJPEG", "YUY2", "RGB24"
  int width = 0;
  int height = 0;
  int fps = 0;
};

struct CameraEntry {
  CameraKind kind = CameraKind::Synthetic;
  std::wstring name;
  std::wstring id;
  int32_t number = 0;
  int32_t hidden = 0;
  std::string path;  // V4L2: the device node
};

namespace camera_directory {

// Every camera in list order: registered devices, V4L2 devices, synthetic cameras.
std::vector<CameraEntry> ListCameras();
// The camera of that name; among several, the one with `number`, else the first. False when none.
bool FindCamera(const std::wstring& name, int number, CameraEntry* out);
// The formats the camera offers (for a registered device its RGB24 formats).
std::vector<CameraFormatEntry> ListFormats(const CameraEntry& camera);
std::vector<std::wstring> ListAudioInputs();

// The synthetic table.
bool FindSynthetic(const std::wstring& name, cap::SyntheticCameraSpec* out);
bool IsSyntheticLost(const std::wstring& name);
void SetSynthetic(const std::vector<cap::SyntheticCameraSpec>& cameras);
std::vector<cap::SyntheticCameraSpec> GetSynthetic();
void SetSyntheticOpenError(const std::wstring& name, int code);
void SetSyntheticLost(const std::wstring& name, bool lost);
// Counts an Open of the named camera as begun (starting) and returns how many have begun.
int CountSyntheticOpen(const std::wstring& name, bool starting);
void SetSyntheticAudio(const std::vector<std::wstring>& names);

// Kept property values of a synthetic camera (made with defaults on first use).
bool GetKeptProperties(const std::wstring& name, cap::VideoProcAmpPropertyInfo* procAmp,
                       cap::CameraControlPropertyInfo* control);
void SetKeptProperties(const std::wstring& name, const cap::VideoProcAmpPropertyInfo& procAmp,
                       const cap::CameraControlPropertyInfo& control);

// "MJPEG" / "YUY2" / "RGB24" as a CameraFormat (kCameraFormatNone for others).
int FormatCode(const std::wstring& name);

}  // namespace camera_directory
