// The beauty pass and 3D output threads, and the 3D switches. The beauty thread retouches the newest
// frame of the layout's main source (the camera, or the phone stream of the RTMP input) through the
// GPU processor and gives the result back to the source, so the next output pass composes it. The 3D
// thread turns the output picture into a red-cyan picture for the 3D channel while the assistant
// publishes a 3D stream.
#include "CShmVideoChannel.h"
#include "core/gl/CImage3DCombiner.h"
#include "core/gl/COpenGLManager.h"
#include "core/layouts/CArrangerManager.h"
#include "core/sources/CSourceStreamsManager.h"
#include "engine/CSorvelStreams.h"
#include "log.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "shadeworks/IShadeworks.h"
#include "wgl/wgl.h"

namespace {

constexpr int kBeautyWidth = 540;
constexpr int kBeautyHeight = 960;
constexpr unsigned kBeautyPollMs = 5;
constexpr unsigned k3DDefaultIntervalMs = 66;
constexpr unsigned k3DPauseMs = 5;

// The stream's target size (the processed frame's) into w and h; its slim level, rotation and
// orientation go to the geometry stage.
void ApplyStreamCrop(CSourceStreamsManager* sources, IGeometryEffects* geometry, uint32_t stream, int* w, int* h) {
  int slim = 0, rotation = 0, orientation = 0;
  sources->GetStreamCrop(stream, w, h, &slim, &rotation, &orientation);
  if (!geometry) return;
  geometry->SetSlimLevel(slim);
  geometry->SetRotation(rotation);
  geometry->SetSlimMode(orientation);
}

}  // namespace

// ---- beauty thread ----

unsigned CSorvelStreams::BeautyThreadProc(CSorvelStreams* engine) {
  engine->m_beautyThreadRole.Bind();
  if (!engine->m_sources) return 0;
  engine->InitBeautyThreadGL(kBeautyWidth, kBeautyHeight);
  while (!engine->SleepUnlessStopping(engine->m_beautyStop, kBeautyPollMs)) {
    if (engine->m_acceleration.load()) {
      CLockGuard output(&engine->m_outputLock);
      engine->BeautyPassTexture();
    } else {
      engine->BeautyPass();
    }
  }
  engine->ReleaseBeautyThreadGL();
  return 0;
}

void CSorvelStreams::InitBeautyThreadGL(int width, int height) {
  CLockGuard gl(&m_glLock);
  HGLRC context = m_glManager ? m_glManager->GetContext(COpenGLManager::kBeautyContext) : nullptr;
  m_beautyGLReady = context && wglMakeCurrent(m_glManager->GetDeviceContext(), context);
  if (!m_beautyGLReady) {
    LOGW("the beauty thread has no GL context: frames are composed unprocessed");
    return;
  }
  if (!m_processor) return;
  m_processor->Init(width, height);
  // The processor hands out the same managers for its whole life; the ones kept at construction
  // stay valid, so they are only checked here, never rewritten under the other threads' feet.
  if (m_processor->GetColorEffect() != m_colorEffect || m_processor->GetNamaEffects() != m_namaEffects ||
      m_processor->GetGeometryEffects() != m_geometryEffects)
    LOGW("the GPU processor changed its effect managers after construction");
}

void CSorvelStreams::ReleaseBeautyThreadGL() {
  CLockGuard gl(&m_glLock);
  if (!m_beautyGLReady) return;
  if (m_processor) m_processor->Uninit();
  m_glManager->ReleaseContext(COpenGLManager::kBeautyContext);
  m_beautyGLReady = false;
}

bool CSorvelStreams::StartBeautyPass(BeautyTarget* t) {
  const unsigned selected = m_arranger ? m_arranger->GetSelectedStream() : 0;
  const bool swapped = m_arranger ? m_arranger->IsSwapped() : true;
  const int mode = GetLayoutMode();
  t->main = GetMainSourceType(mode, swapped);
  if (mode != LAYOUT_CUSTOM) {
    t->stream = static_cast<uint32_t>(t->main);
    if (m_arranger) t->hasRect = m_arranger->GetContentRect(&t->rect, t->main) != nullptr;
  } else {
    t->stream = selected;
    if (!m_arranger || !m_arranger->GetCustomStreamRect(selected, &t->rect)) return false;
    t->hasRect = true;
  }
  if (t->stream == 0 || !m_sources->HasNewFrame(t->stream)) return false;
  // The camera crops its picture to the rectangle's aspect.
  if (t->main == StreamTypeCamera && t->hasRect) m_sources->SetStreamTargetRect(t->stream, &t->rect, true);
  {
    // The preview draws the raw frame (compare mode) under the frame lock: it is never reallocated
    // while drawn.
    CLockGuard frame(&m_frameLock);
    m_sources->GetRawFrame(t->stream, &m_rawFrame);
  }
  ApplyStreamCrop(m_sources, m_geometryEffects, t->stream, &t->width, &t->height);
  return true;
}

