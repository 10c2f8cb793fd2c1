/*
 * Drives the window that links a phone by Wi-Fi or USB: it switches between a QR block and a
 * connected block, stores the chosen mode and posts mode changes to the owner window. In USB mode
 * a worker thread polls adb, leaves its text in m_status and posts a message, on which the UI
 * thread copies that text to the label. Starting and stopping go through m_stop and
 * m_workerRunning under m_workerLock, so a start soon after a stop can keep the same worker.
 * InitWindow has to look up the controls first; until then null checks make the display calls skip
 * them.
 */
#include "devices/CQRCodeWnd.h"

#include <chrono>
#include <filesystem>

#include "core/CADBServicer.h"
#include "core/CSettings.h"
#include "duilib/COptionUI.h"
#include "models/PhoneServer.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "win32/messages.h"
#include "win32/shell.h"
#include "win32/windows.h"

namespace {

constexpr wchar_t kNoPhoneText[] = L"请先连接USB设备";
constexpr wchar_t kHelpHost[] = L"https://www.example.com";
constexpr std::chrono::milliseconds kAdbPoll{1000};
constexpr size_t kProductNameMax = 199;

void SetVisible(DuiLib::CControlUI* control, bool visible) {
  if (control) control->SetVisible(visible);
}

void Select(DuiLib::CControlUI* control, bool selected) {
  if (auto* option = dynamic_cast<DuiLib::COptionUI*>(control)) option->Selected(selected, false);
}

}  // namespace

CQRCodeWnd::CQRCodeWnd(HWND mainWindow, ISorvelStreams* engine, const std::wstring& adbFolder)
    : CSkinnedWindow(kKind, mainWindow),
      m_adb(adbFolder.empty() ? std::make_unique<CADBServicer>() : std::make_unique<CADBServicer>(adbFolder)),
      m_streams(engine) {
  // With an error_code the call reports a file system failure instead of throwing, so a folder
  // that cannot be made does not stop the window from being built.
  std::error_code ignored;
  std::filesystem::create_directories(Win32UserDataDir() + "/Users", ignored);
}

CQRCodeWnd::~CQRCodeWnd() {
  // The controls may be gone with the window already: only the worker is stopped here.
  RequestWorkerStop();
  // Unlike a stop, the end waits for the worker: it uses the adb servicer until it has left.
  if (m_worker.joinable()) m_worker.join();
  m_adb->KillServer();
  m_adb->KillAdbProcess();
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

void CQRCodeWnd::InitWindow() {
  m_closeButton = Control(L"closeQRCodeBtn");
  m_helpButton = Control(L"connectShowBtn");
  m_reconnectButton = Control(L"notConnectBtn");
  m_qrTitleLabel = Control(L"mobileQrcodeLabe");
  m_connectedLabel = Control(L"connectMobileLabel");
  m_qrLabel = Control(L"QRCodeLabel");
  m_phoneLabel = Control(L"showPhoeLabel");
  m_usbLabel = Control(L"usbConnectedLabel");
  m_qrBlock = Control(L"QRCodeVerVert");
  m_connectedBlock = Control(L"connectQrcodeVert");
  m_wifiOption = Control(L"wifiQrcodeOpt");
  m_usbOption = Control(L"usbQrcodeOpt");
  SetVisible(m_usbLabel, false);
  const bool usb = IsUsbMode();
  Select(usb ? m_usbOption : m_wifiOption, true);
  Select(usb ? m_wifiOption : m_usbOption, false);
  SetVisible(m_usbLabel, usb);
}

void CQRCodeWnd::SetAdbTimeout(DWORD timeoutMs) { m_adb->SetTimeout(timeoutMs); }

// Reads the settings on each call, so no cached mode can go stale; a stored value other than 1
// counts as Wi-Fi.
bool CQRCodeWnd::IsUsbMode() {
  QrCodeSettings settings{};
  CSettings::GetInstance()->GetQrCode(&settings);
  return settings.qrCodeMode == 1;
}

void CQRCodeWnd::StoreMode(int mode) {
  QrCodeSettings settings{};
  // The whole section is read first because SetQrCode takes the complete structure: only the mode
  // changes and the other fields go back as they were.
  CSettings::GetInstance()->GetQrCode(&settings);
  settings.qrCodeMode = mode;
  CSettings::GetInstance()->SetQrCode(&settings);
}

void CQRCodeWnd::ShowQRBlock(bool qr) {
  for (DuiLib::CControlUI* control : {m_qrTitleLabel, m_qrLabel, m_qrBlock}) SetVisible(control, qr);
  for (DuiLib::CControlUI* control : {m_connectedLabel, m_phoneLabel, m_connectedBlock}) SetVisible(control, !qr);
}

void CQRCodeWnd::ShowQRImage() {
  if (m_qrLabel) m_qrLabel->SetBkImage(Utf8ToWide(PhoneQrPicturePath(m_pictureNumber)).c_str());
  ShowQRBlock(true);
}

void CQRCodeWnd::ClearQRImage() {
  if (m_qrLabel) m_qrLabel->SetBkImage(L"");
  ShowQRBlock(true);
}

void CQRCodeWnd::ShowConnected() { ShowQRBlock(false); }

void CQRCodeWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender) return;
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_CLICK) == 0) {
    if (msg.pSender == m_closeButton) {
      // Closing only hides the window; a running worker goes on polling.
      ShowWindow(false);
    } else if (msg.pSender == m_helpButton) {
      const std::wstring url =
          std::wstring(kHelpHost) + (IsUsbMode() ? L"/liveFeed/liveFeedusb.html" : L"/liveFeed/liveFeed.html");
      ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    } else if (msg.pSender == m_reconnectButton) {
      Reconnect();
    }
  } else if (msg.sType.CompareNoCase(DUI_MSGTYPE_SELECTCHANGED) == 0) {
    // Selecting one option of the pair unselects the other, which reports that too: only the
    // selection counts.
    auto* option = dynamic_cast<DuiLib::COptionUI*>(msg.pSender);
    if (!option || !option->IsSelected()) return;
    if (msg.pSender == m_wifiOption)
      OnWifiSelected();
    else if (msg.pSender == m_usbOption)
      OnUsbSelected();
  }
}

