/*
 * Runs the RTMP server a phone publishes to, either as the portrait camera or as the phone game,
 * and keeps the matching QR picture on show. Messages and timer ticks come in through the main
 * window's route table, and the timers belong to that window's handle. A start goes from server to
 * USB thread to QR picture; a stream that ends leads, outside game live, to a restart one second
 * later. Both uses share m_serverStarted, and starting the camera server does nothing while it is
 * set, so whoever wants a new server clears it first.
 */
#include "shell/CPhoneCamera.h"

#include "devices/CBrameGameWnd.h"
#include "devices/CQRCodeWnd.h"
#include "duilib/CButtonUI.h"
#include "duilib/COptionUI.h"
#include "kit/CMessageRoutes.h"
#include "kit/MasterWndMessages.h"
#include "log.h"
#include "models/PhoneServer.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/ISorvelStreams.h"
#include "win32/base.h"
#include "win32/desktop.h"
#include "win32/windows.h"

namespace {

// The phone-camera window's width: it stands left of the main window.
constexpr int kPhoneWindowWidth = 221;
// The game QR picture comes back after this many 100 ms ticks.
constexpr int kGameQrTicks = 5;

}  // namespace

CPhoneCamera::CPhoneCamera(IPhoneCameraHost& main) : m_main(main) {}

CPhoneCamera::~CPhoneCamera() { Destroy(); }

// The window handle goes before the object behind it. A second call finds m_window empty, so the
// destructor can follow an explicit Destroy.
void CPhoneCamera::Destroy() {
  if (m_window && IsWindow(m_window->GetHWND())) DestroyWindow(m_window->GetHWND());
  m_window.reset();
}

HWND CPhoneCamera::Main() const { return m_main.MainHwnd(); }

// The engine is borrowed, not owned: the main window passes null here before it destroys the
// engine, and the methods that use it test for that.
void CPhoneCamera::SetStreams(ISorvelStreams* streams) {
  m_streams = streams;
  if (m_window) m_window->SetStreams(streams);
}

// The two controls are looked up on every call, but an existing window is kept. After a failed
// creation m_window is empty again, which the other methods check.
void CPhoneCamera::Create() {
  m_qrcodeBtn = m_main.MainControl<DuiLib::CButtonUI>(L"qrcodeBtn");
  m_gameOpt = m_main.MainControl<DuiLib::COptionUI>(L"GameOpt");
  if (m_window) return;
  m_window = std::make_unique<CQRCodeWnd>(Main(), m_streams);
  if (!m_window->Create(nullptr, L"CQRCodeWnd")) {
    LOGE("the phone-camera window could not be made");
    m_window.reset();
  }
}

void CPhoneCamera::Stop() {
  // KillTimer with a null handle would address timers that belong to no window, hence the check.
  if (Main()) {
    for (UINT_PTR id : {kTimerPhoneRestart, kTimerUsbCounter, kTimerGameQr}) KillTimer(Main(), id);
  }
  if (m_window) m_window->StopAdbThread();
}

