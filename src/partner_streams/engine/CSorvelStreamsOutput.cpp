// The output thread: composes the current layout at the output frame rate, draws overlays and
// subtitles, writes the picture into the output channel and shows it in the preview.
#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "CShmVideoChannel.h"
#include "core/gl/COpenGLManager.h"
#include "core/gl/CRenderer.h"
#include "core/layouts/CArrangerManager.h"
#include "core/layouts/CStreamsPriorityManager.h"
#include "core/sources/CSourceStreamsManager.h"
#include "engine/COutputPacer.h"
#include "engine/CSorvelStreams.h"
#include "flairtext/IVirtualSceneManager.h"
#include "log.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/StreamsMessages.h"
#include "shadeworks/CProcessorFactory.h"
#include "wgl/wgl.h"

namespace {

// 66000 µs is about 15 passes a second.
constexpr int64_t kDefaultIntervalUs = 66000;  // without a frame rate
constexpr uint64_t kStatisticsPeriodMs = 10000;
constexpr int kOutlineLineWidth = 2;
constexpr int kOutlineColour = 0xFFFFFF;
constexpr int kOutlineDashes = 4;

// One per path, shared by every engine of the process.
struct PassStatistics {
  // Zero means that no measuring period has begun; the first pass counted begins it.
  std::atomic<uint64_t> start{0};
  std::atomic<int> passes{0};

  // Logs at most one line per period of just over ten seconds and then starts a new one. The two
  // times differ in kind: usedTime is the length of the current pass alone, while avgInterval
  // divides the whole period by its passes, sleeps included. 300 passes in 10020 ms give 33 ms.
  void Count(const char* function, const char* text, int fps, int width, int height, uint64_t passStart) {
    const uint64_t now = GetTickCount64();
    uint64_t begin = start.load();
    if (begin == 0) {
      start.store(now);
      begin = now;
    }
    // The pass counts itself before the division below, so the divisor is at least 1.
    const int count = passes.fetch_add(1) + 1;
    if (now - begin <= kStatisticsPeriodMs) return;
    WriteLog(LOG_INFO, __FILE__, __LINE__, function, text, fps, width, height, static_cast<int>(now - passStart),
             static_cast<int>((now - begin) / static_cast<uint64_t>(count)));
    start.store(now);
    passes.store(0);
  }
};

PassStatistics g_gpuStatistics;
PassStatistics g_cpuStatistics;

// Relies on the numeric order of the layout modes: those from LAYOUT_GAME_PORTRAIT to
// LAYOUT_CUSTOM, both included, get no subtitles. A mode added between the two loses them as well.
bool DrawsSubtitles(int mode) { return mode < LAYOUT_GAME_PORTRAIT || mode > LAYOUT_CUSTOM; }

// Guidance elements are placeholders of the custom layout: the composing loops skip them, and only
// DrawGuidanceOutlines makes them visible.
bool IsGuidance(const LayoutItem& item) { return item.type == static_cast<int32_t>(StreamTypeBackground); }

}  // namespace

// ---- thread ----

