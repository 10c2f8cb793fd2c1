#include "shell/CMasterWnd.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "beauty/CBeautify.h"
#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "devices/CBrameGameWnd.h"
#include "devices/CCancelGameWnd.h"
#include "devices/CDevManagerTab.h"
#include "devices/CQRCodeWnd.h"
#include "duilib/CContainerUI.h"
#include "duilib/CProgressUI.h"
#include "duilib/CTabLayoutUI.h"
#include "edition.h"
#include "effects/CLiveEffectHotKeyWnd.h"
#include "effects/CLiveEffectPlayer.h"
#include "effects/CSpecialEffectsWnd.h"
#include "effects/CSubtitleTab.h"
#include "kit/GuideEvents.h"
#include "kit/MasterWndMessages.h"
#include "log.h"
#include "models/CEffectsDepository.h"
#include "models/CPeripheralsManager.h"
#include "models/CameraJsonFile.h"
#include "models/PhoneServer.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "protocol/QueueMessages.h"
#include "shell/CDisplayManager.h"
#include "shell/CFileInformationWnd.h"
#include "shell/CGuideManager.h"
#include "shell/CLiveEffectErrorWnd.h"
#include "shell/CMasterVideoWnd.h"
#include "shell/CMessageBoxWnd.h"
#include "shell/CRecordMenuWnd.h"
#include "shell/CShowRecordTimer.h"
#include "shell/CTrayMenu.h"
#include "shell/CamTakePhotoWnd.h"
#include "shell/FileExitCueWnd.h"
#include "system/CSystemInfoManager.h"
#include "system/CSystemWnd.h"
#include "system/LayoutPoints.h"
#include "win32/base.h"
#include "win32/desktop.h"
#include "win32/messages.h"
#include "win32/ui_thread.h"
#include "win32/windows.h"

namespace {

constexpr int kPortraitClientWidth = 753;
constexpr int kLandscapeClientWidth = 965;
constexpr int kClientHeight = 660;
// The start sequence waits this long for the engine's first frame, then shows the window anyway.
constexpr ULONGLONG kFirstFrameWaitMs = 10000;
constexpr WPARAM kGuideStartApp = 0x1;
constexpr WPARAM kGuideStartAppVer = 0x40;
constexpr WPARAM kGuideStartSubtitle = 0x10;
constexpr WPARAM kGuideStartSubtitleVer = 0x80;
constexpr int kLayoutModeCustom = 12;
// The phone-camera window's width: it stands left of this window.
constexpr int kPhoneWindowWidth = 221;
constexpr int kHiddenPanelClientWidth = 640;
// SC_MOVE | HTCAPTION: the window dragged by its caption.
constexpr WPARAM kScDragMove = 0xF012;
// The tray menu opens with its corner this far above the pointer.
constexpr int kTrayMenuRise = 50;
constexpr int kTrayMenuWidth = 50, kTrayMenuHeight = 60;
// Seconds the face-kit check waits for the kit to name its version.
constexpr int kFaceKitWaitsMax = 60;
// One camera configuration serves every command; it is filled afresh before each.
CameraConfigs g_cameraCommandRecord{};

template <class T>
T* Find(DuiLib::CPaintManagerUI& pm, const wchar_t* name, const wchar_t* iface) {
  DuiLib::CControlUI* c = pm.FindControl(name);
  return c ? static_cast<T*>(c->GetInterface(iface)) : nullptr;
}

// Puts a floating control at rc, relative to its container, and keeps it there through later
// layouts.
void PlaceFloating(DuiLib::CControlUI* control, const RECT& rc) {
  if (!control) return;
  control->SetFixedXY(SIZE{rc.left, rc.top});
  control->SetFixedWidth(rc.right - rc.left);
  control->SetFixedHeight(rc.bottom - rc.top);
  control->SetPos(rc, true);
}

void SetVisible(DuiLib::CControlUI* control, bool visible) {
  if (control) control->SetVisible(visible);
}

// A small window made hidden as a pop-up tool window under parent; null when it could not be made.
template <class W>
std::unique_ptr<W> MakeHidden(std::unique_ptr<W> window, HWND parent, const wchar_t* name, bool centre) {
  if (!window->Create(parent, name, WS_POPUP, WS_EX_TOOLWINDOW)) {
    LOGE("the small window %ls could not be made", name);
    return nullptr;
  }
  if (centre) window->CenterWindow();
  return window;
}

template <class W>
void DestroyHidden(std::unique_ptr<W>& window) {
  if (window && IsWindow(window->GetHWND())) DestroyWindow(window->GetHWND());
  window.reset();
}

}  // namespace

CMasterWnd::CMasterWnd() = default;

CMasterWnd::~CMasterWnd() {
  OutputDebugStringA("==Destruct CMasterWnd==start\r\n");
  LeaveGuidancePk();
  // The area capture ends first, then the guidance sources are stored; widget positions go with the
  // special-effects panel.
  if (m_devTab) {
    m_devTab->EndAreaCapture();
    m_devTab->ReloadGuidanceSources();
  }
  int exitInformation = 0;
  CSettings::GetInstance()->GetPartnerExitInformation(&exitInformation);
  exitInformation = -1;
  CSettings::GetInstance()->SetPartnerExitInformation(&exitInformation);
  CSettings::GetInstance()->SaveSettings();
  LeaveGameLive(false);
  if (m_hWnd) ::ShowWindow(m_hWnd, SW_HIDE);
  // The engine lets go of the camera and every other source before the worker ends, so a camera
  // command still queued finds nothing left to close.
  if (m_systemInfo) {
    m_systemInfo->StopEffectListUpdate();
    m_systemInfo->ResetEngineOnExit();
    m_systemInfo->KillTimers();
  }
  if (m_hWnd) {
    for (UINT_PTR id :
         {kTimerStart, kTimerPreviewRender, kTimerFaceKitCheck, kTimerSystemReport, kTimerGameFaceInfo,
          kTimerRecordTick, kTimerDiskWatch, kTimerPhoneRestart, kTimerUsbCounter, kTimerGameQr, kTimerMonitorSize})
      KillTimer(m_hWnd, id);
  }
  // The USB worker is asked to stop now; the window's end waits for it.
  if (m_qrCodeWnd) m_qrCodeWnd->StopAdbThread();
  // The worker is awaited without a limit: the engine must outlive every command it runs.
  StopWorkerThread();
  if (m_trayIconAdded) {
    NOTIFYICONDATAW icon{};
    icon.hWnd = m_hWnd;
    icon.uID = 0;
    Shell_NotifyIconW(NIM_DELETE, &icon);
    m_trayIconAdded = false;
  }
  UnregisterDeviceNotify();
  // The device manager holds the engine, the preview is drawn into by it: the engine goes after the
  // worker and before both.
  if (m_systemWnd) m_systemWnd->SetStreams(nullptr);
  if (m_preview) m_preview->SetStreams(nullptr);
  if (m_displayManager) m_displayManager->SetStreams(nullptr);
  if (m_devTab) m_devTab->SetStreams(nullptr);
  if (m_subtitleTab) m_subtitleTab->SetStreams(nullptr);
  if (m_beautify) m_beautify->SetStreams(nullptr);
  if (m_specialEffects) m_specialEffects->SetStreams(nullptr);
  if (m_gameWnd) m_gameWnd->SetStreams(nullptr);
  if (m_qrCodeWnd) m_qrCodeWnd->SetStreams(nullptr);
  // The board, its panel and their store downloaders go while the engine is still there; the
  // process's player then forgets it.
  if (m_liveEffectBoard) {
    if (IsWindow(m_liveEffectBoard->GetHWND())) DestroyWindow(m_liveEffectBoard->GetHWND());
    m_liveEffectBoard.reset();
  }
  GetLiveEffectPlayer()->StopAll();
  GetLiveEffectPlayer()->SetStreams(nullptr);
  CPeripheralsManager::GetInstance()->SetStreams(nullptr);
  CSorvelStreamsFactory::Destroy(m_streams);
  m_streams = nullptr;
  if (m_displayManager) {
    if (IsWindow(m_displayManager->GetHWND())) DestroyWindow(m_displayManager->GetHWND());
    m_displayManager.reset();
  }
  if (m_preview) {
    if (IsWindow(m_preview->GetHWND())) DestroyWindow(m_preview->GetHWND());
    m_preview.reset();
  }
  if (m_systemWnd) {
    if (IsWindow(m_systemWnd->GetHWND())) DestroyWindow(m_systemWnd->GetHWND());
    delete m_systemWnd;
    m_systemWnd = nullptr;
  }
  m_guideManager.reset();
  m_gameWnd.reset();
  m_cancelGame.reset();
  DestroySmallWindows();
  if (m_trayMenu) {
    if (IsWindow(m_trayMenuHwnd)) DestroyWindow(m_trayMenuHwnd);
    delete m_trayMenu;
    m_trayMenu = nullptr;
    m_trayMenuHwnd = nullptr;
  }
  delete m_systemInfo;
  m_systemInfo = nullptr;
  CPeripheralsManager::DestroyInstance();
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  OutputDebugStringA("==Destruct CMasterWnd==end\r\n");
}

bool CMasterWnd::LoadCameraConfig() {
  CameraConfigs config{};
  return CPeripheralsManager::GetInstance()->GetCameraConfig(config);
}

DuiLib::CControlUI* CMasterWnd::CreateControl(LPCTSTR pstrClass) {
  // The page panels are made here.
  if (!pstrClass) return nullptr;
  if (DuiLib::CDuiString(pstrClass).CompareNoCase(L"tabDevMgr") == 0) {
    m_devTab = new CDevManagerTab(&m_PaintManager, m_hWnd);
    return m_devTab;
  }
  if (DuiLib::CDuiString(pstrClass).CompareNoCase(L"tabSubtitle") == 0) {
    m_subtitleTab = new CSubtitleTab(&m_PaintManager);
    return m_subtitleTab;
  }
  if (DuiLib::CDuiString(pstrClass).CompareNoCase(L"tabBeautify") == 0) {
    m_beautify = new CBeautify(&m_PaintManager);
    return m_beautify;
  }
  if (DuiLib::CDuiString(pstrClass).CompareNoCase(L"tabSpecialEffects") == 0) {
    m_specialEffects = new CSpecialEffectsWnd(&m_PaintManager);
    return m_specialEffects;
  }
  return nullptr;
}

void CMasterWnd::AddFonts(const wchar_t* fontName) {
  const wchar_t* face = (fontName && fontName[0]) ? fontName : L"WenQuanYi Zen Hei";
  static constexpr int kSizes[] = {14, 12, 10, 16};
  for (int id = 0; id < 4; ++id) m_PaintManager.SetFont(id, face, kSizes[id], false, false, false);
}

void CMasterWnd::ApplyFont(const wchar_t* fontName) {
  AddFonts(fontName);
  m_PaintManager.Invalidate();
}