// The handlers capture this, so the main window must have the table forget this object before the
// object goes away.
void CPhoneCamera::AddRoutes(CMessageRoutes& routes) {
  routes.AddMessage(UWM_PHONE_CAMERA_ALLOWED, this, [this](WPARAM allowed, LPARAM) {
    if (m_qrcodeBtn) m_qrcodeBtn->SetMouseEnabled(allowed != 0);
    m_serverStarted = false;
    StartPhoneCameraServer(false);
  });
  // The Wi-Fi or USB choice: the server anew in that mode.
  for (UINT mode : {UWM_MOBILE_WIFI_MODE, UWM_MOBILE_USB_MODE}) {
    routes.AddMessage(mode, this, [this](WPARAM, LPARAM) {
      m_serverStarted = false;
      StartPhoneCameraServer(true);
    });
  }
  constexpr auto kHandled = CMessageRoutes::Then::Handled;
  routes.AddMessage(
      UWM_SHOW_QR_WINDOW, this, [this](WPARAM, LPARAM) { ShowWindowBeside(291); }, kHandled);
  routes.AddMessage(
      UWM_MOBILE_QR_START_TIMER, this,
      [this](WPARAM, LPARAM) {
        m_serverStarted = false;
        m_qrTicks = 0;
        // Killing and setting the timer anew merges a burst of requests into one restart, a second
        // after the last of them.
        KillTimer(Main(), kTimerUsbCounter);
        KillTimer(Main(), kTimerPhoneRestart);
        SetTimer(Main(), kTimerPhoneRestart, 1000, nullptr);
        OutputDebugStringA("UWM_MOBILE_QR_START_TIMER \r\n");
      },
      kHandled);
  routes.AddMessage(
      UWM_MOBILE_USB_START_TIMER, this,
      [this](WPARAM, LPARAM) {
        m_qrTicks = 0;
        // This also cancels a restart that is still pending, so the current server is not
        // replaced.
        KillTimer(Main(), kTimerPhoneRestart);
        KillTimer(Main(), kTimerUsbCounter);
        SetTimer(Main(), kTimerUsbCounter, 1000, nullptr);
      },
      kHandled);
  routes.AddMessage(
      UWM_GAME_QR_SHOW, this, [this](WPARAM, LPARAM) { ShowGameQr(); }, kHandled);
  routes.AddMessage(
      UWM_STREAMS_RTMP_STREAM_BEGIN, this, [this](WPARAM, LPARAM) { OnRtmpStreamBegin(); }, kHandled);
  routes.AddMessage(
      UWM_STREAMS_RTMP_STREAM_END, this, [this](WPARAM, LPARAM) { OnRtmpStreamEnd(); }, kHandled);
  routes.AddMessage(UWM_STREAMS_RTMP_SOURCE_STATE, this, [this](WPARAM on, LPARAM l) { OnRtmpSourceState(on, l); });
  routes.AddMessage(UWM_STREAMS_RELEASE_SOURCE, this, [this](WPARAM type, LPARAM) {
    if (!m_streams) return;
    // A layout without the phone camera hands the phone server over to the phone game.
    if (type == StreamTypeRtmp) StartMobileGameServer();
    m_streams->ReleaseStream(static_cast<unsigned>(type));
  });
  AddTimers(routes);
}

void CPhoneCamera::AddTimers(CMessageRoutes& routes) {
  routes.AddTimer(kTimerPhoneRestart, this, [this] {
    // A second after the phone's pictures stopped: a fresh server and QR picture for its return.
    KillTimer(Main(), kTimerPhoneRestart);
    // The server is stopped here as well because the timer can be set by a message alone, with the
    // old server still running.
    if (m_streams) {
      m_streams->StopRtmpStream();
      m_streams->StopRtmpServer();
    }
    m_serverStarted = false;
    StartPhoneCameraServer(false);
  });
  routes.AddTimer(kTimerUsbCounter, this, [this] {
    KillTimer(Main(), kTimerUsbCounter);
    m_qrTicks = 0;
  });
  routes.AddTimer(kTimerGameQr, this, [this] { OnGameQrTick(); });
}

void CPhoneCamera::ShowWindowBeside(int below) {
  if (!m_window) return;
  RECT main{};
  GetWindowRect(Main(), &main);
  SetWindowPos(m_window->GetHWND(), HWND_TOPMOST, main.left - kPhoneWindowWidth, main.top + below, 0, 0,
               SWP_NOSIZE | SWP_SHOWWINDOW);
  ::ShowWindow(m_window->GetHWND(), SW_SHOW);
  UpdateWindow(m_window->GetHWND());
}

