/*
 * Runs one camera device and delivers its picture to a texture, a composed frame or a caller's
 * buffer, cropped to the shape of the target rectangle. Open creates the capture and recomputes
 * the crop; ReadFrame can slide a window across the camera frame to follow a face;
 * PutProcessedFrame takes in beautified pictures that RenderTexture and GetFrame prefer when asked
 * to. Four locks guard the state: frame (configuration, target, crop, raw picture), beauty
 * (processor), capture (device, follow window) and processed (beautified picture). Where they
 * nest, the order is frame, beauty, capture. They are also re-entered by the same thread, so they
 * must be recursive.
 */
#include "core/sources/CCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <utility>

#include "core/base/FrameUtils.h"
#include "log.h"
#include "partner_streams/StreamsMessages.h"
#include "shadeworks/IShadeworks.h"
#include "win32/messages.h"

namespace {

constexpr unsigned kGlRgb = 0x1907;
constexpr unsigned kGlBgr = 0x80E0;
// Marks a follow window with no position yet; DecidePan centres it on seeing this value. ReadFrame
// clamps its offsets to 0 or more, so a placed window cannot be mistaken for it.
constexpr int kPanUnplaced = -100;
constexpr int kMaxGpuCrop = 2000;
constexpr unsigned kMaxListEntries = 64;
constexpr int kBgr24 = 3;  // FFmpeg's BGR24

// Bytes of a 24-bit row padded to four bytes: width 5 is 120 bits, rounded up to 128, so 16 bytes.
// The 64-bit arithmetic keeps large widths from overflowing.
int64_t Stride24(int width) { return ((static_cast<int64_t>(width) * 24 + 31) & ~int64_t(31)) / 8; }

// Clears the whole field and copies at most 255 characters, so the text is always terminated; null
// text leaves an empty field.
void CopyField(wchar_t (&field)[256], const wchar_t* text) {
  std::wmemset(field, 0, 256);
  if (text) std::wcsncpy(field, text, 255);
}

}  // namespace

CCamera::CCamera(HWND mainWindow) : m_mainWindow(mainWindow) {}

CCamera::~CCamera() {
  Close(true);
  {
    CLockGuard guard(&m_frameLock);
    m_rawFrame = CFrameBuffer();
  }
  CLockGuard guard(&m_processedLock);
  m_processedFrame = CFrameBuffer();
}

bool CCamera::ConfigDiffers(const CameraConfigs* config) {
  CLockGuard guard(&m_frameLock);
  return config->number != m_config.number || std::wcsncmp(config->format, m_config.format, 64) != 0 ||
         config->width != m_config.width || config->height != m_config.height || config->fps != m_config.fps ||
         std::wcsncmp(config->name, m_config.name, 256) != 0;
}

bool CCamera::IsOpened() {
  CLockGuard guard(&m_captureLock);
  return m_opened.load() && m_capture && m_capture->IsOpened();
}

