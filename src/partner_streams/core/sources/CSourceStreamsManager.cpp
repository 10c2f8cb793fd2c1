#include "core/sources/CSourceStreamsManager.h"

#include "core/sources/CCameraManager.h"
#include "core/sources/CImagePlayerManager.h"
#include "core/sources/CObsInput.h"
#include "core/sources/CRtmpServerInput.h"
#include "core/sources/CScreenCaptureManager.h"
#include "partner_streams/ELayoutMode.h"

namespace {

// Layout modes whose arrangers want the game default picture, not the per-kind error pictures.
bool IsCaptureType(uint32_t t) {
  return t == StreamTypeDesktopRegion || t == StreamTypeMonitorCapture || t == StreamTypeWindow || t == StreamTypeGame;
}

bool SuppressesKindPictures(int mode) {
  return mode == LAYOUT_GAME || mode == LAYOUT_GAME_CAMERA || mode == LAYOUT_GAME_CAMERA2;
}

int32_t FallbackPicture(int mode) {
  switch (mode) {
    case LAYOUT_HALF:
      return kPictureDefaultHalf;
    case LAYOUT_HALF70:
      return kPictureDefaultHalf70;
    case LAYOUT_HALF80:
      return kPictureDefaultHalf80;
    default:
      return IsGameLayoutMode(mode) ? kPictureGameDefault : kPictureDefault;
  }
}

}  // namespace

CSourceStreamsManager::CSourceStreamsManager(HWND mainWindow) : m_mainWindow(mainWindow) { CreateSources(); }

CSourceStreamsManager::~CSourceStreamsManager() { DestroySources(); }

void CSourceStreamsManager::CreateSources() {
  if (!m_cameras) m_cameras = new CCameraManager(m_mainWindow);
  if (!m_rtmpInput) m_rtmpInput = new CRtmpServerInput(m_mainWindow);
  if (!m_pictures) m_pictures = new CImagePlayerManager(m_mainWindow);
  if (!m_captures) m_captures = new CScreenCaptureManager(m_mainWindow);
  if (!m_obsInput) m_obsInput = new CObsInput();
}

void CSourceStreamsManager::DestroySources() {
  // First: its worker stops and every camera closes before the other sources go.
  delete m_cameras;
  m_cameras = nullptr;
  delete m_rtmpInput;
  m_rtmpInput = nullptr;
  delete m_pictures;
  m_pictures = nullptr;
  delete m_captures;
  m_captures = nullptr;
  delete m_obsInput;
  m_obsInput = nullptr;
}

bool CSourceStreamsManager::OpenObsInput(uint32_t /*id*/) {
  if (!m_obsInput) return false;
  const bool opened = m_obsInput->Open();
  // The element's id is not a stream id: the element shows stream 20, so that is the id recorded.
  SetStreamType(StreamTypeObsInput, StreamTypeObsInput);
  return opened;
}

bool CSourceStreamsManager::StartRtmpServer(uint32_t type, bool usb) {
  if (!m_rtmpInput) return false;
  const bool started = m_rtmpInput->Start(static_cast<int>(type), usb);
  SetStreamType(type, type);
  return started;
}

void CSourceStreamsManager::SetStreamRect(uint32_t idOrObs, const RECT* rect) {
  if (idOrObs == StreamTypeObsInput) {
    if (m_obsInput) m_obsInput->SetSize(rect);
    return;
  }
  const uint32_t t = GetStreamType(idOrObs);
  if (t == StreamTypeCamera && m_cameras) m_cameras->SetTargetRect(idOrObs, rect);
  if ((t == StreamTypeRtmp || t == StreamTypeRtmpAlt) && m_rtmpInput) m_rtmpInput->SetRect(rect);
}

void CSourceStreamsManager::SetRtmpAudio(bool on) {
  if (m_rtmpInput) m_rtmpInput->SetAudio(on);
}

