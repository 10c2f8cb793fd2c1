#include "CMasterWnd.h"

#include <cwchar>
#include <string>

#include "CMasterVideoWnd.h"
#include "CEffectsDepository.h"
#include "CPeripheralsManager.h"
#include "CSettings.h"
#include "CSystemInfoManager.h"
#include "CSystemWnd.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "CameraJsonFile.h"
#include "protocol/QueueMessages.h"
#include "LayoutPoints.h"
#include "MasterWndMessages.h"
#include "edition.h"
#include "log.h"
#include "win32/base.h"
#include "win32/messages.h"
#include "win32/windows.h"

namespace {

constexpr int kPortraitClientWidth = 753;
constexpr int kLandscapeClientWidth = 965;
constexpr int kClientHeight = 660;
// The start sequence waits this long for the engine's first frame, then shows the window anyway.
constexpr ULONGLONG kFirstFrameWaitMs = 10000;
constexpr WPARAM kGuideStartApp = 0x1;
constexpr WPARAM kGuideStartAppVer = 0x40;
constexpr int kLayoutModeCustom = 12;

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

}  // namespace

CMasterWnd::CMasterWnd() = default;

CMasterWnd::~CMasterWnd() {
  OutputDebugStringA("==Destruct CMasterWnd==start\r\n");
  int exitInformation = 0;
  CSettings::GetInstance()->GetPartnerExitInformation(&exitInformation);
  exitInformation = -1;
  CSettings::GetInstance()->SetPartnerExitInformation(&exitInformation);
  CSettings::GetInstance()->SaveSettings();
  if (m_hWnd) {
    ::ShowWindow(m_hWnd, SW_HIDE);
    for (UINT_PTR id : {kTimerStart, kTimerPreviewRender, kTimerFaceKitCheck, kTimerSystemReport}) KillTimer(m_hWnd, id);
  }
  if (m_systemInfo) {
    m_systemInfo->ResetEngineOnExit();
    m_systemInfo->KillTimers();
  }
  // The preview is drawn into by the engine: the engine goes first, and the device manager that
  // holds it before.
  if (m_systemWnd) {
    if (IsWindow(m_systemWnd->GetHWND())) DestroyWindow(m_systemWnd->GetHWND());
    delete m_systemWnd;
    m_systemWnd = nullptr;
  }
  delete m_systemInfo;
  m_systemInfo = nullptr;
  CPeripheralsManager::DestroyInstance();
  CSorvelStreamsFactory::Destroy(m_streams);
  m_streams = nullptr;
  if (m_preview) {
    m_preview->SetStreams(nullptr);
    if (IsWindow(m_preview->GetHWND())) DestroyWindow(m_preview->GetHWND());
    m_preview.reset();
  }
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  OutputDebugStringA("==Destruct CMasterWnd==end\r\n");
}

bool CMasterWnd::LoadCameraConfig() {
  CameraConfigs config{};
  return CPeripheralsManager::GetInstance()->GetCameraConfig(config);
}