bool CCamera::Open(const CameraConfigs* config) {
  if (!config) return false;
  // A running camera with the same configuration is left alone. For a different one the close is
  // silent, because this call goes on to report the new state itself.
  if (IsOpened() && ConfigDiffers(config)) Close(false);
  if (IsOpened()) return true;
  {
    // Copied whole, and terminated, under the frame lock the crop reads it under.
    CLockGuard guard(&m_frameLock);
    m_config = *config;
    m_config.name[255] = 0;
    m_config.format[63] = 0;
  }
  bool result = false;
  {
    CLockGuard guard(&m_captureLock);
    // A capture can still be here although IsOpened said no, for instance when the device stopped
    // streaming; it is released before its pointer is replaced.
    if (m_capture) {
      m_capture->Close();
      cap::delete_capture(m_capture);
      m_capture = nullptr;
    }
    // Forgets the old device's stamp, so the first frame of the new one counts as new even if the
    // two stamps are equal.
    m_frameStamp = -1;
    m_capture = cap::create_capture_camera(m_config.name, m_config.number, m_config.format, m_config.width,
                                           m_config.height, m_captureFps.load(), nullptr, 0);
    if (!m_capture) {
      m_opened = false;
    } else {
      const int r = m_capture->Open();
      WriteLog(LOG_INFO, __FILE__, __LINE__, "CCamera::Open", "[OpenCamera] fps=%d,fmt=%d,w=%d,h=%d",
               m_capture->GetFps(), m_capture->GetFormat(), m_capture->GetWidth(), m_capture->GetHeight());
      if (r == 0) {
        m_capture->Start();  // a device that does not stream shows through IsOpened
        m_opened = true;
        PostMessageW(m_mainWindow, UWM_STREAMS_CAMERA_STATE, 1, 0);
        result = true;
      } else {
        m_opened = false;
        // wParam carries the device's own nonzero result code.
        PostMessageW(m_mainWindow, UWM_STREAMS_CAMERA_ERROR, static_cast<WPARAM>(r), 0);
      }
    }
    if (IsOpened()) ResetPan();
  }
  // The crop reads the frame lock, which is never taken under the capture lock.
  if (result) {
    // The crop depends on the camera's frame size, which may just have changed, so it is worked
    // out again for the stored target.
    RECT target;
    {
      CLockGuard guard(&m_frameLock);
      target = m_targetRect;
    }
    ComputeCrop(&target);
  }
  return result;
}

bool CCamera::Close(bool notify) {
  // Cleared before waiting for the lock, so an IsOpened call that gets the lock first already
  // reports the camera as closed.
  m_opened = false;
  {
    CLockGuard guard(&m_captureLock);
    if (m_capture) {
      m_capture->Stop();
      m_capture->Close();
      cap::delete_capture(m_capture);
      m_capture = nullptr;
    }
    m_frameStamp = -1;
  }
  if (notify) PostMessageW(m_mainWindow, UWM_STREAMS_CAMERA_STATE, 0, 0);
  return true;
}

void CCamera::SetOrientation(int orientation) {
  m_orientation.store(orientation);
  SetTargetRect(nullptr);
}

void CCamera::SetRotation(int code) {
  m_rotation.store(code);
  SetTargetRect(nullptr);
}

void CCamera::SetSlimLevel(int level) {
  m_slimLevel.store(level);
  SetTargetRect(nullptr);
}

// Leaves the crop alone; here the mirror only reverses the direction in which DecidePan moves the
// window.
void CCamera::SetMirror(bool horizontal, bool /*vertical: no effect on a camera*/) { m_mirror.store(horizontal); }

// A null rectangle recomputes the crop with the stored one.
void CCamera::SetTargetRect(const RECT* rect) {
  CLockGuard guard(&m_frameLock);
  if (rect) m_targetRect = *rect;
  const RECT target = m_targetRect;
  ComputeCrop(&target);
}

// With store false only the crop changes. The remembered target stays, so the next change of
// orientation, rotation or slim level brings back the crop of that target.
void CCamera::SetTargetRectEx(const RECT* rect, bool store) {
  if (!rect) return;
  if (store)
    SetTargetRect(rect);
  else
    ComputeFitCrop(rect);
}

// Width and height are those of the target rectangle; the size actually cut from the camera comes
// from GetCropSize.
void CCamera::GetCrop(int* width, int* height, int* slimLevel, int* rotation, int* orientation) {
  CLockGuard guard(&m_frameLock);
  if (width) *width = m_targetRect.right - m_targetRect.left;
  if (height) *height = m_targetRect.bottom - m_targetRect.top;
  if (slimLevel) *slimLevel = m_slimLevel.load();
  if (rotation) *rotation = m_rotation.load();
  if (orientation) *orientation = m_orientation.load();
}

void CCamera::GetCropSize(int* width, int* height) {
  CLockGuard guard(&m_frameLock);
  if (width) *width = m_cropWidth;
  if (height) *height = m_cropHeight;
}

