// The main window's phone flows: the engine's local RTMP server that a phone publishes to, either as
// a camera in portrait output (source type 8, shown in the phone-camera window) or as the screen of
// a phone game during game live (source type 16, shown in the partner game window); the QR pictures
// that tell the phone where the server is; and the restarts when the phone's pictures stop.
//
// A companion of the main window, as the preview is, living as long as the main window: the main
// window has it make its window and add its rows with the other companions, and forgets its rows
// and has its window destroyed before the others go. It owns the phone-camera window and the state
// of both flows, and adds the rows of the messages and timers it handles to the main window's table.
// It drives the main window's "qrcodeBtn" and "GameOpt"; game live and the partner game window it
// reaches through its host (IPhoneCameraHost).
//
// Threads: the UI thread only. A server start blocks it while it waits for the port.
#pragma once

#include <cstdint>
#include <memory>

#include "shell/IPhoneCameraHost.h"
#include "win32/base.h"

class CMessageRoutes;
class CQRCodeWnd;
class ISorvelStreams;
namespace DuiLib {
class CButtonUI;
class COptionUI;
}  // namespace DuiLib

class CPhoneCamera {
 public:
  explicit CPhoneCamera(IPhoneCameraHost& main);
  ~CPhoneCamera();
  CPhoneCamera(const CPhoneCamera&) = delete;
  CPhoneCamera& operator=(const CPhoneCamera&) = delete;

  // Not owned; the phone-camera window gets it too. Set before Create.
  void SetStreams(ISorvelStreams* streams);
  // Makes the phone-camera window hidden (it is placed beside the main window each time it shows)
  // and finds the main window's controls the flows drive. Once the main window's skin is built.
  void Create();
  // The rows of the messages and timers the phone flows handle.
  void AddRoutes(CMessageRoutes& routes);
  // The flows' timers killed, and the USB worker asked to stop (the window's end waits for it).
  void Stop();
  void Destroy();

  // The phone camera, portrait output only: with showWindow the phone-camera window comes up beside
  // the main window; the server starts unless it runs, and its QR picture is written and shown. A
  // server that cannot start or gives no port in time leaves the flag clear and the window without
  // a picture.
  void StartPhoneCameraServer(bool showWindow);
  // The phone-game server anew, and its QR picture for the partner game window.
  void StartMobileGameServer();
  // UWM_GAME_QR_SHOW: the connected note for half a second, then the QR picture again.
  void ShowGameQr();
  // UWM_STREAMS_RTMP_STREAM_BEGIN and UWM_STREAMS_RTMP_STREAM_END: a phone's pictures came or stopped.
  void OnRtmpStreamBegin();
  void OnRtmpStreamEnd();
  // UWM_STREAMS_RTMP_SOURCE_STATE.
  void OnRtmpSourceState(WPARAM on, LPARAM);
  // The engine's phone server stopped and the flag cleared (game live ends, the output turns).
  void StopServer();
  // The game QR picture's ticks end where they are.
  void StopGameQr();
  // The game QR picture's ticks and the USB counter end where they are (the output turned).
  void StopQrTimers();
  // Guidance mode: no restart after a phone left, and the phone-camera window hidden.
  void StepAsideForGuidance();

  // The phone server of the current source type runs: starts are skipped while it is set. The game
  // flow sets and clears it as well.
  bool IsServerStarted() const { return m_serverStarted; }
  // The numbers the next phone-camera and phone-game QR pictures get (0 before the first).
  int GetPhoneQrNumber() const { return m_phoneQrNumber; }
  int GetGameQrNumber() const { return m_gameQrNumber; }
  // Null when the window could not be made.
  CQRCodeWnd* GetWindow() const { return m_window.get(); }

 private:
  void AddTimers(CMessageRoutes& routes);
  // The phone-camera window topmost, its right edge at the main window's left, `below` pixels under
  // the main window's top.
  void ShowWindowBeside(int below);
  void OnGameQrTick();
  HWND Main() const;

  IPhoneCameraHost& m_main;
  ISorvelStreams* m_streams = nullptr;
  std::unique_ptr<CQRCodeWnd> m_window;
  DuiLib::CButtonUI* m_qrcodeBtn = nullptr;
  DuiLib::COptionUI* m_gameOpt = nullptr;
  bool m_serverStarted = false;
  int32_t m_phoneQrNumber = 0;
  int32_t m_gameQrNumber = 0;
  // The 100 ms ticks of timer kTimerGameQr.
  int32_t m_qrTicks = 0;
};