void CMasterWnd::InitWindow() {
  AddTrayIcon();
  wchar_t face[kSettingsTextChars] = {};
  CSettings::GetInstance()->GetFont(face);
  AddFonts(face);
  FindControls();
  StyleLeftOptions();
  CenterWindow();
  CreateChildWindows();
}

void CMasterWnd::FindControls() {
  using namespace DuiLib;
  m_btnClose = Find<CButtonUI>(m_PaintManager, L"btnClose", L"Button");
  m_btnMin = Find<CButtonUI>(m_PaintManager, L"btnMin", L"Button");
  m_btnSet = Find<CButtonUI>(m_PaintManager, L"btnSet", L"Button");
  m_hideBtn = Find<CButtonUI>(m_PaintManager, L"hideBtn", L"Button");
  m_showBtn = Find<CButtonUI>(m_PaintManager, L"showBtn", L"Button");
  m_openCamBtn = Find<CButtonUI>(m_PaintManager, L"openCamBtn", L"Button");
  m_takePhotoBtn = Find<CButtonUI>(m_PaintManager, L"takePhotoBtn", L"Button");
  m_screenCaptureBtn = Find<COptionUI>(m_PaintManager, L"screenCaptureBtn", L"Option");
  m_specialEffBtn = Find<CButtonUI>(m_PaintManager, L"specialEffBtn", L"Button");
  m_frameManagerBtn = Find<CButtonUI>(m_PaintManager, L"frameManagerBtn", L"Button");
  m_gameOpt = Find<COptionUI>(m_PaintManager, L"GameOpt", L"Option");
  m_qrcodeBtn = Find<CButtonUI>(m_PaintManager, L"qrcodeBtn", L"Button");
  m_hideGameBtn = Find<CButtonUI>(m_PaintManager, L"hideGameBtn", L"Button");
  m_showGameBtn = Find<CButtonUI>(m_PaintManager, L"showGameBtn", L"Button");
  m_systemLabel = Find<CLabelUI>(m_PaintManager, L"systemLabel", L"Label");
  m_kinmateLabel = Find<CLabelUI>(m_PaintManager, L"kinmateLabel", L"Label");
  m_zhushouLabel = Find<CLabelUI>(m_PaintManager, L"zhushouLabel", L"Label");
  m_resolutionLabel = Find<CLabelUI>(m_PaintManager, L"resolutionLabel", L"Label");
  m_leftFuncUIVerticalLayout = m_PaintManager.FindControl(L"leftFuncUIVerticalLayout");
  m_leftFuncUITitle0VerticalLayout = m_PaintManager.FindControl(L"leftFuncUITitle0VerticalLayout");
  m_leftFuncUIBtnAreaHorizontalLayout = m_PaintManager.FindControl(L"leftFuncUIBtnAreaHorizontalLayout");
  m_leftFuncUIVideoHorizontalLayout = m_PaintManager.FindControl(L"leftFuncUIVideoHorizontalLayout");
  m_leftFuncUIVideoBtnAreaHorizontalLayout = m_PaintManager.FindControl(L"leftFuncUIVideoBtnAreaHorizontalLayout");
  SetVisible(m_hideGameBtn, false);
  SetVisible(m_showGameBtn, false);
}

void CMasterWnd::StyleLeftOptions() {
  for (const wchar_t* name : {L"optDevMgr", L"optBeautify", L"optFile", L"optSubtitleType", L"optSpecialEffects"}) {
    DuiLib::CControlUI* option = m_PaintManager.FindControl(name);
    if (!option) continue;
    option->SetAttribute(L"textcolor", L"#FF888888");
    option->SetAttribute(L"focustextcolor", L"#FF2A3235");
    option->SetAttribute(L"pushedtextcolor", L"#FF2A3235");
    option->SetAttribute(L"selectedtextcolor", L"#FF2A3235");
    option->SetAttribute(L"hottextcolor", L"#FF2A3235");
    option->SetAttribute(L"disabledtextcolor", L"#FF888888");
  }
}

