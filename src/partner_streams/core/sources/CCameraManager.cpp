/*
 * Turns requests about cameras into calls on the CCamera object stored under a stream id. Open,
 * close and re-configure requests become queue entries that own a heap copy of their
 * configuration; Run pops them on the worker thread and frees the copy. The other operations look
 * the camera up and call it while holding m_lock, so the worker cannot delete a camera in the
 * middle of a frame. Settings changed through the setters reach existing cameras at once, and
 * those kept in members are also handed to cameras opened later.
 */
#include "core/sources/CCameraManager.h"

#include <cwchar>

CCameraManager::CCameraManager(HWND mainWindow) : m_mainWindow(mainWindow) { Start(kIntervalMs); }

// Stop has to come first: Run works on the queue, the maps and the lock, which are members of this
// class. With the worker gone, no queued open can add a camera behind CloseAll.
CCameraManager::~CCameraManager() {
  // The worker may be inside a long device open: wait for it before anything it uses goes.
  Stop();
  CloseAll();
  QueuedOperation op;
  // Only open and apply-config entries carry a payload, and the queue does not know its type, so
  // it is cast back here before deletion.
  while (m_queue.Pop(op)) {
    if (op.type == kOpen || op.type == kApplyConfig) delete static_cast<CameraConfigs*>(op.payload);
  }
}

// The copy lets the caller drop its configuration as soon as this returns. From Push on, the entry
// owns the copy, and either Run or the destructor deletes it.
bool CCameraManager::Queue(int32_t type, uint32_t id, const CameraConfigs* config) {
  QueuedOperation op;
  op.type = type;
  op.streamId = static_cast<int32_t>(id);
  op.payload = config ? new CameraConfigs(*config) : nullptr;
  m_queue.Push(op);
  return false;
}

bool CCameraManager::QueueOpen(uint32_t id, const CameraConfigs* config) { return Queue(kOpen, id, config); }

bool CCameraManager::QueueApplyConfig(uint32_t id, const CameraConfigs* config) {
  return Queue(kApplyConfig, id, config);
}

bool CCameraManager::QueueClose(uint32_t id) { return Queue(kClose, id, nullptr); }

bool CCameraManager::QueueReopen(uint32_t id) { return Queue(kReopen, id, nullptr); }

void CCameraManager::Run() {
  QueuedOperation op;
  if (!m_queue.Pop(op)) return;
  const uint32_t id = static_cast<uint32_t>(op.streamId);
  auto* config = static_cast<CameraConfigs*>(op.payload);
  switch (op.type) {
    case kOpen:
      if (config) OpenCamera(id, config);
      break;
    case kClose:
      if (id != 0)
        CloseCamera(id);
      else
        CloseAll();
      break;
    case kApplyConfig:
      if (config) ApplyConfig(id, config);
      break;
    case kReopen:
      ReopenCamera(id);
      break;
    default:
      break;
  }
  // The camera and m_configs work from the configuration by pointer or copy during the call, so
  // the payload can go once the operation has returned, whatever its result. Deleting null is
  // harmless.
  if (op.type == kOpen || op.type == kApplyConfig) delete config;
}

CCamera* CCameraManager::Find(uint32_t id) {
  auto it = m_cameras.find(id);
  return it == m_cameras.end() ? nullptr : it->second;
}

// Adds one use per call, also when the camera already exists, so opens of one id have to be
// balanced by closes. The camera stays in the map with its use counted even if the device refuses
// to open; a close is still needed to remove it.
bool CCameraManager::OpenCamera(uint32_t id, const CameraConfigs* config) {
  CLockGuard guard(&m_lock);
  CCamera* camera = Find(id);
  if (!camera) {
    camera = new CCamera(m_mainWindow);
    m_cameras[id] = camera;
    // A new camera starts with its own defaults, so the stored settings must be applied before
    // Open.
    camera->SetOrientation(m_orientation);
    camera->SetRotation(m_rotation);
    camera->SetSlimLevel(m_slimLevel);
    camera->SetFps(m_fps);
  }
  camera->AddUse();
  m_configs[id] = *config;
  // Passed on at every open, not just for a new camera.
  camera->SetMirror(m_mirrorHorizontal, m_mirrorVertical);
  return camera->Open(config);
}

