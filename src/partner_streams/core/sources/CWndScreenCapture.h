// A window source (type 14): one top-level window grabbed by the capture library's window capture
// object, copied scaled into a rectangle of the composed picture (CPU path) or uploaded into a
// texture (GPU path).
//
// Threads: SetWindow, SetTitle, Start, Stop and SetFps on the UI thread, the frame paths on the
// engine's output thread; the capture manager calls both under its lock, and the GPU upload also
// holds this object's lock. When Stop returns true the capture object is closed and deleted: no
// grab of it runs and none will follow.
#pragma once

#include "core/sources/CStreamBase.h"
#include "core/sources/IScreenCapture.h"
#include "utils/CCriticalSectionLock.h"

namespace cap {
class Capture;
}

class CWndScreenCapture : public IScreenCapture, public CStreamBase {
 public:
  explicit CWndScreenCapture(HWND notifyWindow);
  ~CWndScreenCapture() override;

  int GetType() override { return 14; }
  // Takes window as the one to capture. A different window than before stops the capture and
  // probes whether the library can open the new one (a successful probe is closed again).
  void SetWindow(HWND window);
  // Keeps at most 255 characters; null changes nothing.
  void SetTitle(const wchar_t* title);
  // A new capture object for the window, opened and started; the started message only when both
  // succeeded.
  void Start(unsigned key) override;
  // One user less; while others remain, false. Otherwise the capture object is closed and deleted,
  // the stopped message posted, and true.
  bool Stop() override;
  bool IsCapturing() override;
  // Takes effect with the next capture object.
  void SetFps(int fps) override;
  int RenderToTexture(unsigned texture, IPBO* pbo, SIZE* size) override;
  int GetFrame(CFrameBuffer* target, const RECT* rect) override;

  // The window and a copy of the title (256 characters).
  void GetInfo(HWND* window, wchar_t* title);
  bool IsWindow(HWND window) const { return m_window == window; }

 private:
  static bool WriteCallback(void* user, void* pixels, int width, int height, int bitsPerPixel);
  void ReleaseCapture();

  unsigned m_streamKey = 0;
  HWND m_notifyWindow;
  HWND m_window = nullptr;
  HWND m_previousWindow = nullptr;
  CCriticalSectionLock m_lock;  // the GPU upload
  int m_width = 0;
  int m_height = 0;
  int m_fps = 15;
  bool m_windowChanged = false;
  cap::Capture* m_capture = nullptr;
};
