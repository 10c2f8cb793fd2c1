// The engine object: owns every sub-object of the picture pipeline and the engine's threads (output,
// beauty, 3D, queue receive), and reports to the main window by posted messages only.
//
// The operations are defined by group, one file each: CSorvelStreams.cpp (life, threads, first
// frame), CSorvelStreamsOutput.cpp (output thread, passes, preview), CSorvelStreamsLayoutOps.cpp
// (layouts, rectangles, sources), CSorvelStreamsBeauty.cpp (beauty and 3D threads),
// CSorvelStreamsQueue.cpp (queue messages), CSorvelStreamsEffectOps.cpp (effects, face kit,
// subtitles), CSorvelStreamsDeviceOps.cpp (audio, recording, snapshots, devices).
//
// Threads: see ISorvelStreams.h for the operations. Lock order where two are held: the output lock,
// then the arranger manager's lock, then the frame lock; the frame lock before the 3D lock. The GL
// lock is held only while a thread makes its context current and sets up or releases GL objects.
// Flags shared between threads are atomics.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/CFrameBuffer.h"
#include "core/base/IVideoDataGetter.h"
#include "engine/CArrangerCollaborators.h"
#include "engine/IAudioDataGetter.h"
#include "flairtext/IFlairtextManager.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/QueueMessages.h"
#include "utils/CCriticalSectionLock.h"

class CArGiftManager;
class CArrangerManager;
class CImage3DCombiner;
class CMMNotificationClient;
struct IMMDeviceEnumerator;
class COpenGLManager;
class CRenderer;
class CShmVideoChannel;
class CSorvelSnapshot;
class CSoundCollector;
class CSourceStreamsManager;
class CStreamsPriorityManager;
class IColorEffect;
class IGeometryEffects;
class IGPUCombiner;
class IGPUDecoderMgr;
class IGPUDrawRectangleFilter;
class INamaEffects;
class IShadeworks;
class IVirtualSceneManager;
class Recorder;

struct QueueMessage;

class CSorvelStreams : public IVideoDataGetter, public ISorvelStreams, public IAudioDataGetter {
 public:
  // UI thread. Makes the sub-objects in the engine's order; one that cannot be made stays null.
  CSorvelStreams(HWND mainWindow, HWND previewWindow);
  // UI thread. Stops every engine thread (each joined) before it frees anything; when it returns no
  // engine thread runs and no sub-object is left.
  ~CSorvelStreams() override;
  CSorvelStreams(const CSorvelStreams&) = delete;
  CSorvelStreams& operator=(const CSorvelStreams&) = delete;

  // ---- IVideoDataGetter (any thread) ----
  bool IsVideoReady() override;
  void GetVideoData(void* buffer, unsigned* sizeOut, unsigned* width, unsigned* height) override;
  void GetVideoDataAnySize(void* buffer, unsigned* sizeOut) override;