void CMasterWnd::CreateChildWindows() {
  // 1. The preview, a visible child at (0, 80).
  if (!m_preview) {
    m_preview = std::make_unique<CMasterVideoWnd>(m_hWnd);
    if (!m_preview->Create(m_hWnd, L"CMasterVideoWnd", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0)) {
      LOGE("the preview window could not be created");
      m_preview.reset();
    } else {
      SetWindowPos(m_preview->GetHWND(), nullptr, 0, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
  }
  // 2. The engine, reporting to this window and drawing into the preview.
  if (!m_streams) {
    m_streams = CSorvelStreamsFactory::Create(m_hWnd, m_preview ? m_preview->GetHWND() : nullptr);
    if (!m_streams) LOGE("the engine could not be created");
    if (m_preview) m_preview->SetStreams(m_streams);
  }
  // 3. The device manager lists cameras and audio inputs; asking once for the camera configuration
  // also puts a camera or format choice that lies out of range back in range.
  CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
  devices->SetOwnerWindow(m_hWnd);
  devices->SetStreams(m_streams);
  devices->Init();
  LoadCameraConfig();
  // 4. The device page: combos, orientation restored, region-capture windows.
  if (m_devTab) {
    m_devTab->SetStreams(m_streams);
    m_devTab->InitControls(m_hWnd, m_preview ? m_preview->GetHWND() : nullptr);
  }
  if (m_subtitleTab) {
    m_subtitleTab->SetStreams(m_streams);
    m_subtitleTab->SetMasterWnd(m_hWnd);
  }
  if (m_beautify) {
    m_beautify->SetOwnerWindow(m_hWnd);
    m_beautify->SetStreams(m_streams);
  }
  if (m_specialEffects) {
    m_specialEffects->SetMasterWnd(m_hWnd);
    m_specialEffects->SetStreams(m_streams);
  }
  // 5. The tray menu and the settings window, hidden until asked for. The page panels, the other
  // companion windows and the effect depository arrive with their own classes.
  if (!m_trayMenu) {
    m_trayMenu = new CTrayMenu(m_hWnd);
    m_trayMenuHwnd = m_trayMenu->Create(m_hWnd, L"TrayMenu", WS_POPUP, WS_EX_TOOLWINDOW);
    if (m_trayMenuHwnd) {
      m_trayMenu->CenterWindow();
    } else {
      LOGE("the tray menu could not be created");
      delete m_trayMenu;
      m_trayMenu = nullptr;
    }
  }
  CreateSmallWindows();
  if (!m_systemWnd) {
    m_systemWnd = new CSystemWnd;
    m_systemWnd->SetOwner(m_hWnd);
    m_systemWnd->SetStreams(m_streams);
    if (m_systemWnd->Create(nullptr, L"CSystemWnd", WS_POPUP, WS_EX_TOOLWINDOW)) {
      m_systemWnd->CenterWindow();
      m_systemWnd->InitRunningSettings();
    } else {
      LOGE("the settings window could not be created");
      delete m_systemWnd;
      m_systemWnd = nullptr;
    }
  }
  // The display-mode pop-up, hidden until "frameManagerBtn".
  if (!m_displayManager) {
    m_displayManager = std::make_unique<CDisplayManager>();
    m_displayManager->SetOwnerWnd(m_hWnd);
    m_displayManager->SetStreams(m_streams);
    if (!m_displayManager->Create(nullptr, L"CDisplayManager", WS_POPUP | WS_EX_TOOLWINDOW, WS_EX_TOOLWINDOW)) {
      LOGE("the display-mode pop-up could not be created");
      m_displayManager.reset();
    }
  }

  // The partner game window and the game-live leave confirmation, hidden until game live.
  CreateGameWindows();

  // 6. The system-information manager: status timers, the guard program, the process priority.
  CreateSystemInfoManager();
  // 7. The effect depository loads its lists here and reports deletions to this window.
  CEffectsDepository::GetInstance()->SetOwnerWindow(m_hWnd);
  // 8. The camera worker.
  StartWorkerThread();
  // 9. Audio-device changes, camera arrivals and removals, sleep and wake come back to this window.
  RegisterAudioNotify();
  RegisterDeviceNotify();
  // 10. The first processor reading starts the load measure.
  if (m_systemInfo) m_systemCpuUsage = m_systemInfo->GetSystemCpuUsage();
  // 11. The face kit the settings name.
  SetFaceKitPaths();
  // 12. The system report every second, then the start sequence once, 500 ms from now.
  SetTimer(m_hWnd, kTimerSystemReport, 1000, nullptr);
  // The store's lists are refreshed in the background once per run.
  if (m_systemInfo) m_systemInfo->StartEffectListUpdate();
  ::ShowWindow(m_hWnd, SW_HIDE);
  SetTimer(m_hWnd, kTimerStart, 500, nullptr);
}

void CMasterWnd::CreateSystemInfoManager() {
  if (m_systemInfo) return;
  m_systemInfo = new CSystemInfoManager(m_hWnd);
  m_systemInfo->SetStreams(m_streams);
  std::wcsncpy(m_osName, m_systemInfo->GetOsName(), MAX_PATH - 1);
  std::wcsncpy(m_cpuName, m_systemInfo->GetCpuName(), MAX_PATH - 1);
  char version[32] = {};
  if (m_systemInfo->GetFileVersionText(version, nullptr)) {
    std::wcsncpy(m_versionText, Utf8ToWide(version).c_str(), MAX_PATH - 1);
  }
  m_systemInfo->StartStatusTimers();
  m_systemInfo->StartGuardDaemon(L"CastHelper");
  m_systemInfo->SetpProcessPriority(Utf8ToWide(EDITION_PROGRAM_NAME).c_str());
}

void CMasterWnd::RegisterAudioNotify() {
  if (m_streams) m_streams->SetDeviceNotifyTarget(m_hWnd, UWM_AUDIO_DEVICE_CHANGED);
}

void CMasterWnd::SetFaceKitPaths() {
  // Without an engine there is nothing to hand the paths to.
  if (!m_streams) return;
  GeneralSettings general{};
  CSettings::GetInstance()->GetGeneral(&general);
  const bool newKit = general.namaVersion >= 6;
  const std::wstring program = Utf8ToWide(Win32ExecutableDir()) + L"/";
  const std::wstring data = Utf8ToWide(Win32UserDataDir()) + L"/";
  const std::wstring library = program + (newKit ? L"nama-6-0.so" : L"nama.so");
  const std::wstring assets = data + (newKit ? L"Effects/Assets-6-0/" : L"Effects/Assets/");
  const std::wstring mainBundle = assets + L"v3.bundle";
  const std::wstring beautyBundle = assets + L"face_beautification.bundle";
  const std::wstring makeupBundle = assets + L"face_makeup.bundle";
  m_streams->SetFaceKitPaths(mainBundle.c_str(), library.c_str(), beautyBundle.c_str(), makeupBundle.c_str());
  const std::wstring oldBeauty = data + L"Effects/Assets/face_beautification.bundle";
  m_streams->SetOldBeautyBundlePath(oldBeauty.c_str());
}

SIZE CMasterWnd::GetCameraSize() const {
  const CameraJsonValues camera = ReadCameraJson();
  return SIZE{camera.width, camera.height};
}

void CMasterWnd::OnTimer(UINT_PTR id, LPARAM) {
  switch (id) {
    case kTimerStart:
      RunStartSequence();
      break;
    case kTimerPreviewRender:
      if (m_streams) m_streams->RenderPreview();
      break;
    case kTimerDesktopLock:
      if (m_systemInfo && m_preview && m_systemInfo->IsDesktopLocked()) ::ShowWindow(m_preview->GetHWND(), SW_SHOW);
      break;
    case kTimerLayoutReport:
      SendLayoutReport();
      break;
    case kTimerStatusBar:
      UpdateStatusBar();
      break;
    case kTimerHeartbeat:
      SendHeartbeat();
      break;
    case kTimerGameFaceInfo:
      SendFaceInfo();
      break;
    case kTimerAreaReports:
      if (m_devTab) m_devTab->EnableAreaReports();
      KillTimer(m_hWnd, id);
      break;
    case kTimerSystemReport:
      SendSystemInfo();
      break;
    case kTimerBeautyPresetTip: {
      // The first tip stays for five ticks; the count is never reset, so every later one goes at the
      // first tick after it was shown.
      static int ticks = 0;
      if (m_beautify && ticks >= 4) m_beautify->ShowPresetFullTip(false);
      ++ticks;
      break;
    }
    case kTimerRecordTick:
      if (m_recordTimer) m_recordTimer->Tick();
      break;
    case kTimerDiskWatch:
      CheckDiskSpace();
      break;
    case kTimerGameQr:
      OnGameQrTick();
      break;
    case kTimerMonitorSize:
      if (m_streams) m_streams->CheckCaptureMonitorSize();
      break;
    case kTimerFaceKitCheck: {
      // The kit loads on the engine's processing thread: until it has named its version, the check
      // would take any kit for an old one, so it waits a second more (a while at most).
      const char* version = m_streams ? m_streams->GetFaceKitVersion() : nullptr;
      if (version && !version[0] && ++m_faceKitWaits < kFaceKitWaitsMax) break;
      KillTimer(m_hWnd, id);
      if (m_beautify) m_beautify->CheckFaceKitVersion();
      break;
    }
    case kTimerPhoneRestart:
      // A second after the phone's pictures stopped: a fresh server and QR picture for its return.
      KillTimer(m_hWnd, id);
      if (m_streams) {
        m_streams->StopRtmpStream();
        m_streams->StopRtmpServer();
      }
      m_phoneServerStarted = false;
      StartPhoneCameraServer(false);
      break;
    case kTimerUsbCounter:
      KillTimer(m_hWnd, id);
      m_qrTicks = 0;
      break;
    default:
      // The recording and game timers come with their windows.
      break;
  }
}

void CMasterWnd::SendLayoutReport() {
  if (!m_streams) return;
  PartnerLayoutRecord layout;
  layout.mode = m_streams->GetLayoutMode();
  m_streams->GetMainRect(&layout.rect, 0);
  m_streams->SendQueueMessage(ASSISTANT_QUEUE_NAME, MSG_PARTNER_LAYOUT, 0, &layout, sizeof(layout));
  if (m_systemInfo) m_systemInfo->SendLensfeedType();
}

void CMasterWnd::SendFaceInfo() {
  if (!m_streams) return;
  PartnerFaceInfoRecord info;
  m_streams->GetFaceTrackData(info.faceData);
  RECT main{};
  m_streams->GetMainRect(&main, 0);
  info.width = main.right - main.left;
  info.height = main.bottom - main.top;
  m_streams->SendQueueMessage(ASSISTANT_QUEUE_NAME, MSG_PARTNER_FACE_INFO, 0, &info, sizeof(info));
}

void CMasterWnd::OnGameStart() {
  if (IsGameLayout()) LeaveGameLive(false);
  if (m_streams && m_systemWnd) {
    m_streams->SetComposeEnabled(false);
    if (m_devTab) m_devTab->RestoreFlipState(true);
    m_systemWnd->EnableCaptureControls(true);
  }
  if (m_displayManager) m_displayManager->SetGameActive(true);
  if (m_gameOpt) m_gameOpt->SetEnabled(false);
  SetTimer(m_hWnd, kTimerGameFaceInfo, 66, nullptr);
}

void CMasterWnd::OnGameEnd() {
  KillTimer(m_hWnd, kTimerGameFaceInfo);
  if (m_streams && m_systemWnd) {
    m_systemWnd->InitRunningSettings();
    if (m_devTab) m_devTab->RestoreFlipState(false);
    m_systemWnd->EnableCaptureControls(false);
  }
  if (m_displayManager) m_displayManager->SetGameActive(false);
  if (m_gameOpt) m_gameOpt->SetEnabled(true);
}

void CMasterWnd::SendHeartbeat() {
  if (!m_streams) return;
  m_heartbeat = m_streams->GetLayoutMode() == kLayoutModeCustom ? 1 : 0;
  m_streams->SendQueueMessage(ASSISTANT_QUEUE_NAME, MSG_PARTNER_HEARTBEAT, 0, &m_heartbeat, sizeof(m_heartbeat));
}

void CMasterWnd::UpdateStatusBar() {
  if (!m_systemInfo) return;
  using Text = wchar_t[CSystemInfoManager::kTextChars];
  Text system = {}, own = {}, assistant = {}, output = {};
  m_systemInfo->GetStatusTexts(m_systemCpuUsage, system, m_ownCpuUsage, own, assistant, output);
  constexpr DWORD kAlarm = 0xFFFF0000, kNormal = 0xFFB3E1FF;
  if (m_systemLabel) m_systemLabel->SetTextColor(m_systemCpuUsage > 80 ? kAlarm : kNormal);
  if (m_kinmateLabel) m_kinmateLabel->SetTextColor(m_ownCpuUsage > 40 ? kAlarm : kNormal);
  if (m_zhushouLabel) m_zhushouLabel->SetTextColor(kNormal);
  if (m_resolutionLabel) m_resolutionLabel->SetTextColor(kNormal);
  if (m_systemLabel) m_systemLabel->SetText(system);
  if (m_kinmateLabel) m_kinmateLabel->SetText(own);
  if (m_zhushouLabel) m_zhushouLabel->SetText(assistant);
  if (m_resolutionLabel) m_resolutionLabel->SetText(output);
}

int CMasterWnd::SlimValue() const { return m_beautify ? m_beautify->GetSlimValue() : 0; }

void CMasterWnd::SendSystemInfo() {
  // The report names the colour filter, which only the special-effects panel knows.
  if (!m_systemInfo || !m_specialEffects) return;
  BeautificationSettings beauty{};
  CSettings::GetInstance()->GetBeautification(&beauty);
  wchar_t filter[MAX_PATH] = {};
  const bool found = m_specialEffects->GetFilterShowName(beauty.filterNum, filter);
  const bool newFaceWarp = m_beautify && m_beautify->IsNewFacewarpVersion();
  m_systemInfo->SendSystemInfo(m_ownCpuUsage, m_versionText, filter, found, newFaceWarp);
}

void CMasterWnd::RunStartSequence() {
  KillTimer(m_hWnd, kTimerStart);
  if (m_started) return;
  m_started = true;
  // 1. The 10 x 10 window of the modal loop's start goes until the first frame.
  ::ShowWindow(m_hWnd, SW_HIDE);
  // 2. The stored output configuration to the assistant and the engine, then the engine's threads.
  if (m_systemWnd) {
    m_systemWnd->InitDisplayModeLayout();
    Sleep(500);
    if (m_streams) {
      m_streams->StartOutputThread();
      const ULONGLONG start = GetTickCount64();
      while (!m_streams->HasFirstFrame()) {
        if (GetTickCount64() - start > kFirstFrameWaitMs) {
          LOGW("no first frame from the engine after %u ms: the window shows anyway",
               static_cast<unsigned>(kFirstFrameWaitMs));
          break;
        }
        Sleep(1);
      }
      m_streams->StartComposeThread();
      m_streams->StartQueueReceiveThread();
    }
    // The beauty panel restores its selected preset, the special-effects panel its filter, scene and
    // widgets (each without waiting for the other). The widgets' canvas is set first, so they come
    // back at their stored places on a landscape output too.
    if (m_beautify) {
      m_beautify->ApplyCameraModelPreset();
      m_beautify->ReloadAll();
    }
    if (m_specialEffects) {
      const SIZE camera = GetCameraSize();
      m_specialEffects->SetWidgetCanvasSize(camera.cx, camera.cy);
      m_specialEffects->RestoreEffects();
    }
    m_systemWnd->ApplyAcceleration();
    m_systemWnd->ApplyPreviewFlag();
    // The running settings armed the preview's render timer before the engine had an output rate;
    // now it follows the real one, unless acceleration keeps the preview still.
    GeneralSettings general{};
    CSettings::GetInstance()->GetGeneral(&general);
    if (general.gpuAcceleration1 == 0) m_systemWnd->StartPreviewTimer();
  }
  // 3. The window at its full size.
  ShowMainWindow();
  // 4. The face-kit version check a second later.
  SetTimer(m_hWnd, kTimerFaceKitCheck, 1000, nullptr);
}

void CMasterWnd::ShowMainWindow() {
  const SIZE camera = GetCameraSize();
  const bool portrait = camera.cx <= camera.cy;
  ResizeClient(portrait ? kPortraitClientWidth : kLandscapeClientWidth, kClientHeight);
  if (m_preview) InvalidateRect(m_preview->GetHWND(), nullptr, FALSE);
  m_PaintManager.Invalidate();
  ::ShowWindow(m_hWnd, SW_SHOW);
  PostMessageW(m_hWnd, UWM_START_GUIDE, portrait ? kGuideStartAppVer : kGuideStartApp, 0);
}

void CMasterWnd::OnLiveEffectButton() {
  if (!m_liveEffectBoard) {
    auto board = std::make_unique<CLiveEffectHotKeyWnd>();
    board->SetVideoWnd(m_preview ? m_preview->GetHWND() : nullptr);
    board->SetMasterWnd(m_hWnd);
    if (!board->Create(nullptr, L"", WS_POPUP | 0x80, WS_EX_TOOLWINDOW, 0, 0, 0, 0)) {
      LOGE("the live-effect board could not be made");
      return;
    }
    board->ShowBoard(false);
    board->SetStreams(m_streams);
    board->InitEffectLists();
    m_liveEffectBoard = std::move(board);
    PostMessageW(m_hWnd, UWM_START_GUIDE, GetGuideEventBit(L"START_AMBIENCE"), 0);
  }
  m_liveEffectBoard->ShowBoard(!IsWindowVisible(m_liveEffectBoard->GetHWND()));
}

void CMasterWnd::OnTakePhoto() {
  if (!m_streams || !m_systemInfo || !m_devTab) return;
  SelectPage(0, 12);
  if (auto* option = Find<DuiLib::COptionUI>(m_PaintManager, L"optDevMgr", L"Option")) option->Selected(true, true);
  m_devTab->ShowPicturesPage();
  wchar_t path[CSystemInfoManager::kPathChars] = {};
  int width = 0, height = 0;
  m_systemInfo->GetSnapshotPath(path, width, height);
  m_streams->SaveSnapshot(path, static_cast<unsigned>(width), static_cast<unsigned>(height));
  m_devTab->CreatePictureTile(path);
}

void CMasterWnd::OnCaptureAreaSelected(WPARAM chosen, LPARAM rect) {
  if (!m_streams) return;
  if (m_devTab) m_devTab->SetAreaCaptureActive(false);
  if (chosen) {
    if (!rect) return;
    const RECT region = *reinterpret_cast<const RECT*>(rect);
    m_streams->OpenRegionCapture(&region);
    return;
  }
  m_streams->ReleaseStream(StreamTypeDesktopRegion);
}

void CMasterWnd::StartScreenCapture(unsigned monitorIndex) {
  if (!m_streams) return;
  if (m_streams->IsSourceActive(StreamTypeRtmpAlt)) StartMobileGameServer();
  m_streams->ReleaseStream(StreamTypeGame);
  m_streams->OpenMonitorCapture(monitorIndex);
}

void CMasterWnd::StartWindowCapture(HWND window) {
  if (!m_streams) return;
  if (m_streams->IsSourceActive(StreamTypeRtmpAlt)) StartMobileGameServer();
  m_streams->OpenWindowCapture(window);
}

void CMasterWnd::OnScreenCaptureOption(bool on) {
  if (!m_devTab || !m_streams) return;
  if (!on) {
    m_devTab->EndAreaCapture();
    m_streams->ReleaseStream(StreamTypeDesktopRegion);
    return;
  }
  if (m_devTab->IsAreaWindowAlive()) m_devTab->EndAreaCapture();
  m_streams->ReleaseStream(StreamTypeDesktopRegion);
  m_devTab->ShowAreaSelection();
  m_devTab->SetAreaCaptureActive(true);
  SetTimer(m_hWnd, kTimerAreaReports, 1000, nullptr);
}

void CMasterWnd::OnOrientationChanged(LPARAM) {
  // Each step runs when the companion it needs exists; the special-effects panel's and the
  // phone-camera window's steps join with them.
  const CameraJsonValues camera = ReadCameraJson();
  if (m_devTab) {
    m_devTab->OnOutputSizeChanged(camera.width, camera.height, camera.fps);
    m_devTab->MatchCameraFormat(SlimValue());
  }
  if (m_systemWnd) m_systemWnd->ForwardToVirtualScene(camera.width, camera.height);
  if (m_gameLive && m_streams) {
    m_phoneServerStarted = false;
    m_gameLive = false;
    KillTimer(m_hWnd, kTimerGameQr);
    m_streams->StopRtmpServer();
    SetVisible(m_showGameBtn, false);
    SetVisible(m_hideGameBtn, false);
    if (m_gameWnd) m_gameWnd->ShowWindow(false);
    SetVisible(m_showBtn, false);
    SetVisible(m_hideBtn, false);
    for (unsigned type : {StreamTypeMonitorCapture, StreamTypeWindow, StreamTypeGame}) m_streams->ReleaseStream(type);
    if (m_gameOpt) {
      m_gameOpt->SetText(L"游戏直播");
      m_gameOpt->Selected(false, false);
      m_gameOpt->SetMouseEnabled(true);
    }
    if (m_systemInfo) m_systemInfo->EnableAeroMode(false);
    m_streams->SetLayoutMode(1);
  }
  if (m_preview) m_preview->SetCanvasSize(camera.width, camera.height);
  if (m_guidancePk) LeaveGuidancePk();
  // The phone camera is offered in portrait output only.
  if (camera.width >= camera.height && m_streams) {
    m_streams->StopRtmpServer();
    if (m_qrCodeWnd) m_qrCodeWnd->ShowWindow(false);
  }
  if (m_specialEffects)
    m_specialEffects->OnOutputSizeChanged(camera.width, camera.height, camera.width >= camera.height);
  if (m_subtitleTab) m_subtitleTab->OnOutputSizeChanged(camera.width, camera.height);
  if (m_systemWnd) {
    m_systemWnd->InitRunningSettings();
    m_systemWnd->ShowRecordFolders();
  }
  ApplyOrientationLayout(camera.width, camera.height);
  if (m_devTab) m_devTab->SendMsgAssistantLayout();
  if (m_displayManager) m_displayManager->UpdateForOutput();
  ++m_orientationChanges;
}

void CMasterWnd::ApplyOrientationLayout(int width, int height) {
  if (!m_streams) return;
  const bool landscape = width > height;
  if (landscape)
    SetVisible(m_qrcodeBtn, false);
  else
    SetVisible(m_qrcodeBtn, m_streams->GetLayoutMode() != kLayoutModeCustom);

  const int clientWidth = landscape ? kLandscapeClientWidth : kPortraitClientWidth;
  RECT window{};
  GetWindowRect(m_hWnd, &window);
  MoveWindow(m_hWnd, window.left, window.top, clientWidth, kClientHeight, TRUE);
  if (m_preview) {
    if (landscape)
      MoveWindow(m_preview->GetHWND(), 0, 80, 640, 480, FALSE);
    else
      MoveWindow(m_preview->GetHWND(), 100, 80, 328, 580, FALSE);
  }
  const int leftWidth = landscape ? 640 : 428;
  if (m_leftFuncUIVerticalLayout) m_leftFuncUIVerticalLayout->SetFixedWidth(leftWidth);
  if (m_leftFuncUITitle0VerticalLayout) m_leftFuncUITitle0VerticalLayout->SetFixedWidth(leftWidth);
  if (m_leftFuncUIBtnAreaHorizontalLayout) {
    m_leftFuncUIBtnAreaHorizontalLayout->SetFixedWidth(landscape ? 640 : 100);
    m_leftFuncUIBtnAreaHorizontalLayout->SetFixedHeight(landscape ? 100 : 580);
    m_leftFuncUIBtnAreaHorizontalLayout->SetBkColor(0xFFFFFFFF);
  }
  SetVisible(m_leftFuncUIVideoHorizontalLayout, landscape);
  const std::vector<POINT> points = GetLayoutPoints(landscape ? 0 : 1);
  const int captionLeft = landscape ? 580 : 368;
  PlaceFloating(m_btnSet, RECT{captionLeft, 10, captionLeft + 12, 22});
  PlaceFloating(m_btnMin, RECT{captionLeft + 20, 10, captionLeft + 32, 22});
  PlaceFloating(m_btnClose, RECT{captionLeft + 40, 10, captionLeft + 52, 22});
  ResizeClient(clientWidth, kClientHeight);
  SetVisible(m_showBtn, false);
  SetVisible(m_hideBtn, true);
  if (!landscape) {
    // Game live is a landscape-only mode.
    if (IsGameLayout()) {
      LeaveGameLive(false);
      if (m_gameWnd) m_gameWnd->ShowWindow(false);
    }
    SetVisible(m_showGameBtn, false);
    SetVisible(m_hideGameBtn, false);
  }
  if (static_cast<int>(points.size()) < kLayoutPointCount) return;
  DuiLib::CControlUI* buttons[kLayoutPointCount] = {
      m_gameOpt, m_takePhotoBtn, m_openCamBtn, m_specialEffBtn, m_screenCaptureBtn, m_frameManagerBtn, m_qrcodeBtn};
  for (int i = 0; i < kLayoutPointCount; ++i) {
    DuiLib::CControlUI* b = buttons[i];
    if (!b) continue;
    PlaceFloating(b,
                  RECT{points[i].x, points[i].y, points[i].x + b->GetFixedWidth(), points[i].y + b->GetFixedHeight()});
  }
  m_PaintManager.NeedUpdate();
}

void CMasterWnd::ApplyMediaVolume() {
  if (m_streams) m_streams->SetMusicVolume(m_mediaVolumeEnabled ? static_cast<unsigned>(m_mediaVolume) : 0u);
  CSettings* settings = CSettings::GetInstance();
  settings->GetMediaVolumes(&m_mediaVolumes);
  m_mediaVolumes.mediaVolume = m_mediaVolume;
  m_mediaVolumes.isEnalbeMediaVolume = m_mediaVolumeEnabled;
  settings->SetMediaVolumes(&m_mediaVolumes);
}

void CMasterWnd::OnEffectBoxMoved(const wchar_t* name, LPARAM packedPoint) {
  if (!m_preview) return;
  const POINT point{GET_X_LPARAM(packedPoint), GET_Y_LPARAM(packedPoint)};
  m_preview->MoveEffectElement(name, &point);
  PostMessageW(m_hWnd, UWM_EFFECT_MOVED, reinterpret_cast<WPARAM>(name), packedPoint);
}

void CMasterWnd::OnEffectMoved(const wchar_t* name) {
  if (m_subtitleTab) m_subtitleTab->OnEffectMoved(name);
  if (m_specialEffects) m_specialEffects->SaveWidgetPositions();
}

void CMasterWnd::OnMoveWidget(int index, const POINT* point) {
  if (!m_specialEffects) return;
  if (index >= 0) m_specialEffects->MoveWidget(index, point);
  m_specialEffects->SaveWidgetPositions();
}

void CMasterWnd::RefreshEffectStore(EffectCategory category) {
  if (category < kCategoryColorFilters || category > kCategoryAiranimation) return;
  // The list takes the update whether or not a window shows it now, so the list written back below
  // keeps it.
  CEffectsDepository::GetInstance()->ReadListUpdate(category);
  if ((category == kCategoryColorFilters || (category >= kCategoryWidgets && category <= kCategoryGesture)) &&
      m_specialEffects) {
    m_specialEffects->AddUpdatedStoreItems(category);
  } else if (((category >= kCategoryMc && category <= kCategoryFunny) || category == kCategoryAiranimation) &&
             m_liveEffectBoard) {
    m_liveEffectBoard->OnStoreListUpdated(category);
  } else if (category == kCategorySubtitle && m_subtitleTab) {
    m_subtitleTab->RefreshTemplateList();
  } else if (category == kCategoryGame && m_gameWnd) {
    // The game store belongs to game live, which runs in landscape output only.
    const SIZE camera = GetCameraSize();
    if (camera.cx > camera.cy) m_gameWnd->AddUpdatedStoreItems();
  }
  CEffectsDepository::GetInstance()->SaveList(category);
}

void CMasterWnd::QuitRequest() {
  // Hiding the phone-camera window joins with its class.
  if (m_beautify && !m_beautify->CanClose()) return;
  if (m_beautify) m_beautify->HideTipWindows();
  PostQuitMessage(0);
}

void CMasterWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_CLICK) == 0 || msg.sType.CompareNoCase(DUI_MSGTYPE_ITEMCLICK) == 0) {
    OnClick(msg);
  } else if (msg.sType.CompareNoCase(DUI_MSGTYPE_SELECTCHANGED) == 0) {
    OnSelectChanged(msg);
  } else if (msg.sType.CompareNoCase(DUI_MSGTYPE_KILLFOCUS) == 0) {
    HideSubtitlePalette();
    HideDisplayManager();
  }
}

