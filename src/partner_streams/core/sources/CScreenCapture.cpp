#include "core/sources/CScreenCapture.h"

#include <algorithm>
#include <cstdint>

#include "core/base/FrameUtils.h"
#include "log.h"
#include "partner_streams/StreamsMessages.h"
#include "win32/messages.h"
#include "win32/screen.h"

namespace {

constexpr int kFirstIntervalMs = 33;  // until a rate is known
constexpr long kLogEveryMs = 5000;
constexpr unsigned kGlBgr = 0x80E0;

std::mutex& InstanceLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
CScreenCapture* g_instance = nullptr;

}  // namespace

CScreenCapture* CScreenCapture::GetInstance(HWND notifyWindow) {
  std::lock_guard<std::mutex> guard(InstanceLock());
  if (!g_instance) g_instance = new CScreenCapture(notifyWindow);
  return g_instance;
}

void CScreenCapture::ReleaseInstance() {
  CScreenCapture* instance = nullptr;
  {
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
    if (fps > 0) interval = 1000 / fps;
    const long t1 = ClockMs();
    GrabOnce();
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
    m_current = m_region;
    key = m_streamKey;
  }
  // 64-bit: a region from one end of the int range to the other still has its true size.
  const int64_t w = int64_t{m_current.right} - m_current.left;
  const int64_t h = int64_t{m_current.bottom} - m_current.top;
  // Compared with the size last reported, not with the last grab: an empty region grabs nothing, and
  // would otherwise be reported again on every pass (each report hides the preview's selection boxes
  // and refits the capture's elements), and a return to the last grab's size would go unreported.
  if (w != m_reportedWidth || h != m_reportedHeight) {
    WPARAM which = 0;
    if (w != m_reportedWidth && h == m_reportedHeight) which = 0x10000;
    if (w == m_reportedWidth && h != m_reportedHeight) which = 0x20000;
    const LPARAM size =
        static_cast<LPARAM>((static_cast<uint32_t>(h & 0xFFFF) << 16) | static_cast<uint32_t>(w & 0xFFFF));
    PostMessageW(m_notifyWindow, UWM_STREAMS_CAPTURE_SIZE, (key & 0xFFFF) | which, size);
    m_reportedWidth = w;
    m_reportedHeight = h;
  }
  if (w < 1 || h < 1) return;
  // The picture is at most the virtual screen's size, read from the region's top-left corner:
  // whatever region is asked for, a grab costs no more than one of the whole screen.
  const int grabWidth = static_cast<int>(std::min<int64_t>(w, m_virtualWidth));
  const int grabHeight = static_cast<int>(std::min<int64_t>(h, m_virtualHeight));
  if (grabWidth < 1 || grabHeight < 1) return;
  const RECT grab{m_current.left, m_current.top, m_current.left + grabWidth, m_current.top + grabHeight};
  Win32GrabImage image;
  // A failed grab keeps the previous frame.
  if (!Win32Grab(m_grabber, &grab, &image) || image.width != grabWidth || image.height != grabHeight ||
      image.stride != grabWidth * 4)
    return;
  CLockGuard guard(&m_lock);
  m_frame.width = grabWidth;
  m_frame.height = grabHeight;
  m_frame.bitsPerPixel = 24;
  FrameDesc desc;
  desc.width = grabWidth;
  desc.height = grabHeight;
  desc.conversion = FRAME_BGRA_TO_BGR24;
  desc.flip = true;  // the grab's top row first becomes the frame's bottom-up rows
  StoreFrame(&m_frame, image.pixels, desc);
}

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
    pbo->Resize(m_frame.width, m_frame.height);
    pbo->UploadTextureFrom(texture, m_frame.pixels, static_cast<unsigned>(m_frame.capacity), kGlBgr);
  }
  Sleep(5);
  return S_OK;
}