// The caller holds the frame lock, since this reads the configuration and writes the crop size.
void CCamera::StoreCrop(int64_t width, int64_t height) {
  // Never more than the camera frame, never negative (rectangles and sizes come from callers).
  width = std::clamp<int64_t>(width, 0, std::max<int64_t>(m_config.width, 0));
  height = std::clamp<int64_t>(height, 0, std::max<int64_t>(m_config.height, 0));
  // Rounding down to a multiple of 8 (445 becomes 440) also means a 24-bit row needs no padding,
  // as 8 pixels are exactly 24 bytes.
  const int32_t cropWidth = static_cast<int32_t>(width) & ~7;
  if (cropWidth != m_cropWidth && cropWidth > 0) {
    // The follow window was placed for the old width. Kept, it would stay where a wider window had
    // been clamped to (a quarter turn undone, game live left): the picture then shows one side of
    // the camera. A window of another width starts at the centre again, as after an open.
    CLockGuard capture(&m_captureLock);
    CentrePan(m_config.width, cropWidth);
  }
  m_cropWidth = cropWidth;
  m_cropHeight = static_cast<int32_t>(height) & ~1;
}

// Finds the largest part of the camera frame with the target's shape. A 1280 x 720 camera and a
// 720 x 1280 target at slim 0 give 720 x 0.5625 = 405, stored as 400 x 720. Slim 40 widens the
// target to 792, which gives 445, stored as 440: more of the scene is squeezed into the same
// target, so people look narrower.
void CCamera::ComputeCrop(const RECT* rect) {
  CLockGuard guard(&m_frameLock);
  float tw = static_cast<float>(rect->right - rect->left);
  float th = static_cast<float>(rect->bottom - rect->top);
  const int fw = m_config.width, fh = m_config.height;
  if (fw < 1 || fh < 1) return StoreCrop(0, 0);
  if (tw < th) {
    // Slimming widens a portrait window (slim 40: 10 %); quarter turns swap the target's sides.
    tw = std::trunc(tw * (static_cast<float>(m_slimLevel.load()) / 2.0f / 2.0f + 100.0f) / 100.0f);
    const int rotation = m_rotation.load();
    if (rotation == 1 || rotation == 3) std::swap(tw, th);
  }
  // An empty target says nothing about shape, so the whole frame is used.
  if (tw < 1 || th < 1) return StoreCrop(fw, fh);
  const float fa = static_cast<float>(static_cast<unsigned>(fw)) / static_cast<float>(static_cast<unsigned>(fh));
  const float ta = tw / th;
  // Equal shapes skip the float product below: a result a hair under 1280 would truncate to 1279
  // and then be stored as 1272.
  if (std::fabs(fa - ta) > 1e-7f) {
    // A camera wider than the target keeps its full height and loses width; otherwise it keeps its
    // width and loses height.
    if (fa > ta)
      StoreCrop(static_cast<int64_t>(static_cast<float>(fh) * ta), fh);
    else
      StoreCrop(fw, static_cast<int64_t>(static_cast<float>(fw) / ta));
  } else {
    StoreCrop(fw, fh);
  }
}

// Like ComputeCrop but in whole numbers and without slimming or rotation. The shapes are compared
// by cross-multiplying: for 1280 x 720 and a 300 x 400 target, 512000 exceeds 216000, so the width
// becomes 540, stored as 536.
void CCamera::ComputeFitCrop(const RECT* rect) {
  CLockGuard guard(&m_frameLock);
  const int64_t tw = rect->right - rect->left, th = rect->bottom - rect->top;
  const int64_t fw = m_config.width, fh = m_config.height;
  if (tw < 1 || th < 1 || fw < 1 || fh < 1) return StoreCrop(fw, fh);
  if (fw * th <= fh * tw)
    StoreCrop(fw, fw * th / tw);
  else
    StoreCrop(fh * tw / th, fh);
}

void CCamera::ResetPan() {
  CLockGuard guard(&m_captureLock);
  m_panFrameWidth = 0;
  m_panOffset = kPanUnplaced;
  m_panStep = 8;
}