  // ---- ISorvelStreams ----
  void StartOutputThread() override;
  void CloseAllStreams() override;
  bool SelectLayoutPage(unsigned page) override;
  bool SetLayoutName(const wchar_t* name) override;
  bool GetLayoutName(wchar_t* out) override;
  bool SelectRect(unsigned elementId) override;
  bool SetRect(unsigned elementId, const RECT* rect) override;
  bool FitCaptureRects(unsigned streamId, int fitMode, int captureWidth, int captureHeight) override;
  bool SetRectFlag(unsigned elementId, bool flag) override;
  bool SwapRects(unsigned elementIdA, unsigned elementIdB) override;
  bool CloseRectStream(unsigned elementId) override;
  bool RemoveRect(unsigned elementId) override;
  bool ReopenRectStream(unsigned elementId) override;
  unsigned GenItemID() override;
  void OpenCamera(const CameraConfigs* config) override;
  bool BindCameraToRect(unsigned elementId, const RECT* rect, const CameraConfigs* config) override;
  bool OpenHookgrab(const char* gameName) override;
  bool OpenMonitorCapture(unsigned monitorIndex) override;
  bool OpenWindowCapture(HWND window) override;
  bool OpenRegionCapture(const RECT* region) override;
  bool OpenHookgrabStream(unsigned streamId, unsigned reserved, const char* gameName) override;
  bool OpenMonitorCaptureStream(unsigned streamId, unsigned reserved, unsigned monitorIndex) override;
  bool BindWindowCaptureToRect(unsigned elementId, const RECT* rect, HWND window, const wchar_t* title) override;
  bool BindRegionCaptureToRect(unsigned elementId, const RECT* rect, const RECT* region) override;
  bool BindImageToRect(unsigned elementId, const RECT* rect, const wchar_t* imagePath) override;
  bool SetFillRect(unsigned elementId, const RECT* rect) override;
  bool OpenObsInput(unsigned elementId) override;
  bool IsRectStreamActive(unsigned elementId) override;
  bool GetRectFlag(unsigned elementId) override;
  bool GetSelectedRects(std::vector<LayoutItem>* out) override;
  bool GetStreamRect(unsigned elementId, RECT* out) override;
  void GetAllRects(std::vector<LayoutItem>* out) override;
  RECT* GetRect(RECT* out, unsigned elementId) override;
  int GetRectType(unsigned elementId) override;
  int GetLayoutPageIndex() override;
  unsigned GetRectStreamId(unsigned elementId) override;
  RECT* GetLayoutBounds(RECT* out) override;
  SIZE* GetStreamSize(SIZE* out, unsigned streamId) override;
  RECT* GetMainRect(RECT* out, unsigned reserved) override;
  int GetRectCount() override;
  void GetStreamList(std::vector<std::pair<uint32_t, uint32_t>>* out) override;
  bool GetCameraStreamInfo(unsigned streamId, CameraConfigs* out) override;
  bool GetHookgrabName(unsigned streamId, char* out) override;
  bool GetMonitorCaptureIndex(unsigned streamId, unsigned* out) override;
  bool GetWindowCaptureInfo(unsigned streamId, HWND* out, wchar_t* title) override;
  bool GetRegionCaptureRect(unsigned streamId, RECT* out) override;
  bool GetImageStreamPath(unsigned streamId, wchar_t* out) override;
  bool ShowCameraPropertyPage(const wchar_t* cameraName, int parentWindow) override;
  bool GetCameraProperties(const wchar_t* cameraName, cap::VideoProcAmpPropertyInfo* picture,
                           cap::CameraControlPropertyInfo* control) override;
  bool SetCameraProperties(const wchar_t* cameraName, const cap::VideoProcAmpPropertyInfo& picture,
                           const cap::CameraControlPropertyInfo& control) override;
  int Reserved50(int a, int b, int c, int d, int e, int f) override;
  void SetMirror(bool horizontal, bool vertical) override;
  void SetColorEffectFlag(bool on) override;
  void SetColorStyle(const char* resourcePath, const char* filterName) override;
  void SetSlimLevel(int level) override;
  void SetComposeEnabled(bool on) override;
  void StartFlairtext(const wchar_t* key, const wchar_t* groupName, const FlashPackageConfig* objects,
                      unsigned objectCount, int x, int y, bool loop, int pauseMs) override;
  void StopFlairtext(const wchar_t* key) override;
  void StopAllFlairtexts() override;
  void LimitFlairtexts(const wchar_t* groupName, unsigned maxCount) override;
  bool GetFlairtextItems(const wchar_t* groupName, SubtitleItem* items, unsigned* count) override;
  bool HitTestFlairtext(const wchar_t* groupName, int x, int y, wchar_t* keyOut, RECT* rectOut) override;
  bool SetFlairtextOption(const wchar_t* key, RECT* rect) override;
  void SetFlairtextBasePt(const wchar_t* key, int x, int y) override;
  bool GetFlairtextBasePt(const wchar_t* key, POINT* out) override;
  void SetFlairtextText(const wchar_t* key, const SubtitleInfo* text) override;
  void SetFlairtextTextStyle(const wchar_t* key, const BackgroundInfo* style) override;
  void Reserved67(unsigned a, unsigned b) override;
  void SetGameSubtitleText(const wchar_t* text) override;
  int GetMusicState() override;
  void ResumeMusic() override;
  void PauseMusic() override;
  bool SeekMusic(double fraction) override;
  int GetMusicDuration() override;
  int GetMusicPosition() override;
  void SetMusicVolume(unsigned percent) override;
  void SetEffectVolume(unsigned percent) override;
  bool StartRecording(const wchar_t* text1, const wchar_t* filePath, const wchar_t* coverPath, bool flagA, bool flagB,
                      const wchar_t* text3, int value7, int value8, int value9, int coverWidth, int coverHeight,
                      uint64_t videoBitRate, uint64_t audioBitRate, int value16) override;
  void StopRecording() override;
  bool SaveSnapshot(const wchar_t* path, unsigned width, unsigned height) override;
  void SetSwapRedBlue(bool on) override;
  bool Is3DOutputActive() override;
  bool IsAccelerationEnabled() override;
  void ReleaseStream(unsigned streamIdOrType) override;
  void UpdateCameraStream(const CameraConfigs* config) override;
  bool PlayMusic(const char* utf8Path) override;
  bool OpenImage(const wchar_t* path) override;
  bool UseLandscapeDefaultImage() override;
  void SwitchScreens() override;
  void SetLayoutMode(int mode) override;
  int GetLayoutMode() override;
  bool IsSourceActive(unsigned streamIdOrType) override;
  bool IsPrioritySourceActive() override;
  bool IsMusicPlaying() override;
  void StopMusic() override;
  unsigned GetCameraList(wchar_t names[][256], unsigned capacity, wchar_t ids[][256], int numbers[]) override;
  unsigned GetAudioInputDevices(wchar_t names[][256], unsigned capacity) override;
  void StopSoundEffect() override;
  bool PlaySoundEffect(const wchar_t* path, unsigned* durationMs, unsigned volume) override;
  const CameraFormatMap& GetCameraFormats(const wchar_t* cameraName) override;
  const CameraFormatMap& GetCameraResolutions(const wchar_t* cameraName) override;
  const CameraFormatMap& GetCameraFrameRates(const wchar_t* cameraName) override;
  void SetDeviceNotifyTarget(HWND window, UINT message) override;
  void SetSoundCollectorParams(unsigned first, unsigned second) override;
  int SetSoundCollectorParam(unsigned sampleRate) override;
  int64_t GetMediaDuration(const char* utf8Path) override;
  void SetCameraRotation(int degrees) override;
  void Set3DOutput(bool on) override;
  DWORD SuspendWorker(bool suspend) override;
  void StopRtmpStream() override;
  bool StartRtmpServer(unsigned type, bool usb) override;
  void GetRtmpServerAddress(char* out) override;
  unsigned GetRtmpServerPort() override;
  void StopRtmpServer() override;
  void SetHue(int value) override;
  void SetSaturation(int value) override;
  void SetLuminance(int value) override;
  void SetContrast(int value) override;
  void SetGamma(int value) override;
  void SetTemperature(int value) override;
  void SetTint(int value) override;
  void SetRed(int value) override;
  void SetGreen(int value) override;
  void SetBlue(int value) override;
  void SetChromaKeyBackground(const char* path) override;
  void SetChromaKeyColor(float r, float g, float b) override;
  void SetChromaKeyThreshold(float value) override;
  void SetChromaKeySmoothing(float value) override;
  void SetChromaKeyColorMatch(float value) override;
  void EnableChromaKey(bool on) override;
  void SetChromaKeyTexture(unsigned texture) override;
  void PlayVirtualScene(const wchar_t* path, unsigned flag, unsigned reserved) override;
  void StopVirtualScene() override;
  void RefreshBeautySettings() override;
  void LoadEffectItem(const wchar_t* pathOrName, unsigned kind, unsigned index) override;
  void SetBeautyParam(unsigned code, unsigned value) override;
  void SetFaceKitPaths(const wchar_t* trackerData, const wchar_t* kitLibrary, const wchar_t* beautyBundle,
                       const wchar_t* makeupBundle) override;
  void SetOldBeautyBundlePath(const wchar_t* path) override;
  void SetMakeup(int part, int value, const double rgba[4], const wchar_t* texturePath) override;
  int GetGLVersion() override;
  const char* GetFaceKitVersion() override;
  void GetFaceTrackData(void* out) override;
  void AddArItem(const wchar_t* path, unsigned durationMs, unsigned priority) override;
  void PlayDefaultArGift() override;
  void StopCurrentAR() override;
  int GetArGiftState() override;
  void SetPrioritySource(unsigned type) override;
  void SetGameBackgroundImage(const wchar_t* picture) override;
  void SetRtmpAudio(bool on) override;
  void SetRtmpCacheTime(int value) override;
  void Set3DParams(int shiftX, int shiftY) override;
  int SendQueueMessage(const wchar_t* queueName, int id, int reserved, const void* data, int length) override;
  void CheckCaptureMonitorSize() override;
  void ApplyCameraConfig(const wchar_t* name, int width, int height, int fps) override;
  SIZE* GetOutputSize(SIZE* out) override;
  int GetOutputFps() override;
  void StartComposeThread() override;
  void StartQueueReceiveThread() override;
  void SetAcceleration(bool on) override;
  float GetPreviewScale() override;
  void RenderPreview() override;
  void Render3DPreview() override;
  bool HasFirstFrame() override;
  void SetCompareMode(bool on) override;

