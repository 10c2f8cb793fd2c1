// A desktop-region source (type 3): a rectangle of the screen, grabbed by the process's one
// CScreenCapture, to which every region source hands its own key and region before each frame.
// Threads: as IScreenCapture; the capture manager serialises every call under its lock.
#pragma once

#include "core/sources/IScreenCapture.h"

class CDesktopRegionCapture : public IScreenCapture {
 public:
  explicit CDesktopRegionCapture(HWND notifyWindow);
  // Stops the shared grabber once more (see Stop).
  ~CDesktopRegionCapture() override;

  int GetType() override { return 3; }
  void Start(unsigned key) override;
  // The shared grabber's Stop; when it ends the grabber is released and true returned.
  bool Stop() override;
  bool IsCapturing() override;
  void SetFps(int fps) override;
  int RenderToTexture(unsigned texture, IPBO* pbo, SIZE* size) override;
  int GetFrame(CFrameBuffer* target, const RECT* rect) override;

  // Stores the region and hands it to the shared grabber at once.
  void SetRegion(const RECT* region);
  void GetRegion(RECT* out) const;

 private:
  unsigned m_streamKey = 0;
  HWND m_notifyWindow;
  RECT m_region{};
};