// The caller holds the capture lock. A 1280 frame and a 440 window leave 420 on each side, rounded
// down to 416 to stay on a multiple of 8.
void CCamera::CentrePan(int frameWidth, int cropWidth) {
  m_panFrameWidth = frameWidth;
  int offset = static_cast<int>(std::fabs(static_cast<double>(frameWidth) - cropWidth) / 2.0);
  m_panOffset = offset - offset % 8;
}

// Needs the beauty lock for the processor and the capture lock for the window, both held by
// ReadFrame. Direction 1 makes ReadFrame add a step to the offset, 0 take one off.
CCamera::PanDecision CCamera::DecidePan(IShadeworks* processor, int frameWidth, int cropWidth, int targetWidth) {
  PanDecision decision;
  if (!processor || m_orientation.load() == 1) return decision;
  if (m_panOffset == kPanUnplaced || m_panFrameWidth != frameWidth) CentrePan(frameWidth, cropWidth);
  INamaEffects* kit = processor->GetNamaEffects();
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (kit) kit->GetFaceRect(&x0, &y0, &x1, &y1);
  // Four zeros stand for no face, so the window rests where it is.
  if (x0 == 0 && y0 == 0 && x1 == 0 && y1 == 0) return decision;
  // The face rectangle is in pixels of the processed (target-sized) frame: margins of its width.
  const double w = targetWidth, m = w * 0.1;
  // A face reaching into both margins cannot be cleared by moving either way, so the window holds
  // still. For a target 720 wide the margins end at 72 and begin at 648.
  if (x0 < m && x1 > w - m) return decision;
  if (x0 < m) {
    decision.move = true;
    decision.direction = 1;
  } else if (x1 > w - m) {
    decision.move = true;
    decision.direction = 0;
  }
  if (decision.move && m_mirror.load()) decision.direction = !decision.direction;
  return decision;
}

int64_t CCamera::ReadFrame(uint8_t* dst, int width, int height) {
  if (!dst || width < 1 || height < 1) return -1;
  int frameWidth, cropWidth, targetWidth;
  {
    // Copied out and released at once, because the frame lock must not be requested while the
    // capture lock is held.
    CLockGuard guard(&m_frameLock);
    frameWidth = m_config.width;
    cropWidth = m_cropWidth;
    targetWidth = m_targetRect.right - m_targetRect.left;
  }
  CLockGuard beauty(&m_beautyLock);
  CLockGuard guard(&m_captureLock);
  if (!m_capture) return -1;
  const PanDecision pan = DecidePan(m_processor, frameWidth, cropWidth, targetWidth);
  // Without following, the device is read plainly and the window goes back to the centre, so
  // following later starts from the middle.
  if ((!pan.move && m_orientation.load() == 1) || !m_faceFollow.load()) {
    const int64_t result = m_capture->ReadFrame(dst, 1, width, height, 0, 0, width, height, 0);
    CentrePan(frameWidth, cropWidth);
    return result;
  }
  if (pan.move) m_panOffset += pan.direction == 1 ? m_panStep : -m_panStep;
  // The negative case must come first: as an unsigned number it would look larger than the limit
  // below and throw the window to the far end.
  if (m_panOffset < 0) m_panOffset = 0;
  if (static_cast<unsigned>(m_panOffset) > static_cast<unsigned>(frameWidth - width)) m_panOffset = frameWidth - width;
  // The clamp can leave an uneven limit: a 1366 frame and a 440 window stop at 926, which becomes
  // 920.
  m_panOffset -= m_panOffset % 8;
  uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(Stride24(width)), 0, 0, 0};
  return m_capture->ReadFrameInto(planes, strides, kBgr24, width, height, 0, 0, width, height, m_panOffset, 0, width,
                                  height, 3);
}

// Asking uses up the news: the stamp is remembered when true is returned, so a second caller gets
// false for the same frame.
bool CCamera::HasNewFrame() {
  CLockGuard guard(&m_captureLock);
  if (!m_capture) return false;
  const int64_t stamp = m_capture->GetFrameStamp();
  if (stamp < 0 || stamp == m_frameStamp.load() || !m_capture->IsOpened()) return false;
  m_frameStamp = stamp;
  return true;
}

