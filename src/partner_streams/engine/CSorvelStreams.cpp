/*
 * Builds the engine's sub-objects, runs its threads and takes everything down again. Construction
 * starts only the 3D thread; the output, beauty and queue threads start on request from the UI
 * thread. Each thread has its own stop flag, while one mutex and condition variable serve the
 * sleeps here, so a stop or a pause change wakes all sleepers and each tests its own condition
 * again. Destruction joins the threads before it frees what they use, and releases GL objects
 * while the output context is current. GetVideoData reads the picture back from the output channel
 * under the channel lock.
 */
#include "engine/CSorvelStreams.h"

#include <chrono>
#include <memory>
#include <new>
#include <string>

#include "CShmVideoChannel.h"
#include "core/argift/CArGiftManager.h"
#include "core/audio/CAudioDecoderManager.h"
#include "core/audio/CMMNotificationClient.h"
#include "core/audio/CPcmAudioPlayer.h"
#include "core/audio/CSoundCollector.h"
#include "core/base/CSorvelSnapshot.h"
#include "core/gl/CImage3DCombiner.h"
#include "core/gl/COpenGLManager.h"
#include "core/gl/CRenderer.h"
#include "core/layouts/CArrangerManager.h"
#include "core/layouts/CStreamsPriorityManager.h"
#include "core/sources/CSourceStreamsManager.h"
#include "coreaudio/mmdevice.h"
#include "edition.h"
#include "engine/CChannelFrameSource.h"
#include "flairtext/IFlairtextManager.h"
#include "flairtext/IVirtualSceneManager.h"
#include "log.h"
#include "protocol/WindowMessages.h"
#include "recorder/Recorder.h"
#include "shadeworks/CProcessorFactory.h"
#include "wgl/wgl.h"
#include "win32/base.h"

namespace {

constexpr int kDefaultOutputWidth = 540;
constexpr int kDefaultOutputHeight = 960;

// The engine's channel and the recorder's frame source open this same name; if the two differed,
// the recorder would not see the engine's output.
const wchar_t kOutputChannelName[] = L"SHM_PARTNER_LENSFEED_DATA_" EDITION_WIDE(EDITION_WORD_UPPER);
const wchar_t k3DChannelName[] = L"SHM_PARTNER_LENSFEED_DATA_" EDITION_WIDE(EDITION_WORD_UPPER) L"_3D";

template <class T, class... Args>
T* Make(Args&&... args) {
  // A failed allocation gives null instead of an exception, which is why the constructor tests a
  // pointer before it calls through it.
  return new (std::nothrow) T(std::forward<Args>(args)...);
}

}  // namespace

