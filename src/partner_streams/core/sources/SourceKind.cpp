#include "core/sources/SourceKind.h"

#include <array>

#include "core/sources/CCameraManager.h"
#include "core/sources/CImagePlayerManager.h"
#include "core/sources/CObsInput.h"
#include "core/sources/CRtmpServerInput.h"
#include "core/sources/CScreenCaptureManager.h"
#include "partner_streams/EStreamType.h"

// Picks the route by texturePath. The texture route does not use fit, so a caller that needs it
// there has to keep its own value; the frame route needs target.frame to be non-null. Picture
// streams, the game background and reserved pictures can all pass through here, differing only in
// pictureId.
HRESULT DrawPicture(CImagePlayerManager& pictures, int32_t pictureId, int fit, const DrawTarget& target) {
  if (target.texturePath) return pictures.GetTexture(pictureId, target.texture, target.uploadBuffer, target.frameSize);
  // DrawToRect has no fit parameter, so the frame is the only way to pass it. The value stays in
  // the frame after the call.
  target.frame->fitMode = fit;
  return pictures.DrawToRect(pictureId, target.frame, target.rect);
}

namespace {

// ---- cameras: one per stream id, shared by the elements that show the same device ----------------
constexpr SourceOps kCameraOps{
    .draw = [](const SourceManagers& s, uint32_t key, int, const DrawTarget& to) -> HRESULT {
      // The frame route is settled first because target.texture may be null there. On the texture
      // route the name is read through that pointer, so a null one must end in E_FAIL before the
      // dereference.
      if (!to.texturePath) return s.cameras->GetFrame(key, to.frame, to.rect, to.isMain);
      return to.texture
                 ? s.cameras->RenderTexture(key, *to.texture, to.uploadBuffer, to.frameBuffer, to.frameSize, to.isMain)
                 : E_FAIL;
    },
    // The registry counts the uses: the entry goes with the last one, not here.
    .release = [](const SourceManagers& s, uint32_t key) { return s.cameras->QueueClose(key); },
    .isActive = [](const SourceManagers& s, uint32_t key) { return s.cameras->IsOpened(key); },
    .restart = [](const SourceManagers& s, uint32_t key) { return s.cameras->QueueReopen(key); },
    .setRect = [](const SourceManagers& s, uint32_t key, const RECT* rect) { s.cameras->SetTargetRect(key, rect); },
    .hasNewFrame = [](const SourceManagers& s, uint32_t key) { return s.cameras->HasNewFrame(key); },
    .getRawFrame = [](const SourceManagers& s, uint32_t key, CFrameBuffer* out) { s.cameras->GetRawFrame(key, out); },
    .putProcessedFrame = [](const SourceManagers& s, uint32_t key,
                            CFrameBuffer* frame) { s.cameras->PutProcessedFrame(key, frame); },
    .decodeToTexture = [](const SourceManagers& s, uint32_t key, unsigned texture, IPBO* upload, int* width,
                          int* height,
                          bool swap) { s.cameras->DecodeToTexture(key, texture, upload, width, height, swap); },
    .getCrop = [](const SourceManagers& s, uint32_t key, int* width, int* height, int* slim, int* rotation,
                  int* orientation) { s.cameras->GetCrop(key, width, height, slim, rotation, orientation); },
    // Every camera but this one is left with no verdict and no processor.
    .setProcessed = [](const SourceManagers& s, uint32_t key,
                       bool processed) { s.cameras->SetProcessed(key, processed); },
    .setBeautyProcessor = [](const SourceManagers& s, uint32_t key,
                             IShadeworks* processor) { s.cameras->SetBeautyProcessor(key, processor); },
    .setTargetRect = [](const SourceManagers& s, uint32_t key, const RECT* rect,
                        bool store) { s.cameras->SetTargetRectEx(key, rect, store); },
};

// ---- pictures: one player per stream id ----------------------------------------------------------
constexpr SourceOps kPictureOps{
    .draw = [](const SourceManagers& s, uint32_t key, int fit,
               const DrawTarget& to) { return DrawPicture(*s.pictures, static_cast<int32_t>(key), fit, to); },
    .release = [](const SourceManagers& s, uint32_t key) { return s.pictures->Close(static_cast<int32_t>(key)); },
    .isActive = [](const SourceManagers& s, uint32_t key) { return s.pictures->IsPlaying(static_cast<int32_t>(key)); },
    .restart = [](const SourceManagers& s, uint32_t key) { return s.pictures->Reload(static_cast<int32_t>(key)); },
};

// The game background is the picture kept under reserved id 56, whatever id names it.
constexpr SourceOps kGameBackgroundOps{
    .draw = [](const SourceManagers& s, uint32_t, int fit,
               const DrawTarget& to) { return DrawPicture(*s.pictures, kPictureGameBackground, fit, to); },
};

// ---- screen captures: regions and windows one per id, the display and game capture shared -------
constexpr SourceOps kCaptureOps{
    .draw = [](const SourceManagers& s, uint32_t key, int, const DrawTarget& to) -> HRESULT {
      // The key is a stream id for regions and windows but the type for the shared captures: a
      // window bound to id 250 arrives as 250, a game bound to id 250 as 15.
      if (!to.texturePath) return s.captures->GetFrame(key, to.frame, to.rect);
      return to.texture ? s.captures->RenderTexture(key, *to.texture, to.uploadBuffer, to.frameSize) : E_FAIL;
    },
    .release = [](const SourceManagers& s, uint32_t key) { return s.captures->Close(key); },
    .isActive = [](const SourceManagers& s, uint32_t key) { return s.captures->IsCapturing(key); },
    .restart = [](const SourceManagers& s, uint32_t key) { return s.captures->RestartStream(key); },
};

// ---- the local RTMP input: one stream at a time, of type 8 or 16 ---------------------------------
constexpr SourceOps kRtmpOps{
    .draw = [](const SourceManagers& s, uint32_t, int, const DrawTarget& to) -> HRESULT {
      // No key is passed on, since the input has one current stream whichever of its two types is
      // asked for. The null test below protects the dereference of the texture pointer.
      if (!to.texturePath) return s.rtmpInput->GetFrame(to.frame, to.rect, to.isMain);
      return to.texture
                 ? s.rtmpInput->RenderTexture(*to.texture, to.uploadBuffer, to.frameBuffer, to.frameSize, to.isMain)
                 : E_FAIL;
    },
    // The server keeps running, and the entry stays.
    .release =
        [](const SourceManagers& s, uint32_t) {
          s.rtmpInput->StopCurrentStream();
          return false;
        },
    .isActive = [](const SourceManagers& s, uint32_t type) { return s.rtmpInput->IsActive(static_cast<int>(type)); },
    .setRect = [](const SourceManagers& s, uint32_t, const RECT* rect) { s.rtmpInput->SetRect(rect); },
    .select = [](const SourceManagers& s, uint32_t type) { s.rtmpInput->SetStreamType(static_cast<int>(type)); },
    .hasNewFrame = [](const SourceManagers& s, uint32_t) { return s.rtmpInput->HasNewFrame(); },
    .getRawFrame = [](const SourceManagers& s, uint32_t, CFrameBuffer* out) { s.rtmpInput->GetRawFrame(out); },
    .putProcessedFrame = [](const SourceManagers& s, uint32_t,
                            CFrameBuffer* frame) { s.rtmpInput->PutProcessedFrame(frame); },
    .decodeToTexture = [](const SourceManagers& s, uint32_t, unsigned texture, IPBO* upload, int* width, int* height,
                          bool swap) { s.rtmpInput->DecodeToTexture(texture, upload, width, height, swap); },
    .getCrop = [](const SourceManagers& s, uint32_t, int* width, int* height, int* slim, int* rotation,
                  int* orientation) { s.rtmpInput->GetCrop(width, height, slim, rotation, orientation); },
    .setProcessed = [](const SourceManagers& s, uint32_t, bool processed) { s.rtmpInput->SetProcessed(processed); },
    .setBeautyProcessor = [](const SourceManagers& s, uint32_t,
                             IShadeworks* processor) { s.rtmpInput->SetBeautyProcessor(processor); },
};

// ---- the OBS input: one shared-memory channel ----------------------------------------------------
constexpr SourceOps kObsOps{
    .draw = [](const SourceManagers& s, uint32_t, int, const DrawTarget& to) -> HRESULT {
      if (!to.texturePath) return s.obsInput->GetFrame(to.frame, to.rect);
      // The pointer itself is handed over, not the texture name behind it, so nothing is
      // dereferenced at this point.
      return s.obsInput->RenderTexture(to.texture, to.uploadBuffer, to.frameSize);
    },
    // The entry stays until the type map forgets it.
    .release =
        [](const SourceManagers& s, uint32_t) {
          s.obsInput->Close();
          return false;
        },
    .isActive = [](const SourceManagers& s, uint32_t) { return s.obsInput->IsOpened(); },
    // Its frame size.
    .setRect = [](const SourceManagers& s, uint32_t, const RECT* rect) { s.obsInput->SetSize(rect); },
};

// The one-instance flag is left out on purpose of the key: without it Key returns the stream id,
// which is how the camera manager tells its cameras apart.
constexpr uint32_t kCameraCaps = kSourceSharedUses | kSourceRestartable | kSourceBeautyFrames | kSourceRetouched;

// Rows that share an operation set can still differ in what they may do, so the flags have to be
// checked as well as the pointers. The display and game rows use kCaptureOps, which has restart,
// yet lack kSourceRestartable. Likewise only the first of the two kRtmpOps rows has
// kSourceRetouched, so a walk over the retouched kinds reaches the RTMP input once. Fields are
// given by position, in the order SourceKind declares them, and the array takes its length from
// the rows.
constexpr std::array kKinds{
    SourceKind{StreamTypeCamera, "camera", SourceServer::Cameras, kCameraCaps, SourceFit::Fill, kPictureCameraError,
               &kCameraOps},
    SourceKind{StreamTypePicture, "picture", SourceServer::Pictures, kSourceRestartable, SourceFit::WholeWhenMain,
               kPictureError, &kPictureOps},
    SourceKind{StreamTypeDesktopRegion, "desktop region", SourceServer::Captures,
               kSourceRestartable | kSourceErrorPictureFills, SourceFit::Whole, kPictureScreenError, &kCaptureOps},
    SourceKind{StreamTypeRtmp, "phone camera", SourceServer::RtmpInput,
               kSourceOneInstance | kSourceBeautyFrames | kSourceRetouched, SourceFit::Fill, 0, &kRtmpOps},
    SourceKind{StreamTypeGameBackground, "game background", SourceServer::Pictures, 0, SourceFit::FillOnTexture, 0,
               &kGameBackgroundOps},
    SourceKind{StreamTypeMonitorCapture, "display", SourceServer::Captures, kSourceOneInstance, SourceFit::Whole, 0,
               &kCaptureOps},
    SourceKind{StreamTypeWindow, "window", SourceServer::Captures, kSourceRestartable | kSourceErrorPictureFills,
               SourceFit::Whole, kPictureWindowError, &kCaptureOps},
    SourceKind{StreamTypeGame, "game", SourceServer::Captures, kSourceOneInstance, SourceFit::Whole, 0, &kCaptureOps},
    SourceKind{StreamTypeRtmpAlt, "phone screen", SourceServer::RtmpInput, kSourceOneInstance | kSourceBeautyFrames,
               SourceFit::Fill, 0, &kRtmpOps},
    SourceKind{StreamTypeGameBackgroundAlt, "game background", SourceServer::Pictures, 0, SourceFit::FillOnTexture, 0,
               &kGameBackgroundOps},
    // A guidance rectangle has no frames: the output never asks for one.
    SourceKind{StreamTypeBackground, "background fill", SourceServer::NoManager, 0, SourceFit::Keep, 0, nullptr},
    SourceKind{StreamTypeObsInput, "OBS input", SourceServer::ObsInput, kSourceOneInstance, SourceFit::Keep, 0,
               &kObsOps},
};

}  // namespace

