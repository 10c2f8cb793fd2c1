/*
 * Records which source type each stream id was opened with and sends later operations to the
 * manager that serves that type. The open methods call their manager directly and store the type
 * in m_types. Most later calls look the type up, find its SourceKind row and run the row's
 * operation with the current managers and the key the row derives from the id. An operation that a
 * kind lacks, or whose manager is absent, is skipped. Drawing goes through DrawSource, which
 * replaces a failed source with a picture. m_typeLock guards both the types and the camera use
 * counts.
 */
#include "core/sources/CSourceStreamsManager.h"

#include "core/sources/CCameraManager.h"
#include "core/sources/CImagePlayerManager.h"
#include "core/sources/CObsInput.h"
#include "core/sources/CRtmpServerInput.h"
#include "core/sources/CScreenCaptureManager.h"
#include "core/sources/SourceKind.h"
#include "partner_streams/ELayoutMode.h"

namespace {

// Layout modes whose arrangers want the game default picture, not the per-kind error pictures.
bool SuppressesKindPictures(int mode) {
  // In these modes a failed draw skips the kind's own picture and goes straight to
  // FallbackPicture.
  return mode == LAYOUT_GAME || mode == LAYOUT_GAME_CAMERA || mode == LAYOUT_GAME_CAMERA2;
}

// Gives the picture for the last step of DrawSource. The default branch covers every mode not
// listed, so there is a picture id for any value.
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

// Each manager is made only if its pointer is null, so a repeated call fills gaps and leaves
// existing managers alone.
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
  // The pointers are cleared because the other methods test them for null before use, and
  // CreateSources relies on the same test to build them again. The records in m_types are not
  // touched.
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
  // The result is only returned, not acted on: the type is recorded even when opening fails.
  const bool opened = m_obsInput->Open();
  // The element's id is not a stream id: the element shows stream 20, so that is the id recorded.
  SetStreamType(StreamTypeObsInput, StreamTypeObsInput);
  return opened;
}

bool CSourceStreamsManager::StartRtmpServer(uint32_t type, bool usb) {
  if (!m_rtmpInput) return false;
  const bool started = m_rtmpInput->Start(static_cast<int>(type), usb);
  // The type serves as its own id here, so lookups by stream id find the server input under its
  // type.
  SetStreamType(type, type);
  return started;
}

void CSourceStreamsManager::SetStreamRect(uint32_t idOrObs, const RECT* rect) {
  // The OBS input is sized by its own id; any other source by the type its id was opened with.
  const uint32_t t = idOrObs == StreamTypeObsInput ? StreamTypeObsInput : GetStreamType(idOrObs);
  if (const SourceKind* kind = ServedKind(t, &SourceOps::setRect))
    kind->ops->setRect(Managers(), kind->Key(idOrObs), rect);
}

void CSourceStreamsManager::SetRtmpAudio(bool on) {
  if (m_rtmpInput) m_rtmpInput->SetAudio(on);
}

void CSourceStreamsManager::SetRtmpCacheTime(int value) {
  if (m_rtmpInput) m_rtmpInput->SetCacheTime(value);
}

void CSourceStreamsManager::StopRtmpServer() {
  // Only the input stops; its record in m_types stays until the stream is removed.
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
  // A second open under the same id overwrites the type, so the last one wins.
  m_types[id] = type;
}

// Forgets the type and the whole camera count, whatever the count was. It closes nothing, so the
// source has to be released first, as ReleaseStream does.
void CSourceStreamsManager::RemoveStream(uint32_t id) {
  CLockGuard guard(&m_typeLock);
  m_types.erase(id);
  m_cameraUses.erase(id);
}

uint32_t CSourceStreamsManager::GetStreamType(uint32_t id) {
  CLockGuard guard(&m_typeLock);
  auto it = m_types.find(id);
  // 0 stands for an id with no record, so 0 cannot be told apart from a stored type of 0.
  return it == m_types.end() ? 0 : it->second;
}

