/*
 * Runs the RTMP server library and carries its pictures and sound to the compositor. The frame
 * thread pulls each picture into one top-down stream buffer. From there the beauty pass takes a
 * cropped, slimmed or turned copy through GetRawFrame and Convert, and hands its result back
 * through PutProcessedFrame. RenderTexture and GetFrame then show either that result or the stream
 * picture, depending on stream type and the processed flag. Start launches whichever of the
 * server, frame and audio threads is not yet running; Stop ends all three, and Start can follow it
 * again.
 */
#include "core/sources/CRtmpServerInput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

#include "core/audio/CPcmAudioPlayer.h"
#include "core/base/FrameUtils.h"
#include "partner_streams/StreamsMessages.h"
#include "relaybay/relaybay.h"
#include "shadeworks/IShadeworks.h"
#include "win32/messages.h"

namespace {

constexpr unsigned kGlRgb = 0x1907;
constexpr unsigned kGlBgr = 0x80E0;
constexpr int kAudioSamples = 1024;
constexpr size_t kWorkBytes = 16 * 1024 * 1024;
// The scaler's vector code may store a few bytes past the last row it writes.
constexpr size_t kScalerSlack = 256;

int Stride(int w) { return static_cast<int>(FrameStride(w, 24)); }

// Process-wide work buffers of the conversion (beauty thread only).
uint8_t* RotationBuffer() {
  // Allocated on the first call and kept until the process ends. Every input shares this one
  // buffer, so two conversions at the same time would overwrite each other's rows.
  static std::vector<uint8_t> buffer(kWorkBytes + kScalerSlack);
  return buffer.data();
}

uint8_t* WorkPicture() {
  static std::vector<uint8_t> buffer(kWorkBytes + kScalerSlack);
  return buffer.data();
}

// Keeps a band of `length` pixels (or rows) from `start` inside [0, limit).
void ClampBand(int* start, int* length, int limit) {
  *length = std::clamp(*length, 0, limit);
  *start = std::clamp(*start, 0, limit - *length);
}

// The time of the last frame, shared by every frame thread of the process.
std::atomic<long> g_lastFrameMs{0};

// Finds the largest window of a w x h picture that has the shape of tw x th, in source pixels. A
// picture too wide loses columns, one too tall loses rows: 1080 x 2400 for a 540 x 960 target
// keeps cw = 1080 and gives ch = 1080 * 960 / 540 = 1920.
void Fit(int w, int h, int tw, int th, int* cw, int* ch) {
  if (w == tw && h == th) {
    *cw = w;
    *ch = h;
  } else if (FloatRatio(w, h) > FloatRatio(tw, th)) {
    *cw = h * tw / th;
    *ch = h;
  } else {
    *cw = w;
    *ch = w * th / tw;
  }
}

// Scales a window of 24-bit rows; a negative source stride reads rows upwards.
void Scale(const uint8_t* src, int srcW, int srcH, int srcStride, uint8_t* dst, int dstW, int dstH, int dstStride,
           int flags) {
  if (srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1) return;
  SwsContext* context =
      sws_getContext(srcW, srcH, AV_PIX_FMT_BGR24, dstW, dstH, AV_PIX_FMT_BGR24, flags, nullptr, nullptr, nullptr);
  // Without a context the destination keeps its old contents; callers are not told.
  if (!context) return;
  const uint8_t* srcPlanes[4] = {src, nullptr, nullptr, nullptr};
  int srcStrides[4] = {srcStride, 0, 0, 0};
  uint8_t* dstPlanes[4] = {dst, nullptr, nullptr, nullptr};
  int dstStrides[4] = {dstStride, 0, 0, 0};
  sws_scale(context, srcPlanes, srcStrides, 0, srcH, dstPlanes, dstStrides);
  sws_freeContext(context);
}

}  // namespace

CRtmpServerInput::CRtmpServerInput(HWND mainWindow)
    : m_mainWindow(mainWindow),
      m_streamFrame(kStreamFrameBytes + kScalerSlack, 0),
      m_uploadFrame(kStreamFrameBytes + kScalerSlack, 0),
      m_audioBuffer(kAudioBufferBytes, 0) {}

// The threads that pull from the library are joined before the server is asked to stop. Stop calls
// the same two helpers again, which does no harm because they test for a joinable thread and a
// held channel.
CRtmpServerInput::~CRtmpServerInput() {
  StopVideoThread();
  StopAudioThread();
  Stop();
}

