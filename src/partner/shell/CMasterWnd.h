// The main window: owner of the engine, the preview, every companion window and page panel. Created
// hidden by the application object; its one-shot start timer starts the engine's threads, waits for
// the first composed frame and shows the window at the size of the output orientation. Companions talk
// to it only through its messages (MasterWndMessages.h), and each message and timer reaches its
// handler through the window's table (CMessageRoutes): the window adds its own rows, each panel, the
// preview and the live-effect board theirs where they are made. Its code is split by concern into
// CMasterWnd.cpp (creation and start) and CMasterWnd_<concern>.cpp.
//
// Every companion slot below starts null and every use tests it first, so the window runs with any
// subset of them.
// Threads: the UI thread only; other threads only post to its handle.
#pragma once

#include <atomic>
#include <memory>

#include "core/SettingsRecords.h"
#include "duilib/CButtonUI.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/WindowImplBase.h"
#include "kit/CMessageRoutes.h"
#include "kit/CSkinnedWindow.h"
#include "models/EffectItem.h"
#include "win32/desktop.h"

class CMasterVideoWnd;
class CDisplayManager;
class ISorvelStreams;
class CSystemWnd;
class CSystemInfoManager;
class CTrayMenu;
class CGuideManager;
class CShowRecordTimer;
class CamTakePhotoWnd;
class FileExitCueWnd;
class CFileInformationWnd;
class CLiveEffectErrorWnd;
class CLiveEffectHotKeyWnd;
class CMessageBoxWnd;
class CDevManagerTab;
class CSubtitleTab;
class CBeautify;
class CSpecialEffectsWnd;
class CBrameGameWnd;
class CCancelGameWnd;
class CQRCodeWnd;

class CMasterWnd : public CSkinnedWindow {
 public:
  // Pop-up, clip, caption, system menu, minimise box; made hidden: the application shows it once
  // it is laid out.
  static constexpr DWORD kStyle = 0x96CA0000 & ~WS_VISIBLE;
  static constexpr SkinnedWindowKind kKind{L"MasterWnd.xml", L"CMasterWnd", kStyle, 0};
  CMasterWnd();
  // The orderly end of the process: exit marker, engine destroyed, companions deleted.
  ~CMasterWnd() override;

  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  void AddFonts(const wchar_t* fontName);
  void ApplyFont(const wchar_t* fontName);
  // The recording context menu at the record's click point (client pixels of this window), made
  // anew each time.
  void ShowRecordMenu(const DuiLib::TNotifyUI* record);
  // Window size, preview rectangle, left layouts and buttons for a width x height output.
  void ApplyOrientationLayout(int width, int height);
  // Client size by the output orientation, repaint, show; posts the first guide event.
  void ShowMainWindow();

  // The camera worker thread: commands posted as UWM_CAMERA_COMMAND run here in order, off the UI
  // thread, until UWM_WORKER_QUIT.
  static DWORD WorkerThreadProc(void* mainWindow);
  // One camera command (0 close, 1 open, 2 camera or format changed, 3 reopen); on the worker.
  int RunCameraCommand(int command);
  // The engine has a camera source.
  bool IsCameraOpen();
  // The thread that ran the last camera command, and how many have run (0 before the first).
  DWORD GetLastCommandThread() const { return m_lastCommandThread.load(); }
  int GetCommandsRun() const { return m_commandsRun.load(); }
  // How many output orientation changes the window has followed.
  int GetOrientationChanges() const { return m_orientationChanges; }
  int GetFocusesTaken() const { return m_focusesTaken; }
  // The last command the worker ran (-1 before the first).
  int GetLastCommand() const { return m_lastCommand.load(); }
  DWORD GetWorkerThreadId() const { return m_workerThreadId; }

  // The main window's quit paths.
  void OnCloseButton();
  // Saves and quits unless the beauty panel holds an unsaved preset; a session end (force) does
  // not wait for that question.
  void ExitApp(bool force = false);
  bool HasTrayIcon() const { return m_trayIconAdded; }
  CTrayMenu* GetTrayMenu() const { return m_trayMenu; }

