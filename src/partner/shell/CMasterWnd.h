// The main window: owner of the engine, the preview, every companion window and page panel. Created
// hidden by the application object; its one-shot start timer starts the engine's threads, waits for
// the first composed frame and shows the window at the size of the output orientation. Companion
// windows talk to it only through its messages (MasterWndMessages.h), and each message and timer
// reaches its handler through the window's table (CMessageRoutes): the window adds its own rows, each
// panel, the preview, the live-effect board, the phone flows (CPhoneCamera) and game live (CGameLive)
// theirs where they are made. The phone flows and game live reach the window, and each other, only
// through the host interfaces it implements for them (IPhoneCameraHost, IGameLiveHost). Its code is
// split by concern into CMasterWnd.cpp (creation and start) and CMasterWnd_<concern>.cpp.
//
// Every companion slot below starts null and every use tests it first, so the window runs with any
// subset of them. The phone flows and game live live as long as the window; their windows may be null.
// Threads: the UI thread only; other threads only post to its handle.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/SettingsRecords.h"
#include "duilib/CButtonUI.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/WindowImplBase.h"
#include "kit/CMessageRoutes.h"
#include "kit/CSkinnedWindow.h"
#include "models/EffectItem.h"
#include "shell/CGameLive.h"
#include "shell/CPhoneCamera.h"
#include "shell/IGameLiveHost.h"
#include "shell/IPhoneCameraHost.h"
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

class CMasterWnd : public CSkinnedWindow, public IGameLiveHost, public IPhoneCameraHost {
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
  // The table from each message and timer id to its handler, as the window and its companions
  // filled it.
  const CMessageRoutes& GetRoutes() const { return m_routes; }
  CTrayMenu* GetTrayMenu() const { return m_trayMenu; }

  ISorvelStreams* GetStreams() const { return m_streams; }
  CSystemInfoManager* GetSystemInfo() const override { return m_systemInfo; }
  CMasterVideoWnd* GetPreview() const override { return m_preview.get(); }
  CDisplayManager* GetDisplayManager() const override { return m_displayManager.get(); }
  // The small windows made hidden at start-up (null when one could not be made).
  CShowRecordTimer* GetRecordTimer() const override { return m_recordTimer.get(); }
  CamTakePhotoWnd* GetCue() const override { return m_cue.get(); }
  FileExitCueWnd* GetFileCue() const { return m_fileCue.get(); }
  CFileInformationWnd* GetFileInfo() const { return m_fileInfo.get(); }
  CLiveEffectErrorWnd* GetErrorTip() const { return m_errorTip.get(); }
  // Null until "specialEffBtn" first opens it.
  CLiveEffectHotKeyWnd* GetLiveEffectBoard() const { return m_liveEffectBoard.get(); }
  CMessageBoxWnd* GetMessageBox() const { return m_messageBox.get(); }
  // Each places its window about the centre of this window (the cue a step behind it) and shows it;
  // the caller sets the text first.
  void ShowCue() override;
  void ShowFileCue();
  void ShowBeautyErrorTip();
  // The slimming value the camera format makes room for: the beauty panel's, 0 without it.
  int SlimValue() const override;
  // The recording tile's time and date under the pointer, topmost.
  void ShowFileInfo(const wchar_t* time, const wchar_t* date);
  // Null until the first guide request.
  CGuideManager* GetGuideManager() const { return m_guideManager.get(); }
  // The handler of UWM_START_GUIDE: the tour of one guide event bit; true when it started.
  bool StartGuide(unsigned eventBit, LPARAM lParam);
  CDevManagerTab* GetDevTab() const override { return m_devTab; }
  CSubtitleTab* GetSubtitleTab() const { return m_subtitleTab; }
  CSystemWnd* GetSystemWnd() const override { return m_systemWnd; }
  CBeautify* GetBeautify() const override { return m_beautify; }
  CSpecialEffectsWnd* GetSpecialEffects() const { return m_specialEffects; }
  // The page of the device tab, as its option selects it (the beauty option unselected).
  void SelectDevicePage() override;
  // The output size the settings window keeps: camera.json.
  SIZE GetCameraSize() const override;
  // The main window's rectangle centre, integer halves.
  POINT Centre() const override;