// Does not wait for the server to listen. The failure flag is set by the server thread, so a
// failed run is normally noticed by a later call, which cleans up through Stop and returns false.
bool CRtmpServerInput::Start(int /*type*/, bool usb) {
  m_usb = usb;
  if (!m_serverThread.joinable()) {
    // 0 until the server listens; -1 (not running) would read as a failed start.
    std::atomic_ref<int32_t>(m_port).store(0);
    // Must be cleared before the thread exists: cleared later, it could wipe out the mark of a run
    // that ended at once, and Stop would then wait for ever.
    m_serverDone.store(false);
    m_serverThread = std::thread(&CRtmpServerInput::ServerThreadProc, this);
  }
  if (m_serverFailed.load()) {
    Stop();
    StopAudioThread();
    return false;
  }
  if (!m_videoThread.joinable()) {
    // A stop flag left over from the last run would end the new thread before its first pull.
    m_videoStop.store(false);
    m_videoThread = std::thread(&CRtmpServerInput::VideoThreadProc, this);
  }
  StartAudioThread();
  return true;
}

void CRtmpServerInput::ServerThreadProc() {
  const int result = StartRtmpServer(m_serverText, &m_port, 0, false, m_usb);
  char text[100];
  std::snprintf(text, sizeof(text), "buf=%d\n", std::atomic_ref<int32_t>(m_port).load());
  OutputDebugStringA(text);
  // The result is stored before the done mark, so whoever sees the run as done also sees whether
  // it failed.
  m_serverFailed.store(result != 0);
  m_serverDone.store(true);
}

void CRtmpServerInput::Stop() {
  // The port reads 0 while stopping and becomes -1 only at the end, when all the threads have been
  // joined.
  std::atomic_ref<int32_t>(m_port).store(0);
  m_hasFrame.store(false);
  StopCurrentStream();
  ::StopRtmpServer();
  if (m_serverThread.joinable()) {
    m_serverFailed.store(false);
    // A run may begin after the first request; ask again until the thread has left the library.
    while (!m_serverDone.load()) {
      ::StopRtmpServer();
      Sleep(5);
    }
    m_serverThread.join();
  }
  StopVideoThread();
  StopAudioThread();
  std::atomic_ref<int32_t>(m_port).store(-1);
}

// The frame thread looks at the flag once per pass, so the join can last a whole frame interval:
// about 66 ms at 15 frames a second, a full second at 1.
void CRtmpServerInput::StopVideoThread() {
  m_videoStop.store(true);
  if (m_videoThread.joinable()) m_videoThread.join();
}

void CRtmpServerInput::StartAudioThread() {
  if (m_audioThread.joinable()) return;
  // The channel is taken before the thread starts, since the thread reads its number without a
  // lock. If none is free no thread is made, and the next Start tries again.
  m_audioChannel = CPcmAudioPlayer::GetInstance()->AllocChannel();
  if (m_audioChannel < 0) return;  // the stream plays without sound
  m_audioStop.store(false);
  m_audioThread = std::thread(&CRtmpServerInput::AudioThreadProc, this);
}

void CRtmpServerInput::StopAudioThread() {
  m_audioStop.store(true);
  // The join comes before the channel is freed, because the thread may still be pushing samples
  // into it. The -1 afterwards keeps a second call from freeing it twice.
  if (m_audioThread.joinable()) m_audioThread.join();
  if (m_audioChannel >= 0) CPcmAudioPlayer::GetInstance()->FreeChannel(m_audioChannel);
  m_audioChannel = -1;
}

void CRtmpServerInput::StopCurrentStream() {
  m_streamType.store(0);
  ::StopCurrentStream();
}

void CRtmpServerInput::GetServerAddress(char* out) {
  if (!out || m_serverFailed.load()) return;
  // At most 255 characters and the closing zero, which fills the caller's 256 bytes exactly.
  std::snprintf(out, 256, "%.255s", m_serverText);
}

int CRtmpServerInput::GetPort() { return m_serverFailed.load() ? -1 : std::atomic_ref<int32_t>(m_port).load(); }

