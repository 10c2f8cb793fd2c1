/*
 * Keeps the capture objects and routes each call to one of them by stream key. Region and window
 * captures live in a map with one object per key, while display and game capture share a single
 * object made on first use. m_lock covers the map and is held for the whole of a frame request, so
 * a capture cannot be deleted while it is being read. m_sharedLock covers the shared pointer;
 * where both are needed, m_lock is taken first, and new code must keep that order.
 */
#include "core/sources/CScreenCaptureManager.h"

#include <cwchar>

#include "core/sources/CDesktopRegionCapture.h"
#include "core/sources/CObsScreenCapture.h"
#include "core/sources/CWndScreenCapture.h"

namespace {
// These two values must stay equal to the keys that IsShared accepts, because IsCapturing passes
// the key straight on as the capture type.
constexpr int kTypeDisplay = 13;
constexpr int kTypeGame = 15;
}  // namespace

CScreenCaptureManager::CScreenCaptureManager(HWND notifyWindow) : m_notifyWindow(notifyWindow) {}

// CloseAll leaves the shared capture alone, so it is deleted here separately; deleting it is
// harmless if it was never made.
CScreenCaptureManager::~CScreenCaptureManager() {
  CloseAll();
  delete m_sharedCapture;
}

// Call with m_lock held. A missing key and a null entry both give null, so callers need one test.
IScreenCapture* CScreenCaptureManager::Find(unsigned key) {
  auto it = m_captures.find(key);
  return it == m_captures.end() ? nullptr : it->second;
}

// The pointer is used after the lock is released, which works because the object is not replaced
// while the manager lives.
CObsScreenCapture* CScreenCaptureManager::SharedCapture() {
  std::lock_guard<std::mutex> guard(m_sharedLock);
  if (!m_sharedCapture) m_sharedCapture = new CObsScreenCapture(m_notifyWindow);
  return m_sharedCapture;
}

void CScreenCaptureManager::OpenRegion(unsigned key, const RECT* region) {
  CLockGuard guard(&m_lock);
  // Indexing inserts a null entry for a new key, and the reference lets the next line fill that
  // entry in place.
  IScreenCapture*& entry = m_captures[key];
  if (!entry) entry = new CDesktopRegionCapture(m_notifyWindow);
  // The cast is unchecked: a key must keep the same kind of capture until it is closed.
  auto* capture = static_cast<CDesktopRegionCapture*>(entry);
  // Region and rate are set before Start, so the capture begins with them in place.
  capture->SetRegion(region);
  capture->SetFps(m_fps);
  capture->Start(key);
}

void CScreenCaptureManager::OpenWindow(unsigned key, HWND window, const wchar_t* title) {
  CLockGuard guard(&m_lock);
  IScreenCapture*& entry = m_captures[key];
  if (!entry) entry = new CWndScreenCapture(m_notifyWindow);
  auto* capture = static_cast<CWndScreenCapture*>(entry);
  capture->SetWindow(window);
  // A null title keeps the one the capture already has.
  if (title) capture->SetTitle(title);
  capture->SetFps(m_fps);
  capture->Start(key);
}

void CScreenCaptureManager::OpenMonitor(unsigned /*key*/, unsigned monitorIndex) {
  CObsScreenCapture* shared = SharedCapture();
  // A running display only changes its monitor. If the shared capture is idle or serving a game,
  // it is set up as a display and restarted.
  if (!shared->IsRunning(kTypeDisplay)) {
    shared->SetFps(m_fps);
    shared->SetMonitor(monitorIndex);
    shared->Restart();
  } else {
    shared->ChangeMonitor(monitorIndex);
  }
}

void CScreenCaptureManager::OpenGame(unsigned /*key*/, const char* gameName) {
  CObsScreenCapture* shared = SharedCapture();
  // While a game capture runs, a further open returns here and its name is not applied.
  if (shared->IsRunning(kTypeGame)) return;
  shared->SetFps(m_fps);
  shared->SetGameName(gameName);
  shared->Restart();
}

bool CScreenCaptureManager::SetRegion(unsigned key, const RECT* region) {
  CLockGuard guard(&m_lock);
  IScreenCapture* capture = Find(key);
  // The type test comes before the cast, so a window's key is refused instead of being treated as
  // a region.
  if (!capture || !capture->IsCapturing() || capture->GetType() != 3) return false;
  static_cast<CDesktopRegionCapture*>(capture)->SetRegion(region);
  return true;
}

bool CScreenCaptureManager::SetWindow(unsigned key, HWND window, const wchar_t* title) {
  CLockGuard guard(&m_lock);
  IScreenCapture* capture = Find(key);
  if (!capture || !capture->IsCapturing() || capture->GetType() != 14) return false;
  auto* windowCapture = static_cast<CWndScreenCapture*>(capture);
  windowCapture->SetWindow(window);
  if (title) windowCapture->SetTitle(title);
  return true;
}

bool CScreenCaptureManager::Close(unsigned key) {
  CLockGuard guard(&m_lock);
  // Stopping goes by the object, not the key: closing 13 also stops a running game capture. The
  // object itself is kept for the next open.
  if (IsShared(key)) {
    std::lock_guard<std::mutex> shared(m_sharedLock);
    if (!m_sharedCapture) return false;
    m_sharedCapture->Stop();
    return true;
  }
  auto it = m_captures.find(key);
  if (it == m_captures.end()) return false;
  if (!it->second) {
    m_captures.erase(it);
    return false;
  }
  // When Stop returns false the entry stays in the map, and a later Close tries again.
  if (!it->second->Stop()) return false;
  delete it->second;
  m_captures.erase(it);
  return true;
}