DuiLib::CControlUI* CMasterWnd::CreateControl(LPCTSTR pstrClass) {
  // The page panels ("tabDevMgr", "tabBeautify", "tabSpecialEffects", "tabSubtitle") are made here
  // once their classes exist; until then their places stay empty.
  (void)pstrClass;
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
  // 5. The settings window, hidden until "btnSet", with its running options. The page panels, the
  // other companion windows, the effect depository and the camera worker arrive with their own
  // classes.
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

  // 6. The system-information manager: status timers, the guard program, the process priority.
  CreateSystemInfoManager();
  // 7. The effect depository loads its lists here and reports deletions to this window.
  CEffectsDepository::GetInstance()->SetOwnerWindow(m_hWnd);
  // 9. Audio-device changes come back to this window.
  RegisterAudioNotify();
  // 10. The first processor reading starts the load measure.
  if (m_systemInfo) m_systemCpuUsage = m_systemInfo->GetSystemCpuUsage();
  // 11. The face kit the settings name.
  SetFaceKitPaths();
  // 12. The system report every second, then the start sequence once, 500 ms from now.
  SetTimer(m_hWnd, kTimerSystemReport, 1000, nullptr);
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
    case CSystemInfoManager::kTimerDesktopLock:
      if (m_systemInfo && m_preview && m_systemInfo->IsDesktopLocked()) ::ShowWindow(m_preview->GetHWND(), SW_SHOW);
      break;
    case CSystemInfoManager::kTimerLayoutReport:
      SendLayoutReport();
      break;
    case CSystemInfoManager::kTimerStatusBar:
      UpdateStatusBar();
      break;
    case CSystemInfoManager::kTimerHeartbeat:
      SendHeartbeat();
      break;
    case kTimerSystemReport:
      SendSystemInfo();
      break;
    default:
      // The recording, game and phone-camera timers come with their windows.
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

void CMasterWnd::SendSystemInfo() {
  // The report names the colour filter and the face-warp generation, which only the special-effects
  // and beauty panels know: it waits for them.
  (void)m_systemInfo;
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
    // The beauty and special-effects panels restore their saved settings here once they exist.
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

void CMasterWnd::OnOrientationChanged(LPARAM) {
  // Each step runs when the companion it needs exists; the steps of the device tab, the panels, the
  // partner game window, the display-mode pop-up and the phone-camera window join with them.
  const SIZE camera = GetCameraSize();
  if (m_preview) m_preview->SetCanvasSize(camera.cx, camera.cy);
  ApplyOrientationLayout(camera.cx, camera.cy);
}

void CMasterWnd::ApplyOrientationLayout(int width, int height) {
  if (!m_streams) return;
  const bool landscape = width > height;
  if (landscape) SetVisible(m_qrcodeBtn, false);
  else SetVisible(m_qrcodeBtn, m_streams->GetLayoutMode() != kLayoutModeCustom);

  const int clientWidth = landscape ? kLandscapeClientWidth : kPortraitClientWidth;
  RECT window{};
  GetWindowRect(m_hWnd, &window);
  MoveWindow(m_hWnd, window.left, window.top, clientWidth, kClientHeight, TRUE);
  if (m_preview) {
    if (landscape) MoveWindow(m_preview->GetHWND(), 0, 80, 640, 480, FALSE);
    else MoveWindow(m_preview->GetHWND(), 100, 80, 328, 580, FALSE);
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
    // Game live is a landscape-only mode; leaving it comes with the game window.
    SetVisible(m_showGameBtn, false);
    SetVisible(m_hideGameBtn, false);
  }
  if (static_cast<int>(points.size()) < kLayoutPointCount) return;
  DuiLib::CControlUI* buttons[kLayoutPointCount] = {m_gameOpt,        m_takePhotoBtn,     m_openCamBtn, m_specialEffBtn,
                                                    m_screenCaptureBtn, m_frameManagerBtn, m_qrcodeBtn};
  for (int i = 0; i < kLayoutPointCount; ++i) {
    DuiLib::CControlUI* b = buttons[i];
    if (!b) continue;
    PlaceFloating(b, RECT{points[i].x, points[i].y, points[i].x + b->GetFixedWidth(), points[i].y + b->GetFixedHeight()});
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

void CMasterWnd::QuitRequest() {
  // The beauty panel's veto and the phone-camera window join with their classes.
  PostQuitMessage(0);
}

void CMasterWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_CLICK) == 0 && msg.pSender && msg.pSender == m_btnSet) {
    if (m_systemWnd) m_systemWnd->ShowWindow(true);
    return;
  }
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_CLICK) == 0 && msg.pSender && msg.pSender == m_btnClose) {
    // Without the hide-to-tray choice of the settings window the close button quits.
    CSettings::GetInstance()->SaveSettings();
    PostQuitMessage(0);
    return;
  }
  WindowImplBase::Notify(msg);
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
  // WM_DEVICECHANGE, WM_MOVE and WM_SETFOCUS act on the device manager, the game window and the
  // selection boxes; they go on to the toolkit here.
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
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
      CSettings::GetInstance()->SaveSettings();
      PostQuitMessage(0);
      break;
    case UWM_CAMERA_CLOSED:
      if (m_streams) m_streams->ReleaseStream(1);
      if (m_openCamBtn) m_openCamBtn->SetText(L"打开摄像头");
      break;
    case UWM_DISPLAY_MODE_CHANGED:
    case UWM_PHONE_CAMERA_ALLOWED:
      if (m_qrcodeBtn) m_qrcodeBtn->SetMouseEnabled(wParam != 0);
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
    case UWM_REFRESH_FACE_EFFECTS:
      if (m_streams) m_streams->RefreshBeautySettings();
      break;
    case UWM_QUIT_APP:
      QuitRequest();
      break;
    case UWM_EFFECT_LIST_RELOAD:
      // A deleted effect reaches its list file only here.
      CEffectsDepository::GetInstance()->SaveList(static_cast<EffectCategory>(wParam));
      break;
    case UWM_CAPTURE_AREA_SELECTED:
    case UWM_SHOW_QR_WINDOW:
    case UWM_MOBILE_QR_START_TIMER:
    case UWM_LEAVE_GAME_LIVE:
    case UWM_MOBILE_USB_START_TIMER:
    case UWM_GAME_QR_SHOW:
    case UWM_STREAMS_RTMP_STREAM_BEGIN:
    case UWM_STREAMS_RTMP_STREAM_END:
      // Their handlers act on companions of later issues; the messages stop here as they will then.
      bHandled = TRUE;
      break;
    case UWM_STREAMS_RELEASE_SOURCE:
      if (m_streams) m_streams->ReleaseStream(static_cast<unsigned>(wParam));
      break;
    case UWM_STREAMS_ORIENTATION_CHANGED:
      OnOrientationChanged(lParam);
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
