// The main window's creation: its page panels, companions and engine, made hidden; the start sequence
// that starts the engine's threads and shows the window at the size of the output orientation.
#include "shell/CMasterWnd.h"

#include <cwchar>
#include <string>

#include "beauty/CBeautify.h"
#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "devices/CDevManagerTab.h"
#include "edition.h"
#include "effects/CLiveEffectHotKeyWnd.h"
#include "effects/CSpecialEffectsWnd.h"
#include "effects/CSubtitleTab.h"
#include "kit/MasterWndMessages.h"
#include "log.h"
#include "models/CEffectsDepository.h"
#include "models/CPeripheralsManager.h"
#include "models/CameraJsonFile.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "shell/CDisplayManager.h"
#include "shell/CFileInformationWnd.h"
#include "shell/CGuideManager.h"
#include "shell/CLiveEffectErrorWnd.h"
#include "shell/CMasterVideoWnd.h"
#include "shell/CMessageBoxWnd.h"
#include "shell/CShowRecordTimer.h"
#include "shell/CTrayMenu.h"
#include "shell/CamTakePhotoWnd.h"
#include "shell/FileExitCueWnd.h"
#include "shell/MasterWndShared.h"
#include "system/CSystemInfoManager.h"
#include "system/CSystemWnd.h"
#include "win32/base.h"
#include "win32/desktop.h"
#include "win32/windows.h"

using namespace master_wnd;

namespace {

// The start sequence waits this long for the engine's first frame, then shows the window anyway.
constexpr ULONGLONG kFirstFrameWaitMs = 10000;
constexpr WPARAM kGuideStartApp = 0x1;
constexpr WPARAM kGuideStartAppVer = 0x40;
// Seconds the face-kit check waits for the kit to name its version.
constexpr int kFaceKitWaitsMax = 60;

// A small window made hidden as a pop-up tool window under parent; null when it could not be made.
template <class W>
std::unique_ptr<W> MakeHidden(std::unique_ptr<W> window, HWND parent, const wchar_t* name, bool centre) {
  if (!window->Create(parent, name)) {
    LOGE("the small window %ls could not be made", name);
    return nullptr;
  }
  if (centre) window->CenterWindow();
  return window;
}

}  // namespace

CMasterWnd::CMasterWnd() : CSkinnedWindow(kKind) { AddRoutes(); }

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
  m_btnClose = Control<CButtonUI>(L"btnClose");
  m_btnMin = Control<CButtonUI>(L"btnMin");
  m_btnSet = Control<CButtonUI>(L"btnSet");
  m_hideBtn = Control<CButtonUI>(L"hideBtn");
  m_showBtn = Control<CButtonUI>(L"showBtn");
  m_openCamBtn = Control<CButtonUI>(L"openCamBtn");
  m_takePhotoBtn = Control<CButtonUI>(L"takePhotoBtn");
  m_screenCaptureBtn = Control<COptionUI>(L"screenCaptureBtn");
  m_specialEffBtn = Control<CButtonUI>(L"specialEffBtn");
  m_frameManagerBtn = Control<CButtonUI>(L"frameManagerBtn");
  m_gameOpt = Control<COptionUI>(L"GameOpt");
  m_qrcodeBtn = Control<CButtonUI>(L"qrcodeBtn");
  m_hideGameBtn = Control<CButtonUI>(L"hideGameBtn");
  m_showGameBtn = Control<CButtonUI>(L"showGameBtn");
  m_systemLabel = Control<CLabelUI>(L"systemLabel");
  m_kinmateLabel = Control<CLabelUI>(L"kinmateLabel");
  m_zhushouLabel = Control<CLabelUI>(L"zhushouLabel");
  m_resolutionLabel = Control<CLabelUI>(L"resolutionLabel");
  m_leftFuncUIVerticalLayout = Control(L"leftFuncUIVerticalLayout");
  m_leftFuncUITitle0VerticalLayout = Control(L"leftFuncUITitle0VerticalLayout");
  m_leftFuncUIBtnAreaHorizontalLayout = Control(L"leftFuncUIBtnAreaHorizontalLayout");
  m_leftFuncUIVideoHorizontalLayout = Control(L"leftFuncUIVideoHorizontalLayout");
  m_leftFuncUIVideoBtnAreaHorizontalLayout = Control(L"leftFuncUIVideoBtnAreaHorizontalLayout");
  SetVisible(m_hideGameBtn, false);
  SetVisible(m_showGameBtn, false);
}

