// Owner of the capture sources: desktop regions (type 3) and windows (type 14) one per stream key,
// and the one shared display and game capture (types 13 and 15), which the keys 13 and 15 always
// address. The source registry forwards every capture operation here with a stream key; the
// older single-source operations pass the type itself as the key.
//
// Threads: the UI thread opens, retargets and closes captures; the engine's output thread asks for
// frames. Both take the manager's lock (except where noted), so a frame request never meets a
// half-built entry. Usable on its own with any window that takes the captures' messages.
// When the destructor returns every capture is stopped and deleted: no capture thread runs.
#pragma once

#include <map>
#include <mutex>

#include "core/base/CFrameBuffer.h"
#include "core/sources/IScreenCapture.h"
#include "texelcore/IPBO.h"
#include "utils/CCriticalSectionLock.h"
#include "win32/base.h"

class CObsScreenCapture;

class CScreenCaptureManager {
 public:
  explicit CScreenCaptureManager(HWND notifyWindow);
  virtual ~CScreenCaptureManager();
  CScreenCaptureManager(const CScreenCaptureManager&) = delete;
  CScreenCaptureManager& operator=(const CScreenCaptureManager&) = delete;

  void OpenRegion(unsigned key, const RECT* region);
  void OpenWindow(unsigned key, HWND window, const wchar_t* title);
  // The shared capture as a display / a game; key is not used.
  void OpenMonitor(unsigned key, unsigned monitorIndex);
  void OpenGame(unsigned key, const char* gameName);
  // Retarget a running capture; false when the key has none that captures.
  bool SetRegion(unsigned key, const RECT* region);
  bool SetWindow(unsigned key, HWND window, const wchar_t* title);
  // True when the capture ended and is gone (13 and 15: stopped); false while another start still
  // holds it, or when there is none.
  bool Close(unsigned key);
  // Stops and deletes every region and window capture (the shared capture stays).
  void CloseAll();
  bool IsCapturing(unsigned key);
  // Output thread. E_FAIL when the key has no live capture.
  int GetFrame(unsigned key, CFrameBuffer* target, const RECT* rect);
  int RenderTexture(unsigned key, unsigned texture, IPBO* pbo, SIZE* size);
  // Reaches every capture, and those opened later.
  void SetFps(int fps);
  void CheckMonitorSize();
  bool GetRegion(unsigned key, RECT* out);
  // title holds 256 characters.
  bool GetWindowInfo(unsigned key, HWND* window, wchar_t* title);
  bool GetMonitor(unsigned* out);
  // out holds 260 characters.
  bool GetGameName(char* out);
  // Keys in ascending order; 0 when none.
  unsigned FindWindowStream(HWND window);
  unsigned FindDesktopRegionStream(const RECT* region);
  // Captures are not restarted by key: always false.
  bool RestartStream(unsigned key);

 private:
  static bool IsShared(unsigned key) { return key == 13 || key == 15; }
  IScreenCapture* Find(unsigned key);
  // The shared capture, made on first use.
  CObsScreenCapture* SharedCapture();

  CCriticalSectionLock m_lock;
  std::map<unsigned, IScreenCapture*> m_captures;
  // Made once and never replaced while the manager lives; its creation is guarded by m_sharedLock
  // because the display and game operations run without m_lock.
  std::mutex m_sharedLock;
  CObsScreenCapture* m_sharedCapture = nullptr;
  HWND m_notifyWindow;
  int m_fps = 15;
};
