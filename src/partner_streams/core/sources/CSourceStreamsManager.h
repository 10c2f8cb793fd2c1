// The engine's one owner of frame sources: it knows every source by stream id and type, forwards
// the engine's operations to the source manager of that type, and hands frames to the output
// thread. Where a source cannot deliver it draws a reserved picture, so the output thread never
// meets a failed slot.
//
// Threads: the UI thread and the application's worker thread (engine operations), the engine's
// queue thread, the output thread (frames, orientation, layout mode, GL release) and the beauty
// thread. The type map takes the registry's lock on every access; the source managers guard their
// own state; the settings fields are single values written by one thread and read by others.
// Made with the engine before its threads start, destroyed after they have stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/base/CFrameBuffer.h"
#include "core/sources/SourceKind.h"
#include "partner_streams/CameraConfigs.h"
#include "partner_streams/EStreamType.h"
#include "texelcore/IFBO.h"
#include "texelcore/IPBO.h"
#include "utils/CCriticalSectionLock.h"
#include "win32/base.h"

class CSourceStreamsManager {
 public:
  explicit CSourceStreamsManager(HWND mainWindow);
  // DestroySources. When it returns no source thread of the registry runs.
  ~CSourceStreamsManager();
  CSourceStreamsManager(const CSourceStreamsManager&) = delete;
  CSourceStreamsManager& operator=(const CSourceStreamsManager&) = delete;

  // Makes each source manager that is missing; each gets the main window.
  void CreateSources();
  // Deletes every source manager (their threads stopped and joined) and clears the pointers.
  void DestroySources();

  // Type map.
  void SetStreamType(uint32_t id, uint32_t type);
  void RemoveStream(uint32_t id);
  uint32_t GetStreamType(uint32_t id);
  // Appends every entry in id order.
  void GetAllStreams(std::vector<std::pair<uint32_t, uint32_t>>* out);

  // Cameras: queued on the camera manager's worker, so both return false; the outcome arrives as the
  // camera's window message. OpenCamera records type 1 for the id and one more use of it: elements
  // that show the same camera share its stream, and the camera manager closes it with its last use.
  bool OpenCamera(uint32_t id, const CameraConfigs* config);
  bool UpdateCameraConfig(uint32_t id, const CameraConfigs* config);
  uint32_t FindCameraStream(const wchar_t* name);
  bool GetCameraConfig(uint32_t id, CameraConfigs* out);

  // Pictures. Openers record the type after forwarding; without the picture manager they return
  // false and record nothing.
  bool OpenPicture(uint32_t id, const wchar_t* path);
  bool ChangePicture(uint32_t id, const wchar_t* path);
  void SetPictureSlot56(const wchar_t* path);
  uint32_t FindPictureStream(const wchar_t* path);
  // out holds MAX_PATH characters.
  bool GetPicturePath(uint32_t id, wchar_t* out);

  // Screen captures: desktop regions (type 3) and windows (14) one per id; displays (13) and games
  // (15) are one shared capture, whatever id binds them. Region and window openers answer whether
  // the capture runs once started; display and game openers start on a thread of their own and
  // answer true once forwarded: their outcome arrives as the capture's state message (wParam 1
  // started, 0 not) and in IsStreamActive. Without the capture manager: false, nothing recorded.
  bool OpenDesktopRegion(uint32_t id, const RECT* region);
  bool OpenWindowCapture(uint32_t id, HWND window, const wchar_t* title);
  bool OpenMonitorCapture(uint32_t id, unsigned monitor);
  bool OpenGameSource(uint32_t id, const char* gameName);
  // Retarget a running capture; false when the id has none that captures.
  bool SetDesktopRegion(uint32_t id, const RECT* region);
  bool SetCaptureWindow(uint32_t id, HWND window, const wchar_t* title);
  // The first region capture (the region is not compared) / the window capture of window; 0 none.
  uint32_t FindDesktopRegionStream(const RECT* region);
  uint32_t FindWindowStream(HWND window);
  bool GetCaptureRect(uint32_t id, RECT* out);
  // title holds 256 characters.
  bool GetCaptureWindowInfo(uint32_t id, HWND* window, wchar_t* title);
  bool GetCaptureMonitor(uint32_t id, unsigned* out);
  // out holds 260 bytes.
  bool GetGameSourceName(uint32_t id, char* out);
  // The display capture compares its monitor's size with the last one it knew.
  void ResetGameSource();

  // Arguments below 100 name the type itself; larger ids are looked up in the type map. A camera
  // stream keeps its entry until the release of its last use, so the other users still find it.
  void ReleaseStream(uint32_t idOrType);
  bool RestartStream(uint32_t id);
  bool IsStreamActive(uint32_t id);
  // Always {0, 0}.
  void GetStreamInfo(SIZE* out, uint32_t id);

