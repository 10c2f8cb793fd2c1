// The process's one desktop grabber: a thread that copies the current region of the screen into a
// 24-bit bottom-up frame at the capture rate. Every desktop-region source drives this one object,
// handing it its own region and stream key before it asks for a frame, so the thread grabs the
// region of the last caller.
//
// Threads: Start, Stop, GetInstance and ReleaseInstance on the UI thread (under the capture
// manager's lock); the frame operations on the engine's output thread; SetRegion, SetStreamId and
// SetFps from either. The frame is guarded by the object's lock, the settings by a lock of their
// own. When Stop returns true the capture thread has ended and no grab will follow.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/base/CFrameBuffer.h"
#include "core/sources/CStreamBase.h"
#include "texelcore/IPBO.h"
#include "utils/CCriticalSectionLock.h"
#include "win32/base.h"

struct Win32Grabber;

class CScreenCapture : public CStreamBase {
 public:
  // The instance, made on first use with that notify window.
  static CScreenCapture* GetInstance(HWND notifyWindow);
  // Deletes the instance (which stops it) and forgets it.
  static void ReleaseInstance();

  ~CScreenCapture() override;

  // One more user; starts the capture thread (posting its started message) when none runs.
  void Start();
  // One user less; while others remain, false and nothing changes. Otherwise the thread is stopped
  // and joined, the stopped message posted, and true.
  bool Stop();
  void SetStreamId(unsigned key);
  void SetRegion(const RECT* region);
  void SetFps(int fps);
  bool IsRunning() const { return m_running.load(); }

  // E_FAIL before the first grab; else the newest frame copied into rect of target, 0.
  int GetFrame(CFrameBuffer* target, const RECT* rect);
  // E_FAIL before the first grab; else the newest frame uploaded into texture through pbo and its
  // size in *size, 0. Needs the caller's GL context current.
  int RenderToTexture(unsigned texture, IPBO* pbo, SIZE* size);

 private:
  explicit CScreenCapture(HWND notifyWindow);
  void ScreenCaptureProc();
  void GrabOnce();

  std::mutex m_settingsLock;  // m_streamKey, m_region
  unsigned m_streamKey = 0;
  RECT m_region{};
  const HWND m_notifyWindow;
  std::thread m_thread;  // UI thread only
  std::atomic<bool> m_running{false};
  std::atomic<int> m_fps{15};
  int m_virtualWidth = 0;
  int m_virtualHeight = 0;
  Win32Grabber* m_grabber = nullptr;  // the capture thread's while it runs
  RECT m_current{};                   // capture thread only
  // Size of the region last reported to the notify window (capture thread only); the frame itself is
  // at most the virtual screen's size.
  int64_t m_reportedWidth = 0;
  int64_t m_reportedHeight = 0;

  CCriticalSectionLock m_lock;  // m_frame
  CFrameBuffer m_frame;         // width x height 0 x 0 before the first grab
};