unsigned CSorvelStreams::OutputThreadProc(CSorvelStreams* engine) {
  // The role must be bound before the first pass, because both output functions check that they
  // run on this thread.
  engine->m_outputThreadRole.Bind();
  // A GL context is current for one thread only, so it is set up and released here and not by the
  // code that starts the thread.
  engine->InitOutputThreadGL();
  while (!engine->m_outputStop.load()) {
    {
      // A pause takes effect between two passes, never inside one (no lock is held here).
      std::unique_lock<std::mutex> lock(engine->m_wakeMutex);
      // The stop flag is part of the condition so that a paused engine can still end; the test
      // after the wait then leaves the loop without another pass.
      engine->m_wakeCv.wait(lock, [&] { return engine->m_outputStop.load() || engine->m_suspendCount.load() == 0; });
    }
    if (engine->m_outputStop.load()) break;
    const int64_t t0 = SteadyMicroseconds();
    {
      // Held for one pass and given up before the sleep, so code waiting for this lock gets its
      // turn between passes.
      CLockGuard output(&engine->m_outputLock);
      // Read anew for each pass, so a change of path takes effect with the next picture.
      if (engine->m_acceleration.load()) {
        engine->OutputFrameTexture2D();
      } else {
        engine->OutputFrame();
      }
    }
    const int fps = engine->m_arranger ? engine->m_arranger->GetFps() : 0;
    // Microseconds: whole milliseconds (33 for 30 fps) would run the output faster than the source.
    const int64_t interval = COutputPacer::IntervalUs(fps, kDefaultIntervalUs);
    const int64_t now = SteadyMicroseconds();
    const int64_t next = COutputPacer::Next(t0, now, interval, engine->m_sourcePictureUs.load());
    // When a pass has overrun its time, the next one starts at once.
    if (next > now) engine->SleepUntilUnlessStopping(engine->m_outputStop, next);
    engine->m_firstFrame.store(true);
  }
  engine->ReleaseOutputThreadGL();
  return 0;
}

void CSorvelStreams::InitOutputThreadGL() {
  CLockGuard gl(&m_glLock);
  HGLRC context = m_glManager ? m_glManager->GetContext(COpenGLManager::kOutputContext) : nullptr;
  // This flag guards the GL work of the thread: without it the accelerated pass returns early, the
  // CPU pass leaves out the virtual scene, and the outline filter is not initialised.
  m_outputGLReady = context && wglMakeCurrent(m_glManager->GetDeviceContext(), context);
  if (!m_outputGLReady) {
    LOGW("the output thread has no GL context: the accelerated path draws nothing");
    return;
  }
  // The pixels read back reach the output channel through this callback; `this` comes back as its
  // engine argument.
  m_glManager->SetReadCallback(&CSorvelStreams::OnPboFrame, this);
  if (m_composeCombiner) m_composeCombiner->Init();
  if (m_previewCombiner) m_previewCombiner->Init();
}

void CSorvelStreams::ReleaseOutputThreadGL() {
  CLockGuard gl(&m_glLock);
  // Without a current context there is nothing to release, and GL calls would have no target.
  if (!m_outputGLReady) return;
  if (m_composeCombiner) m_composeCombiner->Uninit();
  if (m_previewCombiner) m_previewCombiner->Uninit();
  if (m_flairtext) m_flairtext->ReleaseGLObjects();
  if (m_outlineFilter) m_outlineFilter->Uninit();
  // The sources' and the arrangers' textures go while the context is still current.
  if (m_sources) m_sources->ReleaseGLResources();
  if (m_arranger) m_arranger->ReleaseResources();
  // Has to come after the releases above, which need the context to delete their objects.
  m_glManager->ReleaseContext(COpenGLManager::kOutputContext);
  m_outputGLReady = false;
}

// ---- frame output ----

bool CSorvelStreams::OnPboFrame(void* engine, void* pixels, int width, int height, int /*bitsPerPixel*/) {
  if (!engine || !pixels) return false;
  return static_cast<CSorvelStreams*>(engine)->WriteOutputFrame(pixels, width, height);
}

// Shared end of both paths: the GPU pass arrives through OnPboFrame, the CPU pass calls it
// directly. True means only that a channel exists and was given the picture; a refusal by the
// channel is not reported.
bool CSorvelStreams::WriteOutputFrame(const void* pixels, int width, int height) {
  if (!m_outputChannel) return false;
  // The channel refuses a picture below 1 x 1 by itself.
  CLockGuard channel(&m_channelLock);
  // Negative sizes become 0 before the conversion; -1 would otherwise turn into 4294967295.
  m_outputChannel->Write(pixels, static_cast<unsigned>(std::max(width, 0)), static_cast<unsigned>(std::max(height, 0)));
  return true;
}

// ---- GPU pass ----

