// The main window: owner of the engine, the preview and (as their issues land) every companion
// window and page panel. Created hidden by the application object; its one-shot start timer starts
// the engine's threads, waits for the first composed frame and shows the window at the size of the
// output orientation. Companions talk to it only through its messages (MasterWndMessages.h).
//
// Every companion slot below starts null and every use tests it first, so the window runs with any
// subset of them.
// Threads: the UI thread only; other threads only post to its handle.
#pragma once

#include <memory>

#include "SettingsRecords.h"
#include "duilib/CButtonUI.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/WindowImplBase.h"

class CMasterVideoWnd;
class CDisplayManager;
class ISorvelStreams;
class CSystemWnd;
class CSystemInfoManager;

class CMasterWnd : public DuiLib::WindowImplBase {
 public:
  CMasterWnd();
  // The orderly end of the process: exit marker, engine destroyed, companions deleted.
  ~CMasterWnd() override;

  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  void AddFonts(const wchar_t* fontName);
  void ApplyFont(const wchar_t* fontName);
  // Window size, preview rectangle, left layouts and buttons for a width x height output.
  void ApplyOrientationLayout(int width, int height);
  // Client size by the output orientation, repaint, show; posts the first guide event.
  void ShowMainWindow();

  ISorvelStreams* GetStreams() const { return m_streams; }
  CSystemInfoManager* GetSystemInfo() const { return m_systemInfo; }
  CMasterVideoWnd* GetPreview() const { return m_preview.get(); }
  CDisplayManager* GetDisplayManager() const { return m_displayManager.get(); }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CMasterWnd"; }
  DuiLib::CDuiString GetSkinFolder() override { return L"Skin"; }
  DuiLib::CDuiString GetSkinFile() override { return L"MasterWnd.xml"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  void FindControls();
  void StyleLeftOptions();
  void CreateChildWindows();
  void RegisterAudioNotify();
  bool LoadCameraConfig();
  void SetFaceKitPaths();
  void OnTimer(UINT_PTR id, LPARAM lParam);
  void RunStartSequence();
  void OnOrientationChanged(LPARAM landscape);
  void ApplyMediaVolume();
  void QuitRequest();
  // The effect box was dragged: the overlay follows it.
  void OnEffectBoxMoved(const wchar_t* name, LPARAM packedPoint);
  // The output size the settings window keeps: camera.json.
  SIZE GetCameraSize() const;
  void CreateSystemInfoManager();
  void SendLayoutReport();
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

  // Companions. Slots of later issues stay null until those land.
  CSystemWnd* m_systemWnd = nullptr;
  CSystemInfoManager* m_systemInfo = nullptr;
  std::unique_ptr<CMasterVideoWnd> m_preview;
  std::unique_ptr<CDisplayManager> m_displayManager;
  ISorvelStreams* m_streams = nullptr;

  DWORD m_workerThreadId = 0;  // the camera worker thread, when it exists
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
