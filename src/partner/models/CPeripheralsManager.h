// The desktop application's one owner of the device tables: the cameras and audio input devices the
// engine lists, the current camera's format list as the output-size combo shows it, the choice of
// the current and the recommended format, and the camera configuration handed to the engine. It
// never opens a camera; it asks the engine five queries (camera list, audio inputs, the two format
// tables, the layout mode).
//
// Threads: the user-interface thread, and the main window's worker thread for GetCameraConfig. Every
// operation takes the object's lock, so the worker never reads a table while the other thread
// rebuilds it; texts are handed out as copies.
#pragma once

#include <string>
#include <vector>

#include "partner_streams/CameraConfigs.h"
#include "partner_streams/ISorvelStreams.h"
#include "utils/CCriticalSectionLock.h"
#include "win32/base.h"

class CPeripheralsManager {
 public:
  static constexpr int kMaxDevices = 64;
  static constexpr int kNameCapacity = 256;
  static constexpr int kSizeClasses = 6;
  static constexpr int kPreferredSizes = 5;
  // The candidates one format group may record while the list is built; further ones are ignored.
  static constexpr int kMaxGroupCandidates = 256;
  // Marks the recommended entry of the format list; its first character is what searches look for.
  static constexpr wchar_t kRecommendedLabel[] = L"推荐使用";

  struct FormatEntry {
    int fps;
    wchar_t text[kNameCapacity];
  };
  struct PreferredSizeList {
    SIZE sizes[kPreferredSizes];
  };

  // Made on first use; DestroyInstance deletes it (the main window's destructor).
  static CPeripheralsManager* GetInstance();
  static void DestroyInstance();

  virtual ~CPeripheralsManager() = default;
  CPeripheralsManager(const CPeripheralsManager&) = delete;
  CPeripheralsManager& operator=(const CPeripheralsManager&) = delete;

  void SetStreams(ISorvelStreams* engine);
  void SetOwnerWindow(HWND window);
  // RefreshCameras, UpdateCurrentCameraId, RefreshAudioDevices.
  void Init();

  // Lists the cameras again; the remembered camera stays current when it is still there, else row 0.
  void RefreshCameras();
  // On a camera arrival or removal: follows the remembered camera to its new row, or marks it gone;
  // true when the number of cameras changed (the caller then calls RefreshCameras).
  bool CameraListChanged();
  void OffsetCameraIndex(int delta);
  void SelectCamera(int row);
  int FindCamera(const wchar_t* deviceId);
  bool IsCameraChanged();
  void UpdateCurrentCameraId();
  bool IsRememberedCameraPresent();
  int GetCameraCount();
  int GetCurrentCameraIndex();
  // "" outside [0, count).
  std::wstring GetCameraName(int row);
  // False unless there is a camera and a format list; then a negative current camera and format
  // become 0 and the current camera's name (or format entry's text) is copied, cut to 259.
  bool GetCurrentCameraName(wchar_t out[MAX_PATH]);
  bool GetCurrentFormatName(wchar_t out[MAX_PATH]);

  int GetFormatCount();
  int GetCurrentFormatIndex();
  void SetCurrentFormatIndex(int position);
  // "" outside the list.
  std::wstring GetFormatText(int position);

  bool IsListRefreshed();
  void SetListRefreshed(bool refreshed);
  bool IsCameraGone();
  void SetCameraGone(bool gone);

  // Keeps the output size and rate, picks the size class from the size and rebuilds the format list.
  void SetOutputSize(int width, int height, int fps);
  static int GetSizeClass(int width, int height);
  void SetSizeClass(int sizeClass);
  void RebuildFormats();
  void BuildFormatList();
  // The position of the best entry at least as large as the wanted size, relabelled as the
  // recommended one; -1 when nothing fits (no text changes then).
  int ChooseFormat(int wantedWidth, int wantedHeight);
  // The current camera and format as the engine's camera record; false (number -1) without a camera
  // or format list.
  bool GetCameraConfig(CameraConfigs& config);

  void RefreshAudioDevices();
  int GetAudioDeviceCount();
  int GetCurrentAudioIndex();
  // "" outside [0, audio count).
  std::wstring GetAudioDeviceName(int row);

 protected:
  CPeripheralsManager();

 private:
  // A format entry's text split at its first blank: the format name before it, "WxH" after it.
  struct ParsedEntry {
    std::wstring format;
    int width = 0;
    int height = 0;
    bool hasBlank = false;
  };
  static ParsedEntry ParseEntry(const wchar_t* text);
  std::wstring DeviceId(int row) const;
  void ClampCurrent();

  CCriticalSectionLock m_lock;
  ISorvelStreams* m_engine = nullptr;
  HWND m_ownerWindow = nullptr;
  int m_cameraCount = 0;
  wchar_t m_cameraNames[kMaxDevices][kNameCapacity] = {};
  wchar_t m_cameraIds[kMaxDevices][kNameCapacity] = {};
  int m_deviceValues[kMaxDevices];
  std::wstring m_rememberedId;
  bool m_listRefreshed = false;
  bool m_cameraGone = false;
  int m_currentCamera = -1;
  std::vector<FormatEntry> m_formats;
  int m_currentFormat = -1;
  int m_audioCount = 0;
  wchar_t m_audioNames[kMaxDevices][kNameCapacity] = {};
  int m_currentAudio = -1;
  int m_outputWidth = 1280;
  int m_outputHeight = 720;
  int m_outputFps = 15;
  PreferredSizeList m_preferred[kSizeClasses];
  int m_sizeClass = 0;
};