HRESULT CCamera::RenderTexture(unsigned* texture, IPBO* uploadBuffer, IFBO* frameBuffer, SIZE* size,
                               bool useProcessed) {
  if (!IsOpened() || !texture || *texture == 0 || !frameBuffer || !size) return E_FAIL;
  const int verdict = m_processed.load();
  const bool processed = verdict == kProcessed;
  // The stamp is -1 from Open until HasNewFrame reports a frame. Until then a processed picture
  // may still belong to the previous capture, as Close does not clear it.
  if (m_frameStamp.load() < 0 && processed && useProcessed) return E_FAIL;
  if (processed && useProcessed) {
    {
      CLockGuard guard(&m_beautyLock);
      if (m_processor) {
        int w = 0, h = 0;
        // The processor writes its result straight into the texture, so this path needs no upload
        // buffer. Without a processor the picture last given to PutProcessedFrame is uploaded
        // instead.
        if (!m_processor->CopyResultToTexture(*texture, &w, &h, frameBuffer)) return E_FAIL;
        size->cx = w;
        size->cy = h;
        return S_OK;
      }
    }
    if (!uploadBuffer) return E_FAIL;
    CLockGuard guard(&m_processedLock);
    if (!m_processedFrame.pixels || m_processedFrame.width < 1 || m_processedFrame.height < 1) return E_FAIL;
    size->cx = m_processedFrame.width;
    size->cy = m_processedFrame.height;
    uploadBuffer->Resize(m_processedFrame.width, m_processedFrame.height);
    uploadBuffer->UploadTextureFrom(*texture, m_processedFrame.pixels,
                                    static_cast<unsigned>(Stride24(m_processedFrame.width) * m_processedFrame.height),
                                    kGlBgr);
    return S_OK;
  }
  // No verdict yet: the registry draws the camera's error picture. A frame the pass could not
  // process is shown as the camera gives it.
  if (useProcessed && verdict == kNoVerdict) return E_FAIL;
  if (!uploadBuffer) return E_FAIL;
  // Held until the upload is done, since it protects the crop size and the shared m_rawFrame
  // buffer together.
  CLockGuard guard(&m_frameLock);
  const int w = m_cropWidth, h = m_cropHeight;
  m_rawFrame.width = w;
  m_rawFrame.height = h;
  m_rawFrame.bitsPerPixel = 24;
  CFrameBuffer::Allocate(&m_rawFrame);
  int64_t read = -1;
  if (m_rawFrame.pixels && w > 0 && h > 0) {
    CLockGuard capture(&m_captureLock);
    if (m_capture) read = m_capture->ReadFrame(m_rawFrame.pixels, 1, w, h, 0, 0, w, h, 0);
  }
  // After a failed read size is left untouched too, although the result is S_OK, so the caller
  // should keep the size it had.
  if (read >= 0) {
    uploadBuffer->Resize(w, h);
    uploadBuffer->UploadTextureFrom(*texture, m_rawFrame.pixels, static_cast<unsigned>(Stride24(w) * h), kGlBgr);
    size->cx = w;
    size->cy = h;
  }
  return S_OK;  // a failed read keeps the texture's last picture
}

HRESULT CCamera::GetFrame(CFrameBuffer* composed, const RECT* rect, bool useProcessed) {
  // The CPU path shows a camera once the beauty pass has given a verdict on it.
  const int verdict = m_processed.load();
  if (!composed || !rect || !IsOpened() || verdict == kNoVerdict) return E_FAIL;
  const int rw = rect->right - rect->left, rh = rect->bottom - rect->top;
  if (rw < 1 || rh < 1) return E_FAIL;
  // The composed frame is the whole output picture: it keeps its size, the camera goes into rect.
  composed->bitsPerPixel = 24;
  CFrameBuffer::Allocate(composed);
  if (!composed->pixels) return E_FAIL;
  if (useProcessed && verdict == kProcessed) {
    CLockGuard guard(&m_processedLock);
    if (!m_processedFrame.pixels) return E_FAIL;
    CopyFrameToRect(composed, rect, m_processedFrame.pixels,
                    FrameDesc{m_processedFrame.width, m_processedFrame.height, 0, false});
    return S_OK;
  }
  CLockGuard guard(&m_captureLock);
  if (!m_capture) return E_FAIL;
  // The target row is counted from the bottom edge: in a picture 1280 high, a rectangle ending at
  // 917 starts at row 363. The device writes directly into the composed picture.
  const int64_t read = m_capture->ReadFrame(composed->pixels, 1, composed->width, composed->height, rect->left,
                                            composed->height - rect->bottom, rw, rh, 0);
  return read >= 0 ? S_OK : E_FAIL;
}