  // ---- output thread (CSorvelStreamsOutput.cpp) ----
  static unsigned OutputThreadProc(CSorvelStreams* engine);
  // One GPU pass and one CPU pass; the output thread runs them under the output lock.
  void OutputFrameTexture2D();
  void OutputFrame();
  // Read-back callback of the output frame buffer: writes the picture into the output channel.
  static bool OnPboFrame(void* engine, void* pixels, int width, int height, int bitsPerPixel);
  bool WriteOutputFrame(const void* pixels, int width, int height);

  // ---- other engine threads (their groups' files) ----
  static unsigned BeautyThreadProc(CSorvelStreams* engine);
  static unsigned Output3DThreadProc(CSorvelStreams* engine);
  static unsigned QueueReceiveThreadProc(CSorvelStreams* engine);

  // ---- queue messages (CSorvelStreamsQueue.cpp) ----
  // Queue receive thread: one received message. Its payload length and fields are checked before
  // anything is done; a short or malformed message is logged and ignored.
  void HandleQUORELMessge(const QueueMessage* message);
  // Queue receive thread (4021) or UI thread (ApplyCameraConfig); the two are serialised.
  void UpdateCameraConfig(const CameraConfigRecord* config);

 private:
  // The output-pass benchmark drives single passes on its own thread at chosen output sizes.
  friend struct OutputPassBenchAccess;
  // The effect tests reach the GPU processor and take sub-objects away to see the answers without them.
  friend struct EngineEffectsTestAccess;
  // The layout tests reach the arranger and the source registry, to see what a layout change hands on.
  friend struct EngineLayoutTestAccess;