LRESULT CMasterWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  // The toolkit never acts on these keys in the main window: Escape does not close it, Space does
  // not press the focused button.
  if (uMsg == WM_KEYDOWN_MSG && (wParam == VK_SHIFT_KEY || wParam == VK_CONTROL_KEY || wParam == VK_MENU_KEY ||
                                 wParam == VK_ESCAPE_KEY || wParam == VK_SPACE_KEY)) {
    bHandled = true;
  }
  return 0;
}

LRESULT CMasterWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_POWERBROADCAST_MSG) {
    if (wParam == PBT_APMSUSPEND) {
      if (m_streams) m_streams->SuspendWorker(true);
      return 1;
    }
    if (wParam == PBT_APMRESUMEAUTOMATIC) {
      if (m_streams) m_streams->SuspendWorker(false);
      return 1;
    }
  }
  if (uMsg == WM_DEVICECHANGE_MSG) OnDeviceChange(wParam, lParam);
  if (uMsg == WM_MOVE) OnMoved();
  if (uMsg == WM_SETFOCUS) OnFocused();
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// The partner game window follows the main window while game live shows it; the selection boxes,
// windows of their own, would stay behind, so they go.
void CMasterWnd::OnMoved() {
  if (m_gameLive && m_systemWnd && m_gameWnd && m_hideGameBtn && m_hideGameBtn->IsVisible() &&
      IsWindowVisible(m_gameWnd->GetHWND()) && IsGameLayout())
    ShowGameWindow();
  if (m_preview) m_preview->HideSelectionBoxes();
  Sleep(1);
}