  ISorvelStreams* GetStreams() const { return m_streams; }
  CSystemInfoManager* GetSystemInfo() const { return m_systemInfo; }
  CMasterVideoWnd* GetPreview() const { return m_preview.get(); }
  CDisplayManager* GetDisplayManager() const { return m_displayManager.get(); }
  // The small windows made hidden at start-up (null when one could not be made).
  CShowRecordTimer* GetRecordTimer() const { return m_recordTimer.get(); }
  CamTakePhotoWnd* GetCue() const { return m_cue.get(); }
  FileExitCueWnd* GetFileCue() const { return m_fileCue.get(); }
  CFileInformationWnd* GetFileInfo() const { return m_fileInfo.get(); }
  CLiveEffectErrorWnd* GetErrorTip() const { return m_errorTip.get(); }
  // Null until "specialEffBtn" first opens it.
  CLiveEffectHotKeyWnd* GetLiveEffectBoard() const { return m_liveEffectBoard.get(); }
  CMessageBoxWnd* GetMessageBox() const { return m_messageBox.get(); }
  // Each places its window about the centre of this window (the cue a step behind it) and shows it;
  // the caller sets the text first.
  void ShowCue();
  void ShowFileCue();
  void ShowBeautyErrorTip();
  // The slimming value the camera format makes room for: the beauty panel's, 0 without it.
  int SlimValue() const;
  // The recording tile's time and date under the pointer, topmost.
  void ShowFileInfo(const wchar_t* time, const wchar_t* date);
  // Null until the first guide request.
  CGuideManager* GetGuideManager() const { return m_guideManager.get(); }
  // The handler of UWM_START_GUIDE: the tour of one guide event bit; true when it started.
  bool StartGuide(unsigned eventBit, LPARAM lParam);
  CDevManagerTab* GetDevTab() const { return m_devTab; }
  CSubtitleTab* GetSubtitleTab() const { return m_subtitleTab; }
  CSystemWnd* GetSystemWnd() const { return m_systemWnd; }
  CBeautify* GetBeautify() const { return m_beautify; }
  CSpecialEffectsWnd* GetSpecialEffects() const { return m_specialEffects; }
  CBrameGameWnd* GetGameWnd() const { return m_gameWnd.get(); }
  CCancelGameWnd* GetCancelGameWnd() const { return m_cancelGame.get(); }
  bool IsGameLive() const { return m_gameLive; }
  bool IsGuidancePk() const { return m_guidancePk; }
  bool IsRecordingRunning() const { return m_recordingRunning; }
  // The number of the next game QR picture.
  int GetGameQrNumber() const { return m_gameQrNumber; }

  // Game live: the phone game through the partner game window, layout 10. Entering again (the option
  // clicked while selected) asks before leaving.
  void EnterGameLive();
  // keepLayout: the engine's layout mode is left as it is.
  void LeaveGameLive(bool keepLayout);
  void ShowGameWindow();
  void OnMoved();
  void OnFocused();
  void EnablePhoneAndLayoutButtons(bool enable);
  // The engine's layout is one of the game layouts (8 to 11).
  bool IsGameLayout();
  // The phone-game server anew, and its QR picture for the partner game window.
  void StartMobileGameServer();
  // UWM_GAME_QR_SHOW: the connected note for half a second, then the QR picture again.
  void ShowGameQr();
  // The assistant's rebroadcast started (region source in layout 7) or stopped.
  void OnRebroadcast(bool start);
  // The guidance PK: the composed output recorded while it lasts.
  void EnterGuidancePk();
  void LeaveGuidancePk();
  bool StartRecording();
  void StopRecording();
  // UWM_STREAMS_RECORDING_FAILED: the running recording's file refused a write and the engine ended
  // it; told as a recording that fails to start is told. A report of an earlier recording is news
  // of nothing.
  void OnRecordingFailed(WPARAM recording);
  // The PK's recording ends without the assistant: the PK flag cleared, the device tab told, a
  // running recording stopped, the overlay hidden, and the cue shown.
  void EndPkRecording(const wchar_t* cue);
  // The current audio input's name; empty without one.
  std::wstring GetAudioDeviceName();