void CCamera::GetRawFrame(CFrameBuffer* out) {
  if (!out) return;
  // Kept over the read so the crop cannot change between allocating and filling. A failed read is
  // not reported: out then has the size but no new picture.
  CLockGuard guard(&m_frameLock);
  out->width = m_cropWidth;
  out->height = m_cropHeight;
  out->bitsPerPixel = 24;
  CFrameBuffer::Allocate(out);
  if (out->pixels) ReadFrame(out->pixels, out->width, out->height);
}

void CCamera::DecodeToTexture(unsigned texture, IPBO* uploadBuffer, int* width, int* height, bool swapRedBlue) {
  int w, h;
  GetCropSize(&w, &h);
  if (width) *width = 0;
  if (height) *height = 0;
  // A crop with a side above 2000 is refused, and the caller sees it as a size of 0 x 0.
  if (texture == 0 || !uploadBuffer || w > kMaxGpuCrop || h > kMaxGpuCrop || w < 1 || h < 1) return;
  uploadBuffer->Resize(w, h);
  // The camera picture is written straight into the mapped upload buffer.
  uploadBuffer->SetWriteCallback(&CCamera::WriteFrameCallback, this);
  const bool ok = uploadBuffer->UploadTexture(texture, swapRedBlue ? kGlRgb : kGlBgr);
  // Removes the pointer to this camera, so a later upload through the same buffer cannot call back
  // into it.
  uploadBuffer->SetWriteCallback(nullptr, nullptr);
  if (ok) {
    if (width) *width = w;
    if (height) *height = h;
  }
  Sleep(3);
}

// Runs inside UploadTexture; a camera closed in the meantime makes ReadFrame return -1, which
// becomes false here.
bool CCamera::WriteFrameCallback(void* user, void* buffer, int width, int height, int bitsPerPixel) {
  if (!user || !buffer || width < 1 || height < 1 || (bitsPerPixel != 24 && bitsPerPixel != 32)) return false;
  return static_cast<CCamera*>(user)->ReadFrame(static_cast<uint8_t*>(buffer), width, height) >= 0;
}

void CCamera::PutProcessedFrame(CFrameBuffer* frame) {
  if (!frame || !frame->pixels || frame->width < 1 || frame->height < 1 || frame->bitsPerPixel != 24) return;
  // RenderTexture later uploads stride times height bytes on the strength of these sizes, so a
  // block that is too small must not get in.
  if (frame->capacity < FrameStride(frame->width, 24) * frame->height) return;
  CLockGuard guard(&m_processedLock);
  // Exchanges the blocks instead of copying. The caller gets the previous block with its own
  // capacity while its width and height stay those of the picture just given, so it must check the
  // capacity before writing again.
  std::swap(m_processedFrame.pixels, frame->pixels);
  std::swap(m_processedFrame.capacity, frame->capacity);
  m_processedFrame.width = frame->width;
  m_processedFrame.height = frame->height;
  m_processedFrame.bitsPerPixel = 24;
}

// The processor is borrowed, not owned. Readers use it only under this lock, so once this returns
// the camera no longer uses the former one.
void CCamera::SetBeautyProcessor(IShadeworks* processor) {
  CLockGuard guard(&m_beautyLock);
  m_processor = processor;
}