void CQRCodeWnd::Reconnect() {
  // The old link is taken down before a new one is announced: worker first, then the RTMP stream,
  // stopped before it is released. In USB mode StartAdbThread then clears the stop request again,
  // so a worker still inside an adb command simply carries on.
  StopAdbThread();
  if (m_streams) {
    m_streams->StopRtmpStream();
    m_streams->ReleaseStream(StreamTypeRtmp);
  }
  ShowQRBlock(true);
  if (IsUsbMode()) {
    StartAdbThread();
    PostMessageW(m_hOwner, UWM_MOBILE_USB_MODE, 0, 0);
  } else {
    PostMessageW(m_hOwner, UWM_MOBILE_WIFI_MODE, 0, 0);
  }
}

void CQRCodeWnd::OnWifiSelected() {
  StopAdbThread();
  StoreMode(0);
  // StopAdbThread leaves the label alone while the stored mode is still USB, and it ran before
  // StoreMode, so the label is hidden here.
  SetVisible(m_usbLabel, false);
  PostMessageW(m_hOwner, UWM_MOBILE_WIFI_MODE, 0, 0);
}

void CQRCodeWnd::OnUsbSelected() {
  if (m_usbLabel) m_usbLabel->SetText(kNoPhoneText);
  StartAdbThread();
  StoreMode(1);
  SetVisible(m_usbLabel, true);
  PostMessageW(m_hOwner, UWM_MOBILE_USB_MODE, 0, 0);
}

void CQRCodeWnd::StartAdbThread() {
  std::lock_guard<std::mutex> guard(m_workerLock);
  // Clearing m_stop under the lock settles the race with a worker about to leave: either it has
  // already cleared m_workerRunning and a new thread is started below, or it finds m_stop false
  // and carries on.
  m_stop.store(false);
  // A worker still finishing its last command carries on as the one worker.
  if (m_workerRunning) return;
  if (m_worker.joinable()) m_worker.join();  // it has left its loop: nothing is left to wait for
  m_workerRunning = true;
  m_worker = std::thread(&CQRCodeWnd::AdbWorker, this);
}

void CQRCodeWnd::RequestWorkerStop() {
  {
    // The flag is set under the lock so that it cannot slip in between the worker's check and its
    // sleep; the wake-up would then be missed and the worker would sleep out its period.
    std::lock_guard<std::mutex> guard(m_workerLock);
    m_stop.store(true);
  }
  m_wake.notify_all();
  m_phoneAttached.store(false);
}

void CQRCodeWnd::StopAdbThread() {
  RequestWorkerStop();
  if (!IsUsbMode()) SetVisible(m_usbLabel, false);
}

bool CQRCodeWnd::IsAdbWorkerRunning() {
  std::lock_guard<std::mutex> guard(m_workerLock);
  return m_workerRunning;
}

void CQRCodeWnd::AdbWorker() {
  std::wstring status;  // the status text lives as long as the worker
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_workerLock);
      // Sleeps up to one second with the lock released, so the first adb check comes a second
      // after the start. A stop ends the sleep early, and the lock is held again when m_stop is
      // read.
      m_wake.wait_for(lock, kAdbPoll, [&] { return m_stop.load(); });
      if (m_stop.load()) {
        m_workerRunning = false;
        return;
      }
    }
    const bool attached = m_adb->HasDevice();
    m_phoneAttached.store(attached);
    if (attached) {
      // When the listing fails, status keeps the text of the previous pass, which is empty if
      // there was none.
      if (m_adb->ListDevices()) {
        std::wstring name = Utf8ToWide(m_adb->GetProductName());
        if (name.size() > kProductNameMax) name.resize(kProductNameMax);
        status = name + L" 设备已连接";
        // The port is forwarded anew on each pass that lists the phone; the outcome goes to the
        // debug output only and does not alter the status text.
        OutputDebugStringW(m_adb->ReversePort(m_serverPort.load()) ? L"start_up_adb_service 连接成功!!!\n"
                                                                   : L"start_up_adb_service 连接失败!!!\n");
      }
    } else {
      status = kNoPhoneText;
    }
    {
      std::lock_guard<std::mutex> guard(m_workerLock);
      m_status = status;
    }
    // Posted, not sent: a sent message would make the worker wait for the UI thread, which may
    // itself be waiting for the worker in the destructor.
    PostMessageW(m_hWnd, UWM_QR_ADB_STATUS, 0, 0);
  }
}

void CQRCodeWnd::ApplyAdbStatus() {
  if (!m_usbLabel) return;
  std::wstring status;
  bool stopped;
  {
    // The text is copied under the lock and the label is touched after its release. m_stop is read
    // as well because a message posted before a stop may arrive after it, and its old phone name
    // must not be shown.
    std::lock_guard<std::mutex> guard(m_workerLock);
    status = m_status;
    stopped = m_stop.load();
  }
  if (stopped) {
    m_usbLabel->SetText(kNoPhoneText);
    return;
  }
  m_usbLabel->SetVisible(true);
  m_usbLabel->SetText(status.c_str());
}

LRESULT CQRCodeWnd::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
  if (uMsg == UWM_QR_ADB_STATUS) {
    bHandled = TRUE;
    ApplyAdbStatus();
  }
  return 0;
}