void CRtmpServerInput::VideoThreadProc() {
  long expected = 0;
  // Sets the shared time only while it is still 0, so a time already stored by another input's
  // thread is kept.
  g_lastFrameMs.compare_exchange_strong(expected, ClockMs());
  bool beginPending = true;
  bool streaming = false;
  while (!m_videoStop.load()) {
    bool ok;
    {
      // The library writes straight into the buffer that the readers use, so the pull and the new
      // size belong under one lock. A failed pull keeps the last good size.
      CLockGuard guard(&m_videoLock);
      int w = 0, h = 0;
      ok = GetVideoFrameData(m_streamFrame.data(), &w, &h);
      m_frameWidth = ok ? w : m_frameWidth;
      m_frameHeight = ok ? h : m_frameHeight;
    }
    const long now = ClockMs();
    if (ok) {
      g_lastFrameMs.store(now);
      m_hasFrame.store(true);
      m_newFrame.store(true);
      streaming = true;
      if (beginPending) {
        beginPending = false;
        PostMessageW(m_mainWindow, UWM_STREAMS_RTMP_STREAM_BEGIN, 0, 0);
      }
    } else {
      m_hasFrame.store(false);
      // One missed pull is enough to arm the begin message again, while the end message needs more
      // than 1000 ms without a frame. After a short gap the window therefore gets a second begin
      // with no end between them.
      beginPending = true;
      if (streaming && now - g_lastFrameMs.load() > 1000) {
        g_lastFrameMs.store(now);
        streaming = false;
        PostMessageW(m_mainWindow, UWM_STREAMS_RTMP_STREAM_END, 0, 0);
      }
    }
    // The wait is added to the time of the pull, so the real rate lies a little below the set one.
    // 30 frames a second gives 33 ms.
    Sleep(static_cast<DWORD>(1000 / std::max(1, m_fps.load())));
  }
}

void CRtmpServerInput::AudioThreadProc() {
  CPcmAudioPlayer* player = CPcmAudioPlayer::GetInstance();
  while (!m_audioStop.load()) {
    {
      CLockGuard guard(&m_audioLock);
      uint8_t* planes[1] = {m_audioBuffer.data()};
      int format = -1, rate = 0;
      uint64_t layout = 0;
      // The pull stands first in the condition, so it is made on every pass, also when sound is
      // off or the player has no space. Such a block is dropped, not kept for later.
      if (GetAudioFrameData(planes, kAudioSamples, &format, &layout, &rate) && player->HasSpace(m_audioChannel) &&
          layout != 0 && rate > 0 && m_audioOn.load())
        player->PushSamples(m_audioChannel, planes, kAudioSamples, format, static_cast<int64_t>(layout), rate);
    }
    Sleep(5);
  }
}

void CRtmpServerInput::SetRect(const RECT* rect) {
  if (!rect) return;
  m_rectWidth.store(rect->right - rect->left);
  m_rectHeight.store(rect->bottom - rect->top);
}

void CRtmpServerInput::SetBeautyProcessor(IShadeworks* processor) {
  // RenderTexture holds this lock while it uses the processor, so once this method returns the
  // previous processor is no longer in use here. The pointer is not owned.
  CLockGuard guard(&m_beautyLock);
  m_beautyProcessor = processor;
}

void CRtmpServerInput::SetCacheTime(int value) { ::SetCacheTime(value); }

void CRtmpServerInput::GetRawFrame(CFrameBuffer* out) {
  if (!out) return;
  int w = m_rectWidth.load(), h = m_rectHeight.load();
  if (w < 1 || h < 1) {
    // No rectangle was given (the layouts give the camera's only): the picture at its own size,
    // the size the beauty pass is told through GetCrop.
    CLockGuard guard(&m_videoLock);
    w = m_frameWidth;
    h = m_frameHeight;
  }
  if (w < 1 || h < 1) return;
  out->width = w;
  out->height = h;
  out->bitsPerPixel = 24;
  EnsureFrameCapacity(out, w, h, 24);
  if (!out->pixels) return;
  // Held for the whole conversion, so the frame thread cannot replace the picture halfway. The
  // picture size is read afresh here, as it may have changed since the lock was last held.
  CLockGuard guard(&m_videoLock);
  // The frame thread raises the flag after leaving the lock, so clearing it here cannot hide a
  // picture stored later.
  m_newFrame.store(false);
  Convert(m_frameWidth, m_frameHeight, m_streamFrame.data(), w, h, out->pixels);
}

