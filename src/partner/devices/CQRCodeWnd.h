// The phone-camera window: the user connects a phone as a camera over Wi-Fi (the window shows the
// QR picture of the engine's phone server) or USB (a worker polls adb once a second, forwards the
// server port to an attached phone and names it). The mode is kept in the settings section
// "qrcode"; a change is posted to the main window, which restarts the server and writes a new QR
// picture. The main window makes it hidden at start-up and tells it the port, the picture number
// and when the phone's pictures have arrived.
//
// Threads: the UI thread, except the USB worker, which runs the adb commands and hands its status
// text to the UI thread by a message; it touches no control. At most one worker runs: a worker asked
// to stop while inside an adb command finishes that command and ends, and a start in the meantime
// lets that same worker carry on instead of starting a second. The destructor waits for it (at most
// one adb command's time-out).
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CADBServicer;
class ISorvelStreams;

class CQRCodeWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"QRCodeWnd.xml", L"CQRCodeWnd", skinned_style::kPopup,
                                           skinned_style::kToolEx};
  // adbFolder: where adb is; empty for beside the executable. Creates the folders of the QR
  // pictures when missing.
  CQRCodeWnd(HWND mainWindow, ISorvelStreams* engine, const std::wstring& adbFolder = {});
  ~CQRCodeWnd() override;

  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

  void SetStreams(ISorvelStreams* engine) { m_streams = engine; }
  void SetServerPort(int port) { m_serverPort.store(port); }
  void SetQRFileIndex(int number) { m_pictureNumber = number; }
  int GetQRFileIndex() const { return m_pictureNumber; }
  // How long one adb command may run; set before the worker starts.
  void SetAdbTimeout(DWORD timeoutMs);
  // The stored mode is USB.
  static bool IsUsbMode();
  // The QR block with the picture of the current number.
  void ShowQRImage();
  // The QR block without a picture: no server to point the phone to.
  void ClearQRImage();
  // The connected block: the phone's pictures have arrived.
  void ShowConnected();
  void StartAdbThread();
  // Asks the worker to stop and returns at once; see the threading note above.
  void StopAdbThread();
  // A worker exists (running or finishing its last adb command).
  bool IsAdbWorkerRunning();
  // The result of the worker's last device check.
  bool IsPhoneAttached() const { return m_phoneAttached.load(); }

 private:
  void AdbWorker();
  void RequestWorkerStop();
  // The worker's newest status text reaches the USB label (UI thread).
  void ApplyAdbStatus();
  void ShowQRBlock(bool qr);
  void Reconnect();
  void OnWifiSelected();
  void OnUsbSelected();
  static void StoreMode(int mode);

  DuiLib::CControlUI* m_closeButton = nullptr;
  DuiLib::CControlUI* m_helpButton = nullptr;
  DuiLib::CControlUI* m_reconnectButton = nullptr;
  DuiLib::CControlUI* m_qrTitleLabel = nullptr;
  DuiLib::CControlUI* m_connectedLabel = nullptr;
  DuiLib::CControlUI* m_qrLabel = nullptr;
  DuiLib::CControlUI* m_phoneLabel = nullptr;
  DuiLib::CControlUI* m_usbLabel = nullptr;
  DuiLib::CControlUI* m_qrBlock = nullptr;
  DuiLib::CControlUI* m_connectedBlock = nullptr;
  DuiLib::CControlUI* m_wifiOption = nullptr;
  DuiLib::CControlUI* m_usbOption = nullptr;
  std::unique_ptr<CADBServicer> m_adb;  // the worker's while it runs
  ISorvelStreams* m_streams = nullptr;
  int m_pictureNumber = 0;
  std::atomic<bool> m_phoneAttached{false};
  std::atomic<int> m_serverPort{0};

  // The worker: m_workerLock guards m_workerRunning, m_stop's meaning to the worker and m_status.
  std::mutex m_workerLock;
  std::condition_variable m_wake;
  std::thread m_worker;
  bool m_workerRunning = false;
  std::atomic<bool> m_stop{false};
  std::wstring m_status;
};
