/*
 * Grabs a desktop region on a thread of its own into one 24-bit bottom-up frame, which callers
 * then copy into a buffer or upload to a texture. One shared instance serves all users, and a use
 * count keeps the thread going until the last Stop. m_settingsLock guards the region and stream
 * key, while m_lock guards the frame. A non-empty region is needed before any frame can be stored.
 * The notify window hears of starts, stops and size changes through posted messages.
 */
#include "CScreenCapture.h"

#include "FrameUtils.h"
#include "StreamsWindowMessages.h"
#include "log.h"
#include "win32/messages.h"
#include "win32/screen.h"

namespace {

constexpr int kFirstIntervalMs = 33;  // until a rate is known
constexpr long kLogEveryMs = 5000;
constexpr unsigned kGlBgr = 0x80E0;

// The mutex is never deleted, so it stays usable while other static objects are destroyed at exit.
std::mutex& InstanceLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
CScreenCapture* g_instance = nullptr;

}  // namespace

// The window counts only in the call that creates the instance; later calls get the existing
// object, which keeps posting to the first window.
CScreenCapture* CScreenCapture::GetInstance(HWND notifyWindow) {
  std::lock_guard<std::mutex> guard(InstanceLock());
  if (!g_instance) g_instance = new CScreenCapture(notifyWindow);
  return g_instance;
}

void CScreenCapture::ReleaseInstance() {
  CScreenCapture* instance = nullptr;
  {
    // Only the pointer is taken under the lock. The delete comes after it, because the destructor
    // joins the capture thread and may wait.
    std::lock_guard<std::mutex> guard(InstanceLock());
    instance = g_instance;
    g_instance = nullptr;
  }
  delete instance;
}

CScreenCapture::CScreenCapture(HWND notifyWindow) : m_notifyWindow(notifyWindow) {
  m_virtualWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  m_virtualHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  m_grabber = Win32OpenScreenGrabber();
}

CScreenCapture::~CScreenCapture() {
  // Until the last user is gone: each Stop lowers the count once.
  while (!Stop()) std::this_thread::yield();
  Win32CloseGrabber(m_grabber);
}

void CScreenCapture::Start() {
  AddUse();
  if (m_running.load()) return;
  // Must be set before the thread starts, or its loop could see false and end at once.
  m_running.store(true);
  if (m_thread.joinable()) return;
  m_thread = std::thread(&CScreenCapture::ScreenCaptureProc, this);
  unsigned key;
  {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    key = m_streamKey;
  }
  PostMessageW(m_notifyWindow, UWM_STREAMS_SCREEN_CAPTURE_STATE, 1, static_cast<LPARAM>(key));
}

// Returns false while other uses remain, and true once the thread has ended. It must not be called
// on the capture thread, which would then join itself.
bool CScreenCapture::Stop() {
  if (ReleaseUse()) return false;
  m_running.store(false);
  if (m_thread.joinable()) m_thread.join();
  unsigned key;
  {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    key = m_streamKey;
  }
  PostMessageW(m_notifyWindow, UWM_STREAMS_SCREEN_CAPTURE_STATE, 0, static_cast<LPARAM>(key));
  return true;
}

void CScreenCapture::SetStreamId(unsigned key) {
  std::lock_guard<std::mutex> guard(m_settingsLock);
  m_streamKey = key;
}

void CScreenCapture::SetRegion(const RECT* region) {
  if (!region) return;
  std::lock_guard<std::mutex> guard(m_settingsLock);
  m_region = *region;
}

void CScreenCapture::SetFps(int fps) { m_fps.store(fps); }