// Focus coming back from elsewhere: a selection box stays only while the pointer is over the preview
// or the device tab's panel (a click there is still working with it).
void CMasterWnd::OnFocused() {
  ++m_focusesTaken;
  if (!m_preview) return;
  const bool inPanel = m_devTab && m_devTab->IsCursorInPanel();
  if (!m_preview->IsCursorInside() && !inPanel) m_preview->HideSelectionBoxes();
  m_preview->RaiseSelectionBox();
}

LRESULT CMasterWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  switch (uMsg) {
    case WM_TIMER:
      OnTimer(wParam, lParam);
      break;
    case UWM_CAMERA_COMMAND:
      if (m_workerThreadId != 0) PostThreadMessageW(m_workerThreadId, uMsg, wParam, lParam);
      bHandled = TRUE;
      break;
    case UWM_SET_MEDIA_VOLUME:
      m_mediaVolume = static_cast<int>(lParam);
      m_mediaVolumeEnabled = true;
      ApplyMediaVolume();
      break;
    case UWM_EXIT_APP:
      ExitApp(wParam == kExitAppSessionEnd);
      break;
    case UWM_BEAUTY_TIP_ANSWER2:
      if (m_beautify) m_beautify->OnTipAnswer2(static_cast<int>(wParam));
      break;
    case UWM_BEAUTY_SAVE_ANSWER:
      if (m_beautify) m_beautify->OnSaveAnswer(static_cast<int>(wParam));
      break;
    case UWM_BEAUTY_TIP_CONFIRM:
      if (m_beautify) m_beautify->OnTipConfirm();
      break;
    case UWM_BEAUTY_TIP_ANSWER:
      if (m_beautify) m_beautify->OnImportReplaceAnswer(static_cast<int>(wParam));
      break;
    case UWM_BEAUTY_PRESET_RENAME:
      if (m_beautify) m_beautify->RenamePreset();
      break;
    case UWM_BEAUTY_PRESET_RENAMED:
      if (m_beautify) m_beautify->OnPresetRenamed();
      break;
    case UWM_BEAUTY_PRESET_EXPORT:
      if (m_beautify) m_beautify->ExportPreset();
      break;
    case UWM_BEAUTY_PRESET_DELETE:
      if (m_beautify) m_beautify->DeletePreset();
      break;
    case UWM_LOAD_BEAUTY_PRESET:
      if (m_beautify) m_beautify->LoadBeautyPreset();
      break;
    case UWM_TRAY_NOTIFY:
      OnTrayNotify(uMsg, wParam, lParam);
      break;
    case UWM_CAMERA_CLOSED:
      if (m_streams) m_streams->ReleaseStream(1);
      if (m_openCamBtn) m_openCamBtn->SetText(L"打开摄像头");
      break;
    case UWM_SHOW_SETTINGS_WINDOW:
      if (m_systemWnd) ShowSettingsWindow();
      break;
    case UWM_DISPLAY_MODE_CHANGED:
      if (m_devTab) m_devTab->MatchCameraFormat(SlimValue());
      if (m_qrcodeBtn) m_qrcodeBtn->SetMouseEnabled(wParam != 0);
      break;
    case UWM_PHONE_CAMERA_ALLOWED:
      if (m_qrcodeBtn) m_qrcodeBtn->SetMouseEnabled(wParam != 0);
      m_phoneServerStarted = false;
      StartPhoneCameraServer(false);
      break;
    case UWM_MOBILE_WIFI_MODE:
    case UWM_MOBILE_USB_MODE:
      m_phoneServerStarted = false;
      StartPhoneCameraServer(true);
      break;
    case UWM_SHOW_QR_WINDOW:
      ShowPhoneCameraWindow(291);
      break;
    case UWM_MOBILE_QR_START_TIMER:
      m_phoneServerStarted = false;
      m_qrTicks = 0;
      KillTimer(m_hWnd, kTimerUsbCounter);
      KillTimer(m_hWnd, kTimerPhoneRestart);
      SetTimer(m_hWnd, kTimerPhoneRestart, 1000, nullptr);
      OutputDebugStringA("UWM_MOBILE_QR_START_TIMER \r\n");
      break;
    case UWM_MOBILE_USB_START_TIMER:
      m_qrTicks = 0;
      KillTimer(m_hWnd, kTimerPhoneRestart);
      KillTimer(m_hWnd, kTimerUsbCounter);
      SetTimer(m_hWnd, kTimerUsbCounter, 1000, nullptr);
      break;
    case UWM_STREAMS_RTMP_STREAM_BEGIN:
      OnRtmpStreamBegin();
      bHandled = TRUE;
      break;
    case UWM_STREAMS_RTMP_STREAM_END:
      OnRtmpStreamEnd();
      bHandled = TRUE;
      break;
    case UWM_STREAMS_RTMP_SOURCE_STATE:
      OnRtmpSourceState(wParam, lParam);
      break;
    case UWM_BEGIN_AREA_CAPTURE:
      if (m_devTab) m_devTab->BeginAreaCapture();
      break;
    case UWM_STREAMS_SCREEN_CAPTURE_STATE:
      if (wParam != 0 && m_streams && m_devTab) m_streams->SetPrioritySource(StreamTypeDesktopRegion);
      if (wParam == 0 && m_streams && m_devTab) {
        if (m_devTab->IsAreaWindowAlive()) m_devTab->EndAreaCapture();
        if (m_screenCaptureBtn) {
          m_screenCaptureBtn->Selected(false, false);
          m_screenCaptureBtn->SetText(L"屏幕捕捉");
        }
      }
      break;
    case UWM_SET_UI_FONT:
      if (lParam) ApplyFont(reinterpret_cast<const wchar_t*>(lParam));
      break;
    case UWM_GAME_WINDOW_CLOSED:
      if (m_gameOpt) m_gameOpt->SetEnabled(true);
      break;
    case UWM_LIVE_EFFECT_ERROR_CLOSED:
      if (m_specialEffBtn) m_specialEffBtn->SetEnabled(true);
      break;
    case UWM_RECORD_OPEN:
      if (m_devTab) m_devTab->OpenSelectedRecord();
      break;
    case UWM_RECORD_DELETE:
      if (m_devTab) m_devTab->DeleteSelectedRecord();
      break;
    case UWM_SHOW_DEVICE_PAGE:
      if (m_devTab) m_devTab->ShowDevicePage();
      break;
    case UWM_SCREEN_CAPTURE_CHOSEN:
      StartScreenCapture(static_cast<unsigned>(wParam));
      break;
    case UWM_WINDOW_CAPTURE_CHOSEN:
      StartWindowCapture(reinterpret_cast<HWND>(wParam));
      break;
    case UWM_SHOW_FILE_MISSING_CUE:
      if (m_fileCue) m_fileCue->SetMissingFileText();
      ShowFileCue();
      break;
    case UWM_TIP_FILE_RECORDING:
      if (m_cue) m_cue->SetCueText(L"当前文件正在录制，无法删除!");
      ShowCue();
      break;
    case UWM_SHOW_CUE:
      ShowCue();
      break;
    case UWM_SHOW_FILE_CUE:
      ShowFileCue();
      break;
    case UWM_HIDE_FILE_INFO:
      if (m_fileInfo) ::ShowWindow(m_fileInfo->GetHWND(), SW_HIDE);
      break;
    case UWM_HIDE_LIVE_EFFECT_BOARD:
      if (m_liveEffectBoard) m_liveEffectBoard->ShowBoard(false);
      break;
    case UWM_ASK_DELETE_EFFECT:
      AskDeleteEffect(static_cast<int>(wParam));
      break;
    case UWM_SHADEWORKS_BEAUTY_ERROR:
      if (m_errorTip) m_errorTip->SetTexts(L"操作系统错误，美颜功能不可用！", L"");
      ShowBeautyErrorTip();
      break;
    case UWM_SHADEWORKS_GL_VERSION:
      ShowGpuTooWeakTip(static_cast<int>(wParam));
      break;
    case UWM_START_GUIDE:
      StartGuide(static_cast<unsigned>(wParam), lParam);
      break;
    case UWM_SHOW_RECORD_MENU:
      // lParam: the click point in this window's client pixels (x low word, y high word).
      ShowRecordMenu(POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))});
      break;
    case UWM_REFRESH_FACE_EFFECTS:
      if (m_streams) m_streams->RefreshBeautySettings();
      break;
    case UWM_QUIT_APP:
      QuitRequest();
      break;
    case UWM_EFFECT_LIST_REFRESH:
      RefreshEffectStore(static_cast<EffectCategory>(wParam));
      break;
    case UWM_EFFECT_LIST_RELOAD:
      // A deleted effect reaches its list file only here.
      CEffectsDepository::GetInstance()->SaveList(static_cast<EffectCategory>(wParam));
      break;
    case UWM_CAPTURE_AREA_SELECTED:
      OnCaptureAreaSelected(wParam, lParam);
      bHandled = TRUE;
      break;
    case UWM_LEAVE_GAME_LIVE:
      LeaveGameLive(false);
      bHandled = TRUE;
      break;
    case UWM_ENTER_GAME_LIVE:
      // The Wi-Fi or USB choice: game live anew, with the server in the new mode.
      m_gameLive = false;
      EnterGameLive();
      break;
    case UWM_GAME_QR_SHOW:
      ShowGameQr();
      bHandled = TRUE;
      break;
    case UWM_GUIDANCE_PK_ON:
      EnterGuidancePk();
      break;
    case UWM_GUIDANCE_PK_OFF:
      LeaveGuidancePk();
      break;
    case UWM_STREAMS_RECORDING_FAILED:
      OnRecordingFailed(wParam);
      break;
    case UWM_STREAMS_CAMERA_STATE:
      OnCameraState(wParam, lParam);
      break;
    case UWM_STREAMS_MONITOR_CAPTURE_STATE:
      OnGameStreamState(wParam, lParam);
      break;
    case UWM_STREAMS_WINDOW_CAPTURE_STATE:
      OnWindowCaptureState(wParam, lParam);
      break;
    case UWM_STREAMS_GAME_CAPTURE_STATE:
      OnGameWindowCaptureState(wParam, lParam);
      break;
    case UWM_STREAMS_IMAGE_STATE:
      OnImageState(wParam, lParam);
      break;
    case UWM_GAME_CAPTURE_CHOSEN:
      CaptureChosenGame(wParam);
      break;
    case UWM_STREAMS_CAPTURE_SIZE:
      OnCaptureSize(wParam, lParam);
      break;
    case UWM_STREAMS_CAMERA_ERROR:
      ShowCameraErrorText(static_cast<int>(wParam));
      break;
    case UWM_STREAMS_REBROADCAST_START:
      OnRebroadcast(true);
      break;
    case UWM_STREAMS_REBROADCAST_STOP:
      OnRebroadcast(false);
      break;
    case UWM_STREAMS_RELEASE_SOURCE:
      if (m_streams) m_streams->ReleaseStream(static_cast<unsigned>(wParam));
      break;
    case UWM_STREAMS_ORIENTATION_CHANGED:
      OnOrientationChanged(lParam);
      break;
    // The preview's rows: what its selection boxes report comes back to it through here.
    case UWM_OUTPUT_SIZE_CHANGED:
      if (m_preview) m_preview->OnOutputSizeChanged(static_cast<int>(wParam), static_cast<int>(lParam));
      break;
    case UWM_HIDE_SELECTION_BOXES:
      if (m_preview) m_preview->HideSelectionBoxes();
      break;
    case UWM_SELBOX_END_TRACK:
      if (m_preview) m_preview->SelectElement(static_cast<unsigned>(wParam));
      break;
    case UWM_SELBOX_RECT_CHANGED:
      if (m_preview) m_preview->MoveElementToBox(reinterpret_cast<HWND>(wParam), static_cast<unsigned>(lParam));
      break;
    case UWM_STREAMS_RECT_CHANGED:
      if (m_preview) m_preview->FollowElement(static_cast<unsigned>(wParam));
      if (m_preview && m_devTab) m_devTab->SendGuidanceRect(static_cast<unsigned>(wParam));
      break;
    case UWM_STREAMS_GUIDANCE_ALL_LAYOUT:
      if (m_devTab) m_devTab->SendMsgAssistantLayout();
      break;
    case UWM_SELBOX_SHOWN:
      if (m_devTab) m_devTab->OnElementShown(static_cast<unsigned>(wParam), lParam != 0);
      break;
    case UWM_GUIDANCE_MODE:
      SetGuidanceMode(wParam, lParam);
      break;
    case UWM_GUIDANCE_RELOAD:
      if (m_devTab) m_devTab->ReloadGuidanceSources();
      break;
    case UWM_EFFECT_BOX_MOVED:
      OnEffectBoxMoved(reinterpret_cast<const wchar_t*>(wParam), lParam);
      break;
    case UWM_PREVIEW_CLICKED:
      if (m_displayManager) ::ShowWindow(m_displayManager->GetHWND(), SW_HIDE);
      if (m_subtitleTab) m_subtitleTab->HideDrawingBoard();
      break;
    // The subtitle page's companions and the effect lists.
    case UWM_EFFECT_MOVED:
      OnEffectMoved(reinterpret_cast<const wchar_t*>(wParam));
      break;
    case UWM_MOVE_WIDGET:
      OnMoveWidget(static_cast<int>(wParam), reinterpret_cast<const POINT*>(lParam));
      break;
    case UWM_DELETE_EFFECT_CONFIRMED:
      if (static_cast<EffectCategory>(wParam) == kCategorySubtitle) {
        if (m_subtitleTab) m_subtitleTab->OnDeleteConfirmed();
      } else if (m_specialEffects) {
        m_specialEffects->DeleteSelectedEffect(static_cast<EffectCategory>(wParam));
      }
      break;
    case UWM_STREAMS_AR_STATE:
      if (m_specialEffects) m_specialEffects->ApplyVirtualDress(wParam != 0);
      break;
    case UWM_SUBTITLE_TEMPLATE_CHOSEN:
      if (m_subtitleTab) m_subtitleTab->ApplySingleLineSubtitle();
      break;
    case UWM_COLOR_CHOSEN:
      if (m_subtitleTab) m_subtitleTab->OnColorChanged(static_cast<int>(wParam));
      break;
    case UWM_EFFECT_LISTS_UPDATED:
      if (m_specialEffects) m_specialEffects->ReloadStoreLists();
      if (m_subtitleTab) m_subtitleTab->ReloadTemplates();
      if (m_gameWnd) m_gameWnd->LoadGameStoreList();
      break;
    case UWM_STREAMS_GAME_START:
      OnGameStart();
      break;
    case UWM_STREAMS_GAME_END:
      OnGameEnd();
      break;
    case UWM_EFFECT_BOX_RELEASED:
      if (m_preview) m_preview->HideEffectBox();
      break;
    default:
      // Every other id of the table acts on a companion or panel that is not there yet.
      break;
  }
  if (uMsg == WM_SYSKEYDOWN_MSG && wParam == VK_F4_KEY) {
    bHandled = TRUE;
    QuitRequest();
  }
  return 0;
}