  // Source states: each "on" makes the source the engine's priority source.
  void OnCameraState(WPARAM on, LPARAM);
  void OnGameStreamState(WPARAM on, LPARAM);
  void OnWindowCaptureState(WPARAM on, LPARAM);
  void OnGameWindowCaptureState(WPARAM on, LPARAM);
  void OnImageState(WPARAM on, LPARAM);
  // The game picker's choice: the engine opens that game (a display capture ends first).
  void CaptureChosenGame(WPARAM);
  // UWM_STREAMS_CAPTURE_SIZE: the stream's elements re-shaped to its capture size.
  void OnCaptureSize(WPARAM wParam, LPARAM lParam);
  // The error tip for a camera open result (0 shows nothing).
  void ShowCameraErrorText(int code);

  // The phone camera (source type 8), portrait output only: with showWindow the phone-camera window
  // comes up beside this window; the server starts unless it runs, and its QR picture is written
  // and shown. A server that cannot start or gives no port in time leaves the flag clear and the
  // window without a picture.
  void StartPhoneCameraServer(bool showWindow);
  // The phone server of the current source type runs: starts are skipped while it is set. The game
  // flow sets and clears it as well.
  bool IsPhoneServerStarted() const { return m_phoneServerStarted; }
  // The number the next phone-camera QR picture gets (0 before the first).
  int GetPhoneQrNumber() const { return m_phoneQrNumber; }
  // Null when the window could not be made.
  CQRCodeWnd* GetQRCodeWnd() const { return m_qrCodeWnd.get(); }
  // UWM_STREAMS_RTMP_STREAM_BEGIN and UWM_STREAMS_RTMP_STREAM_END: a phone's pictures came or stopped.
  void OnRtmpStreamBegin();
  void OnRtmpStreamEnd();
  // UWM_STREAMS_RTMP_SOURCE_STATE.
  void OnRtmpSourceState(WPARAM on, LPARAM);

 protected:
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  virtual void OnSelectChanged(DuiLib::TNotifyUI& msg);