void CSourceStreamsManager::GetAllStreams(std::vector<std::pair<uint32_t, uint32_t>>* out) {
  if (!out) return;
  CLockGuard guard(&m_typeLock);
  // Entries are appended as id and type pairs; what the caller already had in the vector stays.
  for (const auto& entry : m_types) out->emplace_back(entry.first, entry.second);
}

SourceManagers CSourceStreamsManager::Managers() const {
  // A snapshot of the raw pointers, null ones included. It owns nothing and must not be kept past
  // DestroySources.
  return SourceManagers{m_cameras, m_pictures, m_captures, m_rtmpInput, m_obsInput};
}

// Finds the row for a type and checks that one operation, named by member pointer such as
// &SourceOps::release, can run. Callers may then call that operation without testing it or the
// manager again.
template <class Op>
const SourceKind* CSourceStreamsManager::ServedKind(uint32_t type, Op SourceOps::*op) const {
  const SourceKind* kind = FindSourceKind(type);
  // The order matters: the row and its ops must exist before the operation is read through them.
  if (!kind || !kind->ops || !(kind->ops->*op) || !kind->ServedBy(Managers())) return nullptr;
  return kind;
}

bool CSourceStreamsManager::OpenDesktopRegion(uint32_t id, const RECT* region) {
  if (!m_captures) return false;
  m_captures->OpenRegion(id, region);
  // Recorded before the check below, so an open that fails to start still leaves a type and a
  // capture entry to be released.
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
  // The type is passed instead of the id because all monitor streams share one capture. Opening a
  // second id with another monitor therefore changes the picture of the first as well.
  m_captures->OpenMonitor(StreamTypeMonitorCapture, monitor);
  SetStreamType(id, StreamTypeMonitorCapture);
  return true;
}

bool CSourceStreamsManager::OpenGameSource(uint32_t id, const char* gameName) {
  if (!m_captures) return false;
  m_captures->OpenGame(StreamTypeGame, gameName);
  // As with monitors, every game id leads to the same shared capture. True means only that the
  // request was passed on, not that frames are arriving.
  SetStreamType(id, StreamTypeGame);
  return true;
}

bool CSourceStreamsManager::SetDesktopRegion(uint32_t id, const RECT* region) {
  // The id goes to the capture manager without a look at m_types; the manager itself refuses ids
  // that belong to another kind or are not capturing.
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
  // Values below kFirstCountedStreamId are types already and are returned as they are. Higher ones
  // are stream ids and are looked up, giving 0 when unknown.
  return idOrType < kFirstCountedStreamId ? idOrType : GetStreamType(idOrType);
}

bool CSourceStreamsManager::OpenCamera(uint32_t id, const CameraConfigs* config) {
  if (!m_cameras) return false;
  // Held across the queueing and the counting, so a release on another thread cannot fall between
  // them and drop the record of a camera just opened.
  CLockGuard guard(&m_typeLock);
  const bool result = m_cameras->QueueOpen(id, config);
  m_types[id] = StreamTypeCamera;
  // Only an open with a config counts as a use. Two such opens give 2, and an open with null in
  // between leaves the number as it was.
  if (config) ++m_cameraUses[id];
  return result;
}

// Ends one use of a stream that several elements may show. With a count of 2, the first call
// releases, lowers it to 1 and keeps the type. The second releases again and erases both records.
// A third finds no record for a counted id and returns early.
void CSourceStreamsManager::ReleaseSharedUse(const SourceKind& kind, uint32_t id) {
  CLockGuard guard(&m_typeLock);
  // A counted id released again after its last use has nothing left to close.
  if (id >= kFirstCountedStreamId) {
    auto entry = m_types.find(id);
    // The caller looked the type up before this lock was taken, so it is checked again here: the
    // id may have been removed or reopened as another kind since.
    if (entry == m_types.end() || entry->second != kind.type) return;
  }
  // Called for every use, not just the last, and its result does not decide whether the record
  // stays.
  kind.ops->release(Managers(), kind.Key(id));
  // Another element may still show this stream: its entry stays until the close of the last use.
  auto uses = m_cameraUses.find(id);
  // An id without a count, such as one opened without a config, is treated as being on its last
  // use.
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
  // Recorded whether or not the file opened, so the id still resolves to the picture kind when it
  // is drawn.
  SetStreamType(id, StreamTypePicture);
  return opened;
}