// Re-configures an existing camera without creating one or adding a use. An id without a camera
// gives false.
bool CCameraManager::ApplyConfig(uint32_t id, const CameraConfigs* config) {
  CLockGuard guard(&m_lock);
  CCamera* camera = Find(id);
  return camera ? camera->Open(config) : false;
}

bool CCameraManager::ReopenCamera(uint32_t id) {
  CameraConfigs config{};
  {
    // The inner scope ends the lock before ApplyConfig takes it again. If the camera is closed in
    // between, ApplyConfig finds nothing and returns false.
    CLockGuard guard(&m_lock);
    auto it = m_configs.find(id);
    if (it != m_configs.end()) config = it->second;
  }
  return ApplyConfig(id, &config);
}

bool CCameraManager::CloseCamera(uint32_t id) {
  CLockGuard guard(&m_lock);
  auto it = m_cameras.find(id);
  if (it == m_cameras.end()) return false;
  CCamera* camera = it->second;
  if (!camera) {
    m_cameras.erase(it);
    return false;
  }
  // A true result means that other opens still hold the camera, so it stays open and in the map.
  // Otherwise it is closed before deletion, and the entry goes last under the same lock, so no
  // lookup can return the deleted pointer.
  if (camera->ReleaseUse()) return true;
  camera->Close(true);
  delete camera;
  m_cameras.erase(it);
  return true;
}

void CCameraManager::CloseAll() {
  CLockGuard guard(&m_lock);
  for (auto& entry : m_cameras) {
    if (!entry.second) continue;
    // Closing everything overrides the use counts: a camera opened three times goes here in one
    // step.
    entry.second->ResetUseCount();
    entry.second->Close(true);
    delete entry.second;
  }
  m_cameras.clear();
}

// Walks m_cameras rather than m_configs, because a configuration outlives its camera: CloseCamera
// erases only the camera entry. A closed camera's name is therefore not found. With equal names
// the lowest id wins, as the map is ordered; 0 means no match.
uint32_t CCameraManager::FindStream(const wchar_t* name) {
  if (!name) return 0;
  CLockGuard guard(&m_lock);
  for (const auto& entry : m_cameras) {
    auto config = m_configs.find(entry.first);
    if (entry.second && config != m_configs.end() && std::wcsncmp(config->second.name, name, 256) == 0)
      return entry.first;
  }
  return 0;
}

bool CCameraManager::IsOpened(uint32_t id) {
  CLockGuard guard(&m_lock);
  CCamera* camera = Find(id);
  return camera && camera->IsOpened();
}

bool CCameraManager::HasNewFrame(uint32_t id) {
  CLockGuard guard(&m_lock);
  CCamera* camera = Find(id);
  return camera && camera->HasNewFrame();
}

HRESULT CCameraManager::RenderTexture(uint32_t id, unsigned texture, IPBO* uploadBuffer, IFBO* frameBuffer, SIZE* size,
                                      bool useProcessed) {
  CLockGuard guard(&m_lock);
  CCamera* camera = Find(id);
  // The camera takes a pointer to the texture name; the local copy keeps any change to it from
  // reaching the caller.
  unsigned own = texture;
  return camera ? camera->RenderTexture(&own, uploadBuffer, frameBuffer, size, useProcessed) : E_FAIL;
}

HRESULT CCameraManager::GetFrame(uint32_t id, CFrameBuffer* frame, const RECT* rect, bool useProcessed) {
  CLockGuard guard(&m_lock);
  CCamera* camera = Find(id);
  return camera ? camera->GetFrame(frame, rect, useProcessed) : E_FAIL;
}

void CCameraManager::GetRawFrame(uint32_t id, CFrameBuffer* out) {
  CLockGuard guard(&m_lock);
  if (CCamera* camera = Find(id)) camera->GetRawFrame(out);
}

