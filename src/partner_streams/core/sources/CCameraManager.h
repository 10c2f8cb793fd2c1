// Owns every camera source by stream id. Opening, re-configuring and closing a camera can block in the
// device driver, so those requests are queued and carried out one at a time on the manager's own
// worker thread (one operation every 33 ms); frame requests, geometry and settings are answered
// directly under the manager's lock.
//
// Threads: the Queue* requests from any thread (they copy their payload and return at once); the
// direct operations from the output thread, the beauty thread and the engine's callers. The manager's
// lock guards both maps and the stored settings and is held while a camera operation runs (a whole
// open included); lock order: the manager's lock, then the camera's own locks.
// Destruction: when the destructor returns the worker has ended (joined without time-out, the wait
// logged past 2000 ms), every camera is closed (each posting its closed state) and deleted, and the
// payloads of requests that never ran are freed; no call into a camera runs and none will follow.
#pragma once

#include <cstdint>
#include <map>

#include "core/base/COperationQueue.h"
#include "core/base/CSelfThread.h"
#include "core/sources/CCamera.h"
#include "partner_streams/CameraConfigs.h"
#include "utils/CCriticalSectionLock.h"

class CCameraManager : public CSelfThread {
 public:
  enum OperationType : int32_t { kOpen = 1, kClose = 2, kApplyConfig = 3, kReopen = 4 };
  static constexpr int kIntervalMs = 33;

  explicit CCameraManager(HWND mainWindow);
  ~CCameraManager() override;

  // Requests: each returns false; the outcome arrives as the camera's window message.
  bool QueueOpen(uint32_t id, const CameraConfigs* config);
  bool QueueApplyConfig(uint32_t id, const CameraConfigs* config);
  // id 0 closes every camera.
  bool QueueClose(uint32_t id);
  bool QueueReopen(uint32_t id);

  // Direct operations; a stream without camera gives false, 0, E_FAIL or nothing.
  uint32_t FindStream(const wchar_t* name);
  bool IsOpened(uint32_t id);
  bool HasNewFrame(uint32_t id);
  HRESULT RenderTexture(uint32_t id, unsigned texture, IPBO* uploadBuffer, IFBO* frameBuffer, SIZE* size,
                        bool useProcessed);
  HRESULT GetFrame(uint32_t id, CFrameBuffer* frame, const RECT* rect, bool useProcessed);
  void GetRawFrame(uint32_t id, CFrameBuffer* out);
  void PutProcessedFrame(uint32_t id, CFrameBuffer* frame);
  void DecodeToTexture(uint32_t id, unsigned texture, IPBO* uploadBuffer, int* width, int* height, bool swap);
  void SetTargetRect(uint32_t id, const RECT* rect);
  void SetTargetRectEx(uint32_t id, const RECT* rect, bool store);
  void GetCrop(uint32_t id, int* width, int* height, int* slimLevel, int* rotation, int* orientation);
  bool GetCameraConfig(uint32_t id, CameraConfigs* out);
  // The camera of id gets the value, every other camera null / no verdict.
  void SetBeautyProcessor(uint32_t id, IShadeworks* processor);
  void SetProcessed(uint32_t id, bool processed);

  // Stored for later cameras and passed to each existing one.
  void SetOrientation(int orientation);
  void SetRotation(int code);
  void SetSlimLevel(int level);
  void SetFps(int fps);
  void SetMirror(bool horizontal, bool vertical);
  // Each camera's face-follow switch; not stored.
  void SetOption(bool on);

 protected:
  // Worker thread: one queued operation per pass.
  void Run() override;

 private:
  bool Queue(int32_t type, uint32_t id, const CameraConfigs* config);
  bool OpenCamera(uint32_t id, const CameraConfigs* config);
  bool ApplyConfig(uint32_t id, const CameraConfigs* config);
  bool ReopenCamera(uint32_t id);
  bool CloseCamera(uint32_t id);
  void CloseAll();
  CCamera* Find(uint32_t id);  // under the lock

  const HWND m_mainWindow;
  CCriticalSectionLock m_lock;
  std::map<uint32_t, CCamera*> m_cameras;       // owned; guarded by m_lock
  std::map<uint32_t, CameraConfigs> m_configs;  // guarded by m_lock
  int32_t m_orientation = 1;                    // settings: guarded by m_lock
  int32_t m_rotation = 0;
  int32_t m_slimLevel = 0;
  int32_t m_fps = 15;
  COperationQueue m_queue;
  bool m_mirrorHorizontal = false;
  bool m_mirrorVertical = false;
};
