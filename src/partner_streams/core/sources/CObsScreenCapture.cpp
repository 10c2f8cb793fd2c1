/*
 * Captures a monitor or a game through the hookgrab library and hands its frames to a texture or
 * to a CPU frame. SetMonitor or SetGameName picks what to capture; Restart then starts the library
 * on a thread of its own, which raises the running flag on success and posts the outcome. Both
 * frame paths fail while that flag is down. Changes of monitor or size raise a dirty flag, which
 * the next frame request on either path turns into new library settings. Stop clears the type, so
 * a target has to be picked again before another Restart.
 */
#include "core/sources/CObsScreenCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/FrameUtils.h"
#include "core/sources/CMonitorAdapter.h"
#include "hookgrab/hookgrab.h"
#include "log.h"
#include "partner_streams/StreamsMessages.h"
#include "win32/messages.h"

namespace {

constexpr int kTypeDisplay = 13;
constexpr int kTypeGame = 15;
constexpr unsigned kGlBgr = 0x80E0;
constexpr long kLogEveryMs = 10000;

int64_t FrameBytes(int width, int height) { return FrameStride(width, 24) * height; }

// The largest size of the same shape whose frame fits the CPU buffers.
void FitBuffer(int* width, int* height) {
  if (FrameBytes(*width, *height) <= static_cast<int64_t>(CObsScreenCapture::kBufferBytes)) return;
  // The area must shrink by the ratio of buffer to frame, so each side shrinks by its square root:
  // a frame of four times the buffer gets 0.5 per side.
  const double scale = std::sqrt(static_cast<double>(CObsScreenCapture::kBufferBytes) / (3.0 * *width * *height));
  int w = std::max(1, static_cast<int>(*width * scale));
  int h = std::max(1, static_cast<int>(*height * scale));
  // The estimate ignores row padding, so the rounded size can still be slightly too big; a pixel
  // comes off each side until it fits.
  while (FrameBytes(w, h) > static_cast<int64_t>(CObsScreenCapture::kBufferBytes)) {
    if (w > 1) --w;
    if (h > 1) --h;
  }
  *width = w;
  *height = h;
}

}  // namespace

CObsScreenCapture::CObsScreenCapture(HWND notifyWindow)
    : m_notifyWindow(notifyWindow), m_frontBuffer(kBufferBytes), m_backBuffer(kBufferBytes) {
  int width = 0, height = 0;
  CMonitorAdapter::Instance()->GetMonitorSize(0, &width, &height);
  m_monitorWidth.store(width);
  m_monitorHeight.store(height);
}

CObsScreenCapture::~CObsScreenCapture() {
  // Joined before the flag is read, because a start still in progress may yet raise it.
  JoinStartThread();
  // The library must not outlive the buffers it may be asked to fill.
  if (m_running.load()) StopHookgrab();
  m_running.store(false);
}

void CObsScreenCapture::ReadMonitorSize() {
  // Starts from the stored size because a failed query leaves the outputs untouched, and the old
  // size then survives.
  int width = m_monitorWidth.load(), height = m_monitorHeight.load();
  CMonitorAdapter::Instance()->GetMonitorSize(static_cast<int>(m_monitorIndex.load()), &width, &height);
  m_monitorWidth.store(width);
  m_monitorHeight.store(height);
}

void CObsScreenCapture::SetMonitor(unsigned index) {
  m_monitorIndex.store(index);
  m_settingsDirty.store(true);
  ReadMonitorSize();
  m_type.store(kTypeDisplay);
  if (m_running.load()) AdjustDisplayOrder(index);
}

void CObsScreenCapture::SetGameName(const char* name) {
  {
    std::lock_guard<std::mutex> guard(m_nameLock);
    std::memset(m_gameName, 0, sizeof(m_gameName));
    // The last byte stays zero, so a longer name is cut and still terminated; null clears the
    // name.
    if (name) std::strncpy(m_gameName, name, sizeof(m_gameName) - 1);
  }
  m_type.store(kTypeGame);
}