// ---- camera worker -------------------------------------------------------------------------------

void CMasterWnd::StartWorkerThread() {
  if (m_workerThread) return;
  m_workerThread = Win32CreateThread(&CMasterWnd::WorkerThreadProc, this, &m_workerThreadId);
  if (!m_workerThread) {
    LOGE("the camera worker thread could not be started");
    m_workerThreadId = 0;
  }
}

void CMasterWnd::StopWorkerThread() {
  if (!m_workerThread) return;
  PostThreadMessageW(m_workerThreadId, UWM_WORKER_QUIT, 0, 0);
  WaitForSingleObject(m_workerThread, INFINITE);
  CloseHandle(m_workerThread);
  m_workerThread = nullptr;
  m_workerThreadId = 0;
}

DWORD CMasterWnd::WorkerThreadProc(void* mainWindow) {
  CMasterWnd* window = static_cast<CMasterWnd*>(mainWindow);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) >= 1) {
    if (msg.message == UWM_WORKER_QUIT) break;
    if (msg.message == UWM_CAMERA_COMMAND) window->RunCameraCommand(static_cast<int>(msg.wParam));
  }
  return 0;
}

bool CMasterWnd::IsCameraOpen() { return m_streams && m_streams->IsSourceActive(1); }

int CMasterWnd::RunCameraCommand(int command) {
  m_lastCommandThread = GetCurrentThreadId();
  if (!m_streams || !CPeripheralsManager::GetInstance()->GetCameraConfig(g_cameraCommandRecord)) {
    m_lastCommand = command;
    ++m_commandsRun;
    return 0;
  }
  // The engine reports how each call went (UWM_STREAMS_CAMERA_STATE and UWM_STREAMS_CAMERA_ERROR).
  // The device tab's combos and the device tables belong to the UI thread: the worker hands its
  // work on them there, in the order it would have done it.
  CDevManagerTab* tab = m_devTab;
  switch (command) {
    case 0:
      m_streams->ReleaseStream(1);
      break;
    case 1:
      PostMessageW(m_hWnd, UWM_REFRESH_FACE_EFFECTS, 0, 0);
      if (tab) PostToUiThread(m_hWnd, [tab] { tab->SetCameraComboMouseEnabled(false); });
      m_streams->OpenCamera(&g_cameraCommandRecord);
      if (tab) PostToUiThread(m_hWnd, [tab] { tab->SetCameraComboMouseEnabled(true); });
      break;
    case 2:
      PostMessageW(m_hWnd, UWM_REFRESH_FACE_EFFECTS, 0, 0);
      if (tab) PostToUiThread(m_hWnd, [this, tab] { tab->RefreshFormats(SlimValue()); });
      break;
    case 3:
      if (IsCameraOpen()) {
        PostMessageW(m_hWnd, UWM_REFRESH_FACE_EFFECTS, 0, 0);
        m_streams->UpdateCameraStream(&g_cameraCommandRecord);
      }
      break;
    default:
      break;
  }
  m_lastCommand = command;
  ++m_commandsRun;
  return 0;
}

// ---- controls and pages --------------------------------------------------------------------------

void CMasterWnd::OnClick(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender) return;
  const DuiLib::CDuiString& name = msg.pSender->GetName();
  if (name == L"btnClose") {
    OnCloseButton();
  } else if (name == L"btnMin") {
    PostMessageW(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == L"btnSet") {
    ShowSettingsWindow();
  } else if (name == L"hideBtn") {
    OnHideButton();
  } else if (name == L"showBtn") {
    OnShowButton();
  } else if (name == L"openCamBtn") {
    OnOpenCameraButton();
  } else if (name == L"takePhotoBtn") {
    OnTakePhoto();
  } else if (name == L"specialEffBtn") {
    OnLiveEffectButton();
  } else if (name == L"showGameBtn") {
    if (m_preview) m_preview->HideSelectionBoxes();
    ShowGameWindow();
    SetVisible(m_showGameBtn, false);
    SetVisible(m_hideGameBtn, true);
  } else if (name == L"hideGameBtn") {
    if (m_gameWnd) m_gameWnd->ShowWindow(false);
    SetVisible(m_showGameBtn, true);
    SetVisible(m_hideGameBtn, false);
  }
  if (name == L"qrcodeBtn") StartPhoneCameraServer(true);
  // "frameManagerBtn" acts on the display-mode pop-up: nothing without it.
  if (name == L"optDevMgr") SelectPage(0, 12);
}