void CSorvelStreams::OutputFrameTexture2D() {
  LC_CHECK_THREAD(m_outputThreadRole);
  const uint64_t t0 = GetTickCount64();
  if (!m_arranger || !m_flairtext || !m_sources || !m_renderer || !m_composeCombiner || !m_glManager ||
      !m_outputGLReady)
    return;
  IPBO* upload = m_glManager->GetUploadPBO();

  // Held until the outlines are drawn, so that mode, size, rectangles and overlay belong to the
  // same state of the layout.
  m_arranger->Lock();
  const int mode = m_arranger->GetLayoutMode();
  const int orientation = m_arranger->GetOrientation();
  const ArrangerSize size = m_arranger->GetArrangerSize();
  const unsigned selected = m_arranger->GetSelectedStream();
  const int w = size.width, h = size.height;
  // Leaves before the FBO is bound, so the arranger's lock is all there is to undo.
  if (w < 1 || h < 1) {
    m_arranger->Unlock();
    return;
  }
  m_glManager->GetError("before binding fbo");
  m_glManager->BindFBO(w, h);
  m_glManager->ResizeReadbackPBO(w, h);
  glViewport(0, 0, w, h);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);

  // Orientation and mode must reach the sources before the compose step asks them for pictures.
  m_sources->SetOrientation(orientation);
  m_sources->SetLayoutMode(mode);
  if (mode == LAYOUT_CUSTOM) {
    ComposeCustomTexture(w, h, selected);
  } else {
    ComposeSlotsTexture(mode, w, h);
  }
  m_arranger->DrawOverlayTexture(w, h, upload);
  UpdateVirtualScene(w, h);
  // Set again so that the subtitles cover the whole picture whatever viewport the scene update
  // left behind.
  glViewport(0, 0, w, h);
  if (DrawsSubtitles(mode)) m_flairtext->RenderToTexture(w, h, GetPreviewScale());
  m_glManager->ReadPixels();
  // Guidance outlines reach the preview, never the channel.
  if (mode == LAYOUT_CUSTOM) {
    std::vector<LayoutItem> items;
    m_arranger->GetCustomItems(&items);
    DrawGuidanceOutlines(items, nullptr, w, h);
  }
  m_arranger->Unlock();
  m_glManager->UnbindFBO();

  // With both 3D flags set the preview belongs to the 3D picture, which the UI thread draws.
  // Otherwise it shows the composed texture or, in compare mode, the raw camera frame; compare
  // mode without an active camera draws nothing here.
  if (!(m_3dOutput.load() && m_assistant3D.load())) {
    if (!m_compare.load()) {
      m_renderer->RenderTexture(m_glManager->GetFBOTexture(), m_previewCombiner);
    } else if (IsSourceActive(StreamTypeCamera)) {
      CLockGuard frame(&m_frameLock);
      m_renderer->RenderFrame(m_rawFrame.pixels, m_rawFrame.width, m_rawFrame.height);
    }
  }
  g_gpuStatistics.Count("CSorvelStreams::OutputFrameTexture2D",
                        "[OutputFrame By GPU] fps=%d, width=%d, height=%d, usedTime=%dms, avgInterval=%dms",
                        m_arranger->GetFps(), w, h, t0);
}