void CObsScreenCapture::SetFps(int fps) { m_fps.store(fps); }

void CObsScreenCapture::JoinStartThread() {
  if (m_startThread.joinable()) m_startThread.join();
}

void CObsScreenCapture::Restart() {
  // Assigning to a std::thread that is still joinable would end the program, so the earlier start
  // is waited for first.
  JoinStartThread();
  m_startThread = std::thread(&CObsScreenCapture::StartSequence, this);
}

void CObsScreenCapture::StartSequence() {
  m_running.store(false);
  const int type = m_type.load();
  char name[260];
  {
    std::lock_guard<std::mutex> guard(m_nameLock);
    std::memcpy(name, m_gameName, sizeof(name));
  }
  if (type != kTypeDisplay && type != kTypeGame) return;  // nothing configured: nothing started
  const bool started = StartHookgrab(m_notifyWindow, type == kTypeDisplay ? 2 : 1, m_monitorIndex.load(), name);
  // A start the library refused is reported as not started.
  m_running.store(started);
  PostMessageW(m_notifyWindow,
               type == kTypeDisplay ? UWM_STREAMS_MONITOR_CAPTURE_STATE : UWM_STREAMS_GAME_CAPTURE_STATE,
               started ? 1 : 0, 0);
}

void CObsScreenCapture::Stop() {
  // A start still in progress would otherwise start the library after this stop.
  JoinStartThread();
  m_running.store(false);
  StopHookgrab();
  // Read before the reset below, since it decides which message goes out; with type 0 none is
  // posted.
  const int type = m_type.load();
  if (type == kTypeDisplay) PostMessageW(m_notifyWindow, UWM_STREAMS_MONITOR_CAPTURE_STATE, 0, 0);
  if (type == kTypeGame) PostMessageW(m_notifyWindow, UWM_STREAMS_GAME_CAPTURE_STATE, 0, 0);
  m_type.store(0);
}

void CObsScreenCapture::ChangeMonitor(unsigned index) {
  if (!m_running.load()) return;
  m_monitorIndex.store(index);
  ReadMonitorSize();
  // Raised after the new size is stored, so a frame request that sees the flag also reads that
  // size.
  m_settingsDirty.store(true);
  AdjustDisplayOrder(index);
}

void CObsScreenCapture::CheckMonitorSize() {
  int width = m_monitorWidth.load(), height = m_monitorHeight.load();
  CMonitorAdapter::Instance()->GetMonitorSize(static_cast<int>(m_monitorIndex.load()), &width, &height);
  if (width != m_monitorWidth.load() || height != m_monitorHeight.load()) {
    m_monitorWidth.store(width);
    m_monitorHeight.store(height);
    m_settingsDirty.store(true);
  }
}

void CObsScreenCapture::GetMonitor(unsigned* out) const {
  if (out) *out = m_monitorIndex.load();
}

void CObsScreenCapture::GetGameName(char* out) {
  if (!out) return;
  std::lock_guard<std::mutex> guard(m_nameLock);
  // Copies the whole array, so out must be as large as m_gameName however short the name is.
  std::memcpy(out, m_gameName, sizeof(m_gameName));
}

bool CObsScreenCapture::WriteCallback(void* user, void* pixels, int width, int height, int bitsPerPixel) {
  auto* self = static_cast<CObsScreenCapture*>(user);
  if (!self || !pixels || width < 1 || height < 1 || (bitsPerPixel != 24 && bitsPerPixel != 32)) return false;
  unsigned w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
  if (!GetOneVideoFrame(static_cast<unsigned char*>(pixels), &w, &h)) return false;
  // The size the library reports becomes the upload size of the next Render2Texture call, unless
  // new settings reset it to the monitor's.
  self->m_width.store(static_cast<int>(w));
  self->m_height.store(static_cast<int>(h));
  return true;
}