 private:
  // The window's own rows of its message and timer table, by concern.
  void AddRoutes();
  void AddStartRoutes();
  void AddCameraRoutes();
  void AddShutdownRoutes();
  void AddControlRoutes();
  void AddCueRoutes();
  void AddCaptureRoutes();
  void AddSourceStateRoutes();
  void AddPhoneRoutes();
  void AddPhoneTimers();
  void AddGameLiveRoutes();
  void AddLayoutRoutes();
  void AddReportRoutes();
  void AddEffectRoutes();
  void AddSharedRoutes();
  // Creation steps: the preview, engine and device tables; the page panels; the companion windows.
  void CreatePreviewAndEngine();
  void SetUpPanels();
  void CreateCompanionWindows();
  // Shutdown steps: the state kept for the next start; the engine's work stopped; the engine
  // destroyed; the companions deleted.
  void SaveStateOnExit();
  void StopEngineWork();
  void DestroyEngine();
  void DeleteCompanions();
  // UWM_STREAMS_SCREEN_CAPTURE_STATE: the region source became the priority source, or it ended.
  void OnScreenCaptureState(WPARAM on, LPARAM);
  void OnRecordTimerTick();
  void AddTrayIcon();
  LRESULT OnTrayNotify(UINT msg, WPARAM id, LPARAM mouseMessage);
  void StartWorkerThread();
  void StopWorkerThread();
  void RegisterDeviceNotify();
  void UnregisterDeviceNotify();
  void OnDeviceChange(WPARAM event, LPARAM header);
  void SelectPage(int page, int marker);
  void OnHideButton();
  void OnShowButton();
  void OnOpenCameraButton();
  void ShowSettingsWindow();
  void HideSubtitlePalette();
  void HideDisplayManager();
  void ShowDisplayManager();
  void ShowLiveEffectErrorTip();
  void FindControls();
  void StyleLeftOptions();
  void CreateChildWindows();
  void CreateSmallWindows();
  void DestroySmallWindows();
  void ShowCueWindow(HWND cue, int left);
  void AskDeleteEffect(int category);
  void ShowGpuTooWeakTip(int glVersion);
  // The main window's rectangle centre, integer halves.
  POINT Centre() const;
  void RegisterAudioNotify();
  bool LoadCameraConfig();
  void SetFaceKitPaths();
  void OnTimer(UINT_PTR id, LPARAM lParam);
  void RunStartSequence();
  void OnOrientationChanged(LPARAM landscape);
  // The region chosen with the capture-area windows (wParam 1, lParam a screen RECT), or cancelled.
  void OnCaptureAreaSelected(WPARAM chosen, LPARAM rect);
  // A monitor or a window chosen in the capture pickers: the engine opens its source (a monitor
  // capture first ends a game capture).
  void StartScreenCapture(unsigned monitorIndex);
  void StartWindowCapture(HWND window);
  // The region-capture option: on, a new region is chosen; off, the region capture ends.
  void OnScreenCaptureOption(bool on);
  // A device arrival or removal changed the camera count: tables and combos anew, camera untouched.
  void RefreshCameraLists(bool removal);
  // The output picture as a file of the snapshot folder.
  void OnTakePhoto();
  // Makes the hot-key board at the first use, then shows or hides it.
  void OnLiveEffectButton();
  void ApplyMediaVolume();
  void QuitRequest();
  // The companions the ways to quit hide before the loop ends.
  void HidePhoneCameraWindow();
  void HideGameWindow();
  void HideCuesAndSettings();
  // The effect box was dragged: the overlay follows it.
  void OnEffectBoxMoved(const wchar_t* name, LPARAM packedPoint);
  // An element was moved in the preview: the pages that keep positions store them.
  void OnEffectMoved(const wchar_t* name);
  // UWM_MOVE_WIDGET: the widget at that index to the point, and the positions stored.
  void OnMoveWidget(int index, const POINT* point);
  // UWM_EFFECT_LIST_REFRESH: the pages of the category take its store update, then its list is
  // written back.
  void RefreshEffectStore(EffectCategory category);
  // UWM_EFFECT_LIST_RELOAD: the category's list is written as it stands in memory (an effect
  // removed from it is gone from the file too), and the page that shows it is built anew.
  void ReloadEffectList(EffectCategory category);
  // The output size the settings window keeps: camera.json.
  SIZE GetCameraSize() const;
  void CreateSystemInfoManager();
  void SendLayoutReport();
  // The partner game started or ended (the engine's relay of the assistant's queue messages): the
  // picture's orientation, the compose thread and the capture controls give way to the game.
  void OnGameStart();
  void OnGameEnd();
  // UWM_GUIDANCE_MODE: the device tab and the window into or out of guidance mode, once per change.
  void SetGuidanceMode(WPARAM on, LPARAM);
  void ApplyGuidanceMode(bool on);
  void SetGuidanceControlsVisible(bool visible);
  void SendFaceInfo();
  void CreateGameWindows();
  void CheckDiskSpace();
  void OnGameQrTick();
  void SendHeartbeat();
  void UpdateStatusBar();
  void SendSystemInfo();
  // The phone-camera window topmost, its right edge at this window's left, `below` pixels under
  // this window's top.
  void ShowPhoneCameraWindow(int below);

  // Named controls of "MasterWnd.xml", looked up once in InitWindow.
  DuiLib::CButtonUI* m_btnClose = nullptr;
  DuiLib::CButtonUI* m_btnMin = nullptr;
  DuiLib::CButtonUI* m_btnSet = nullptr;
  DuiLib::CButtonUI* m_hideBtn = nullptr;
  DuiLib::CButtonUI* m_showBtn = nullptr;
  DuiLib::CButtonUI* m_openCamBtn = nullptr;
  DuiLib::CButtonUI* m_takePhotoBtn = nullptr;
  DuiLib::COptionUI* m_screenCaptureBtn = nullptr;
  DuiLib::CButtonUI* m_specialEffBtn = nullptr;
  DuiLib::CButtonUI* m_frameManagerBtn = nullptr;
  DuiLib::COptionUI* m_gameOpt = nullptr;
  DuiLib::CButtonUI* m_qrcodeBtn = nullptr;
  DuiLib::CButtonUI* m_hideGameBtn = nullptr;
  DuiLib::CButtonUI* m_showGameBtn = nullptr;
  DuiLib::CLabelUI* m_systemLabel = nullptr;
  DuiLib::CLabelUI* m_kinmateLabel = nullptr;
  DuiLib::CLabelUI* m_zhushouLabel = nullptr;
  DuiLib::CLabelUI* m_resolutionLabel = nullptr;
  DuiLib::CControlUI* m_leftFuncUIVerticalLayout = nullptr;
  DuiLib::CControlUI* m_leftFuncUITitle0VerticalLayout = nullptr;
  DuiLib::CControlUI* m_leftFuncUIBtnAreaHorizontalLayout = nullptr;
  DuiLib::CControlUI* m_leftFuncUIVideoHorizontalLayout = nullptr;
  DuiLib::CControlUI* m_leftFuncUIVideoBtnAreaHorizontalLayout = nullptr;

