/*
 * Holds one capture library object for a window and delivers its frames along two routes. Start
 * replaces any existing object with a new one, opens it and starts it; Stop deletes it once the
 * use count runs out. RenderToTexture hands WriteCallback to the pixel buffer, and the callback
 * pulls the frame with ReadFrame, while GetFrame has the library write straight into the composed
 * frame. Both routes go through m_capture, so it must not be replaced while either one runs.
 */
#include "core/sources/CWndScreenCapture.h"

#include <cwchar>

#include "capture/capture.h"
#include "core/base/FrameUtils.h"
#include "partner_streams/StreamsMessages.h"
#include "win32/messages.h"

namespace {

constexpr unsigned kGlBgr = 0x80E0;
constexpr int kPixelFormatBgr24 = 3;  // FFmpeg's BGR24
constexpr int kWindowReadMode = 2;

// Bytes per row, padded to a multiple of four: width 5 needs 15 bytes, and (120 + 31) & ~31 = 128
// bits gives 16.
int Stride24(int width) { return ((24 * width + 31) & ~31) / 8; }

}  // namespace

CWndScreenCapture::CWndScreenCapture(HWND notifyWindow) : m_notifyWindow(notifyWindow) {}

CWndScreenCapture::~CWndScreenCapture() { ReleaseCapture(); }

void CWndScreenCapture::ReleaseCapture() {
  if (!m_capture) return;
  m_capture->Close();
  cap::delete_capture(m_capture);
  m_capture = nullptr;
}

void CWndScreenCapture::SetWindow(HWND window) {
  if (window != m_window) m_windowChanged = true;
  m_previousWindow = m_window;
  m_window = window;
  if (!m_windowChanged) return;
  Stop();
  m_capture = cap::create_capture_window(window, m_fps, false);
  if (!m_capture) return;
  // A probe that opened is closed again; one that did not stays until the next start or stop.
  if (m_capture->Open() == 0) Stop();
}

void CWndScreenCapture::SetTitle(const wchar_t* text) {
  if (!text) return;
  std::wcsncpy(title, text, 255);
  // wcsncpy writes no terminator when text has 255 or more characters, so the last slot is set
  // here.
  title[255] = 0;
}

void CWndScreenCapture::Start(unsigned key) {
  AddUse();
  if (m_capture) {
    if (IsCapturing()) {
      // Height goes in the upper 16 bits and width in the lower: 1920 x 1080 becomes 0x04380780.
      // The message carries the key of the capture still running, because the new key is stored
      // further down.
      const LPARAM size = static_cast<LPARAM>((static_cast<uint32_t>(m_height & 0xFFFF) << 16) |
                                              static_cast<uint32_t>(m_width & 0xFFFF));
      PostMessageW(m_notifyWindow, UWM_STREAMS_CAPTURE_SIZE, m_streamKey & 0xFFFF, size);
    }
    ReleaseCapture();
  }
  m_capture = cap::create_capture_window(m_window, m_fps, true);
  if (!m_capture) return;
  if (m_capture->Open() != 0) return;
  if (!m_capture->Start()) return;
  m_streamKey = key;
  m_width = m_capture->GetWidth();
  m_height = m_capture->GetHeight();
  PostMessageW(m_notifyWindow, UWM_STREAMS_WINDOW_CAPTURE_STATE, 1, static_cast<LPARAM>(key));
}

bool CWndScreenCapture::Stop() {
  // After two Starts the first Stop only lowers the count; the second one closes the object.
  if (ReleaseUse()) return false;
  if (m_capture) ReleaseCapture();
  PostMessageW(m_notifyWindow, UWM_STREAMS_WINDOW_CAPTURE_STATE, 0, static_cast<LPARAM>(m_streamKey));
  return true;
}

bool CWndScreenCapture::IsCapturing() { return m_capture && m_capture->IsOpened() && m_capture->IsRunning(); }

void CWndScreenCapture::SetFps(int fps) { m_fps = fps; }

void CWndScreenCapture::GetInfo(HWND* window, wchar_t* out) {
  if (window) *window = m_window;
  if (out) {
    std::wcsncpy(out, title, 255);
    out[255] = 0;
  }
}

bool CWndScreenCapture::WriteCallback(void* user, void* pixels, int width, int height, int bitsPerPixel) {
  auto* self = static_cast<CWndScreenCapture*>(user);
  if (!self || !pixels || width < 1 || height < 1 || (bitsPerPixel != 24 && bitsPerPixel != 32)) return false;
  if (!self->IsCapturing()) return false;
  return self->m_capture->ReadFrame(static_cast<uint8_t*>(pixels), 1, width, height, 0, 0, width, height, 0) >= 0;
}

int CWndScreenCapture::RenderToTexture(unsigned texture, IPBO* pbo, SIZE* size) {
  if (m_capture) {
    m_width = m_capture->GetWidth();
    m_height = m_capture->GetHeight();
  }
  if (m_width < 1 || m_height < 1 || !pbo) return E_FAIL;
  {
    CLockGuard guard(&m_lock);
    if (size) *size = SIZE{m_width, m_height};
    pbo->Resize(m_width, m_height);
    pbo->SetWriteCallback(&CWndScreenCapture::WriteCallback, this);
    pbo->UploadTexture(texture, kGlBgr);
  }
  Sleep(3);
  return S_OK;
}

int CWndScreenCapture::GetFrame(CFrameBuffer* target, const RECT* rect) {
  if (!m_capture) return E_FAIL;
  if (!target || !rect || !target->pixels || target->bitsPerPixel != 24) return E_FAIL;
  // Filled before the capturing test, so a call that fails there leaves the fill value in the
  // rectangle, not older pixels.
  FillFrameRect(target->pixels, target->width, target->height, rect, 0);
  if (!IsCapturing()) return E_FAIL;
  uint8_t* planes[4] = {target->pixels, nullptr, nullptr, nullptr};
  int strides[4] = {Stride24(target->width), 0, 0, 0};
  // The y offset is measured from the frame's bottom edge: in a frame 720 high, a rect from 50 to
  // 200 gives offset 520 and height 150.
  const int64_t result = m_capture->ReadFrameInto(planes, strides, kPixelFormatBgr24, target->width, target->height,
                                                  rect->left, target->height - rect->bottom, rect->right - rect->left,
                                                  rect->bottom - rect->top, 0, 0, 0, 0, kWindowReadMode);
  return result >= 0 ? S_OK : E_FAIL;
}
