// The main window's modes that change its controls and the engine's layout: game live (a phone game
// through the partner game window, layout LAYOUT_GAME_CAMERA), the partner game the game program
// drives, the assistant's rebroadcast, guidance mode, and the guidance PK, during which the composed
// output is recorded, with that recording's disk watch.
//
// A companion of the main window, as the preview is, living as long as the main window: the main
// window has it make its windows and add its rows with the other companions, and forgets its rows
// and has its windows destroyed before the others go. It owns the partner game window, the game-live
// leave confirmation and the state of the modes, and adds the rows of the messages and timers it
// handles to the main window's table. It drives the main window's function buttons; the panels, the
// cue, the recording-time overlay and the phone flows it reaches through its host (IGameLiveHost).
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shell/IGameLiveHost.h"
#include "win32/base.h"

class CBrameGameWnd;
class CCancelGameWnd;
class CMessageRoutes;
class ISorvelStreams;
namespace DuiLib {
class CButtonUI;
class COptionUI;
}  // namespace DuiLib

class CGameLive {
 public:
  explicit CGameLive(IGameLiveHost& main);
  ~CGameLive();
  CGameLive(const CGameLive&) = delete;
  CGameLive& operator=(const CGameLive&) = delete;

  // Not owned; the partner game window gets it too. Set before Create.
  void SetStreams(ISorvelStreams* streams);
  // Makes the partner game window and the leave confirmation hidden until game live, and finds the
  // main window's controls the modes drive. Once the main window's skin is built.
  void Create();
  // The rows of the messages and timers the modes handle.
  void AddRoutes(CMessageRoutes& routes);
  // The modes' timers killed.
  void Stop();
  void Destroy();

  // Game live on. Entering again (the option clicked while selected) asks before leaving.
  void EnterGameLive();
  // keepLayout: the engine's layout mode is left as it is.
  void LeaveGameLive(bool keepLayout);
  // The output turned: game live ends where it is, its captures released, the layout back to full.
  void LeaveForOrientation();
  void ShowGameWindow();
  // WM_MOVE of the main window: the partner game window follows while game live shows it.
  void FollowMainWindow();
  // "showGameBtn" and "hideGameBtn".
  void ShowGameWindowButton(bool show);
  void EnablePhoneAndLayoutButtons(bool enable);
  // The engine's layout is one of the game layouts.
  bool IsGameLayout() const;
  // The partner game started or ended (the engine's relay of the assistant's queue messages): the
  // picture's orientation, the compose thread and the capture controls give way to the game.
  void OnGameStart();
  void OnGameEnd();
  // The assistant's rebroadcast started (region source in LAYOUT_SCREEN_PIP) or stopped.
  void OnRebroadcast(bool start);
  // UWM_GUIDANCE_MODE: the device tab and the main window into or out of guidance mode, once per
  // change.
  void SetGuidanceMode(WPARAM on, LPARAM);
  void ApplyGuidanceMode(bool on);
  void SetGuidanceControlsVisible(bool visible);
  // The guidance PK: the composed output recorded while it lasts.
  void EnterGuidancePk();
  void LeaveGuidancePk();
  bool StartRecording();
  void StopRecording();
  // UWM_STREAMS_RECORDING_FAILED: the running recording's file refused a write and the engine ended
  // it; told as a recording that fails to start is told. A report of an earlier recording is news
  // of nothing.
  void OnRecordingFailed(WPARAM recording);
  // The PK's recording ends without the assistant: the PK flag cleared, the device tab told, a
  // running recording stopped, the overlay hidden, and the cue shown.
  void EndPkRecording(const wchar_t* cue);
  // The current audio input's name; empty without one.
  static std::wstring GetAudioDeviceName();

  bool IsGameLive() const { return m_gameLive; }
  bool IsGuidancePk() const { return m_guidancePk; }
  bool IsRecordingRunning() const { return m_recordingRunning; }
  // Null when the window could not be made.
  CBrameGameWnd* GetGameWnd() const { return m_gameWnd.get(); }
  CCancelGameWnd* GetCancelGameWnd() const { return m_cancelGame.get(); }

 private:
  void AddGuidanceRoutes(CMessageRoutes& routes);
  void SendFaceInfo();
  void CheckDiskSpace();
  HWND Main() const;

  IGameLiveHost& m_main;
  ISorvelStreams* m_streams = nullptr;
  std::unique_ptr<CBrameGameWnd> m_gameWnd;
  std::unique_ptr<CCancelGameWnd> m_cancelGame;
  DuiLib::COptionUI* m_gameOpt = nullptr;
  DuiLib::CButtonUI* m_qrcodeBtn = nullptr;
  DuiLib::CButtonUI* m_frameManagerBtn = nullptr;
  DuiLib::CButtonUI* m_hideGameBtn = nullptr;
  DuiLib::CButtonUI* m_showGameBtn = nullptr;
  WPARAM m_guidanceMode = 0;  // the last value of UWM_GUIDANCE_MODE
  bool m_gameLive = false;
  bool m_guidancePk = false;
  bool m_recordingRunning = false;   // the last StartRecording's result
  uint32_t m_recordingsStarted = 0;  // the engine's recordings that started; the last is the running one
};