void CMasterWnd::SetGuidanceMode(WPARAM on, LPARAM) {
  if (!m_devTab || !m_systemWnd || on == m_guidanceMode) return;
  m_guidanceMode = on;
  m_devTab->SetGuidanceMode(on != 0);
  ApplyGuidanceMode(on != 0);
}

void CMasterWnd::ApplyGuidanceMode(bool on) {
  if (!m_streams || !m_devTab || !m_preview || !m_qrCodeWnd) return;
  if (m_qrcodeBtn) m_qrcodeBtn->SetMouseEnabled(true);
  KillTimer(m_hWnd, kTimerPhoneRestart);
  m_qrCodeWnd->ShowWindow(false);
  if (!on) {
    SetGuidanceControlsVisible(true);
    m_preview->HideSelectionBoxes();
    return;
  }
  if (m_gameOpt) m_gameOpt->Selected(false, false);
  LeaveGameLive(true);
  int rotation = 0;
  CSettings::GetInstance()->GetRotateCamera(&rotation);
  rotation = 0;
  CSettings::GetInstance()->SetRotateCamera(&rotation);
  m_streams->SetCameraRotation(0);
  m_streams->SetMirror(false, false);
  SetGuidanceControlsVisible(false);
  SelectPage(0, 12);
  if (auto* devPage = Find<DuiLib::COptionUI>(m_PaintManager, L"optDevMgr", L"Option")) devPage->Selected(true, true);
  if (auto* beautyPage = Find<DuiLib::COptionUI>(m_PaintManager, L"optBeautify", L"Option"))
    beautyPage->Selected(false, true);
  m_devTab->SendMsgAssistantLayout();
}

void CMasterWnd::SetGuidanceControlsVisible(bool visible) {
  if (!m_streams || !m_devTab || !m_preview || !m_systemWnd) return;
  if (auto* filePage = m_PaintManager.FindControl(L"optFile")) filePage->SetEnabled(visible);
  const SIZE camera = GetCameraSize();
  SetVisible(m_qrcodeBtn, visible && camera.cx <= camera.cy);
  for (DuiLib::CControlUI* control : std::initializer_list<DuiLib::CControlUI*>{
           m_gameOpt, m_screenCaptureBtn, m_openCamBtn, m_takePhotoBtn, m_frameManagerBtn})
    SetVisible(control, visible);
}

void CMasterWnd::SelectPage(int page, int marker) {
  auto* tab = Find<DuiLib::CTabLayoutUI>(m_PaintManager, L"camMgrTab", L"TabLayout");
  if (!tab) return;
  tab->SelectItem(page);
  if (auto* markerBar = Find<DuiLib::CProgressUI>(m_PaintManager, L"camMgrTabSlider", L"Progress")) {
    markerBar->SetValue(marker);
  }
}

void CMasterWnd::OnSelectChanged(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender || !m_PaintManager.FindControl(L"camMgrTab")) return;
  const DuiLib::CDuiString& name = msg.pSender->GetName();
  // Selecting a page option unselects the one before it, which reports a change too: only the
  // option that became selected switches the page.
  auto* option = static_cast<DuiLib::COptionUI*>(msg.pSender->GetInterface(L"Option"));
  const bool pageOption =
      name == L"optDevMgr" || name == L"optBeautify" || name == L"optSpecialEffects" || name == L"optSubtitleType";
  if (pageOption && option && !option->IsSelected()) return;
  // Each page's own refresh (device combos, beauty values, effect guides, subtitle settings) joins
  // with its panel.
  if (name == L"optDevMgr") {
    SelectPage(0, 12);
    if (m_devTab) {
      m_devTab->EnableDeviceCombos(false);
      m_devTab->OnCameraChosen();
      m_devTab->EnableDeviceCombos(true);
    }
  } else if (name == L"screenCaptureBtn") {
    OnScreenCaptureOption(option && option->IsSelected());
  } else if (name == L"GameOpt") {
    EnterGameLive();
  } else if (name == L"optBeautify") {
    SelectPage(1, 37);
    if (m_beautify) {
      m_beautify->RefreshWhiteSlim();
      m_beautify->ApplyMakeupIfShown();
    }
  } else if (name == L"optSpecialEffects") {
    SelectPage(2, 65);
    if (m_specialEffects) {
      m_specialEffects->ShowVirtualDressFirst();
      m_specialEffects->StartFirstGuide();
    }
  } else if (name == L"optSubtitleType") {
    SelectPage(3, 88);
    if (m_subtitleTab) {
      m_subtitleTab->LoadSettings();
      m_subtitleTab->LoadMultiLineSettings();
    }
    SIZE output{};
    if (m_streams) m_streams->GetOutputSize(&output);
    PostMessageW(m_hWnd, UWM_START_GUIDE, output.cx >= output.cy ? kGuideStartSubtitle : kGuideStartSubtitleVer, 0);
  }
  // "GameOpt" and "screenCaptureBtn" enter game live and region capture with their windows.
}

void CMasterWnd::OnHideButton() {
  ResizeClient(kHiddenPanelClientWidth, kClientHeight);
  SetVisible(m_hideBtn, false);
  SetVisible(m_showBtn, true);
}

void CMasterWnd::OnShowButton() {
  ResizeClient(kLandscapeClientWidth, kClientHeight);
  SetVisible(m_showBtn, false);
  SetVisible(m_hideBtn, true);
}

void CMasterWnd::OnOpenCameraButton() {
  const bool open = !IsCameraOpen();
  PostMessageW(m_hWnd, UWM_CAMERA_COMMAND, open ? 1 : 0, 0);
  if (open && m_beautify) m_beautify->ApplyMakeup();
}

void CMasterWnd::ShowSettingsWindow() {
  if (!m_systemWnd) return;
  CentreTopmostOver(m_hWnd, m_systemWnd->GetHWND());
  m_systemWnd->ShowWindow(true);
}

void CMasterWnd::HideSubtitlePalette() {
  // The subtitle panel's colour board comes with the panel.
}

void CMasterWnd::HideDisplayManager() {
  // The display-mode pop-up comes with its class.
}

LRESULT CMasterWnd::OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  HideDisplayManager();
  return WindowImplBase::OnLButtonDown(uMsg, wParam, lParam, bHandled);
}

// ---- tray, system commands and quitting ------------------------------------------------------------

void CMasterWnd::AddTrayIcon() {
  NOTIFYICONDATAW icon{};
  icon.cbSize = 956;
  icon.hWnd = m_hWnd;
  icon.uID = 0;
  icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  icon.uCallbackMessage = UWM_TRAY_NOTIFY;
  const std::wstring title = Utf8ToWide(EDITION_COMPANION_CAMERA_TITLE);
  std::wcsncpy(icon.szTip, title.c_str(), 127);
  m_trayIconAdded = Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;
  if (!m_trayIconAdded) LOGI("no tray host took the icon: closing the window quits");
}

LRESULT CMasterWnd::OnTrayNotify(UINT, WPARAM, LPARAM mouseMessage) {
  switch (mouseMessage) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_SHOW);
      ShowMainWindow();
      break;
    case WM_RBUTTONDOWN: {
      if (!m_trayMenu) break;
      POINT cursor{};
      GetCursorPos(&cursor);
      SetWindowPos(m_trayMenuHwnd, HWND_TOPMOST, cursor.x, cursor.y - kTrayMenuRise, kTrayMenuWidth, kTrayMenuHeight,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
      ::ShowWindow(m_trayMenuHwnd, SW_SHOWNOACTIVATE);
      PostMessageW(m_trayMenuHwnd, UWM_TRAY_MENU_SHOWN, 0, 0);
      break;
    }
    default:
      break;
  }
  return 1;
}

LRESULT CMasterWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  switch (wParam & 0xFFF0) {
    case SC_CLOSE:
      // Hiding the phone-camera window, the live-effect board and the cues join with their classes.
      bHandled = TRUE;
      if (m_beautify && !m_beautify->CanClose()) return 0;
      if (m_beautify) m_beautify->HideTipWindows();
      if (m_systemWnd) m_systemWnd->ShowWindow(false);
      if (m_liveEffectBoard) m_liveEffectBoard->ShowBoard(false);
      ::ShowWindow(m_hWnd, SW_HIDE);
      PostQuitMessage(0);
      return 0;
    case SC_RESTORE: {
      if (!IsWindowVisible(m_hWnd)) ::ShowWindow(m_hWnd, SW_SHOW);
      ShowMainWindow();
      if (m_preview) ::ShowWindow(m_preview->GetHWND(), SW_SHOW);
      SIZE output{};
      if (m_streams) m_streams->GetOutputSize(&output);
      ResizeClient(m_streams && output.cx > output.cy ? kLandscapeClientWidth : kPortraitClientWidth, kClientHeight);
      break;
    }
    default:
      if (wParam == kScDragMove) {
        HideSubtitlePalette();
        HideDisplayManager();
      }
      // A tour on screen would be left over the minimised window's place.
      if ((wParam & 0xFFF0) == SC_MINIMIZE && m_guideManager && m_guideManager->IsGuideVisible()) {
        bHandled = TRUE;
        return 0;
      }
      break;
  }
  return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

void CMasterWnd::OnCloseButton() {
  GeneralSettings general{};
  CSettings::GetInstance()->GetGeneral(&general);
  // Hiding to the tray needs a tray to come back from: without a tray host the button quits.
  if (general.hideToNoteBar != 0 && m_trayIconAdded) {
    if (m_systemWnd && m_preview) m_systemWnd->ShowWindow(false);
    ::ShowWindow(m_hWnd, SW_HIDE);
    return;
  }
  ExitApp();
}

void CMasterWnd::ExitApp(bool force) {
  // In the beauty page's edit mode the quit waits for the save prompt, unless the session ends.
  if (!force && m_beautify && !m_beautify->CanClose()) return;
  if (m_beautify) m_beautify->HideTipWindows();
  if (m_specialEffects) m_specialEffects->SaveWidgetPositions();
  if (m_systemWnd) m_systemWnd->ShowWindow(false);
  if (m_preview) ::ShowWindow(m_preview->GetHWND(), SW_HIDE);
  CSettings::GetInstance()->SaveSettings();
  PostQuitMessage(0);
}

// ---- device and power notifications ----------------------------------------------------------------