// Only a camera taller than wide gets past the size check: 1080x1920 does, 1920x1080 and 1080x1080
// do not. With showWindow the window appears even if a server is already running, because the flag
// is tested after that.
void CPhoneCamera::StartPhoneCameraServer(bool showWindow) {
  if (!m_streams || !m_main.GetSystemWnd() || !m_window) return;
  // The phone is a camera of portrait output only.
  const SIZE camera = m_main.GetCameraSize();
  if (camera.cx >= camera.cy) return;
  if (showWindow) ShowWindowBeside(369);
  const bool usb = CQRCodeWnd::IsUsbMode();
  if (m_serverStarted) return;
  PhoneServerAddress server;
  // A server that cannot listen, or a picture that cannot be written, leaves the flag clear (the
  // next press tries again) and no picture of an old server in the window.
  if (!StartPhoneServer(m_streams, StreamTypeRtmp, usb, &server)) {
    m_window->ClearQRImage();
    return;
  }
  m_serverStarted = true;
  m_window->SetServerPort(server.port);
  if (usb) m_window->StartAdbThread();
  // The number advances only after the picture is written. If writing picture 3 fails, the next
  // attempt uses 3 again; if it succeeds, the next one is 4.
  m_window->SetQRFileIndex(m_phoneQrNumber);
  if (!WritePhoneQrPicture(server, 0, m_phoneQrNumber)) {
    // Undo the start completely: with the flag left set, later calls would return early and never
    // retry.
    m_window->StopAdbThread();
    m_streams->StopRtmpServer();
    m_serverStarted = false;
    m_window->ClearQRImage();
    return;
  }
  m_window->ShowQRImage();
  ++m_phoneQrNumber;
}

// Replaces whatever server is running with one for the phone game, published as StreamTypeRtmpAlt.
// Nothing is touched when the engine, the system window or the game window is missing.
void CPhoneCamera::StartMobileGameServer() {
  CBrameGameWnd* game = m_main.GetGameWnd();
  if (!m_streams || !m_main.GetSystemWnd() || !game) return;
  // A pending restart would stop the new server within a second and try to start the camera's
  // instead; a pending QR tick would switch the game window's picture too early.
  KillTimer(Main(), kTimerPhoneRestart);
  KillTimer(Main(), kTimerGameQr);
  m_streams->StopRtmpServer();
  m_serverStarted = false;
  const bool usb = game->IsUsbMode();
  // Unlike the camera's number, this one is used up even when the server fails to start.
  const int number = m_gameQrNumber++;
  PhoneServerAddress server;
  // A server that never listens counts as a failed start: no QR picture names it.
  if (!StartPhoneServer(m_streams, StreamTypeRtmpAlt, usb, &server)) return;
  m_serverStarted = true;
  game->SetServerPort(server.port);
  if (usb) game->StartAdbThread();
  game->SetQRFileIndex(number);
  const SIZE camera = m_main.GetCameraSize();
  // The second argument tells the uses apart: 0 is the phone camera, 1 the game with portrait or
  // square output, 2 the game with landscape output.
  if (!WritePhoneQrPicture(server, camera.cx <= camera.cy ? 1 : 2, number))
    LOGW("the phone-game QR picture could not be written");
  game->ShowQRImage(false);
}

// ShowQRImage(true) puts up the connected note. The count restarts from zero, so the QR picture
// returns about 500 ms after the latest request.
void CPhoneCamera::ShowGameQr() {
  CBrameGameWnd* game = m_main.GetGameWnd();
  if (!game) return;
  game->ShowQRImage(true);
  m_qrTicks = 0;
  KillTimer(Main(), kTimerGameQr);
  SetTimer(Main(), kTimerGameQr, 100, nullptr);
}

void CPhoneCamera::OnGameQrTick() {
  // Ticks one to four only count; the fifth resets the count, ends the timer and brings the
  // picture back.
  if (++m_qrTicks < kGameQrTicks) return;
  m_qrTicks = 0;
  KillTimer(Main(), kTimerGameQr);
  if (CBrameGameWnd* game = m_main.GetGameWnd()) game->ShowQRImage(false);
}

