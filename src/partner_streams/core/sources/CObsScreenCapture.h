// Display capture (type 13, a monitor by index) and game capture (type 15, a game window by its
// identifier) through the game-capture library, one type at a time. The library is started on a
// short-lived thread and delivers frames on request: straight into a mapped pixel buffer (GPU
// path) or into the front of two preallocated 1920 x 1080 buffers that swap (CPU path).
//
// Threads: SetMonitor, SetGameName, SetFps, Restart, Stop, ChangeMonitor and CheckMonitorSize on
// the UI thread; Render2Texture and GetFrame on the engine's output thread (which alone swaps the
// CPU buffers). Settings are atomics. When Stop returns the library is stopped and no start is in
// progress; when the destructor returns the library is stopped and no call of this object runs.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/CFrameBuffer.h"
#include "texelcore/IPBO.h"
#include "win32/base.h"

class CObsScreenCapture {
 public:
  // Bytes of each CPU buffer (1920 x 1080 x 3).
  static constexpr size_t kBufferBytes = 6220800;

  explicit CObsScreenCapture(HWND notifyWindow);
  virtual ~CObsScreenCapture();
  CObsScreenCapture(const CObsScreenCapture&) = delete;
  CObsScreenCapture& operator=(const CObsScreenCapture&) = delete;

  // Configures a display capture (type 13); a running library is moved to that monitor.
  void SetMonitor(unsigned index);
  // Configures a game capture (type 15); at most 259 characters are kept.
  void SetGameName(const char* name);
  void SetFps(int fps);
  // Waits for an earlier start to end, then starts the library on a new start thread and returns.
  void Restart();
  // Stops the library and posts the stopped message of the running type; type becomes 0.
  void Stop();
  bool IsRunning(int type) const { return m_running.load() && m_type.load() == type; }
  void ChangeMonitor(unsigned index);
  // Notices a new resolution of the captured monitor: the next frame request sends new settings.
  void CheckMonitorSize();
  void GetMonitor(unsigned* out) const;
  // out holds 260 characters.
  void GetGameName(char* out);

  int Render2Texture(unsigned texture, IPBO* pbo, SIZE* size);
  int GetFrame(CFrameBuffer* target, const RECT* rect);

 private:
  static bool WriteCallback(void* user, void* pixels, int width, int height, int bitsPerPixel);
  void StartSequence();
  void JoinStartThread();
  void ReadMonitorSize();

  const HWND m_notifyWindow;
  std::atomic<bool> m_running{false};
  std::vector<uint8_t> m_frontBuffer;
  std::vector<uint8_t> m_backBuffer;
  std::atomic<int> m_width{0};
  std::atomic<int> m_height{0};
  std::mutex m_nameLock;  // m_gameName
  char m_gameName[260] = {};
  std::atomic<unsigned> m_monitorIndex{0};
  std::thread m_startThread;  // UI thread only
  std::atomic<int> m_fps{30};
  int m_lastFps = 0;           // output thread
  int m_lastTargetWidth = 0;   // output thread
  int m_lastTargetHeight = 0;  // output thread
  std::atomic<int> m_monitorWidth{0};
  std::atomic<int> m_monitorHeight{0};
  std::atomic<bool> m_settingsDirty{true};
  std::atomic<int> m_type{0};
  long m_lastLog = 0;  // output thread
};