  // Game live, the partner game, the rebroadcast, guidance mode and the guidance PK with its
  // recording belong to the game-live companion; the phone camera's and the phone game's server and
  // QR pictures to the phone companion. Both live as long as this window; their windows are made
  // with the other companions and may be null.
  CGameLive& GetGameLive() { return m_gameLive; }
  CBrameGameWnd* GetGameWnd() const override { return m_gameLive.GetGameWnd(); }
  CCancelGameWnd* GetCancelGameWnd() const { return m_gameLive.GetCancelGameWnd(); }
  bool IsGameLive() const override { return m_gameLive.IsGameLive(); }
  bool IsGuidancePk() const { return m_gameLive.IsGuidancePk(); }
  bool IsRecordingRunning() const { return m_gameLive.IsRecordingRunning(); }
  void EnterGameLive() { m_gameLive.EnterGameLive(); }
  void LeaveGameLive(bool keepLayout) { m_gameLive.LeaveGameLive(keepLayout); }
  void ShowGameWindow() { m_gameLive.ShowGameWindow(); }
  void EnablePhoneAndLayoutButtons(bool enable) { m_gameLive.EnablePhoneAndLayoutButtons(enable); }
  bool IsGameLayout() { return m_gameLive.IsGameLayout(); }
  void OnRebroadcast(bool start) { m_gameLive.OnRebroadcast(start); }
  void EnterGuidancePk() { m_gameLive.EnterGuidancePk(); }
  void LeaveGuidancePk() { m_gameLive.LeaveGuidancePk(); }
  bool StartRecording() { return m_gameLive.StartRecording(); }
  void StopRecording() { m_gameLive.StopRecording(); }
  std::wstring GetAudioDeviceName() { return CGameLive::GetAudioDeviceName(); }
  void StartPhoneCameraServer(bool showWindow) { m_phoneCamera.StartPhoneCameraServer(showWindow); }
  void StartMobileGameServer() override { m_phoneCamera.StartMobileGameServer(); }
  void ShowGameQr() { m_phoneCamera.ShowGameQr(); }
  void OnRtmpStreamBegin() { m_phoneCamera.OnRtmpStreamBegin(); }
  void OnRtmpStreamEnd() { m_phoneCamera.OnRtmpStreamEnd(); }
  void OnRtmpSourceState(WPARAM on, LPARAM l) { m_phoneCamera.OnRtmpSourceState(on, l); }
  bool IsPhoneServerStarted() const { return m_phoneCamera.IsServerStarted(); }
  int GetPhoneQrNumber() const { return m_phoneCamera.GetPhoneQrNumber(); }
  int GetGameQrNumber() const { return m_phoneCamera.GetGameQrNumber(); }
  CQRCodeWnd* GetQRCodeWnd() const override { return m_phoneCamera.GetWindow(); }

  // WM_MOVE and WM_SETFOCUS.
  void OnMoved();
  void OnFocused();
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

 protected:
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  virtual void OnSelectChanged(DuiLib::TNotifyUI& msg);

 private:
  // The host interfaces' rest: the window's handle and skin, and the phone flows game live ends.
  HWND MainHwnd() const override { return m_hWnd; }
  const DuiLib::CPaintManagerUI& MainControls() const override { return m_PaintManager; }
  void StopPhoneServer() override { m_phoneCamera.StopServer(); }
  void StopGameQr() override { m_phoneCamera.StopGameQr(); }
  void StopPhoneQrTimers() override { m_phoneCamera.StopQrTimers(); }
  void PhoneStepAsideForGuidance() override { m_phoneCamera.StepAsideForGuidance(); }

  // The window's own rows of its message and timer table, by concern.
  void AddRoutes();
  void AddStartRoutes();
  void AddCameraRoutes();
  void AddShutdownRoutes();
  void AddControlRoutes();
  void AddCueRoutes();
  void AddCaptureRoutes();
  void AddSourceStateRoutes();
  void AddLayoutRoutes();
  void AddReportRoutes();
  void AddEffectRoutes();
  void AddSharedRoutes();
  // Creation steps: the preview, engine and device tables; the page panels; the companion windows;
  // the phone flows and game live.
  void CreatePreviewAndEngine();
  void SetUpPanels();
  void CreateCompanionWindows();
  void CreateModeCompanions();
  // Shutdown steps: the state kept for the next start; the engine's work stopped; the engine
  // destroyed; the companions deleted.
  void SaveStateOnExit();
  void StopEngineWork();
  void DestroyEngine();
  void DeleteCompanions();
  // UWM_STREAMS_SCREEN_CAPTURE_STATE: the region source became the priority source, or it ended.
  void OnScreenCaptureState(WPARAM on, LPARAM);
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
  void CreateSystemInfoManager();
  void SendLayoutReport();
  void OnGameStart() { m_gameLive.OnGameStart(); }
  void OnGameEnd() { m_gameLive.OnGameEnd(); }
  void SetGuidanceMode(WPARAM on, LPARAM l) { m_gameLive.SetGuidanceMode(on, l); }
  void ApplyGuidanceMode(bool on) { m_gameLive.ApplyGuidanceMode(on); }
  void SetGuidanceControlsVisible(bool visible) { m_gameLive.SetGuidanceControlsVisible(visible); }
  void SendHeartbeat();
  void UpdateStatusBar();
  void SendSystemInfo();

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
  // The phone flows with the phone-camera window; game live with the partner game window and the
  // leave confirmation.
  CPhoneCamera m_phoneCamera{*this};
  CGameLive m_gameLive{*this};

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
};