// Slot k ties together a source, a rectangle, a texture and a PBO. The background is already
// cleared, so a slot without a picture simply leaves what lies beneath it.
void CSorvelStreams::ComposeSlotsTexture(int mode, int w, int h) {
  const int count = m_arranger->GetSourceCount();
  if (count < 1) return;
  const bool swapped = m_arranger->IsSwapped();
  const std::vector<IPBO*> pbos = m_glManager->GetPBOs(w, h, count);
  std::vector<unsigned> textures;
  m_glManager->GetTextures(textures, count);
  std::vector<RECT> rects;
  m_arranger->GetRectsInOrder(&rects, count);
  std::vector<uint32_t> slots;
  AssignSlotSources(mode, count, &slots);
  const uint32_t mainType = static_cast<uint32_t>(GetMainSourceType(mode, swapped));

  m_glManager->GetError("before rendering");
  int fit = 1;
  for (int i = 0; i < count; ++i) {
    // Swapping reverses the drawing order, not the pairing: with two slots k runs 1, 0, so slot 0
    // is drawn last and lies on top.
    const size_t k = static_cast<size_t>(swapped ? count - 1 - i : i);
    const uint32_t stream = slots[k];
    unsigned texture = k < textures.size() ? textures[k] : 0;
    IPBO* pbo = k < pbos.size() ? pbos[k] : nullptr;
    SIZE frameSize{0, 0};
    m_sources->RenderStreamTexture(stream, &texture, pbo, m_glManager->GetFBO(), &frameSize, &fit, stream == mainType);
    // Rendering a stream may change the viewport; the rectangle below is relative to the full w x
    // h picture.
    glViewport(0, 0, w, h);
    m_glManager->GetError("after got texture");
    if (frameSize.cx > 0 && frameSize.cy > 0 && texture != 0 && k < rects.size()) {
      m_composeCombiner->SetFillColor(0);
      m_composeCombiner->DrawTextureAspect(texture, frameSize.cx, frameSize.cy, fit, &rects[k], w, h, false);
    }
    m_glManager->GetError("after rendering");
  }
}

void CSorvelStreams::ComposeCustomTexture(int w, int h, unsigned selected) {
  std::vector<LayoutItem> items;
  m_arranger->GetCustomItems(&items);
  int shown = 0;
  for (const LayoutItem& item : items) {
    // Counted first because the number of textures requested must match the elements drawn in the
    // second loop.
    if (!IsGuidance(item) && item.flag == 1) ++shown;
  }
  if (shown == 0) return;
  const std::vector<IPBO*> pbos = m_glManager->GetPBOs(10, 10, 3);
  std::vector<unsigned> textures;
  m_glManager->GetTextures(textures, shown);
  size_t n = 0;
  for (const LayoutItem& item : items) {
    if (IsGuidance(item) || item.flag != 1) continue;
    unsigned texture = n < textures.size() ? textures[n] : 0;
    // The buffers are used in turn: with three of them, the fourth shown element takes the first
    // again.
    IPBO* pbo = pbos.empty() ? nullptr : pbos[n % pbos.size()];
    SIZE frameSize{0, 0};
    int fit = 1;
    // A camera crops to its element's aspect; only the selected one keeps the rectangle.
    if (item.type == static_cast<int32_t>(StreamTypeCamera))
      m_sources->SetStreamTargetRect(item.streamId, &item.rect, item.streamId == selected);
    m_sources->RenderStreamTexture(item.streamId, &texture, pbo, m_glManager->GetFBO(), &frameSize, &fit,
                                   item.streamId == selected);
    glViewport(0, 0, w, h);
    if (frameSize.cx > 0 && frameSize.cy > 0 && texture != 0) {
      m_composeCombiner->DrawTextureAspect(texture, frameSize.cx, frameSize.cy, fit, &item.rect, w, h, false);
    }
    // Advances for shown elements only, even when one has no picture yet, so that n stays in step
    // with the textures requested.
    ++n;
  }
}

// ---- CPU pass ----