CSorvelStreams::CSorvelStreams(HWND mainWindow, HWND previewWindow)
    : m_mainWindow(mainWindow), m_previewWindow(previewWindow) {
  m_uiThreadRole.Bind();
  // The subtitle and scene managers, then GL on the preview window and its renderer.
  m_flairtext = CreateFlairtextManager();
  m_virtualScene = CreateVirtualSceneManager();
  m_glManager = Make<COpenGLManager>(previewWindow);
  // The renderer needs the device context of the GL manager, so it can only be made after it.
  if (m_glManager) m_renderer = Make<CRenderer>(previewWindow, m_glManager->GetDeviceContext());

  m_sources = Make<CSourceStreamsManager>(mainWindow);
  m_arranger = Make<CArrangerManager>(mainWindow, &m_collaborators);

  m_processor = CProcessorFactory::CreateShadeworks(mainWindow);
  // The four pointers below are borrowed from the processor: the engine never deletes them and
  // only clears them once the processor is destroyed.
  if (m_processor) {
    m_colorEffect = m_processor->GetColorEffect();
    m_namaEffects = m_processor->GetNamaEffects();
    m_geometryEffects = m_processor->GetGeometryEffects();
    m_decoderMgr = m_processor->GetDecoderMgr();
  }

  // Opens are not tested: a channel that failed to open refuses every write by itself.
  const std::wstring defaultPicture = Utf8ToWide(Win32ExecutableDir() + "/Skin/img/Default.png");
  m_outputChannel = Make<CShmVideoChannel>();
  if (m_outputChannel)
    m_outputChannel->Open(kOutputChannelName, defaultPicture.c_str(), kDefaultOutputWidth, kDefaultOutputHeight);
  m_channel3D = Make<CShmVideoChannel>();
  if (m_channel3D) m_channel3D->Open(k3DChannelName, defaultPicture.c_str(), kDefaultOutputWidth, kDefaultOutputHeight);

  m_priority = Make<CStreamsPriorityManager>();
  m_composeCombiner = CProcessorFactory::CreateCombiner();
  m_previewCombiner = CProcessorFactory::CreateCombiner();

  // A recording that its file ends (a size limit, a full disk) is reported, with its number, as it
  // ends, from the recorder's writer thread.
  m_recorder = Make<Recorder>(
      std::make_unique<CChannelFrameSource>(kOutputChannelName),
      [window = mainWindow](uint32_t recording) { PostMessageW(window, UWM_STREAMS_RECORDING_FAILED, recording, 0); });

  if (m_arranger) m_arranger->SetOutputSize(kDefaultOutputWidth, kDefaultOutputHeight, 1);
  m_3dCombiner = Make<CImage3DCombiner>();

  // Audio-device changes reach the main window through the client; without an enumerator nothing
  // is registered and the client only keeps its target.
  m_notificationClient = Make<CMMNotificationClient>();
  void* enumerator = nullptr;
  if (m_notificationClient &&
      CreateMMDeviceEnumerator(nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator, &enumerator) == S_OK && enumerator) {
    // Kept for the engine's whole life, because the destructor must unregister the client through
    // it and then release this reference.
    m_deviceEnumerator = static_cast<IMMDeviceEnumerator*>(enumerator);
    m_deviceEnumerator->RegisterEndpointNotificationCallback(m_notificationClient);
  }

  m_soundCollector = Make<CSoundCollector>();

  // The 3D thread runs from construction on; it idles until the assistant asks for 3D output.
  StartThread(&m_3dThread, &m_3dStop, &CSorvelStreams::Output3DThreadProc);

  // GetMediaDuration is a free routine of the decoders and needs no reader object.
  m_arGiftManager = Make<CArGiftManager>(m_namaEffects);
  if (m_arGiftManager) m_arGiftManager->SetMainWindow(mainWindow);
}