unsigned CCamera::GetCameraList(wchar_t names[][256], unsigned capacity, wchar_t ids[][256], int numbers[]) {
  cap::CameraInfo* list = nullptr;
  cap::get_camera_list(&list);
  const unsigned limit = std::min(capacity, kMaxListEntries);
  unsigned count = 0;
  for (const cap::CameraInfo* node = list; node && count < limit; node = node->next) {
    // Hidden devices take no slot, so the arrays are filled without gaps and an index need not
    // match the device's place in the list.
    if (node->hidden != 0) continue;
    if (names) CopyField(names[count], node->name);
    if (ids) CopyField(ids[count], node->id);
    if (numbers) numbers[count] = node->number;
    ++count;
  }
  cap::delete_camera_info(list);
  return count;
}

// There is no capacity argument: names must have room for 64 entries, or be null to get just the
// count.
unsigned CCamera::GetAudioInputDevices(wchar_t names[][256]) {
  cap::AudioDevInfo* list = nullptr;
  cap::get_audio_input_devs(&list);
  unsigned count = 0;
  for (const cap::AudioDevInfo* node = list; node && count < kMaxListEntries; node = node->next, ++count)
    if (names) CopyField(names[count], node->name);
  cap::delete_audio_devinfo(list);
  return count;
}

// Kind 0 takes 640 x 480 at 15 or at 30 and more, but not at 20; kind 1 refuses 1280 x 720 because
// 720 is below 960. A null name gives an empty map.
CameraFormatMap& CCamera::FillFormats(CameraFormatMap* map, const wchar_t* cameraName, int kind) {
  map->clear();
  cap::CameraOutputInfo* list = nullptr;
  if (cameraName) cap::get_camera_formats(cameraName, &list);
  for (const cap::CameraOutputInfo* node = list; node; node = node->next) {
    const std::wstring format(node->format, wcsnlen(node->format, 16));
    const int w = node->width, h = node->height, fps = node->fps;
    bool keep = false;
    switch (kind) {
      case 0:
        keep = w >= 640 && h >= 480 && (fps == 15 || fps >= 30);
        break;
      case 1:
        keep = w >= 540 && h >= 960 && fps >= 30 && format == L"MJPEG";
        break;
      default:
        keep = w >= 640 && h >= 480 && fps >= 30;
        break;
    }
    if (!keep) continue;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    caps.InputSize = caps.MinOutputSize = caps.MaxOutputSize = SIZE{w, h};
    // The interval fields carry frames per second here, not the 100 ns units DirectShow defines
    // for them.
    caps.MinFrameInterval = caps.MaxFrameInterval = fps;
    (*map)[format].push_back(caps);
  }
  cap::delete_camera_outputinfo(list);
  return *map;
}

CameraFormatMap& CCamera::GetCameraFormats(const wchar_t* cameraName) {
  // The reference points to one map per function, refilled by the next call for whatever camera;
  // copy it to keep it. No lock guards it.
  static CameraFormatMap map;
  return FillFormats(&map, cameraName, 0);
}

CameraFormatMap& CCamera::GetCameraResolutions(const wchar_t* cameraName) {
  static CameraFormatMap map;
  return FillFormats(&map, cameraName, 1);
}

CameraFormatMap& CCamera::GetCameraFrameRates(const wchar_t* cameraName) {
  static CameraFormatMap map;
  return FillFormats(&map, cameraName, 2);
}

// This and the next two go to the capture library by camera name and do not touch m_capture.
bool CCamera::ShowPropertyPages(const wchar_t* cameraName, int parentWindow) {
  return cap::show_property_pages(cameraName, parentWindow);
}

bool CCamera::GetPropertyPagesInfos(const wchar_t* cameraName, cap::VideoProcAmpPropertyInfo* procAmp,
                                    cap::CameraControlPropertyInfo* control) {
  return cap::get_property_pages_infos(cameraName, procAmp, control);
}

bool CCamera::SetPropertyPagesInfos(const wchar_t* cameraName, cap::VideoProcAmpPropertyInfo procAmp,
                                    cap::CameraControlPropertyInfo control) {
  return cap::set_property_pages_infos(cameraName, procAmp, control);
}