void CSorvelStreams::OutputFrame() {
  LC_CHECK_THREAD(m_outputThreadRole);
  if (!m_arranger || !m_flairtext || !m_sources) return;
  const uint64_t t0 = GetTickCount64();
  // Lock order is arranger first, then frame; code that needs both must keep it or risk a
  // deadlock.
  m_arranger->Lock();
  m_frameLock.Lock();
  const int count = m_arranger->GetSourceCount();
  const int mode = m_arranger->GetLayoutMode();
  const int orientation = m_arranger->GetOrientation();
  const ArrangerSize size = m_arranger->GetArrangerSize();
  const unsigned selected = m_arranger->GetSelectedStream();
  const int w = size.width, h = size.height;

  // Size and depth are set first because Allocate works from the fields of the frame it is given.
  m_composedFrame.width = w;
  m_composedFrame.height = h;
  m_composedFrame.bitsPerPixel = 24;
  CFrameBuffer::Allocate(&m_composedFrame);
  // An empty layout and a failed allocation end alike: no picture is written and both locks are
  // released.
  if (w < 1 || h < 1 || !m_composedFrame.pixels) {
    m_arranger->Unlock();
    m_frameLock.Unlock();
    return;
  }
  std::memset(m_composedFrame.pixels, 0, static_cast<size_t>(FrameStride(w, 24) * h));

  m_sources->SetOrientation(orientation);
  m_sources->SetLayoutMode(mode);
  // Read under the arranger's lock: the outlines drawn after it is released use them too.
  std::vector<LayoutItem> items;
  if (mode == LAYOUT_CUSTOM) {
    m_arranger->GetCustomItems(&items);
    for (const LayoutItem& item : items) {
      if (IsGuidance(item) || item.flag == 0) continue;
      m_sources->GetStreamFrame(item.streamId, &m_composedFrame, &item.rect, item.streamId == selected);
    }
  } else if (count > 0) {
    const bool swapped = m_arranger->IsSwapped();
    std::vector<uint32_t> slots;
    AssignSlotSources(mode, count, &slots);
    const uint32_t mainType = static_cast<uint32_t>(GetMainSourceType(mode, swapped));
    std::vector<RECT> rects;
    m_arranger->GetRectsInOrder(&rects, count);
    for (int i = 0; i < count; ++i) {
      // Same order as in ComposeSlotsTexture, so both paths stack the sources alike.
      const size_t k = static_cast<size_t>(swapped ? count - 1 - i : i);
      if (k >= rects.size()) continue;
      m_sources->GetStreamFrame(slots[k], &m_composedFrame, &rects[k], slots[k] == mainType);
    }
  }
  m_arranger->DrawOverlay(&m_composedFrame, count);
  // The CPU beauty pass keys the camera with the scene as the GPU pass does; it reads the scene's
  // texture back on its own context, with no output lock between the two, so the picture must be
  // complete before the texture is handed over.
  if (m_outputGLReady && m_virtualScene && m_virtualScene->IsPlaying()) {
    UpdateVirtualScene(w, h);
    glFinish();
  }
  if (DrawsSubtitles(mode)) m_flairtext->RenderToBuffer(m_composedFrame.pixels, w, h, GetPreviewScale());
  // The layout is no longer needed, so the arranger is freed before the channel write. The frame
  // lock stays until the outlines are drawn, which keeps RenderPreview from showing a
  // half-finished picture.
  m_arranger->Unlock();
  WriteOutputFrame(m_composedFrame.pixels, w, h);
  // Drawn into the same buffer after the channel write, so the outlines show in the preview only.
  if (mode == LAYOUT_CUSTOM) DrawGuidanceOutlines(items, m_composedFrame.pixels, w, h);
  m_frameLock.Unlock();
  g_cpuStatistics.Count("CSorvelStreams::OutputFrame",
                        "[OutputFrame] fps=%d, width=%d, height=%d, usedTime=%dms, avgInterval=%dms",
                        m_arranger->GetFps(), w, h, t0);
}

// Needs the output context to be current: the GPU pass returns early without it, and the CPU pass
// tests for it before calling.
void CSorvelStreams::UpdateVirtualScene(int width, int height) {
  if (!m_virtualScene || !m_virtualScene->IsPlaying()) return;
  m_virtualScene->UpdateTexture(width, height);
  if (m_colorEffect) m_colorEffect->SetChromaKeyBackgroundTexture(m_virtualScene->GetTexture());
}

// ---- slot assignment ----

void CSorvelStreams::PostReleaseSource(uint32_t type) {
  // Posted rather than sent, so the output thread, which holds the arranger's lock here, does not
  // wait for the main window.
  PostMessageW(m_mainWindow, UWM_STREAMS_RELEASE_SOURCE, type, 0);
}