void CScreenCaptureManager::CloseAll() {
  CLockGuard guard(&m_lock);
  for (auto& [key, capture] : m_captures) {
    if (!capture) continue;
    // Unlike Close, this ignores the result of Stop and deletes the capture however many starts
    // still hold it.
    capture->Stop();
    delete capture;
  }
  m_captures.clear();
}

bool CScreenCaptureManager::IsCapturing(unsigned key) {
  CLockGuard guard(&m_lock);
  if (IsShared(key)) {
    std::lock_guard<std::mutex> shared(m_sharedLock);
    return m_sharedCapture && m_sharedCapture->IsRunning(static_cast<int>(key));
  }
  IScreenCapture* capture = Find(key);
  return capture && capture->IsCapturing();
}

int CScreenCaptureManager::GetFrame(unsigned key, CFrameBuffer* target, const RECT* rect) {
  CLockGuard guard(&m_lock);
  if (IsShared(key)) {
    CObsScreenCapture* shared = nullptr;
    {
      // The pointer is copied under the lock and the frame is fetched after its release, so
      // monitor and game queries need not wait for the copy. m_lock is still held, which keeps
      // Close out meanwhile.
      std::lock_guard<std::mutex> lock(m_sharedLock);
      shared = m_sharedCapture;
    }
    return shared ? shared->GetFrame(target, rect) : E_FAIL;
  }
  IScreenCapture* capture = Find(key);
  if (!capture || !capture->IsCapturing()) return E_FAIL;
  return capture->GetFrame(target, rect);
}

int CScreenCaptureManager::RenderTexture(unsigned key, unsigned texture, IPBO* pbo, SIZE* size) {
  CLockGuard guard(&m_lock);
  if (IsShared(key)) {
    CObsScreenCapture* shared = nullptr;
    {
      std::lock_guard<std::mutex> lock(m_sharedLock);
      shared = m_sharedCapture;
    }
    return shared ? shared->Render2Texture(texture, pbo, size) : E_FAIL;
  }
  IScreenCapture* capture = Find(key);
  if (!capture || !capture->IsCapturing()) return E_FAIL;
  return capture->RenderToTexture(texture, pbo, size);
}

void CScreenCaptureManager::SetFps(int fps) {
  CLockGuard guard(&m_lock);
  // Stored as well as handed out, because the open methods give m_fps to captures made later.
  m_fps = fps;
  for (auto& [key, capture] : m_captures)
    if (capture) capture->SetFps(fps);
  std::lock_guard<std::mutex> shared(m_sharedLock);
  if (m_sharedCapture) m_sharedCapture->SetFps(fps);
}

void CScreenCaptureManager::CheckMonitorSize() {
  std::lock_guard<std::mutex> shared(m_sharedLock);
  if (m_sharedCapture) m_sharedCapture->CheckMonitorSize();
}

bool CScreenCaptureManager::GetRegion(unsigned key, RECT* out) {
  CLockGuard guard(&m_lock);
  IScreenCapture* capture = Find(key);
  // Unlike SetRegion, this does not ask whether the capture is running, so the region of a stopped
  // entry can still be read.
  if (!capture || capture->GetType() != 3) return false;
  static_cast<CDesktopRegionCapture*>(capture)->GetRegion(out);
  return true;
}

bool CScreenCaptureManager::GetWindowInfo(unsigned key, HWND* window, wchar_t* title) {
  CLockGuard guard(&m_lock);
  IScreenCapture* capture = Find(key);
  if (!capture || capture->GetType() != 14) return false;
  static_cast<CWndScreenCapture*>(capture)->GetInfo(window, title);
  return true;
}

bool CScreenCaptureManager::GetMonitor(unsigned* out) {
  std::lock_guard<std::mutex> shared(m_sharedLock);
  // False only until the first display or game open; afterwards the object exists even when
  // stopped.
  if (!m_sharedCapture) return false;
  m_sharedCapture->GetMonitor(out);
  return true;
}

bool CScreenCaptureManager::GetGameName(char* out) {
  std::lock_guard<std::mutex> shared(m_sharedLock);
  if (!m_sharedCapture) return false;
  m_sharedCapture->GetGameName(out);
  return true;
}

unsigned CScreenCaptureManager::FindWindowStream(HWND window) {
  CLockGuard guard(&m_lock);
  for (auto& [key, capture] : m_captures)
    if (capture && capture->GetType() == 14 && static_cast<CWndScreenCapture*>(capture)->IsWindow(window)) return key;
  return 0;
}

// The region is not compared. With desktop regions under keys 101 and 105, the answer is 101 for
// whatever rectangle is passed.
unsigned CScreenCaptureManager::FindDesktopRegionStream(const RECT* /*region*/) {
  CLockGuard guard(&m_lock);
  for (auto& [key, capture] : m_captures)
    if (capture && capture->GetType() == 3) return key;
  return 0;
}

bool CScreenCaptureManager::RestartStream(unsigned /*key*/) { return false; }
