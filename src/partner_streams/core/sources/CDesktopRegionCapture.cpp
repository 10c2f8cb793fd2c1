/*
 * Serves one screen region through the CScreenCapture instance that GetInstance returns. The
 * region and stream key are kept here and handed over again before each frame or texture, because
 * another source may have set its own in the meantime. Results of the grabber are passed back
 * unchanged.
 */
#include "core/sources/CDesktopRegionCapture.h"

#include "core/sources/CScreenCapture.h"

CDesktopRegionCapture::CDesktopRegionCapture(HWND notifyWindow) : m_notifyWindow(notifyWindow) {}

CDesktopRegionCapture::~CDesktopRegionCapture() { Stop(); }

void CDesktopRegionCapture::Start(unsigned key) {
  m_streamKey = key;
  CScreenCapture* grabber = CScreenCapture::GetInstance(m_notifyWindow);
  grabber->SetStreamId(key);
  grabber->Start();
}

// A false result from the grabber leaves the instance in place; only a completed stop releases it.
bool CDesktopRegionCapture::Stop() {
  if (!CScreenCapture::GetInstance(m_notifyWindow)->Stop()) return false;
  CScreenCapture::ReleaseInstance();
  return true;
}

bool CDesktopRegionCapture::IsCapturing() { return CScreenCapture::GetInstance(m_notifyWindow)->IsRunning(); }

void CDesktopRegionCapture::SetFps(int fps) { CScreenCapture::GetInstance(m_notifyWindow)->SetFps(fps); }

// The local copy is what GetFrame and RenderToTexture send again later, so it must be updated
// together with the grabber. Null changes nothing.
void CDesktopRegionCapture::SetRegion(const RECT* region) {
  if (!region) return;
  m_region = *region;
  CScreenCapture::GetInstance(m_notifyWindow)->SetRegion(region);
}

void CDesktopRegionCapture::GetRegion(RECT* out) const {
  if (out) *out = m_region;
}

int CDesktopRegionCapture::GetFrame(CFrameBuffer* target, const RECT* rect) {
  CScreenCapture* grabber = CScreenCapture::GetInstance(m_notifyWindow);
  grabber->SetStreamId(m_streamKey);
  grabber->SetRegion(&m_region);
  return grabber->GetFrame(target, rect);
}

int CDesktopRegionCapture::RenderToTexture(unsigned texture, IPBO* pbo, SIZE* size) {
  CScreenCapture* grabber = CScreenCapture::GetInstance(m_notifyWindow);
  grabber->SetStreamId(m_streamKey);
  grabber->SetRegion(&m_region);
  return grabber->RenderToTexture(texture, pbo, size);
}