void CSourceStreamsManager::SetRtmpCacheTime(int value) {
  if (m_rtmpInput) m_rtmpInput->SetCacheTime(value);
}

void CSourceStreamsManager::StopRtmpServer() {
  if (m_rtmpInput) m_rtmpInput->Stop();
}

void CSourceStreamsManager::StopRtmpStream() {
  if (m_rtmpInput) m_rtmpInput->StopCurrentStream();
}

void CSourceStreamsManager::GetRtmpServerAddress(char* out) {
  if (m_rtmpInput) m_rtmpInput->GetServerAddress(out);
}

void CSourceStreamsManager::SetStreamType(uint32_t id, uint32_t type) {
  CLockGuard guard(&m_typeLock);
  m_types[id] = type;
}

void CSourceStreamsManager::RemoveStream(uint32_t id) {
  CLockGuard guard(&m_typeLock);
  m_types.erase(id);
  m_cameraUses.erase(id);
}

uint32_t CSourceStreamsManager::GetStreamType(uint32_t id) {
  CLockGuard guard(&m_typeLock);
  auto it = m_types.find(id);
  return it == m_types.end() ? 0 : it->second;
}

void CSourceStreamsManager::GetAllStreams(std::vector<std::pair<uint32_t, uint32_t>>* out) {
  if (!out) return;
  CLockGuard guard(&m_typeLock);
  for (const auto& entry : m_types) out->emplace_back(entry.first, entry.second);
}

unsigned CSourceStreamsManager::CaptureKey(uint32_t idOrType, uint32_t t) {
  return (t == StreamTypeMonitorCapture || t == StreamTypeGame) ? t : idOrType;
}

bool CSourceStreamsManager::OpenDesktopRegion(uint32_t id, const RECT* region) {
  if (!m_captures) return false;
  m_captures->OpenRegion(id, region);
  SetStreamType(id, StreamTypeDesktopRegion);
  // A capture that could not start is not reported as opened.
  return m_captures->IsCapturing(id);
}

bool CSourceStreamsManager::OpenWindowCapture(uint32_t id, HWND window, const wchar_t* title) {
  if (!m_captures) return false;
  m_captures->OpenWindow(id, window, title);
  SetStreamType(id, StreamTypeWindow);
  return m_captures->IsCapturing(id);
}

bool CSourceStreamsManager::OpenMonitorCapture(uint32_t id, unsigned monitor) {
  if (!m_captures) return false;
  m_captures->OpenMonitor(StreamTypeMonitorCapture, monitor);
  SetStreamType(id, StreamTypeMonitorCapture);
  return true;
}

bool CSourceStreamsManager::OpenGameSource(uint32_t id, const char* gameName) {
  if (!m_captures) return false;
  m_captures->OpenGame(StreamTypeGame, gameName);
  SetStreamType(id, StreamTypeGame);
  return true;
}

bool CSourceStreamsManager::SetDesktopRegion(uint32_t id, const RECT* region) {
  return m_captures && m_captures->SetRegion(id, region);
}

bool CSourceStreamsManager::SetCaptureWindow(uint32_t id, HWND window, const wchar_t* title) {
  return m_captures && m_captures->SetWindow(id, window, title);
}

uint32_t CSourceStreamsManager::FindDesktopRegionStream(const RECT* region) {
  return m_captures ? m_captures->FindDesktopRegionStream(region) : 0;
}

uint32_t CSourceStreamsManager::FindWindowStream(HWND window) {
  return m_captures ? m_captures->FindWindowStream(window) : 0;
}

bool CSourceStreamsManager::GetCaptureRect(uint32_t id, RECT* out) {
  return m_captures && out && m_captures->GetRegion(id, out);
}

bool CSourceStreamsManager::GetCaptureWindowInfo(uint32_t id, HWND* window, wchar_t* title) {
  return m_captures && m_captures->GetWindowInfo(id, window, title);
}

bool CSourceStreamsManager::GetCaptureMonitor(uint32_t /*id*/, unsigned* out) {
  return m_captures && out && m_captures->GetMonitor(out);
}