  // UI thread: opens a capture the user chose (open() true when it runs) and, when the layout mode
  // shows that type, makes it the current source in the same step. The main window makes it current
  // on the capture's state message too, but an output pass in between would find it running but not
  // current behind a source that comes earlier in the priority list, and send it back for release:
  // the release arrives after the state message and ends the capture the user just chose.
  bool OpenAsCurrentSource(unsigned type, const std::function<bool()>& open);
  // Output thread: the slot list of a normal or game layout (one entry per rectangle).
  void AssignSlotSources(int mode, int count, std::vector<uint32_t>* slots);
  // 8 (phone or game stream) or 1 (camera): the first active of the two in the mode's priority list.
  int GetMainSourceType(int mode, bool reversed);
  void PostReleaseSource(uint32_t type);
  void ComposeSlotsTexture(int mode, int width, int height);
  void ComposeCustomTexture(int width, int height, unsigned selected);
  void DrawGuidanceOutlines(unsigned char* pixels, int width, int height);
  // While a virtual scene plays: its picture into its texture (on the output thread, with the output
  // context current), handed to the colour stage as the chroma key's background.
  void UpdateVirtualScene(int width, int height);
  // Output thread: GL set-up and release around the passes.
  void InitOutputThreadGL();
  void ReleaseOutputThreadGL();

  // ---- beauty and 3D threads (CSorvelStreamsBeauty.cpp) ----
  // Beauty thread: its GL context (0) current and the processor set up for width x height; release.
  void InitBeautyThreadGL(int width, int height);
  void ReleaseBeautyThreadGL();
  // What a beauty pass retouches: the stream, its rectangle in the output, the layout's main source
  // type and the processed frame's size.
  struct BeautyTarget {
    uint32_t stream = 0;
    RECT rect{};
    bool hasRect = false;
    int main = 0;
    int width = 0;
    int height = 0;
  };
  // Chooses the stream; false when there is none or it has no new frame. Otherwise copies its newest
  // frame into the raw main frame (under the frame lock) and reads its crop.
  bool StartBeautyPass(BeautyTarget* target);
  // One CPU pass and one GPU pass (the GPU pass under the output lock).
  void BeautyPass();
  void BeautyPassTexture();
  // 3D thread: the output picture as a red-cyan picture into the 3D channel.
  void Output3DFrame();

  // Sleeps ms milliseconds, or less when stop becomes true (woken by StopThread). True when stopping.
  bool SleepUnlessStopping(const std::atomic<bool>& stop, unsigned ms);
  // Sleeps until the steady clock reads untilUs microseconds, or less when stop becomes true.
  bool SleepUntilUnlessStopping(const std::atomic<bool>& stop, int64_t untilUs);
  // Microseconds of the steady clock that paces the output and stamps the beauty pass's pictures.
  static int64_t SteadyMicroseconds();
  // Sets stop, wakes sleepers and joins the thread (without time-out). Harmless without a thread.
  void StopThread(std::thread* thread, std::atomic<bool>* stop);
  // Starts body on thread unless one runs; clears stop first.
  void StartThread(std::thread* thread, std::atomic<bool>* stop, unsigned (*body)(CSorvelStreams*));