void CCameraManager::PutProcessedFrame(uint32_t id, CFrameBuffer* frame) {
  CLockGuard guard(&m_lock);
  if (CCamera* camera = Find(id)) camera->PutProcessedFrame(frame);
}

void CCameraManager::DecodeToTexture(uint32_t id, unsigned texture, IPBO* uploadBuffer, int* width, int* height,
                                     bool swap) {
  CLockGuard guard(&m_lock);
  if (CCamera* camera = Find(id)) camera->DecodeToTexture(texture, uploadBuffer, width, height, swap);
}

void CCameraManager::SetTargetRect(uint32_t id, const RECT* rect) {
  if (!rect) return;
  CLockGuard guard(&m_lock);
  if (CCamera* camera = Find(id)) camera->SetTargetRect(rect);
}

void CCameraManager::SetTargetRectEx(uint32_t id, const RECT* rect, bool store) {
  CLockGuard guard(&m_lock);
  if (CCamera* camera = Find(id)) camera->SetTargetRectEx(rect, store);
}

void CCameraManager::GetCrop(uint32_t id, int* width, int* height, int* slimLevel, int* rotation, int* orientation) {
  CLockGuard guard(&m_lock);
  if (CCamera* camera = Find(id)) camera->GetCrop(width, height, slimLevel, rotation, orientation);
}

// Still answers after the camera has been closed, since the stored configuration is not erased
// with it.
bool CCameraManager::GetCameraConfig(uint32_t id, CameraConfigs* out) {
  if (!out) return false;
  CLockGuard guard(&m_lock);
  auto it = m_configs.find(id);
  if (it == m_configs.end()) return false;
  *out = it->second;
  return true;
}

// An id without a camera clears the processor of every camera.
void CCameraManager::SetBeautyProcessor(uint32_t id, IShadeworks* processor) {
  CLockGuard guard(&m_lock);
  for (auto& entry : m_cameras)
    if (entry.second) entry.second->SetBeautyProcessor(entry.first == id ? processor : nullptr);
}

void CCameraManager::SetProcessed(uint32_t id, bool processed) {
  CLockGuard guard(&m_lock);
  for (auto& entry : m_cameras) {
    if (!entry.second) continue;
    if (entry.first == id)
      entry.second->SetProcessed(processed);
    else
      entry.second->ResetProcessed();
  }
}

// Storing and passing on happen under the lock that OpenCamera also holds, so a camera being
// created cannot miss a change.
void CCameraManager::SetOrientation(int orientation) {
  CLockGuard guard(&m_lock);
  m_orientation = orientation;
  for (auto& entry : m_cameras)
    if (entry.second) entry.second->SetOrientation(orientation);
}

void CCameraManager::SetRotation(int code) {
  CLockGuard guard(&m_lock);
  m_rotation = code;
  for (auto& entry : m_cameras)
    if (entry.second) entry.second->SetRotation(code);
}

void CCameraManager::SetSlimLevel(int level) {
  CLockGuard guard(&m_lock);
  m_slimLevel = level;
  for (auto& entry : m_cameras)
    if (entry.second) entry.second->SetSlimLevel(level);
}

void CCameraManager::SetFps(int fps) {
  CLockGuard guard(&m_lock);
  m_fps = fps;
  for (auto& entry : m_cameras)
    if (entry.second) entry.second->SetFps(fps);
}

void CCameraManager::SetMirror(bool horizontal, bool vertical) {
  CLockGuard guard(&m_lock);
  for (auto& entry : m_cameras)
    if (entry.second) entry.second->SetMirror(horizontal, vertical);
  m_mirrorHorizontal = horizontal;
  m_mirrorVertical = vertical;
}

void CCameraManager::SetOption(bool on) {
  CLockGuard guard(&m_lock);
  for (auto& entry : m_cameras)
    if (entry.second) entry.second->SetFaceFollow(on);
}