  // Output thread. Both draw the source, or the reserved picture of its kind, or the fallback
  // picture of the layout mode, and return true in every case. The GPU path needs its GL context
  // current; fit is in/out there and written into the frame's fit mode on the CPU path.
  bool RenderStreamTexture(uint32_t idOrType, unsigned* texture, IPBO* uploadBuffer, IFBO* frameBuffer, SIZE* frameSize,
                           int* fit, bool isMain);
  bool GetStreamFrame(uint32_t idOrType, CFrameBuffer* frame, const RECT* rect, bool isMain);

  // Beauty thread: no source of the processed kinds delivers without its manager. By the map type:
  // 1 the camera of id, 8 (and 16 where said) the RTMP input; other types do nothing.
  bool HasNewFrame(uint32_t id);
  void GetRawFrame(uint32_t id, CFrameBuffer* out);
  // A camera takes the frame's block in exchange for its previous one; the RTMP input copies it.
  void PutProcessedFrame(uint32_t id, CFrameBuffer* frame);
  void DecodeStreamToTexture(uint32_t id, unsigned texture, IPBO* uploadBuffer, int* width, int* height,
                             bool swapRedBlue);
  void GetStreamCrop(uint32_t id, int* width, int* height, int* slimLevel, int* rotation, int* orientation);
  // The beauty pass's verdict on the stream's newest frame goes to its source; every other camera
  // is left with no verdict (the RTMP input, unless it is the stream, with false).
  void SetProcessed(uint32_t id, bool processed);
  void SetBeautyProcessor(uint32_t id, IShadeworks* processor);
  void SetStreamTargetRect(uint32_t id, const RECT* rect, bool store);

  // Settings passed on to the sources (the cameras store them for later ones).
  void SetMirror(bool horizontal, bool vertical);
  void SetSlimLevel(int level);
  void SetRotation(int code);
  void SetFps(int fps);
  void SetCameraOption(bool on);

  void SetOrientation(int landscape);
  void SetLayoutMode(int mode);
  void SetDefaultPictureCrop(const RECT* rect, const SIZE* size);
  bool LoadDefaultPictures(int landscape);
  // OBS input (type 20, recorded under stream id 20) and the RTMP input (types 8 and 16).
  bool OpenObsInput(uint32_t id);
  bool StartRtmpServer(uint32_t type, bool usb);
  // Argument 20: the OBS input's size; else by the map type (1: the camera's stored target rectangle,
  // 8 or 16: the RTMP input's rectangle).
  void SetStreamRect(uint32_t idOrObs, const RECT* rect);
  void SetRtmpAudio(bool on);
  void SetRtmpCacheTime(int value);
  // When it returns, the RTMP server and its threads have ended.
  void StopRtmpServer();
  void StopRtmpStream();
  // out holds 256 bytes.
  void GetRtmpServerAddress(char* out);
  void SetRtmpStreamType(uint32_t type);
  // -1 without the RTMP input.
  int GetRtmpServerPort();
  // Output thread, before its GL context goes: every picture drops its texture.
  void ReleaseGLResources();

  int GetOrientation() const { return m_orientation.load(); }
  // The frame rate last handed to the sources.
  int GetFps() const { return m_fps.load(); }
  int GetLayoutMode() const { return m_layoutMode.load(); }
  uint32_t GetCurrentSourceType() const { return m_currentType.load(); }

 private:
  uint32_t TypeOf(uint32_t idOrType);
  SourceManagers Managers() const;
  // The kind of type when it has the operation and its manager exists; else null.
  template <class Op>
  const SourceKind* ServedKind(uint32_t type, Op SourceOps::*op) const;
  // Queues the close of one use of a shared stream; the entry goes with the last use.
  void ReleaseSharedUse(const SourceKind& kind, uint32_t id);
  // The frame algorithm shared by both paths: the source, or its kind's error picture, or the
  // layout mode's fallback picture.
  void DrawSource(uint32_t idOrType, int* fit, const DrawTarget& target);

  HWND m_mainWindow;
  // Sources whose managers are not in this build yet stay null; the registry answers for them as
  // for any missing source.
  CObsInput* m_obsInput = nullptr;
  CImagePlayerManager* m_pictures = nullptr;
  CCameraManager* m_cameras = nullptr;
  CScreenCaptureManager* m_captures = nullptr;
  CRtmpServerInput* m_rtmpInput = nullptr;
  std::atomic<int32_t> m_orientation{1};
  std::atomic<int32_t> m_layoutMode{1};
  std::atomic<int32_t> m_fps{15};  // as each source manager starts
  std::atomic<uint32_t> m_currentType{0};
  CCriticalSectionLock m_typeLock;
  std::map<uint32_t, uint32_t> m_types;  // guarded by m_typeLock
  // Opens of each camera stream not yet released, as the camera manager counts them (it drops an
  // open without configuration). Guarded by m_typeLock, which is also held while the open or close
  // is queued, so the count and the queue agree whichever threads open and release (the queue's own
  // lock nests inside it; no source manager takes m_typeLock).
  std::map<uint32_t, uint32_t> m_cameraUses;
};