bool CSourceStreamsManager::ChangePicture(uint32_t id, const wchar_t* path) {
  return m_pictures && m_pictures->ChangePath(static_cast<int32_t>(id), path);
}

void CSourceStreamsManager::SetPictureSlot56(const wchar_t* path) {
  // Fills a fixed picture slot. No type is recorded, so GetAllStreams does not list it on account
  // of this call.
  if (m_pictures) m_pictures->Open(kPictureGameBackground, path);
}

uint32_t CSourceStreamsManager::FindPictureStream(const wchar_t* path) {
  return m_pictures ? static_cast<uint32_t>(m_pictures->FindByPath(path)) : 0;
}

bool CSourceStreamsManager::GetPicturePath(uint32_t id, wchar_t* out) {
  return m_pictures && m_pictures->GetPath(static_cast<int32_t>(id), out);
}

void CSourceStreamsManager::ReleaseStream(uint32_t idOrType) {
  // Resolved first, because the record may be erased below and the type is still needed at the
  // end.
  const uint32_t t = TypeOf(idOrType);
  // Nothing is released while the kind's manager is absent.
  if (const SourceKind* kind = ServedKind(t, &SourceOps::release)) {
    // Kinds with shared uses keep their own record until the last use. For the rest the record
    // goes only when release reports success, so a capture that another start still holds keeps
    // its type.
    if (kind->Has(kSourceSharedUses))
      ReleaseSharedUse(*kind, idOrType);
    else if (kind->ops->release(Managers(), kind->Key(idOrType)))
      RemoveStream(idOrType);
  }
  // Cleared by type alone, even if nothing was released above.
  if (m_currentType.load() == t) m_currentType.store(0);
}

bool CSourceStreamsManager::RestartStream(uint32_t id) {
  // Uses GetStreamType and not TypeOf, so a bare type works here only if it was recorded as its
  // own id, as StartRtmpServer does.
  const SourceKind* kind = ServedKind(GetStreamType(id), &SourceOps::restart);
  return kind && kind->Has(kSourceRestartable) && kind->ops->restart(Managers(), kind->Key(id));
}

bool CSourceStreamsManager::IsStreamActive(uint32_t id) {
  const SourceKind* kind = ServedKind(GetStreamType(id), &SourceOps::isActive);
  return kind && kind->ops->isActive(Managers(), kind->Key(id));
}

void CSourceStreamsManager::GetStreamInfo(SIZE* out, uint32_t) {
  if (out) *out = SIZE{0, 0};
}

// Draws in up to three steps: the source itself, then the error picture of its kind, then the
// fallback picture of the layout. fit is updated on the way, so the caller learns which mode goes
// with the picture actually drawn. Both the texture path and the frame path end here.
void CSourceStreamsManager::DrawSource(uint32_t idOrType, int* fit, const DrawTarget& target) {
  const SourceManagers managers = Managers();
  const SourceKind* kind = FindSourceKind(TypeOf(idOrType));
  // Starts as a failure, so an unknown type or an absent manager falls through to the fallback
  // picture.
  HRESULT result = E_FAIL;
  // A missing manager draws no error picture of the kind.
  bool served = false;
  if (kind) {
    *fit = kind->FitBefore(*fit, idOrType, target.texturePath);
    served = kind->ops && kind->ops->draw && kind->ServedBy(managers);
    if (served) {
      // Only the frame path has a frame to write to; it carries the mode into the draw operation.
      // On the texture path target.frame is not set.
      if (!target.texturePath) target.frame->fitMode = *fit;
      result = kind->ops->draw(managers, kind->Key(idOrType), *fit, target);
    }
  }
  const int mode = m_layoutMode.load();
  // This test is stricter than the FAILED test below. A draw that returns S_FALSE gets the error
  // picture if the kind has one; if it has none, the fallback is skipped too, since S_FALSE is not
  // a failure code.
  if (result != S_OK && served && kind->errorPicture != 0 && !SuppressesKindPictures(mode) && m_pictures) {
    // Kinds with this flag show their error picture with mode 0 instead of the fit chosen for the
    // live source.
    if (kind->Has(kSourceErrorPictureFills)) *fit = 0;
    result = DrawPicture(*m_pictures, kind->errorPicture, *fit, target);
  }
  if (FAILED(result)) {
    *fit = 0;
    // Last resort, so its result is not examined. Without a picture manager nothing is drawn.
    if (m_pictures) DrawPicture(*m_pictures, FallbackPicture(mode), *fit, target);
  }
}