void CMasterWnd::StyleLeftOptions() {
  for (const wchar_t* name : {L"optDevMgr", L"optBeautify", L"optFile", L"optSubtitleType", L"optSpecialEffects"}) {
    DuiLib::CControlUI* option = Control(name);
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
  CreatePreviewAndEngine();
  SetUpPanels();
  CreateCompanionWindows();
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

void CMasterWnd::CreatePreviewAndEngine() {
  // 1. The preview, a visible child at (0, 80).
  if (!m_preview) {
    m_preview = std::make_unique<CMasterVideoWnd>(m_hWnd);
    if (!m_preview->Create(m_hWnd, L"CMasterVideoWnd")) {
      LOGE("the preview window could not be created");
      m_preview.reset();
    } else {
      SetWindowPos(m_preview->GetHWND(), nullptr, 0, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      m_preview->AddRoutes(m_routes);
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
}

// 4. The page panels the skin builder made: the engine, this window, and the rows of this window's
// messages each one handles.
void CMasterWnd::SetUpPanels() {
  if (m_devTab) {
    m_devTab->SetStreams(m_streams);
    m_devTab->InitControls(m_hWnd, m_preview ? m_preview->GetHWND() : nullptr);
    m_devTab->AddRoutes(m_routes);
  }
  if (m_subtitleTab) {
    m_subtitleTab->SetStreams(m_streams);
    m_subtitleTab->SetMasterWnd(m_hWnd);
    m_subtitleTab->AddRoutes(m_routes);
  }
  if (m_beautify) {
    m_beautify->SetOwnerWindow(m_hWnd);
    m_beautify->SetStreams(m_streams);
    m_beautify->AddRoutes(m_routes);
  }
  if (m_specialEffects) {
    m_specialEffects->SetMasterWnd(m_hWnd);
    m_specialEffects->SetStreams(m_streams);
    m_specialEffects->AddRoutes(m_routes);
  }
}

// 5. The companion windows, hidden until asked for.
void CMasterWnd::CreateCompanionWindows() {
  if (!m_trayMenu) {
    m_trayMenu = new CTrayMenu(m_hWnd);
    m_trayMenuHwnd = m_trayMenu->Create(m_hWnd, L"TrayMenu");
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
    m_systemWnd->SetOwnerWindow(m_hWnd);
    m_systemWnd->SetStreams(m_streams);
    if (m_systemWnd->Create(nullptr, L"CSystemWnd")) {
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
    m_displayManager->SetOwnerWindow(m_hWnd);
    m_displayManager->SetStreams(m_streams);
    if (!m_displayManager->Create(nullptr, L"CDisplayManager")) {
      LOGE("the display-mode pop-up could not be created");
      m_displayManager.reset();
    }
  }
  CreateModeCompanions();
}

// The phone flows' window and game live's, hidden until asked for; then their rows.
void CMasterWnd::CreateModeCompanions() {
  m_phoneCamera.SetStreams(m_streams);
  m_phoneCamera.Create();
  m_phoneCamera.AddRoutes(m_routes);
  m_gameLive.SetStreams(m_streams);
  m_gameLive.Create();
  m_gameLive.AddRoutes(m_routes);
}

void CMasterWnd::CreateSmallWindows() {
  // The error tip and the confirmation box are placed each time they show.
  // The recording timer is a child of this window (placed when a recording starts): a window of
  // this build cannot change its parent later.
  if (!m_recordTimer) {
    m_recordTimer = std::make_unique<CShowRecordTimer>();
    if (!m_recordTimer->Create(m_hWnd, L"ShowRecordTimer")) {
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

void CMasterWnd::AddStartRoutes() {
  m_routes.AddTimer(kTimerStart, this, [this] { RunStartSequence(); });
  m_routes.AddTimer(kTimerPreviewRender, this, [this] {
    if (m_streams) m_streams->RenderPreview();
  });
  m_routes.AddTimer(kTimerFaceKitCheck, this, [this] {
    // The kit loads on the engine's processing thread: until it has named its version, the check
    // would take any kit for an old one, so it waits a second more (a while at most).
    const char* version = m_streams ? m_streams->GetFaceKitVersion() : nullptr;
    if (version && !version[0] && ++m_faceKitWaits < kFaceKitWaitsMax) return;
    KillTimer(m_hWnd, kTimerFaceKitCheck);
    if (m_beautify) m_beautify->CheckFaceKitVersion();
  });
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
