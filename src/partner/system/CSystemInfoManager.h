// The desktop application's collector of machine and process facts, its reports to the assistant
// (5002 system information, 5003 lens-feed type), and the small system services the main window
// calls: guard program start, process priority, status-line texts, status timers, recording and
// snapshot paths, layout points and the engine reset at exit.
//
// Threads: the user-interface thread only (constructor, main-window timers, destructor). The load
// samples and the camera snapshot flag are process-wide and unguarded.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/CPropertyPagesSettings.h"
#include "core/CameraPropertyValue.h"
#include "win32/base.h"

class CUrlDownloader;
class ISorvelStreams;

struct RecordPreset {
  int32_t width;
  int32_t height;
  int32_t fps;
  uint64_t videoBitRate;
  uint64_t audioBitRate;
  int32_t keyInterval;
};

class CSystemInfoManager {
 public:
  static constexpr int kTextChars = 100;
  static constexpr int kPathChars = 1024;
  static constexpr int kLayoutPointCount = 7;

  explicit CSystemInfoManager(HWND mainWindow);
  virtual ~CSystemInfoManager();
  CSystemInfoManager(const CSystemInfoManager&) = delete;
  CSystemInfoManager& operator=(const CSystemInfoManager&) = delete;

  void SetStreams(ISorvelStreams* engine);

  // ---- facts and measures --------------------------------------------------------------------
  const wchar_t* GetOsName() const { return m_osText; }
  const wchar_t* GetCpuName() const { return m_cpuText; }
  // Peak resident size of this process in MiB; -1 when it cannot be read.
  int GetProcessMemoryMB();
  // Load of this process in percent of the whole machine since the previous call; 0 on the first.
  int GetOwnCpuUsage();
  // Load of the whole machine in percent since the previous call; -1 when no time passed (the first call).
  int GetSystemCpuUsage();
  // Size and free space in MiB of the disk that holds the recordings folder; both untouched when the
  // query fails.
  void GetDiskSpaceMB(uint64_t& totalMB, uint64_t& freeMB);
  // "a.b.c.d" of the module's file version (null: the running executable); false, out untouched,
  // when the module has none.
  bool GetFileVersionText(char out[32], const char* modulePath);
  // Takes the current camera's property values once per process.
  void ReadCameraProperties();

  // ---- reports to the assistant --------------------------------------------------------------
  void SendSystemInfo(int ownCpuPercent, const wchar_t* versionText, const wchar_t* filterShowName, bool filterFound,
                      bool newFaceShaping);
  void SendLensfeedType();
  // The report text SendSystemInfo would send now (without the terminator); empty without an engine.
  std::string BuildSystemInfo(int ownCpuPercent, const wchar_t* versionText, const wchar_t* filterShowName,
                              bool filterFound, bool newFaceShaping);

  // ---- processes -----------------------------------------------------------------------------
  // Starts the guard program (the edition word + "Daemon", beside the executable) watching the
  // assistant named assistantName beside the executable; false when the guard is missing.
  bool StartGuardDaemon(const wchar_t* assistantName);
  // Gives the running process `name` the high priority class; false when it is not running or the
  // system refuses.
  bool SetpProcessPriority(const wchar_t* name);
  bool FindProcess(const wchar_t* exeName, PROCESSENTRY32W* entry);
  // A cached handle while the process runs; null when it is not running.
  HANDLE OpenProcessByName(const wchar_t* exeName);
  // Load of the running process `name` since the previous call; 0 when it cannot be read.
  int GetProcessCpuUsage(const wchar_t* name);

  // ---- desktop -------------------------------------------------------------------------------
  bool QueryCompositionOff();
  bool IsCompositionOff() const { return m_compositionOff; }
  void EnableAeroMode(bool on);
  bool IsDesktopLocked();

  // ---- status line and timers ----------------------------------------------------------------
  SIZE GetOutputSize();
  void GetStatusTexts(int& systemLoad, wchar_t systemText[kTextChars], int& ownLoad, wchar_t ownText[kTextChars],
                      wchar_t assistantText[kTextChars], wchar_t outputText[kTextChars]);
  void StartStatusTimers();
  void KillTimers();

  // ---- recordings and snapshots --------------------------------------------------------------
  void GetRecordParams(wchar_t videoPath[kPathChars], wchar_t thumbnailPath[kPathChars], int& width, int& height,
                       int& thumbnailWidth, int& thumbnailHeight, uint64_t& videoBitRate, uint64_t& audioBitRate,
                       int& keyInterval);
  void GetSnapshotPath(wchar_t path[kPathChars], int& width, int& height);

  // ---- layout points -------------------------------------------------------------------------
  // Orientation 1: the portrait window's list; any other value the landscape one.
  std::vector<POINT> GetLayoutPoints(int orientation) const;
  int GetLayoutPointCount() const { return kLayoutPointCount; }

  void ResetEngineOnExit();

  // ---- effect lists --------------------------------------------------------------------------
  // Starts the once-per-run refresh of the fifteen store lists from the resource server (nothing
  // when it was started before): each arriving list replaces its file in "EffectList", then the
  // main window gets UWM_EFFECT_LISTS_UPDATED, also when every list failed.
  void StartEffectListUpdate();
  // Ends a running refresh at once (the transfer under way is aborted, the lists not yet fetched
  // stay as they are and nothing is posted) and waits for the thread. The UI thread.
  void StopEffectListUpdate();

  const std::vector<RecordPreset>& GetRecordPresets() const { return m_recordPresets; }

 private:
  void InitRecordPresets();
  void ReadOsAndCpuInfo();
  void InitLayoutPoints();
  void ReadGpuInfo();
  // The refresh thread's body.
  void UpdateEffectLists();

  ISorvelStreams* m_engine = nullptr;
  HWND m_mainWindow = nullptr;
  wchar_t m_osText[MAX_PATH] = {};
  wchar_t m_cpuText[MAX_PATH] = {};
  bool m_isWindows7 = false;
  bool m_firstReportPending = true;
  std::vector<POINT> m_layoutPoints[2];
  bool m_compositionOff = false;
  std::vector<RecordPreset> m_recordPresets;
  std::map<std::wstring, HANDLE> m_processHandles;
  wchar_t m_systemMemoryText[kTextChars] = {};
  wchar_t m_videoMemoryText[kTextChars] = {};
  wchar_t m_sharedMemoryText[kTextChars] = {};
  wchar_t m_adapterName[MAX_PATH] = {};
  wchar_t m_outputCountText[kTextChars] = {};
  CameraPropertyValue m_procAmpValues[10] = {};
  CameraPropertyValue m_cameraControlValues[7] = {};
  CPropertyPagesSettings m_propertyPages;

  // The list refresh: the thread (joinable once started, so it runs once per object), its stop
  // flag, and its running downloader under m_updateLock for StopEffectListUpdate to abort.
  std::thread m_updateThread;
  bool m_updateStarted = false;
  std::atomic<bool> m_updateStop{false};
  std::mutex m_updateLock;
  CUrlDownloader* m_updateDownloader = nullptr;
};