void CMasterWnd::RegisterDeviceNotify() {
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = 32;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  std::memcpy(filter.dbcc_classguid, KSCATEGORY_CAPTURE_BYTES, sizeof(filter.dbcc_classguid));
  m_deviceNotify = RegisterDeviceNotificationW(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  m_powerNotify = RegisterSuspendResumeNotification(m_hWnd, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void CMasterWnd::UnregisterDeviceNotify() {
  if (m_deviceNotify) UnregisterDeviceNotification(m_deviceNotify);
  m_deviceNotify = nullptr;
  if (m_powerNotify) UnregisterSuspendResumeNotification(m_powerNotify);
  m_powerNotify = nullptr;
}

void CMasterWnd::OnDeviceChange(WPARAM event, LPARAM header) {
  if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
  const auto* h = reinterpret_cast<const DEV_BROADCAST_HDR*>(header);
  if (!h || h->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
  if (!CPeripheralsManager::GetInstance()->CameraListChanged()) return;
  RefreshCameraLists(event == DBT_DEVICEREMOVECOMPLETE);
  Sleep(1);
}

void CMasterWnd::RefreshCameraLists(bool removal) {
  CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
  // The refills' selection events are not acted on, so the running camera is left alone; the next
  // pick of the user decides, by the flags set here.
  if (m_devTab) m_devTab->EnableComboEvents(false);
  devices->SetListRefreshed(true);
  if (removal) devices->OffsetCameraIndex(-1);
  devices->RefreshCameras();
  if (m_devTab) {
    m_devTab->FillCameraCombo();
    m_devTab->FillFormatCombo();
    m_devTab->EnableComboEvents(true);
  }
  if (removal) devices->UpdateCurrentCameraId();
}

void CMasterWnd::CreateSmallWindows() {
  // The error tip and the confirmation box are placed each time they show.
  // The recording timer is a child of this window (placed when a recording starts): a window of
  // this build cannot change its parent later.
  if (!m_recordTimer) {
    m_recordTimer = std::make_unique<CShowRecordTimer>();
    if (!m_recordTimer->Create(m_hWnd, L"ShowRecordTimer", WS_CHILD | WS_CLIPSIBLINGS, WS_EX_TOOLWINDOW)) {
      LOGE("the small window ShowRecordTimer could not be made");
      m_recordTimer.reset();
    }
  }
  if (!m_cue) m_cue = MakeHidden(std::make_unique<CamTakePhotoWnd>(), m_hWnd, L"CamTakePhotoWnd", true);
  if (!m_fileCue) m_fileCue = MakeHidden(std::make_unique<FileExitCueWnd>(), m_hWnd, L"FileExitCueWnd", true);
  if (!m_fileInfo)
    m_fileInfo = MakeHidden(std::make_unique<CFileInformationWnd>(), m_hWnd, L"CFileInformationWnd", true);
  if (!m_errorTip)
    m_errorTip = MakeHidden(std::make_unique<CLiveEffectErrorWnd>(m_hWnd), nullptr, L"CLiveEffectErrorWnd", true);
  if (!m_messageBox)
    m_messageBox = MakeHidden(std::make_unique<CMessageBoxWnd>(m_hWnd), nullptr, L"CMessageBoxWnd", false);
  // The phone-camera window is placed beside this window each time it shows.
  if (!m_qrCodeWnd)
    m_qrCodeWnd = MakeHidden(std::make_unique<CQRCodeWnd>(m_hWnd, m_streams), nullptr, L"CQRCodeWnd", false);
}

void CMasterWnd::DestroySmallWindows() {
  DestroyHidden(m_qrCodeWnd);
  DestroyHidden(m_messageBox);
  DestroyHidden(m_errorTip);
  DestroyHidden(m_fileInfo);
  DestroyHidden(m_fileCue);
  DestroyHidden(m_cue);
  DestroyHidden(m_recordTimer);
}

POINT CMasterWnd::Centre() const {
  RECT rc{};
  GetWindowRect(m_hWnd, &rc);
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// Cues lie left of and above the centre, a step behind this window.
void CMasterWnd::ShowCueWindow(HWND cue, int left) {
  const POINT c = Centre();
  SetWindowPos(cue, m_hWnd, c.x - left, c.y - 75, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  ::ShowWindow(cue, SW_SHOW);
  UpdateWindow(cue);
}

void CMasterWnd::ShowCue() {
  if (m_cue) ShowCueWindow(m_cue->GetHWND(), 162);
}

void CMasterWnd::ShowFileCue() {
  if (m_fileCue) ShowCueWindow(m_fileCue->GetHWND(), 165);
}

void CMasterWnd::ShowFileInfo(const wchar_t* time, const wchar_t* date) {
  if (!m_fileInfo) return;
  m_fileInfo->SetFileTimes(date, time);
  POINT cursor{};
  GetCursorPos(&cursor);
  SetWindowPos(m_fileInfo->GetHWND(), HWND_TOPMOST, cursor.x, cursor.y + 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  ::ShowWindow(m_fileInfo->GetHWND(), SW_SHOW);
}

void CMasterWnd::ShowBeautyErrorTip() {
  if (!m_errorTip) return;
  RECT main{}, tip{};
  GetWindowRect(m_hWnd, &main);
  GetWindowRect(m_errorTip->GetHWND(), &tip);
  const int x = main.left + (main.right - main.left) / 2 - (tip.right - tip.left) / 2;
  const int y = main.top + (main.bottom - main.top) / 2 - (tip.bottom - tip.top) / 2;
  SetWindowPos(m_errorTip->GetHWND(), HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  ::ShowWindow(m_errorTip->GetHWND(), SW_SHOW);
}

void CMasterWnd::ShowGpuTooWeakTip(int glVersion) {
  // OpenGL 3.1 and later draw the beautification.
  if (glVersion >= 310 || !m_errorTip) return;
  wchar_t text[128];
  std::swprintf(text, 128, L"显卡配置低(opengl:%d),美颜功能不可用!", glVersion);
  m_errorTip->SetTexts(text, L" ");
  ShowBeautyErrorTip();
}

void CMasterWnd::AskDeleteEffect(int category) {
  if (!m_messageBox) return;
  // The box gives the main window back when it is answered.
  m_messageBox->SetMode(1, category);
  const POINT c = Centre();
  SetWindowPos(m_messageBox->GetHWND(), HWND_TOPMOST, c.x - 150, c.y - 75, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  ::ShowWindow(m_messageBox->GetHWND(), SW_SHOW);
  if (m_messageBox->GetLabel()) m_messageBox->GetLabel()->SetText(L"是否删除特效文件？");
  EnableWindow(m_hWnd, FALSE);
}

bool CMasterWnd::StartGuide(unsigned eventBit, LPARAM) {
  if (!m_guideManager) {
    m_guideManager = std::make_unique<CGuideManager>(m_hWnd);
    m_guideManager->Init();
  }
  // A value of several bits names no event.
  return m_guideManager->StartGuide(GetGuideEventName(eventBit));
}

void CMasterWnd::ShowRecordMenu(POINT clientPoint) {
  ClientToScreen(m_hWnd, &clientPoint);
  CRecordMenuWnd::Open(m_hWnd, clientPoint);
}

void CMasterWnd::ShowPhoneCameraWindow(int below) {
  if (!m_qrCodeWnd) return;
  RECT main{};
  GetWindowRect(m_hWnd, &main);
  SetWindowPos(m_qrCodeWnd->GetHWND(), HWND_TOPMOST, main.left - kPhoneWindowWidth, main.top + below, 0, 0,
               SWP_NOSIZE | SWP_SHOWWINDOW);
  ::ShowWindow(m_qrCodeWnd->GetHWND(), SW_SHOW);
  UpdateWindow(m_qrCodeWnd->GetHWND());
}

void CMasterWnd::StartPhoneCameraServer(bool showWindow) {
  if (!m_streams || !m_systemWnd || !m_qrCodeWnd) return;
  // The phone is a camera of portrait output only.
  const SIZE camera = GetCameraSize();
  if (camera.cx >= camera.cy) return;
  if (showWindow) ShowPhoneCameraWindow(369);
  const bool usb = CQRCodeWnd::IsUsbMode();
  if (m_phoneServerStarted) return;
  PhoneServerAddress server;
  // A server that cannot listen, or a picture that cannot be written, leaves the flag clear (the
  // next press tries again) and no picture of an old server in the window.
  if (!StartPhoneServer(m_streams, StreamTypeRtmp, usb, &server)) {
    m_qrCodeWnd->ClearQRImage();
    return;
  }
  m_phoneServerStarted = true;
  m_qrCodeWnd->SetServerPort(server.port);
  if (usb) m_qrCodeWnd->StartAdbThread();
  m_qrCodeWnd->SetQRFileIndex(m_phoneQrNumber);
  if (!WritePhoneQrPicture(server, 0, m_phoneQrNumber)) {
    m_qrCodeWnd->StopAdbThread();
    m_streams->StopRtmpServer();
    m_phoneServerStarted = false;
    m_qrCodeWnd->ClearQRImage();
    return;
  }
  m_qrCodeWnd->ShowQRImage();
  ++m_phoneQrNumber;
}

void CMasterWnd::OnRtmpStreamBegin() {
  if (!m_streams || !m_systemWnd || !m_gameWnd || !m_qrCodeWnd) return;
  m_streams->SetPrioritySource(IsGameLayoutMode(m_streams->GetLayoutMode()) ? StreamTypeRtmpAlt : StreamTypeRtmp);
  const SIZE camera = GetCameraSize();
  if (camera.cx <= camera.cy) {
    if (!m_gameLive) {
      m_streams->SetRtmpAudio(false);
      m_qrCodeWnd->ShowConnected();
    }
  } else {
    m_streams->SetPrioritySource(StreamTypeRtmp);
    // The game window swaps its QR picture for its connected note.
    if (m_gameLive) m_gameWnd->ShowQRImage(true);
  }
  OutputDebugStringA("CMD_CURRENT_STREAM_SUCESS \r\n");
}

void CMasterWnd::OnRtmpStreamEnd() {
  if (!m_systemWnd || !m_streams) return;
  const SIZE camera = GetCameraSize();
  if (camera.cx > camera.cy) {
    // The game window's QR picture comes back after five ticks.
    if (m_gameLive) {
      m_streams->ReleaseStream(StreamTypeRtmp);
      m_qrTicks = 0;
      SetTimer(m_hWnd, kTimerGameQr, 100, nullptr);
    }
    return;
  }
  if (m_gameLive) {
    if (m_streams->IsSourceActive(StreamTypeRtmp)) m_streams->ReleaseStream(StreamTypeRtmp);
    SetTimer(m_hWnd, kTimerUsbCounter, 1000, nullptr);
    return;
  }
  m_streams->ReleaseStream(StreamTypeRtmp);
  m_streams->StopRtmpServer();
  SetTimer(m_hWnd, kTimerPhoneRestart, 1000, nullptr);
  OutputDebugStringA("CMD_STOP_CURRENT_STREAM \r\n");
}

void CMasterWnd::OnRtmpSourceState(WPARAM on, LPARAM) {
  if (!m_streams || !m_qrCodeWnd || !m_systemWnd) return;
  if (on) {
    m_streams->SetPrioritySource(StreamTypeRtmp);
    return;
  }
  const SIZE camera = GetCameraSize();
  if (camera.cx > camera.cy) {
    if (m_gameOpt) m_gameOpt->SetText(L"游戏直播");
  } else {
    m_qrCodeWnd->ShowWindow(false);
  }
  if (m_gameOpt) {
    m_gameOpt->SetMouseEnabled(true);
    m_gameOpt->Selected(false, false);
  }
}
