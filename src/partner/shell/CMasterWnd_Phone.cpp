// The main window's phone camera: the local RTMP server the phone publishes to, its QR picture in the
// phone-camera window, and the restarts when the phone's pictures stop.
#include "devices/CBrameGameWnd.h"
#include "devices/CQRCodeWnd.h"
#include "kit/MasterWndMessages.h"
#include "models/PhoneServer.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/ISorvelStreams.h"
#include "shell/CMasterWnd.h"
#include "system/CSystemWnd.h"
#include "win32/base.h"
#include "win32/desktop.h"
#include "win32/windows.h"

namespace {

// The phone-camera window's width: it stands left of this window.
constexpr int kPhoneWindowWidth = 221;

}  // namespace

void CMasterWnd::AddPhoneRoutes() {
  m_routes.AddMessage(UWM_PHONE_CAMERA_ALLOWED, this, [this](WPARAM allowed, LPARAM) {
    if (m_qrcodeBtn) m_qrcodeBtn->SetMouseEnabled(allowed != 0);
    m_phoneServerStarted = false;
    StartPhoneCameraServer(false);
  });
  // The Wi-Fi or USB choice: the server anew in that mode.
  for (UINT mode : {UWM_MOBILE_WIFI_MODE, UWM_MOBILE_USB_MODE}) {
    m_routes.AddMessage(mode, this, [this](WPARAM, LPARAM) {
      m_phoneServerStarted = false;
      StartPhoneCameraServer(true);
    });
  }
  constexpr auto kHandled = CMessageRoutes::Then::Handled;
  m_routes.AddMessage(
      UWM_SHOW_QR_WINDOW, this, [this](WPARAM, LPARAM) { ShowPhoneCameraWindow(291); }, kHandled);
  m_routes.AddMessage(
      UWM_MOBILE_QR_START_TIMER, this,
      [this](WPARAM, LPARAM) {
        m_phoneServerStarted = false;
        m_qrTicks = 0;
        KillTimer(m_hWnd, kTimerUsbCounter);
        KillTimer(m_hWnd, kTimerPhoneRestart);
        SetTimer(m_hWnd, kTimerPhoneRestart, 1000, nullptr);
        OutputDebugStringA("UWM_MOBILE_QR_START_TIMER \r\n");
      },
      kHandled);
  m_routes.AddMessage(
      UWM_MOBILE_USB_START_TIMER, this,
      [this](WPARAM, LPARAM) {
        m_qrTicks = 0;
        KillTimer(m_hWnd, kTimerPhoneRestart);
        KillTimer(m_hWnd, kTimerUsbCounter);
        SetTimer(m_hWnd, kTimerUsbCounter, 1000, nullptr);
      },
      kHandled);
  m_routes.AddMessage(
      UWM_STREAMS_RTMP_STREAM_BEGIN, this, [this](WPARAM, LPARAM) { OnRtmpStreamBegin(); }, kHandled);
  m_routes.AddMessage(
      UWM_STREAMS_RTMP_STREAM_END, this, [this](WPARAM, LPARAM) { OnRtmpStreamEnd(); }, kHandled);
  m_routes.AddMessage(UWM_STREAMS_RTMP_SOURCE_STATE, this, [this](WPARAM on, LPARAM l) { OnRtmpSourceState(on, l); });
  AddPhoneTimers();
}

void CMasterWnd::AddPhoneTimers() {
  m_routes.AddTimer(kTimerPhoneRestart, this, [this] {
    // A second after the phone's pictures stopped: a fresh server and QR picture for its return.
    KillTimer(m_hWnd, kTimerPhoneRestart);
    if (m_streams) {
      m_streams->StopRtmpStream();
      m_streams->StopRtmpServer();
    }
    m_phoneServerStarted = false;
    StartPhoneCameraServer(false);
  });
  m_routes.AddTimer(kTimerUsbCounter, this, [this] {
    KillTimer(m_hWnd, kTimerUsbCounter);
    m_qrTicks = 0;
  });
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