void CRtmpServerInput::PutProcessedFrame(const CFrameBuffer* in) {
  if (!in || !in->pixels || in->width < 1 || in->height < 1) return;
  CLockGuard guard(&m_frameLock);
  m_processedFrame.width = in->width;
  m_processedFrame.height = in->height;
  m_processedFrame.bitsPerPixel = in->bitsPerPixel;
  // Convert has already made the rows bottom-up, so no flip is asked for here, nor when GetFrame
  // copies this picture out.
  StoreFrame(&m_processedFrame, in->pixels, FrameDesc{in->width, in->height, FRAME_RGB24_TO_RGB24, false});
}

void CRtmpServerInput::DecodeToTexture(unsigned texture, IPBO* buffer, int* width, int* height, bool swapRedBlue) {
  if (texture == 0 || !buffer) return;
  CLockGuard guard(&m_videoLock);
  buffer->Resize(m_frameWidth, m_frameHeight);
  // The pixels stay as they are; only the channel order named to OpenGL changes.
  buffer->UploadTextureFrom(texture, m_streamFrame.data(), kStreamFrameBytes, swapRedBlue ? kGlRgb : kGlBgr);
  if (width) *width = m_frameWidth;
  if (height) *height = m_frameHeight;
}

HRESULT CRtmpServerInput::RenderTexture(unsigned texture, IPBO* uploadBuffer, IFBO* frameBuffer, SIZE* size,
                                        bool useProcessed) {
  CLockGuard frameGuard(&m_frameLock);
  m_newFrame.store(false);
  if (!m_hasFrame.load() || !uploadBuffer) return E_FAIL;
  CLockGuard videoGuard(&m_videoLock);
  const int w = m_frameWidth, h = m_frameHeight;
  if (size) *size = SIZE{w, h};
  // A frame the beauty pass could not process (no face kit, a failed step) is composed as it came,
  // as every other source's is, rather than not at all.
  if (!useProcessed || m_streamType.load() != 8 || !m_processed.load()) {
    ScaleFrame(m_uploadFrame.data(), w, h, m_streamFrame.data(), w, h, true);
    uploadBuffer->Resize(w, h);
    uploadBuffer->UploadTextureFrom(texture, m_uploadFrame.data(), kStreamFrameBytes, kGlBgr);
    return S_OK;
  }
  CLockGuard beautyGuard(&m_beautyLock);
  if (m_beautyProcessor) {
    // The processor may change cw and ch, but the caller's size was filled in above and stays that
    // of the stream picture.
    int cw = w, ch = h;
    m_beautyProcessor->CopyResultToTexture(texture, &cw, &ch, frameBuffer);
    return S_OK;
  }
  uploadBuffer->Resize(w, h);
  uploadBuffer->UploadTextureFrom(texture, m_streamFrame.data(), kStreamFrameBytes, kGlBgr);
  return S_OK;
}

HRESULT CRtmpServerInput::GetFrame(CFrameBuffer* composed, const RECT* rect, bool useProcessed) {
  CLockGuard frameGuard(&m_frameLock);
  m_newFrame.store(false);
  if (!m_hasFrame.load()) return E_FAIL;
  // Until the first processed frame is stored its pixels are null, and the stream picture is shown
  // instead. That one is top-down, hence the flip in the second copy.
  if (useProcessed && m_streamType.load() == 8 && m_processed.load() && m_processedFrame.pixels) {
    CopyFrameToRect(composed, rect, m_processedFrame.pixels,
                    FrameDesc{m_processedFrame.width, m_processedFrame.height, FRAME_RGB24_TO_RGB24, false});
    return S_OK;
  }
  CLockGuard videoGuard(&m_videoLock);
  CopyFrameToRect(composed, rect, m_streamFrame.data(),
                  FrameDesc{m_frameWidth, m_frameHeight, FRAME_RGB24_TO_RGB24, true});
  return S_OK;
}

void CRtmpServerInput::GetCrop(int* width, int* height, int* slimLevel, int* rotation, int* orientation) {
  // Taken so that width and height belong to the same picture.
  CLockGuard guard(&m_videoLock);
  if (width) *width = m_frameWidth;
  if (height) *height = m_frameHeight;
  if (slimLevel) *slimLevel = m_slimLevel.load();
  if (rotation) *rotation = m_rotation.load();
  if (orientation) *orientation = m_orientation.load();
}