int CObsScreenCapture::Render2Texture(unsigned texture, IPBO* pbo, SIZE* size) {
  if (!m_running.load() || !pbo) return E_FAIL;
  const int type = m_type.load();
  const int fps = m_fps.load();
  if ((type == kTypeDisplay || type == kTypeGame) && (fps != m_lastFps || m_settingsDirty.load())) {
    const int mw = m_monitorWidth.load(), mh = m_monitorHeight.load();
    m_width.store(mw);
    m_height.store(mh);
    m_lastFps = fps;
    m_settingsDirty.store(false);
    SaveVideoSetting(static_cast<unsigned>(fps), static_cast<unsigned>(mw), static_cast<unsigned>(mh),
                     static_cast<unsigned>(mw), static_cast<unsigned>(mh));
  }
  const int width = m_width.load(), height = m_height.load();
  if (size) *size = SIZE{width, height};
  pbo->Resize(width, height);
  pbo->SetWriteCallback(&CObsScreenCapture::WriteCallback, this);
  pbo->UploadTexture(texture, kGlBgr);
  Sleep(5);
  const long now = ClockMs();
  if (m_lastLog == 0) {
    m_lastLog = now;
  } else if (now - m_lastLog > kLogEveryMs) {
    m_lastLog = now;
    LOGI("OBS capture fps=%d, width=%d, height=%d", fps, m_monitorWidth.load(), m_monitorHeight.load());
  }
  return S_OK;
}

int CObsScreenCapture::GetFrame(CFrameBuffer* target, const RECT* rect) {
  if (!m_running.load() || !rect) return E_FAIL;
  const int targetWidth = rect->right - rect->left;
  const int targetHeight = rect->bottom - rect->top;
  const int fps = m_fps.load();
  bool drop = false;
  if (targetWidth != m_lastTargetWidth || targetHeight != m_lastTargetHeight || fps != m_lastFps ||
      m_settingsDirty.load()) {
    m_lastTargetWidth = targetWidth;
    m_lastTargetHeight = targetHeight;
    m_lastFps = fps;
    m_settingsDirty.store(false);
    const int mw = m_monitorWidth.load(), mh = m_monitorHeight.load();
    int outputWidth = mw, outputHeight = mh;
    // The library scales down only when the monitor covers the target both ways: a 1920 x 1080
    // monitor with a 1280 x 720 target gives 1280 x 720, but with a 1280 x 1200 target the output
    // stays 1920 x 1080 before FitBuffer, and CopyFrameToRect deals with the difference.
    if (mw >= targetWidth && mh >= targetHeight) {
      outputWidth = targetWidth;
      outputHeight = targetHeight;
    }
    // Every frame must fit the CPU buffers, whatever the layout asks for.
    if (outputWidth > 0 && outputHeight > 0) FitBuffer(&outputWidth, &outputHeight);
    SaveVideoSetting(static_cast<unsigned>(fps), static_cast<unsigned>(mw), static_cast<unsigned>(mh),
                     static_cast<unsigned>(outputWidth), static_cast<unsigned>(outputHeight));
    drop = true;
  }
  unsigned w = 0, h = 0;
  // The fetch comes first in the condition, so a frame right after a settings change is taken from
  // the library but not shown, as it may still have the old size.
  if (GetOneVideoFrame(m_frontBuffer.data(), &w, &h) && !drop) {
    m_width.store(static_cast<int>(w));
    m_height.store(static_cast<int>(h));
    // The newest frame is now in the back buffer, which is drawn again when a later fetch brings
    // nothing.
    m_frontBuffer.swap(m_backBuffer);
  }
  const int width = m_width.load(), height = m_height.load();
  // Render2Texture stores the monitor size without fitting it, so the byte check keeps the copy
  // inside the buffer.
  if (target && width > 0 && height > 0 && FrameBytes(width, height) <= static_cast<int64_t>(kBufferBytes)) {
    FrameDesc desc;
    desc.width = width;
    desc.height = height;
    desc.conversion = FRAME_RGB24_TO_RGB24;
    CopyFrameToRect(target, rect, m_backBuffer.data(), desc);
  }
  return S_OK;
}