  HWND m_mainWindow;
  HWND m_previewWindow;

  // ---- sub-objects (null until made; every operation checks its pointer) ----
  IFlairtextManager* m_flairtext = nullptr;
  IVirtualSceneManager* m_virtualScene = nullptr;
  COpenGLManager* m_glManager = nullptr;
  CRenderer* m_renderer = nullptr;
  CSourceStreamsManager* m_sources = nullptr;
  CArrangerCollaborators m_collaborators;
  CArrangerManager* m_arranger = nullptr;
  CStreamsPriorityManager* m_priority = nullptr;
  IShadeworks* m_processor = nullptr;
  IColorEffect* m_colorEffect = nullptr;
  INamaEffects* m_namaEffects = nullptr;
  IGeometryEffects* m_geometryEffects = nullptr;
  IGPUDecoderMgr* m_decoderMgr = nullptr;
  IGPUCombiner* m_composeCombiner = nullptr;
  IGPUCombiner* m_previewCombiner = nullptr;
  IGPUDrawRectangleFilter* m_outlineFilter = nullptr;  // output thread, made on first use
  CShmVideoChannel* m_outputChannel = nullptr;
  CShmVideoChannel* m_channel3D = nullptr;
  CImage3DCombiner* m_3dCombiner = nullptr;
  Recorder* m_recorder = nullptr;
  CSorvelSnapshot* m_snapshot = nullptr;
  CSoundCollector* m_soundCollector = nullptr;
  CArGiftManager* m_arGiftManager = nullptr;
  CMMNotificationClient* m_notificationClient = nullptr;  // made with the engine; lives as long
  IMMDeviceEnumerator* m_deviceEnumerator = nullptr;      // registered with m_notificationClient

  // ---- state ----
  std::atomic<bool> m_acceleration{true};
  std::atomic<bool> m_compose{true};
  std::atomic<bool> m_compare{false};
  std::atomic<bool> m_firstFrame{false};
  // When the beauty pass last made the main source's newest picture ready for the output (steady
  // microseconds; -1 before the first): the output keeps its passes between two such pictures.
  std::atomic<int64_t> m_sourcePictureUs{-1};
  std::atomic<bool> m_3dOutput{false};
  std::atomic<bool> m_assistant3D{false};
  std::atomic<int32_t> m_3dShiftX{10};
  std::atomic<int32_t> m_3dShiftY{0};
  std::atomic<bool> m_mirrorHorizontal{false};
  std::atomic<bool> m_mirrorVertical{false};
  int32_t m_musicVolume = 0;    // UI thread
  int32_t m_effectVolume = 50;  // UI thread
  int32_t m_musicSlot = -1;     // UI thread
  int32_t m_effectSlot = -1;    // UI thread

  CFrameBuffer m_composedFrame;   // under the frame lock
  CFrameBuffer m_processedFrame;  // beauty thread
  CFrameBuffer m_rawFrame;        // under the frame lock
  CFrameBuffer m_3dSourceFrame;   // 3D thread
  CFrameBuffer m_3dFrame;         // under the 3D lock

  CCriticalSectionLock m_frameLock;
  CCriticalSectionLock m_3dLock;
  CCriticalSectionLock m_glLock;
  CCriticalSectionLock m_outputLock;
  // The output channel object is used by one thread at a time: the output thread's writes and the
  // readers of IVideoDataGetter take this lock.
  CCriticalSectionLock m_channelLock;

  // ---- threads ----
  std::thread m_outputThread;
  std::thread m_beautyThread;
  std::thread m_3dThread;
  std::thread m_queueThread;
  std::atomic<bool> m_outputStop{false};
  std::atomic<bool> m_beautyStop{false};
  std::atomic<bool> m_3dStop{false};
  std::atomic<bool> m_queueStop{false};
  // Pauses of the output thread between passes (SuspendWorker).
  std::atomic<int32_t> m_suspendCount{0};
  // Wakes sleeping engine threads when a stop flag or the pause count changes.
  std::mutex m_wakeMutex;
  std::condition_variable m_wakeCv;
  // The last camera configuration applied, and the lock that keeps the receive thread's and the
  // application's updates apart. Per engine: a later engine of the same process starts afresh.
  std::mutex m_cameraConfigLock;
  CameraConfigRecord m_lastCameraConfig;

  // Output thread only.
  bool m_outputGLReady = false;
  // Beauty thread only.
  bool m_beautyGLReady = false;
};