bool CSourceStreamsManager::GetGameSourceName(uint32_t /*id*/, char* out) {
  return m_captures && out && m_captures->GetGameName(out);
}

void CSourceStreamsManager::ResetGameSource() {
  if (m_captures) m_captures->CheckMonitorSize();
}

uint32_t CSourceStreamsManager::TypeOf(uint32_t idOrType) {
  return idOrType < kFirstCountedStreamId ? idOrType : GetStreamType(idOrType);
}

bool CSourceStreamsManager::OpenCamera(uint32_t id, const CameraConfigs* config) {
  if (!m_cameras) return false;
  CLockGuard guard(&m_typeLock);
  const bool result = m_cameras->QueueOpen(id, config);
  m_types[id] = StreamTypeCamera;
  if (config) ++m_cameraUses[id];
  return result;
}

void CSourceStreamsManager::ReleaseCamera(uint32_t id) {
  CLockGuard guard(&m_typeLock);
  // A counted id released again after its last use has nothing left to close.
  if (id >= kFirstCountedStreamId) {
    auto entry = m_types.find(id);
    if (entry == m_types.end() || entry->second != StreamTypeCamera) return;
  }
  m_cameras->QueueClose(id);
  // Another element may still show this stream: its entry stays until the close of the last use.
  auto uses = m_cameraUses.find(id);
  if (uses != m_cameraUses.end() && uses->second > 1) {
    --uses->second;
    return;
  }
  if (uses != m_cameraUses.end()) m_cameraUses.erase(uses);
  m_types.erase(id);
}

bool CSourceStreamsManager::UpdateCameraConfig(uint32_t id, const CameraConfigs* config) {
  return m_cameras ? m_cameras->QueueApplyConfig(id, config) : false;
}

uint32_t CSourceStreamsManager::FindCameraStream(const wchar_t* name) {
  return m_cameras ? m_cameras->FindStream(name) : 0;
}

bool CSourceStreamsManager::GetCameraConfig(uint32_t id, CameraConfigs* out) {
  return m_cameras && m_cameras->GetCameraConfig(id, out);
}

bool CSourceStreamsManager::OpenPicture(uint32_t id, const wchar_t* path) {
  if (!m_pictures) return false;
  const bool opened = m_pictures->Open(static_cast<int32_t>(id), path);
  SetStreamType(id, StreamTypePicture);
  return opened;
}

bool CSourceStreamsManager::ChangePicture(uint32_t id, const wchar_t* path) {
  return m_pictures && m_pictures->ChangePath(static_cast<int32_t>(id), path);
}

void CSourceStreamsManager::SetPictureSlot56(const wchar_t* path) {
  if (m_pictures) m_pictures->Open(kPictureGameBackground, path);
}

uint32_t CSourceStreamsManager::FindPictureStream(const wchar_t* path) {
  return m_pictures ? static_cast<uint32_t>(m_pictures->FindByPath(path)) : 0;
}

bool CSourceStreamsManager::GetPicturePath(uint32_t id, wchar_t* out) {
  return m_pictures && m_pictures->GetPath(static_cast<int32_t>(id), out);
}

void CSourceStreamsManager::ReleaseStream(uint32_t idOrType) {
  const uint32_t t = TypeOf(idOrType);
  // Captures release nothing while their manager is absent.
  if (t == StreamTypeCamera && m_cameras) ReleaseCamera(idOrType);
  if (t == StreamTypePicture && m_pictures && m_pictures->Close(static_cast<int32_t>(idOrType))) {
    RemoveStream(idOrType);
  }
  if (IsCaptureType(t) && m_captures && m_captures->Close(CaptureKey(idOrType, t))) RemoveStream(idOrType);
  if ((t == StreamTypeRtmp || t == StreamTypeRtmpAlt) && m_rtmpInput) m_rtmpInput->StopCurrentStream();
  if (t == StreamTypeObsInput && m_obsInput) m_obsInput->Close();
  if (m_currentType.load() == t) m_currentType.store(0);
}

