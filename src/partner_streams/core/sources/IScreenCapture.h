// The desktop-region and window captures as the screen capture manager keeps them, one per stream
// key. Implementations say which threads may call each operation; the frame operations run on the
// engine's output thread (RenderToTexture with its GL context current).
#pragma once

#include <cwchar>

#include "core/base/CFrameBuffer.h"
#include "texelcore/IPBO.h"
#include "win32/base.h"

class IScreenCapture {
 public:
  IScreenCapture() { std::wmemset(title, 0, 256); }
  virtual ~IScreenCapture() = default;
  IScreenCapture(const IScreenCapture&) = delete;
  IScreenCapture& operator=(const IScreenCapture&) = delete;

  // The stream type of the object: 3 desktop region, 14 window.
  virtual int GetType() = 0;
  // Remembers the key, starts capturing and posts the started message of its kind.
  virtual void Start(unsigned key) = 0;
  // Stops when no other user holds the capture; true when it stopped.
  virtual bool Stop() = 0;
  virtual bool IsCapturing() = 0;
  virtual void SetFps(int fps) = 0;
  // GPU path: uploads the newest frame into texture through pbo and returns its size; 0 on
  // success, E_FAIL otherwise.
  virtual int RenderToTexture(unsigned texture, IPBO* pbo, SIZE* size) = 0;
  // CPU path: copies the newest frame into rect of target; 0 on success.
  virtual int GetFrame(CFrameBuffer* target, const RECT* rect) = 0;

  // Window title of a window capture (at most 255 characters and the terminator).
  wchar_t title[256];
};