CSorvelStreams::~CSorvelStreams() {
  // Threads first: each releases its own GL objects and context before it ends.
  StopThread(&m_outputThread, &m_outputStop);
  StopThread(&m_3dThread, &m_3dStop);
  StopThread(&m_beautyThread, &m_beautyStop);
  m_beautyStop.store(false);
  StopRtmpServer();
  WriteLog(LOG_INFO, __FILE__, __LINE__, "CSorvelStreams::StopRecvQUORELMsgThread",
           "==stop thread CSorvelStreams StopRecvQUORELMsgThread==start");
  StopThread(&m_queueThread, &m_queueStop);
  WriteLog(LOG_INFO, __FILE__, __LINE__, "CSorvelStreams::StopRecvQUORELMsgThread",
           "==stop thread CSorvelStreams StopRecvQUORELMsgThread==end");
  // This must come before the subtitle manager is deleted below.
  StopAllFlairtexts();
  StopRecording();

  // When Unregister returns no notification is running and none follows: the client can go.
  if (m_deviceEnumerator) {
    m_deviceEnumerator->UnregisterEndpointNotificationCallback(m_notificationClient);
    m_deviceEnumerator->Release();
    m_deviceEnumerator = nullptr;
  }
  delete m_notificationClient;
  m_notificationClient = nullptr;
  if (m_recorder) m_recorder->Stop();
  delete m_recorder;
  m_recorder = nullptr;

  // A slot of -1 has no decoder. The decoders live in a shared manager rather than in the engine,
  // so deleting the engine's own objects would not give them back.
  if (m_musicSlot != -1) CAudioDecoderManager::GetInstance()->DestroyDecoder(m_musicSlot);
  if (m_effectSlot != -1) CAudioDecoderManager::GetInstance()->DestroyDecoder(m_effectSlot);
  m_musicSlot = m_effectSlot = -1;

  delete m_snapshot;
  m_snapshot = nullptr;
  // It was built over m_namaEffects, which belongs to the processor, so it goes before the
  // processor does.
  delete m_arGiftManager;
  m_arGiftManager = nullptr;

  // The scene manager frees a texture and a pixel buffer: delete it, and the subtitle manager, with
  // the output context current on this thread (no engine thread holds it any more).
  if (m_virtualScene) m_virtualScene->Stop();
  {
    CLockGuard gl(&m_glLock);
    // False when the manager or its context is missing or the switch fails. The GL releases are
    // then skipped, but both managers are still deleted.
    const bool current =
        m_glManager && m_glManager->GetContext(COpenGLManager::kOutputContext) &&
        wglMakeCurrent(m_glManager->GetDeviceContext(), m_glManager->GetContext(COpenGLManager::kOutputContext));
    if (current && m_flairtext) m_flairtext->ReleaseGLObjects();
    DeleteFlairtextManager(m_flairtext);
    m_flairtext = nullptr;
    DeleteVirtualSceneManager(m_virtualScene);
    m_virtualScene = nullptr;
    // Objects the output thread never released (it never ran) go with the same context.
    if (current && m_composeCombiner) m_composeCombiner->Uninit();
    if (current && m_previewCombiner) m_previewCombiner->Uninit();
    if (current && m_outlineFilter) m_outlineFilter->Uninit();
    if (current && m_sources) m_sources->ReleaseGLResources();
    // The context must be let go on this thread before the GL manager is deleted below.
    if (current) wglMakeCurrent(nullptr, nullptr);
  }
  // Only the combiners' GL side was released above; the objects themselves go back to the factory
  // that made them.
  CProcessorFactory::DestroyCombiner(m_composeCombiner);
  CProcessorFactory::DestroyCombiner(m_previewCombiner);
  m_composeCombiner = m_previewCombiner = nullptr;

  delete m_glManager;
  m_glManager = nullptr;
  delete m_soundCollector;
  m_soundCollector = nullptr;
  delete m_sources;
  m_sources = nullptr;
  // The arranger was given the address of m_collaborators, a member that is destroyed only after
  // this body ends, so it is still valid here.
  delete m_arranger;
  m_arranger = nullptr;
  delete m_renderer;
  m_renderer = nullptr;
  delete m_outputChannel;
  m_outputChannel = nullptr;
  delete m_channel3D;
  m_channel3D = nullptr;
  delete m_priority;
  m_priority = nullptr;
  CPcmAudioPlayer::ReleaseInstance();
  delete m_3dCombiner;
  m_3dCombiner = nullptr;

  CProcessorFactory::DestroyDrawRectangleFilter(m_outlineFilter);
  m_outlineFilter = nullptr;
  // Comes after the users of its effect objects are gone; from here on the four borrowed pointers
  // would dangle, so they are cleared.
  CProcessorFactory::DestroyShadeworks(m_processor);
  m_processor = nullptr;
  m_colorEffect = nullptr;
  m_namaEffects = nullptr;
  m_geometryEffects = nullptr;
  m_decoderMgr = nullptr;
}

// ---- threads ----

void CSorvelStreams::StartThread(std::thread* thread, std::atomic<bool>* stop, unsigned (*body)(CSorvelStreams*)) {
  // A thread whose body has returned stays joinable until it is joined, so it can start again only
  // after StopThread.
  if (thread->joinable()) return;
  // Cleared before the thread exists: a flag left set by an earlier stop would otherwise end the
  // new body at its first test.
  stop->store(false);
  try {
    *thread = std::thread([this, body] { body(this); });
  } catch (const std::system_error&) {
    // The thread object stays unjoinable, so a later start can try again and StopThread has
    // nothing to join.
    LOGE("an engine thread cannot be started");
  }
}

void CSorvelStreams::StopThread(std::thread* thread, std::atomic<bool>* stop) {
  {
    // Sleepers hold this mutex from testing their flag until they wait. Setting the flag without
    // it could fall into that gap, the notification would be missed, and the join would last until
    // the sleep ran out.
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    stop->store(true);
  }
  // All sleepers share the condition variable, so waking just one could pick a thread whose flag
  // did not change.
  m_wakeCv.notify_all();
  // Hold no lock here that the body still needs, or the join never returns.
  if (thread->joinable()) thread->join();
}