void CScreenCapture::ScreenCaptureProc() {
  int interval = kFirstIntervalMs;
  long lastLog = 0;
  while (m_running.load()) {
    const long passStart = ClockMs();
    const int fps = m_fps.load();
    // Whole milliseconds: 30 fps gives 33. A rate of 0 or less keeps the previous interval.
    if (fps > 0) interval = 1000 / fps;
    const long t1 = ClockMs();
    GrabOnce();
    // The grab's time comes off the pause, so with a 33 ms interval and an 8 ms grab 25 ms are
    // slept.
    const long elapsed = ClockMs() - t1;
    // Sleeps in short steps, so a stop never waits a whole interval.
    for (long left = interval - elapsed; left > 0 && m_running.load(); left -= 5) Sleep(left < 5 ? left : 5);
    const long now = ClockMs();
    if (lastLog == 0) {
      lastLog = now;
    } else if (now - lastLog > kLogEveryMs) {
      lastLog = now;
      LOGI("[ScreenCapture] fps=%d, usedTime=%dms", fps, static_cast<int>(now - passStart));
    }
  }
}

void CScreenCapture::GrabOnce() {
  unsigned key;
  {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    // Works on a copy, so a SetRegion during the grab takes effect on the next pass.
    m_current = m_region;
    key = m_streamKey;
  }
  const int w = m_current.right - m_current.left;
  const int h = m_current.bottom - m_current.top;
  int oldWidth, oldHeight;
  {
    CLockGuard guard(&m_lock);
    oldWidth = m_frame.width;
    oldHeight = m_frame.height;
  }
  if (w != oldWidth || h != oldHeight) {
    // 0x10000 marks a change of width alone, 0x20000 of height alone, and 0 of both. Going from
    // 1280 x 720 to 1920 x 720 sends 0x10000 with size 0x02D00780, height in the upper half.
    WPARAM which = 0;
    if (w != oldWidth && h == oldHeight) which = 0x10000;
    if (w == oldWidth && h != oldHeight) which = 0x20000;
    const LPARAM size = static_cast<LPARAM>((static_cast<uint32_t>(h & 0xFFFF) << 16) | static_cast<uint32_t>(w & 0xFFFF));
    PostMessageW(m_notifyWindow, UWM_STREAMS_CAPTURE_SIZE, (key & 0xFFFF) | which, size);
  }
  if (w < 1 || h < 1) return;
  // FrameDesc is given no stride, so only tightly packed rows are accepted: 7680 bytes for a width
  // of 1920.
  Win32GrabImage image;
  // A failed grab keeps the previous frame.
  if (!Win32Grab(m_grabber, &m_current, &image) || image.stride != w * 4) return;
  // Taken only after the grab, so readers do not wait for the screen read.
  CLockGuard guard(&m_lock);
  m_frame.width = w;
  m_frame.height = h;
  m_frame.bitsPerPixel = 24;
  FrameDesc desc;
  desc.width = w;
  desc.height = h;
  desc.conversion = FRAME_BGRA_TO_BGR24;
  desc.flip = true;  // the grab's top row first becomes the frame's bottom-up rows
  StoreFrame(&m_frame, image.pixels, desc);
}

// Fails until a first frame is stored. The lock is held through the copy, so the capture thread
// cannot replace the pixels midway.
int CScreenCapture::GetFrame(CFrameBuffer* target, const RECT* rect) {
  CLockGuard guard(&m_lock);
  if (m_frame.width < 1 || m_frame.height < 1 || !m_frame.pixels) return E_FAIL;
  FrameDesc desc;
  desc.width = m_frame.width;
  desc.height = m_frame.height;
  desc.conversion = FRAME_RGB24_TO_RGB24;
  CopyFrameToRect(target, rect, m_frame.pixels, desc);
  return S_OK;
}

int CScreenCapture::RenderToTexture(unsigned texture, IPBO* pbo, SIZE* size) {
  {
    CLockGuard guard(&m_lock);
    if (m_frame.width < 1 || m_frame.height < 1 || !m_frame.pixels || !pbo) return E_FAIL;
    if (size) *size = SIZE{m_frame.width, m_frame.height};
    // The region may have changed since the last upload, so the buffer is fitted to the frame
    // first.
    pbo->Resize(m_frame.width, m_frame.height);
    pbo->UploadTextureFrom(texture, m_frame.pixels, static_cast<unsigned>(m_frame.capacity), kGlBgr);
  }
  // The pause comes after the lock is released, so it does not hold up the capture thread.
  Sleep(5);
  return S_OK;
}