// Looks only at the manager this row names: a desktop region is unserved while captures is null,
// even if the cameras exist. A true result is what allows the row's operations to be called.
bool SourceKind::ServedBy(const SourceManagers& managers) const {
  switch (server) {
    case SourceServer::Cameras:
      return managers.cameras != nullptr;
    case SourceServer::Pictures:
      return managers.pictures != nullptr;
    case SourceServer::Captures:
      return managers.captures != nullptr;
    case SourceServer::RtmpInput:
      return managers.rtmpInput != nullptr;
    case SourceServer::ObsInput:
      return managers.obsInput != nullptr;
    case SourceServer::NoManager:
      break;
  }
  // Reached by the background fill, whose ops pointer is null, so a caller that tests ServedBy
  // first does not follow it. A new server value without a case above would also end here and
  // count as unserved.
  return false;
}

// Computes the fit without storing it; the caller has to put the result where the drawing reads
// it.
int SourceKind::FitBefore(int fit, uint32_t idOrType, bool texturePath) const {
  // The parameter hides the row's field of the same name, so this-> is needed to reach the rule
  // instead of the caller's value.
  switch (this->fit) {
    case SourceFit::Fill:
      return 0;
    case SourceFit::Whole:
      return 1;
    case SourceFit::WholeWhenMain:
      // A picture asked for by its type gets 1, while one asked for by a stream id such as 340
      // gets 0.
      return idOrType == type ? 1 : 0;
    case SourceFit::FillOnTexture:
      // With a caller's fit of 1 the texture path yields 0 and the frame path keeps 1.
      return texturePath ? 0 : fit;
    case SourceFit::Keep:
      break;
  }
  return fit;
}

const SourceKind* FindSourceKind(uint32_t type) {
  // The loop variable must stay a reference: its address is returned, and a copy would be gone by
  // then. The pointer leads into the constant table, so it stays valid and needs no release.
  for (const SourceKind& kind : kKinds) {
    if (kind.type == type) return &kind;
  }
  // An unknown type is an ordinary result, so callers must test for null before reading the row.
  return nullptr;
}

// The span views the table itself and copies nothing. It includes the background fill row, so code
// that walks it must check the flags or the manager before using ops.
std::span<const SourceKind> SourceKinds() { return kKinds; }