// The flag is tested before the wait and after each wake, so a stop already set returns at once
// and a wake meant for another thread does not shorten the sleep.
bool CSorvelStreams::SleepUnlessStopping(const std::atomic<bool>& stop, unsigned ms) {
  std::unique_lock<std::mutex> lock(m_wakeMutex);
  return m_wakeCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop.load(); });
}

bool CSorvelStreams::SleepUntilUnlessStopping(const std::atomic<bool>& stop, int64_t untilUs) {
  // Fits only times from SteadyMicroseconds, which count from the same clock's epoch. A time
  // already past returns at once with the flag's state.
  const std::chrono::steady_clock::time_point until{std::chrono::microseconds(untilUs)};
  std::unique_lock<std::mutex> lock(m_wakeMutex);
  return m_wakeCv.wait_until(lock, until, [&] { return stop.load(); });
}

int64_t CSorvelStreams::SteadyMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void CSorvelStreams::StartOutputThread() {
  LC_CHECK_THREAD(m_uiThreadRole);
  StartThread(&m_outputThread, &m_outputStop, &CSorvelStreams::OutputThreadProc);
}

void CSorvelStreams::StartComposeThread() {
  LC_CHECK_THREAD(m_uiThreadRole);
  StartThread(&m_beautyThread, &m_beautyStop, &CSorvelStreams::BeautyThreadProc);
}

void CSorvelStreams::StartQueueReceiveThread() {
  LC_CHECK_THREAD(m_uiThreadRole);
  StartThread(&m_queueThread, &m_queueStop, &CSorvelStreams::QueueReceiveThreadProc);
}

// Returns the count before the call. Two suspends return 0 and 1 and leave 2; two resumes return 2
// and 1 and leave 0; a further resume returns 0 and changes nothing. Without an output thread the
// answer is 0xFFFFFFFF.
DWORD CSorvelStreams::SuspendWorker(bool suspend) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (!m_outputThread.joinable()) return 0xFFFFFFFF;
  int32_t previous;
  {
    // Changed under the wake mutex so that a thread testing the count before it sleeps cannot miss
    // the change.
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    previous = m_suspendCount.load();
    if (suspend) {
      m_suspendCount.store(previous + 1);
    } else if (previous > 0) {
      m_suspendCount.store(previous - 1);
    }
  }
  m_wakeCv.notify_all();
  return static_cast<DWORD>(previous);
}

bool CSorvelStreams::HasFirstFrame() {
  LC_CHECK_THREAD(m_uiThreadRole);
  return m_firstFrame.load();
}

// ---- IVideoDataGetter ----

bool CSorvelStreams::IsVideoReady() { return false; }

// width and height are inputs despite being pointers: they give the wanted size and are not
// changed.
void CSorvelStreams::GetVideoData(void* buffer, unsigned* sizeOut, unsigned* width, unsigned* height) {
  if (!m_outputChannel || !width || !height) return;
  // A size without area reads nothing and reports nothing.
  const uint64_t bytes = (*width < 1 || *height < 1) ? 0 : uint64_t{*width} * *height * 3;
  if (bytes > 0 && buffer) {
    // Keeps this read apart from the output thread's writes, since both use the same channel
    // object.
    CLockGuard channel(&m_channelLock);
    m_outputChannel->Read(buffer, *width, *height, 24);
  }
  // Written even when buffer is null, so a caller can ask for the size first: 540 x 960 gives
  // 1555200 bytes.
  if (sizeOut) *sizeOut = static_cast<unsigned>(bytes);
}

// Asks for 0 x 0, so the buffer stays untouched and sizeOut receives 0; without an output channel
// sizeOut keeps its old value.
void CSorvelStreams::GetVideoDataAnySize(void* buffer, unsigned* sizeOut) {
  unsigned width = 0, height = 0;
  GetVideoData(buffer, sizeOut, &width, &height);
}