void CSorvelStreams::BeautyPass() {
  LC_CHECK_THREAD(m_beautyThreadRole);
  if (!m_sources || !m_outputChannel) return;
  BeautyTarget target;
  if (!StartBeautyPass(&target)) return;
  const uint32_t stream = target.stream;
  const int w = target.width, h = target.height;
  // Without a GL context or a processor no frame can be processed: each is reported unprocessed,
  // so the output composes it as the source gives it.
  bool ok = false;
  if (m_beautyGLReady && m_processor && w > 0 && h > 0 && m_rawFrame.pixels && m_rawFrame.width > 0 &&
      m_rawFrame.height > 0) {
    m_processedFrame.width = w;
    m_processedFrame.height = h;
    m_processedFrame.bitsPerPixel = 24;
    CFrameBuffer::Allocate(&m_processedFrame);
    ok = m_processedFrame.pixels && m_processor->ProcessBuffer(m_rawFrame.pixels, m_rawFrame.width, m_rawFrame.height,
                                                               m_processedFrame.pixels, w, h);
  }
  if (ok) {
    m_sources->SetProcessed(stream, true);
    m_sources->PutProcessedFrame(stream, &m_processedFrame);
    m_sources->SetBeautyProcessor(stream, m_processor);
  } else {
    m_sources->SetProcessed(stream, false);
  }
  m_sources->SetCameraOption(m_compose.load());
  m_sourcePictureUs.store(SteadyMicroseconds());
}

void CSorvelStreams::BeautyPassTexture() {
  LC_CHECK_THREAD(m_beautyThreadRole);
  if (!m_sources || !m_outputChannel) return;
  BeautyTarget target;
  if (!StartBeautyPass(&target)) return;
  const uint32_t stream = target.stream;
  if (!m_processor || !m_arranger || !m_beautyGLReady) {
    // Nothing here can process the frame: the output composes it unprocessed.
    m_sources->SetProcessed(stream, false);
    m_sources->SetCameraOption(m_compose.load());
    m_sourcePictureUs.store(SteadyMicroseconds());
    return;
  }
  int w = target.width, h = target.height;
  const unsigned texture = m_processor->GetTexture();
  IPBO* upload = m_processor->GetPBO();
  if (target.main == StreamTypeCamera && target.hasRect) m_sources->SetStreamTargetRect(stream, &target.rect, true);
  if (m_geometryEffects) m_geometryEffects->SetVerticalFlip(target.main == StreamTypeRtmp ? 1 : 0);
  int decodedW = 0, decodedH = 0;
  m_sources->DecodeStreamToTexture(stream, texture, upload, &decodedW, &decodedH, m_processor->GetSwapRedBlue() != 0);
  // The decode may have moved the crop: read it again.
  ApplyStreamCrop(m_sources, m_geometryEffects, stream, &w, &h);
  // A frame that could not be decoded (too large a crop, a failed upload) is not processed.
  const bool ok = texture != 0 && decodedW > 0 && decodedH > 0 && w > 0 && h > 0 &&
                  m_processor->ProcessTexture(texture, decodedW, decodedH, w, h);
  m_sources->SetProcessed(stream, ok);
  if (ok) m_sources->SetBeautyProcessor(stream, m_processor);
  m_sources->SetCameraOption(m_compose.load());
  m_sourcePictureUs.store(SteadyMicroseconds());
}

// ---- 3D thread ----

unsigned CSorvelStreams::Output3DThreadProc(CSorvelStreams* engine) {
  engine->m_3dThreadRole.Bind();
  while (!engine->m_3dStop.load()) {
    const uint64_t t0 = GetTickCount64();
    engine->Output3DFrame();
    const int fps = engine->m_arranger ? engine->m_arranger->GetFps() : 0;
    const uint64_t interval = fps > 0 ? static_cast<uint64_t>(1000 / fps) : k3DDefaultIntervalMs;
    const uint64_t elapsed = GetTickCount64() - t0;
    if (interval > elapsed && engine->SleepUnlessStopping(engine->m_3dStop, static_cast<unsigned>(interval - elapsed)))
      break;
    engine->SleepUnlessStopping(engine->m_3dStop, k3DPauseMs);
  }
  return 0;
}

void CSorvelStreams::Output3DFrame() {
  LC_CHECK_THREAD(m_3dThreadRole);
  // The preview's 3D switch is not consulted: the assistant's request alone feeds the channel.
  if (!m_assistant3D.load() || !m_arranger || !m_outputChannel) return;
  const ArrangerSize size = m_arranger->GetArrangerSize();
  const int w = size.width, h = size.height;
  if (w < 1 || h < 1) return;
  m_3dSourceFrame.width = w;
  m_3dSourceFrame.height = h;
  m_3dSourceFrame.bitsPerPixel = 24;
  CFrameBuffer::Allocate(&m_3dSourceFrame);
  if (!m_3dSourceFrame.pixels) return;
  {
    CLockGuard channel(&m_channelLock);
    m_outputChannel->Read(m_3dSourceFrame.pixels, static_cast<unsigned>(w), static_cast<unsigned>(h), 24);
  }
  if (!m_3dCombiner || !m_channel3D) return;
  CLockGuard lock3D(&m_3dLock);
  m_3dFrame.width = w;
  m_3dFrame.height = h;
  m_3dFrame.bitsPerPixel = 24;
  CFrameBuffer::Allocate(&m_3dFrame);
  if (!m_3dFrame.pixels) return;
  // The combiner keeps the shifts inside the picture whatever was set.
  m_3dCombiner->Combine(m_3dSourceFrame.pixels, w, h, m_3dSourceFrame.pixels, m_3dShiftX.load(), m_3dShiftY.load(),
                        m_3dFrame.pixels);
  m_channel3D->Write(m_3dFrame.pixels, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

void CSorvelStreams::Set3DOutput(bool on) {
  LC_CHECK_THREAD(m_uiThreadRole);
  m_3dOutput.store(on);
}

bool CSorvelStreams::Is3DOutputActive() {
  LC_CHECK_THREAD(m_uiThreadRole);
  return m_3dOutput.load() && m_assistant3D.load();
}

void CSorvelStreams::Set3DParams(int shiftX, int shiftY) {
  LC_CHECK_THREAD(m_uiThreadRole);
  m_3dShiftX.store(shiftX);
  m_3dShiftY.store(shiftY);
}