void CPhoneCamera::OnRtmpStreamBegin() {
  CBrameGameWnd* game = m_main.GetGameWnd();
  if (!m_streams || !m_main.GetSystemWnd() || !game || !m_window) return;
  m_streams->SetPrioritySource(IsGameLayoutMode(m_streams->GetLayoutMode()) ? StreamTypeRtmpAlt : StreamTypeRtmp);
  const SIZE camera = m_main.GetCameraSize();
  if (camera.cx <= camera.cy) {
    if (!m_main.IsGameLive()) {
      m_streams->SetRtmpAudio(false);
      m_window->ShowConnected();
    }
  } else {
    // Overrides the choice made above from the layout, so StreamTypeRtmpAlt keeps priority only
    // with portrait or square output.
    m_streams->SetPrioritySource(StreamTypeRtmp);
    // The game window swaps its QR picture for its connected note.
    if (m_main.IsGameLive()) game->ShowQRImage(true);
  }
  OutputDebugStringA("CMD_CURRENT_STREAM_SUCESS \r\n");
}

// Three outcomes: landscape only brings back the game's QR picture, and only in game live;
// portrait in game live releases the stream but leaves the server running; portrait otherwise
// stops the server and schedules a restart.
void CPhoneCamera::OnRtmpStreamEnd() {
  if (!m_main.GetSystemWnd() || !m_streams) return;
  const SIZE camera = m_main.GetCameraSize();
  const bool gameLive = m_main.IsGameLive();
  if (camera.cx > camera.cy) {
    // The game window's QR picture comes back after five ticks.
    if (gameLive) {
      m_streams->ReleaseStream(StreamTypeRtmp);
      m_qrTicks = 0;
      // Setting a timer id that is already running replaces it, so no kill is needed first.
      SetTimer(Main(), kTimerGameQr, 100, nullptr);
    }
    return;
  }
  if (gameLive) {
    if (m_streams->IsSourceActive(StreamTypeRtmp)) m_streams->ReleaseStream(StreamTypeRtmp);
    SetTimer(Main(), kTimerUsbCounter, 1000, nullptr);
    return;
  }
  m_streams->ReleaseStream(StreamTypeRtmp);
  m_streams->StopRtmpServer();
  SetTimer(Main(), kTimerPhoneRestart, 1000, nullptr);
  OutputDebugStringA("CMD_STOP_CURRENT_STREAM \r\n");
}

// A source that comes on just takes priority. When it goes off, the game option becomes clickable
// and unselected again, whichever way the output is turned.
void CPhoneCamera::OnRtmpSourceState(WPARAM on, LPARAM) {
  if (!m_streams || !m_window || !m_main.GetSystemWnd()) return;
  if (on) {
    m_streams->SetPrioritySource(StreamTypeRtmp);
    return;
  }
  const SIZE camera = m_main.GetCameraSize();
  if (camera.cx > camera.cy) {
    if (m_gameOpt) m_gameOpt->SetText(L"游戏直播");
  } else {
    m_window->ShowWindow(false);
  }
  if (m_gameOpt) {
    m_gameOpt->SetMouseEnabled(true);
    m_gameOpt->Selected(false, false);
  }
}

// The flag is cleared even without an engine, so the next start is not skipped.
void CPhoneCamera::StopServer() {
  if (m_streams) m_streams->StopRtmpServer();
  m_serverStarted = false;
}

void CPhoneCamera::StopGameQr() { KillTimer(Main(), kTimerGameQr); }

void CPhoneCamera::StopQrTimers() {
  StopGameQr();
  KillTimer(Main(), kTimerUsbCounter);
}

// Without the kill, a pending restart would bring up a new server during the guidance. A server
// already running is not stopped here.
void CPhoneCamera::StepAsideForGuidance() {
  KillTimer(Main(), kTimerPhoneRestart);
  if (m_window) m_window->ShowWindow(false);
}