// Gives at least `count` entries, where 0 marks an empty slot; game modes may give more, and
// callers read only the first `count`. It is more than a query: it asks for the release of sources
// the mode has no place for, on each pass while they stay active.
void CSorvelStreams::AssignSlotSources(int mode, int count, std::vector<uint32_t>* slots) {
  slots->clear();
  const size_t n = static_cast<size_t>(std::max(count, 0));
  if (!m_priority || !m_sources) {
    slots->assign(n, 0);
    return;
  }
  // Keeps the order of the priority list, so the earlier a type stands there, the sooner it gets a
  // slot.
  auto activeOf = [&](int list) {
    std::vector<uint32_t> active;
    for (int i = 0; i < m_priority->GetCount(list); ++i) {
      const uint32_t t = static_cast<uint32_t>(m_priority->GetType(list, i));
      if (m_sources->IsStreamActive(t)) active.push_back(t);
    }
    return active;
  };
  auto holds = [&](uint32_t t) { return std::find(slots->begin(), slots->end(), t) != slots->end(); };

  if (mode == LAYOUT_SCREEN_PIP) {
    const std::vector<uint32_t> active = activeOf(1);
    *slots = {StreamTypeDesktopRegion, StreamTypeCamera};
    for (uint32_t t : active) {
      if (!holds(t)) PostReleaseSource(t);
    }
  } else if (IsGameLayoutMode(mode)) {
    const std::vector<uint32_t> active = activeOf(0);
    *slots = {StreamTypeGameBackground, 0};
    const int cur = static_cast<int>(m_sources->GetCurrentSourceType());
    for (uint32_t t : active) {
      const int type = static_cast<int>(t);
      // Takes the first allowed type, unless the current source is allowed too and is another one:
      // with A and B active and allowed and B current, A is passed over and B gets the slot.
      if (m_priority->Contains(mode, type) && (cur == 0 || cur == type || !m_priority->Contains(mode, cur))) {
        (*slots)[1] = t;  // the placeholder entry
        break;
      }
    }
    if (mode == LAYOUT_GAME_CAMERA || mode == LAYOUT_GAME_CAMERA2) slots->push_back(StreamTypeCamera);
    for (uint32_t t : active) {
      // The camera is spared even in game modes that give it no slot.
      if (!holds(t) && t != StreamTypeCamera) PostReleaseSource(t);
    }
  } else {
    const std::vector<uint32_t> active = activeOf(0);
    if (active.empty()) m_sources->SetRtmpStreamType(0);
    const uint32_t cur = m_sources->GetCurrentSourceType();
    bool curAppended = false;
    for (uint32_t t : active) {
      if (!m_priority->Contains(mode, static_cast<int>(t))) {
        PostReleaseSource(t);
      } else if (slots->size() >= n) {
        // The current source is not released for lack of room, since the step after the loop puts
        // it into the last slot.
        if (t != cur) PostReleaseSource(t);
      } else {
        slots->push_back(t);
        curAppended = curAppended || t == cur;
      }
    }
    if (slots->size() < n) slots->resize(n, 0);
    // The current source always gets a place if there is one. With two slots, A, B and C active
    // and allowed and C current, the loop gives A, B; B is then released and the result is A, C.
    // With only A active, the padding gives A, 0 and the current source fills the empty slot.
    if (cur != 0 && !curAppended && !slots->empty()) {
      if (slots->back() != 0) {
        PostReleaseSource(slots->back());
        ReleaseStream(slots->back());
      }
      slots->back() = cur;
    }
  }
  // Every rectangle has an entry, whatever the mode's list gave.
  if (slots->size() < n) slots->resize(n, 0);
}