  // Each message and timer id to its handler.
  CMessageRoutes m_routes;

  // Companions.
  CTrayMenu* m_trayMenu = nullptr;
  HWND m_trayMenuHwnd = nullptr;
  CSystemWnd* m_systemWnd = nullptr;
  // The device page, made by the skin builder and owned by the control tree.
  CDevManagerTab* m_devTab = nullptr;
  CSubtitleTab* m_subtitleTab = nullptr;  // owned by the page tab
  // The beauty panel, made by the skin builder and owned by the control tree.
  CBeautify* m_beautify = nullptr;
  // The special-effects panel, made by the skin builder and owned by the control tree.
  CSpecialEffectsWnd* m_specialEffects = nullptr;
  int m_faceKitWaits = 0;
  CSystemInfoManager* m_systemInfo = nullptr;
  std::unique_ptr<CMasterVideoWnd> m_preview;
  std::unique_ptr<CDisplayManager> m_displayManager;
  std::unique_ptr<CGuideManager> m_guideManager;
  std::unique_ptr<CShowRecordTimer> m_recordTimer;
  std::unique_ptr<CamTakePhotoWnd> m_cue;
  std::unique_ptr<FileExitCueWnd> m_fileCue;
  std::unique_ptr<CFileInformationWnd> m_fileInfo;
  std::unique_ptr<CLiveEffectErrorWnd> m_errorTip;
  std::unique_ptr<CLiveEffectHotKeyWnd> m_liveEffectBoard;
  std::unique_ptr<CMessageBoxWnd> m_messageBox;  // made on the first guide request
  std::unique_ptr<CBrameGameWnd> m_gameWnd;
  std::unique_ptr<CCancelGameWnd> m_cancelGame;  // the game-live leave confirmation
  std::unique_ptr<CQRCodeWnd> m_qrCodeWnd;       // the phone-camera window, made hidden at start-up
  ISorvelStreams* m_streams = nullptr;

  HDEVNOTIFY m_deviceNotify = nullptr;
  HPOWERNOTIFY m_powerNotify = nullptr;
  bool m_trayIconAdded = false;  // a tray host took the icon

  DWORD m_workerThreadId = 0;  // the camera worker thread, when it exists
  HANDLE m_workerThread = nullptr;
  std::atomic<DWORD> m_lastCommandThread{0};
  std::atomic<int> m_commandsRun{0};
  std::atomic<int> m_lastCommand{-1};
  int m_orientationChanges = 0;
  int m_focusesTaken = 0;
  WPARAM m_guidanceMode = 0;  // the last value of UWM_GUIDANCE_MODE
  bool m_gameLive = false;
  bool m_guidancePk = false;
  bool m_recordingRunning = false;   // the last StartRecording's result
  uint32_t m_recordingsStarted = 0;  // the engine's recordings that started; the last is the running one
  int m_mediaVolume = 40;
  bool m_mediaVolumeEnabled = false;
  MediaVolumeSettings m_mediaVolumes{};
  bool m_started = false;  // the start sequence ran
  // Filled at creation from the system-information manager.
  wchar_t m_osName[MAX_PATH] = {};
  wchar_t m_cpuName[MAX_PATH] = {};
  wchar_t m_versionText[MAX_PATH] = {};
  int m_systemCpuUsage = 0;
  int m_ownCpuUsage = 0;
  int32_t m_heartbeat = 0;  // the payload of the last heartbeat report
  // The phone flows: the server of the current source type runs; the numbers of the next phone and
  // game QR pictures; the 100 ms ticks of timer kTimerGameQr.
  bool m_phoneServerStarted = false;
  int32_t m_phoneQrNumber = 0;
  int32_t m_gameQrNumber = 0;
  int32_t m_qrTicks = 0;
};