bool CSourceStreamsManager::RestartStream(uint32_t id) {
  if (GetStreamType(id) == StreamTypeCamera && m_cameras) return m_cameras->QueueReopen(id);
  if (GetStreamType(id) == StreamTypePicture && m_pictures) return m_pictures->Reload(static_cast<int32_t>(id));
  const uint32_t t = GetStreamType(id);
  if ((t == StreamTypeDesktopRegion || t == StreamTypeWindow) && m_captures) return m_captures->RestartStream(id);
  return false;
}

bool CSourceStreamsManager::IsStreamActive(uint32_t id) {
  const uint32_t t = GetStreamType(id);
  if (t == StreamTypeCamera && m_cameras) return m_cameras->IsOpened(id);
  if (t == StreamTypePicture && m_pictures) return m_pictures->IsPlaying(static_cast<int32_t>(id));
  if (IsCaptureType(t) && m_captures) return m_captures->IsCapturing(CaptureKey(id, t));
  if ((t == StreamTypeRtmp || t == StreamTypeRtmpAlt) && m_rtmpInput) return m_rtmpInput->IsActive(static_cast<int>(t));
  if (t == StreamTypeObsInput && m_obsInput) return m_obsInput->IsOpened();
  return false;
}

void CSourceStreamsManager::GetStreamInfo(SIZE* out, uint32_t) {
  if (out) *out = SIZE{0, 0};
}

template <class DrawPicture, class DrawInput>
void CSourceStreamsManager::DrawSource(uint32_t idOrType, int* fit, bool gpu, DrawPicture drawPicture,
                                       DrawInput drawInput) {
  const uint32_t t = TypeOf(idOrType);
  HRESULT result = E_FAIL;
  int32_t kindPicture = 0;      // reserved picture shown for a failed source of this kind
  bool managerPresent = false;  // a missing manager draws no kind picture
  switch (t) {
    case StreamTypeCamera:
      *fit = 0;
      kindPicture = kPictureCameraError;
      if (m_cameras) {
        managerPresent = true;
        result = drawInput(t);
      }
      break;
    case StreamTypePicture:
      *fit = idOrType == StreamTypePicture ? 1 : 0;
      kindPicture = kPictureError;
      if (m_pictures) {
        managerPresent = true;
        result = drawPicture(static_cast<int32_t>(idOrType), *fit);
      }
      break;
    case StreamTypeDesktopRegion:
    case StreamTypeMonitorCapture:
    case StreamTypeGame:
    case StreamTypeWindow:
      *fit = 1;
      if (t == StreamTypeDesktopRegion) kindPicture = kPictureScreenError;
      if (t == StreamTypeWindow) kindPicture = kPictureWindowError;
      if (m_captures) {
        managerPresent = true;
        result = drawInput(t);
      }
      break;
    case StreamTypeRtmp:
    case StreamTypeRtmpAlt:
      *fit = 0;
      if (m_rtmpInput) result = drawInput(t);
      break;
    case StreamTypeObsInput:
      if (m_obsInput) result = drawInput(t);
      break;
    case StreamTypeGameBackground:
    case StreamTypeGameBackgroundAlt:
      if (gpu) *fit = 0;
      if (m_pictures) result = drawPicture(kPictureGameBackground, *fit);
      break;
    default:  // kinds without a source
      break;
  }
  const int mode = m_layoutMode.load();
  if (result != S_OK && kindPicture != 0 && managerPresent && !SuppressesKindPictures(mode) && m_pictures) {
    if (t == StreamTypeDesktopRegion || t == StreamTypeWindow) *fit = 0;
    result = drawPicture(kindPicture, *fit);
  }
  if (FAILED(result)) {
    *fit = 0;
    if (m_pictures) drawPicture(FallbackPicture(mode), *fit);
  }
}