// Finds the first active RTMP or camera source in the mode's priority list, read from the end when
// reversed: of three entries, 2, 1, 0. Falls back to the camera even if it is inactive. Callers
// compare the result with each slot to tell the sources which stream is the main one.
int CSorvelStreams::GetMainSourceType(int mode, bool reversed) {
  if (!m_priority || !m_sources) return StreamTypeCamera;
  const int n = m_priority->GetCount(mode);
  for (int j = 0; j < n; ++j) {
    const int t = m_priority->GetType(mode, reversed ? n - 1 - j : j);
    if ((t == StreamTypeRtmp || t == StreamTypeCamera) && m_sources->IsStreamActive(static_cast<uint32_t>(t))) return t;
  }
  return StreamTypeCamera;
}

// ---- guidance outlines (custom layout) ----

void CSorvelStreams::DrawGuidanceOutlines(const std::vector<LayoutItem>& items, unsigned char* pixels, int w, int h) {
  if (!m_outlineFilter) {
    // Init needs the output context; without it only the in-memory drawing works.
    m_outlineFilter = CProcessorFactory::CreateDrawRectFilter();
    if (!m_outlineFilter) return;
    if (m_outputGLReady) m_outlineFilter->Init();
    m_outlineFilter->SetLineWidth(kOutlineLineWidth);
    m_outlineFilter->SetColor(kOutlineColour);
    m_outlineFilter->SetLineStyle(kOutlineDashes);
  }
  for (const LayoutItem& item : items) {
    if (!IsGuidance(item) || item.flag != 1) continue;
    const RECT& r = item.rect;
    if (!pixels) {
      m_outlineFilter->SetRect(&r, w, h);
      // The in-memory drawing takes only rectangles that lie wholly inside the picture, edges
      // included: at a width of 1280 a right edge of 1280 is drawn, while 1281 drops the whole
      // outline.
      m_outlineFilter->Draw();
    } else if (r.left >= 0 && r.left <= w && r.top >= 0 && r.top <= h && r.right >= 0 && r.right <= w &&
               r.bottom >= 0 && r.bottom <= h) {
      m_outlineFilter->DrawToBuffer(pixels, &r, w, h);
    }
  }
}

// ---- preview ----

float CSorvelStreams::GetPreviewScale() {
  SIZE size{0, 0};
  GetOutputSize(&size);
  // The reference width is 640 for landscape and 540 for portrait or square: 1280 x 720 gives 2.0,
  // 720 x 1280 about 1.33.
  return size.cx > size.cy ? static_cast<float>(size.cx) / 640.0f : static_cast<float>(size.cx) / 540.0f;
}

void CSorvelStreams::RenderPreview() {
  LC_CHECK_THREAD(m_uiThreadRole);
  // In accelerated mode without 3D output the output thread draws the preview itself.
  if (m_acceleration.load() && !m_3dOutput.load()) return;
  // The CPU pass holds this lock from composing to the outlines, so the UI thread may wait here
  // for most of a pass.
  CLockGuard frame(&m_frameLock);
  if (m_3dOutput.load() && m_assistant3D.load() && m_channel3D) {
    if (!m_renderer) return;
    // Taken inside the frame lock; code that needs both must keep this order.
    CLockGuard lock3D(&m_3dLock);
    m_renderer->RenderFrame(m_3dFrame.pixels, m_3dFrame.width, m_3dFrame.height);
    return;
  }
  if (!m_renderer) return;
  if (!m_compare.load()) {
    m_renderer->RenderFrame(m_composedFrame.pixels, m_composedFrame.width, m_composedFrame.height);
  } else if (IsSourceActive(StreamTypeCamera)) {
    m_renderer->RenderFrame(m_rawFrame.pixels, m_rawFrame.width, m_rawFrame.height);
  }
}

void CSorvelStreams::Render3DPreview() {
  LC_CHECK_THREAD(m_uiThreadRole);
  // Takes only the 3D lock below, so unlike RenderPreview it does not wait for a CPU pass to
  // finish.
  if (!m_3dOutput.load() || !m_assistant3D.load() || !m_renderer) return;
  CLockGuard lock3D(&m_3dLock);
  m_renderer->RenderFrame(m_3dFrame.pixels, m_3dFrame.width, m_3dFrame.height);
}