void CRtmpServerInput::Convert(int srcW, int srcH, const uint8_t* src, int dstW, int dstH, uint8_t* dst) {
  if (!src || !dst || srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1) return;
  // The source must fit the 8388608 bytes of the stream buffer: 1920 x 1080 needs 6220800 and
  // passes, 2560 x 1440 needs 11059200 and is left unconverted.
  if (static_cast<int64_t>(Stride(srcW)) * srcH > kStreamFrameBytes) return;
  if (static_cast<int64_t>(Stride(dstW)) * dstH + Stride(dstH) * static_cast<int64_t>(dstW) >
      static_cast<int64_t>(kWorkBytes) * 2)
    return;
  const int srcStride = Stride(srcW);
  if (srcW > srcH) {
    // Landscape: the whole frame, flipped, into a centred band.
    int fitH = dstW * srcH / srcW;
    // For 1280 x 720 into 540 x 960: 540 * 720 / 1280 = 303, made even 302, and the band starts at
    // row 480 - 151 = 329. Rows outside the band are not written, and slimming and rotation do not
    // apply.
    fitH &= ~1;
    fitH = std::min(fitH, dstH);
    const int row = dstH / 2 - fitH / 2;
    Scale(src + static_cast<size_t>(srcH - 1) * srcStride, srcW, srcH, -srcStride,
          dst + static_cast<size_t>(row) * Stride(dstW), dstW, fitH, Stride(dstW), SWS_BICUBIC);
    return;
  }
  int ow = dstW, oh = dstH;
  uint8_t* out = dst;
  const int rotation = m_rotation.load();
  // Any code other than 0 gives the same quarter turn. The picture is first built with width and
  // height exchanged.
  if (rotation != 0) {
    std::swap(ow, oh);
    if (static_cast<size_t>(3) * ow * oh > kWorkBytes) return;
    out = RotationBuffer();
  }
  // The rotation buffer holds unpadded rows, as the turn below reads them.
  const int outStride = rotation != 0 ? 3 * ow : Stride(ow);
  // Half the distance from 100, in percent: level 80 gives -10, level 120 gives 10. Levels 99 and
  // 101 round to 0 and take the plain path.
  const int k = (m_slimLevel.load() - 100) / 2;
  int cw = 0, ch = 0;
  Fit(srcW, srcH, ow, oh, &cw, &ch);
  if (k == 0 || cw < 4 || ch < 4) {
    const int top = (srcH - ch) / 2;
    Scale(src + static_cast<size_t>(top + ch - 1) * srcStride, cw, ch, -srcStride, out, ow, oh, outStride, SWS_BICUBIC);
  } else if (rotation == 0) {
    SlimAcross(srcW, srcH, src, cw, ch, k, out, ow, oh, outStride);
  } else {
    SlimAlong(srcW, srcH, src, cw, ch, k, out, ow, oh, outStride);
  }
  if (rotation != 0) {
    // dst becomes oh x ow (dstW x dstH), column by column of the rotation buffer, in padded rows.
    const size_t dstStride = static_cast<size_t>(Stride(dstW));
    for (int x = 0; x < ow; ++x) {
      uint8_t* p = dst + static_cast<size_t>(x) * dstStride;
      // Each column is read from its last row up. For a 540 x 960 target the buffer is 960 x 540,
      // and its pixel at column 0, row 539 becomes the first pixel of row 0.
      for (int y = oh - 1; y >= 0; --y) {
        std::memcpy(p, out + static_cast<size_t>(y) * 3 * ow + static_cast<size_t>(x) * 3, 3);
        p += 3;
      }
    }
  }
}