bool CSourceStreamsManager::RenderStreamTexture(uint32_t idOrType, unsigned* texture, IPBO* uploadBuffer,
                                                IFBO* frameBuffer, SIZE* frameSize, int* fit, bool isMain) {
  // Works on a copy so that fit may be null, in which case the draw starts from 0.
  int localFit = fit ? *fit : 0;
  DrawTarget target;
  target.texturePath = true;
  target.texture = texture;
  target.uploadBuffer = uploadBuffer;
  target.frameBuffer = frameBuffer;
  target.frameSize = frameSize;
  target.isMain = isMain;
  DrawSource(idOrType, &localFit, target);
  if (fit) *fit = localFit;
  // True even when a fallback picture took the place of the source, so it says nothing about the
  // stream's health.
  return true;
}

bool CSourceStreamsManager::GetStreamFrame(uint32_t idOrType, CFrameBuffer* frame, const RECT* rect, bool isMain) {
  if (!frame) return true;
  // The frame's fitMode is both input and output: it is read here and written back after the draw,
  // which may have changed it.
  int fit = frame->fitMode;
  DrawTarget target;
  target.frame = frame;
  target.rect = rect;
  target.isMain = isMain;
  DrawSource(idOrType, &fit, target);
  frame->fitMode = fit;
  return true;
}

bool CSourceStreamsManager::HasNewFrame(uint32_t id) {
  const SourceKind* kind = ServedKind(GetStreamType(id), &SourceOps::hasNewFrame);
  // A kind needs both the kSourceBeautyFrames flag and the operation. Without them there is never
  // a new frame, and the two calls below do nothing.
  return kind && kind->Has(kSourceBeautyFrames) && kind->ops->hasNewFrame(Managers(), kind->Key(id));
}

void CSourceStreamsManager::GetRawFrame(uint32_t id, CFrameBuffer* out) {
  const SourceKind* kind = ServedKind(GetStreamType(id), &SourceOps::getRawFrame);
  // out stays untouched when the kind does not qualify, so a caller should ask HasNewFrame first.
  if (kind && kind->Has(kSourceBeautyFrames)) kind->ops->getRawFrame(Managers(), kind->Key(id), out);
}

void CSourceStreamsManager::PutProcessedFrame(uint32_t id, CFrameBuffer* frame) {
  const SourceKind* kind = ServedKind(GetStreamType(id), &SourceOps::putProcessedFrame);
  if (kind && kind->Has(kSourceBeautyFrames)) kind->ops->putProcessedFrame(Managers(), kind->Key(id), frame);
}

void CSourceStreamsManager::DecodeStreamToTexture(uint32_t id, unsigned texture, IPBO* uploadBuffer, int* width,
                                                  int* height, bool swapRedBlue) {
  const SourceKind* kind = ServedKind(GetStreamType(id), &SourceOps::decodeToTexture);
  // For other kinds width and height are not written, so the caller should give them starting
  // values.
  if (kind && kind->Has(kSourceRetouched))
    kind->ops->decodeToTexture(Managers(), kind->Key(id), texture, uploadBuffer, width, height, swapRedBlue);
}

