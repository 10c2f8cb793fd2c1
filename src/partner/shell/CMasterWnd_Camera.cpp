// The main window's camera: the worker thread that runs the camera commands off the UI thread, the
// camera button, and the camera arrivals and removals the system reports.
#include <cstring>

#include "beauty/CBeautify.h"
#include "devices/CDevManagerTab.h"
#include "kit/MasterWndMessages.h"
#include "log.h"
#include "models/CPeripheralsManager.h"
#include "partner_streams/ISorvelStreams.h"
#include "shell/CMasterWnd.h"
#include "win32/base.h"
#include "win32/desktop.h"
#include "win32/ui_thread.h"
#include "win32/windows.h"

namespace {

// One camera configuration serves every command; it is filled afresh before each.
CameraConfigs g_cameraCommandRecord{};

}  // namespace

void CMasterWnd::AddCameraRoutes() {
  // Commands reach the worker only once it runs.
  m_routes.AddMessage(
      UWM_CAMERA_COMMAND, this,
      [this](WPARAM command, LPARAM lParam) {
        if (m_workerThreadId != 0) PostThreadMessageW(m_workerThreadId, UWM_CAMERA_COMMAND, command, lParam);
      },
      CMessageRoutes::Then::Handled);
  m_routes.AddMessage(UWM_CAMERA_CLOSED, this, [this](WPARAM, LPARAM) {
    if (m_streams) m_streams->ReleaseStream(1);
    if (m_openCamBtn) m_openCamBtn->SetText(L"打开摄像头");
  });
  m_routes.AddMessage(UWM_REFRESH_FACE_EFFECTS, this, [this](WPARAM, LPARAM) {
    if (m_streams) m_streams->RefreshBeautySettings();
  });
}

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

void CMasterWnd::OnOpenCameraButton() {
  const bool open = !IsCameraOpen();
  PostMessageW(m_hWnd, UWM_CAMERA_COMMAND, open ? 1 : 0, 0);
  if (open && m_beautify) m_beautify->ApplyMakeup();
}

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