bool CSourceStreamsManager::RenderStreamTexture(uint32_t idOrType, unsigned* texture, IPBO* uploadBuffer,
                                                IFBO* frameBuffer, SIZE* frameSize, int* fit, bool isMain) {
  int localFit = fit ? *fit : 0;
  DrawSource(
      idOrType, &localFit, true,
      [&](int32_t pictureId, int) { return m_pictures->GetTexture(pictureId, texture, uploadBuffer, frameSize); },
      [&](uint32_t t) -> HRESULT {
        if (t == StreamTypeCamera) {
          return texture ? m_cameras->RenderTexture(idOrType, *texture, uploadBuffer, frameBuffer, frameSize, isMain)
                         : E_FAIL;
        }
        if (t == StreamTypeObsInput) return m_obsInput->RenderTexture(texture, uploadBuffer, frameSize);
        if (IsCaptureType(t)) {
          return texture ? m_captures->RenderTexture(CaptureKey(idOrType, t), *texture, uploadBuffer, frameSize)
                         : E_FAIL;
        }
        return texture ? m_rtmpInput->RenderTexture(*texture, uploadBuffer, frameBuffer, frameSize, isMain) : E_FAIL;
      });
  if (fit) *fit = localFit;
  return true;
}

bool CSourceStreamsManager::GetStreamFrame(uint32_t idOrType, CFrameBuffer* frame, const RECT* rect, bool isMain) {
  if (!frame) return true;
  int fit = frame->fitMode;
  DrawSource(
      idOrType, &fit, false,
      [&](int32_t pictureId, int pictureFit) {
        frame->fitMode = pictureFit;
        return m_pictures->DrawToRect(pictureId, frame, rect);
      },
      [&](uint32_t t) -> HRESULT {
        frame->fitMode = fit;
        if (t == StreamTypeCamera) return m_cameras->GetFrame(idOrType, frame, rect, isMain);
        if (t == StreamTypeObsInput) return m_obsInput->GetFrame(frame, rect);
        if (IsCaptureType(t)) return m_captures->GetFrame(CaptureKey(idOrType, t), frame, rect);
        return m_rtmpInput->GetFrame(frame, rect, isMain);
      });
  frame->fitMode = fit;
  return true;
}

bool CSourceStreamsManager::HasNewFrame(uint32_t id) {
  const uint32_t t = GetStreamType(id);
  if (t == StreamTypeCamera) return m_cameras && m_cameras->HasNewFrame(id);
  return (t == StreamTypeRtmp || t == StreamTypeRtmpAlt) && m_rtmpInput && m_rtmpInput->HasNewFrame();
}

void CSourceStreamsManager::GetRawFrame(uint32_t id, CFrameBuffer* out) {
  const uint32_t t = GetStreamType(id);
  if (t == StreamTypeCamera && m_cameras) m_cameras->GetRawFrame(id, out);
  if ((t == StreamTypeRtmp || t == StreamTypeRtmpAlt) && m_rtmpInput) m_rtmpInput->GetRawFrame(out);
}

void CSourceStreamsManager::PutProcessedFrame(uint32_t id, CFrameBuffer* frame) {
  const uint32_t t = GetStreamType(id);
  if (t == StreamTypeCamera && m_cameras) m_cameras->PutProcessedFrame(id, frame);
  if ((t == StreamTypeRtmp || t == StreamTypeRtmpAlt) && m_rtmpInput) m_rtmpInput->PutProcessedFrame(frame);
}

void CSourceStreamsManager::DecodeStreamToTexture(uint32_t id, unsigned texture, IPBO* uploadBuffer, int* width,
                                                  int* height, bool swapRedBlue) {
  const uint32_t t = GetStreamType(id);
  if (t == StreamTypeCamera && m_cameras)
    m_cameras->DecodeToTexture(id, texture, uploadBuffer, width, height, swapRedBlue);
  if (t == StreamTypeRtmp && m_rtmpInput)
    m_rtmpInput->DecodeToTexture(texture, uploadBuffer, width, height, swapRedBlue);
}