// Work-picture rows stand for the source rows of the same number, so the side bands, the centre
// band and the window read back all line up also for pictures taller than the target's shape.
void CRtmpServerInput::SlimAcross(int srcW, int srcH, const uint8_t* src, int cw, int ch, int k, uint8_t* out, int ow,
                                  int oh, int outStride) {
  // Example: 720 x 1280 into 540 x 960 at level 80 (k = -10). side = 180, centre = 360, taken =
  // 396, and x0 falls below 0, so side shrinks to 162 and tw is 684. The 396 columns from 162 are
  // squeezed into 360, between sides read from columns 1 and 558.
  const int srcStride = Stride(srcW);
  cw = cw / 4 * 4;
  int side = cw / 4;
  const int centre = cw - 2 * side;
  // Slim below 100 (k < 0) takes a wider centre band and squeezes it into the centre's width.
  const int taken = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(100 - k) * centre / 100, 1, srcW));
  int x0 = (srcW / 2 - taken / 2 - side) / 4 * 4;
  if (x0 < 0) {
    x0 = 1;
    side = std::max(0, (cw - taken) / 4 * 2);
  }
  const int tw = side + centre + side;
  int w3 = 0, h3 = 0;
  // Narrower sides change the shape, so the window is fitted again: 684 columns need only 1216 of
  // the 1280 rows, from row 32.
  Fit(tw, srcH, ow, oh, &w3, &h3);
  if (tw < 1 || w3 < 1 || h3 < 1) return;
  const int workStride = Stride(tw);
  // The work picture has the source's row count and is no wider, and Convert has limited the
  // source to 8 MiB, so it fits the 16 MiB buffer.
  uint8_t* work = WorkPicture();
  const int windowTop = (srcH - h3) / 2;
  const int bandTop = (srcH - ch) / 2;

  // The sides keep their scale; each band is kept inside the source row.
  auto copySide = [&](int from, int to) {
    int length = side;
    ClampBand(&from, &length, srcW);
    for (int y = windowTop; y < windowTop + h3; ++y)
      std::memcpy(work + static_cast<size_t>(y) * workStride + static_cast<size_t>(to) * 3,
                  src + static_cast<size_t>(y) * srcStride + static_cast<size_t>(from) * 3,
                  static_cast<size_t>(length) * 3);
  };
  copySide(x0, 0);
  copySide(x0 + side + taken, side + centre);

  // A small centre can round to the same width although k is not 0, as 105 * 8 / 100 = 8; a plain
  // copy is then enough.
  if (taken != centre) {
    int from = x0 + side - 1, length = taken;
    ClampBand(&from, &length, srcW);
    Scale(src + static_cast<size_t>(bandTop) * srcStride + static_cast<size_t>(from) * 3, length, ch, srcStride,
          work + static_cast<size_t>(bandTop) * workStride + static_cast<size_t>(side) * 3, centre, ch, workStride,
          SWS_FAST_BILINEAR);
  } else {
    int from = x0 + side, length = centre;
    ClampBand(&from, &length, srcW);
    for (int y = bandTop; y < bandTop + ch; ++y)
      std::memcpy(work + static_cast<size_t>(y) * workStride + static_cast<size_t>(side) * 3,
                  src + static_cast<size_t>(y) * srcStride + static_cast<size_t>(from) * 3,
                  static_cast<size_t>(length) * 3);
  }

  const size_t left = static_cast<size_t>((tw - w3) / 2) * 3;
  // Starts at the window's last row and reads upwards, which makes the output bottom-up.
  Scale(work + static_cast<size_t>(windowTop + h3 - 1) * workStride + left, w3, h3, -workStride, out, ow, oh, outStride,
        SWS_FAST_BILINEAR);
}

// Before the quarter turn the person lies across the rows: the middle half of the crop's rows is
// squeezed or stretched, top-down, into the middle half of the output.
void CRtmpServerInput::SlimAlong(int srcW, int srcH, const uint8_t* src, int cw, int ch, int k, uint8_t* out, int ow,
                                 int oh, int outStride) {
  // Example: 720 x 1280 for a buffer of 960 x 540 at level 80. ch = 405, edge = 101, taken = 223
  // and y0 = 428, so rows 427, 528 and 751 start the three bands, which fill 135, 270 and 135
  // output rows.
  const int srcStride = Stride(srcW);
  int edge = ch / 4;
  const int taken =
      static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(ch - 2 * edge) * (100 - k) / 100, 1, srcH));
  int y0 = srcH / 2 - taken / 2 - edge;
  if (y0 < 0) {
    // The bands start at y0 - 1, so 1 stands for the first source row.
    y0 = 1;
    edge = std::max(0, (ch - taken) / 2);
  }
  const size_t left = static_cast<size_t>((srcW - cw) / 2) * 3;
  auto band = [&](int from, int rows, int to, int toRows, int flags) {
    ClampBand(&from, &rows, srcH);
    Scale(src + static_cast<size_t>(from) * srcStride + left, cw, rows, srcStride,
          out + static_cast<size_t>(to) * outStride, ow, toRows, outStride, flags);
  };
  band(y0 - 1, edge, 0, oh / 4, SWS_FAST_BILINEAR);
  band(y0 + edge - 1, taken, oh / 4, oh / 2, SWS_BICUBIC);
  // The last band takes the rows left by rounding: 541 rows are split into 135, 270 and 136.
  band(y0 + edge + taken - 1, edge, 3 * oh / 4, oh - 3 * oh / 4, SWS_BICUBIC);
}