void CSourceStreamsManager::GetStreamCrop(uint32_t id, int* width, int* height, int* slimLevel, int* rotation,
                                          int* orientation) {
  const SourceKind* kind = ServedKind(GetStreamType(id), &SourceOps::getCrop);
  if (kind && kind->Has(kSourceRetouched))
    kind->ops->getCrop(Managers(), kind->Key(id), width, height, slimLevel, rotation, orientation);
}

void CSourceStreamsManager::SetProcessed(uint32_t id, bool processed) {
  const uint32_t t = GetStreamType(id);
  // Visits every retouched kind, not just the one of this id, so that at most one type has the
  // flag on. For a camera id with processed true, the camera row gets true and the other retouched
  // rows get false; with processed false, all of them get false.
  for (const SourceKind& kind : SourceKinds()) {
    if (kind.Has(kSourceRetouched) && ServedKind(kind.type, &SourceOps::setProcessed))
      kind.ops->setProcessed(Managers(), kind.Key(id), kind.type == t && processed);
  }
}

void CSourceStreamsManager::SetBeautyProcessor(uint32_t id, IShadeworks* processor) {
  const uint32_t t = GetStreamType(id);
  for (const SourceKind& kind : SourceKinds()) {
    // Works like SetProcessed: the kind of this id gets the processor, and each other retouched
    // kind is handed null.
    if (kind.Has(kSourceRetouched) && ServedKind(kind.type, &SourceOps::setBeautyProcessor))
      kind.ops->setBeautyProcessor(Managers(), kind.Key(id), kind.type == t ? processor : nullptr);
  }
}

void CSourceStreamsManager::SetStreamTargetRect(uint32_t id, const RECT* rect, bool store) {
  if (const SourceKind* kind = ServedKind(GetStreamType(id), &SourceOps::setTargetRect))
    kind->ops->setTargetRect(Managers(), kind->Key(id), rect, store);
}

void CSourceStreamsManager::SetMirror(bool horizontal, bool vertical) {
  if (m_cameras) m_cameras->SetMirror(horizontal, vertical);
}

// Applies to the cameras and the server input as a whole, not to one stream id, as does
// SetRotation. SetMirror reaches the cameras only.
void CSourceStreamsManager::SetSlimLevel(int level) {
  if (m_cameras) m_cameras->SetSlimLevel(level);
  if (m_rtmpInput) m_rtmpInput->SetSlimLevel(level);
}

void CSourceStreamsManager::SetRotation(int code) {
  if (m_cameras) m_cameras->SetRotation(code);
  if (m_rtmpInput) m_rtmpInput->SetRotation(code);
}

void CSourceStreamsManager::SetFps(int fps) {
  // Kept even when no manager exists to take it. Pictures and the OBS input are not given a rate.
  m_fps.store(fps);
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

// DrawSource reads the mode on every draw, so a change affects the picture choice from the next
// draw on.
void CSourceStreamsManager::SetLayoutMode(int mode) { m_layoutMode.store(mode); }

void CSourceStreamsManager::SetDefaultPictureCrop(const RECT* rect, const SIZE* size) {
  // Both pointers are needed; with either one null the earlier crop stays.
  if (m_pictures && rect && size) m_pictures->SetDefaultCrop(*rect, size->cx, size->cy);
}

bool CSourceStreamsManager::LoadDefaultPictures(int landscape) {
  return m_pictures && m_pictures->UseLandscapeDefault(landscape);
}

void CSourceStreamsManager::SetRtmpStreamType(uint32_t type) {
  // Stored even if no kind can act on the selection. ReleaseStream sets it back to 0 when a stream
  // of this type is released.
  m_currentType.store(type);
  if (const SourceKind* kind = ServedKind(type, &SourceOps::select)) kind->ops->select(Managers(), type);
}

int CSourceStreamsManager::GetRtmpServerPort() { return m_rtmpInput ? m_rtmpInput->GetPort() : -1; }

void CSourceStreamsManager::ReleaseGLResources() {
  // Only the picture manager is asked. Call it with the GL context current, since GL objects can
  // be deleted only through a context that has them.
  if (m_pictures) m_pictures->ReleaseGLResources();
}