void CSourceStreamsManager::GetStreamCrop(uint32_t id, int* width, int* height, int* slimLevel, int* rotation,
                                          int* orientation) {
  const uint32_t t = GetStreamType(id);
  if (t == StreamTypeCamera && m_cameras) m_cameras->GetCrop(id, width, height, slimLevel, rotation, orientation);
  if (t == StreamTypeRtmp && m_rtmpInput) m_rtmpInput->GetCrop(width, height, slimLevel, rotation, orientation);
}

void CSourceStreamsManager::SetProcessed(uint32_t id, bool processed) {
  const uint32_t t = GetStreamType(id);
  if (m_rtmpInput) m_rtmpInput->SetProcessed(t == StreamTypeRtmp ? processed : false);
  if (m_cameras) m_cameras->SetProcessed(id, t == StreamTypeCamera ? processed : false);
}

void CSourceStreamsManager::SetBeautyProcessor(uint32_t id, IShadeworks* processor) {
  const uint32_t t = GetStreamType(id);
  if (m_cameras) m_cameras->SetBeautyProcessor(id, t == StreamTypeCamera ? processor : nullptr);
  if (m_rtmpInput) m_rtmpInput->SetBeautyProcessor(t == StreamTypeRtmp ? processor : nullptr);
}

void CSourceStreamsManager::SetStreamTargetRect(uint32_t id, const RECT* rect, bool store) {
  if (GetStreamType(id) == StreamTypeCamera && m_cameras) m_cameras->SetTargetRectEx(id, rect, store);
}

void CSourceStreamsManager::SetMirror(bool horizontal, bool vertical) {
  if (m_cameras) m_cameras->SetMirror(horizontal, vertical);
}

void CSourceStreamsManager::SetSlimLevel(int level) {
  if (m_cameras) m_cameras->SetSlimLevel(level);
  if (m_rtmpInput) m_rtmpInput->SetSlimLevel(level);
}

void CSourceStreamsManager::SetRotation(int code) {
  if (m_cameras) m_cameras->SetRotation(code);
  if (m_rtmpInput) m_rtmpInput->SetRotation(code);
}

void CSourceStreamsManager::SetFps(int fps) {
  if (m_cameras) m_cameras->SetFps(fps);
  if (m_captures) m_captures->SetFps(fps);
  if (m_rtmpInput) m_rtmpInput->SetFps(fps);
}

void CSourceStreamsManager::SetCameraOption(bool on) {
  if (m_cameras) m_cameras->SetOption(on);
}

void CSourceStreamsManager::SetOrientation(int landscape) {
  if (m_cameras) m_cameras->SetOrientation(landscape);
  if (m_rtmpInput) m_rtmpInput->SetOrientation(landscape);
  m_orientation.store(landscape);
}

void CSourceStreamsManager::SetLayoutMode(int mode) { m_layoutMode.store(mode); }

void CSourceStreamsManager::SetDefaultPictureCrop(const RECT* rect, const SIZE* size) {
  if (m_pictures && rect && size) m_pictures->SetDefaultCrop(*rect, size->cx, size->cy);
}

bool CSourceStreamsManager::LoadDefaultPictures(int landscape) {
  return m_pictures && m_pictures->UseLandscapeDefault(landscape);
}

void CSourceStreamsManager::SetRtmpStreamType(uint32_t type) {
  m_currentType.store(type);
  if ((type == StreamTypeRtmp || type == StreamTypeRtmpAlt) && m_rtmpInput)
    m_rtmpInput->SetStreamType(static_cast<int>(type));
}

int CSourceStreamsManager::GetRtmpServerPort() { return m_rtmpInput ? m_rtmpInput->GetPort() : -1; }

void CSourceStreamsManager::ReleaseGLResources() {
  if (m_pictures) m_pictures->ReleaseGLResources();
}
