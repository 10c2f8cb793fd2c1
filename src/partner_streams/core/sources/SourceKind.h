// The kinds of source the registry knows, each described once: which of its source managers serves
// it, what it can do (capability flags), how its frame is fitted and what stands in when it cannot
// deliver, and the operations the registry forwards to it. The registry looks a stream's kind up by
// its type and asks the row; a kind without a row has no source, and the registry answers for it as
// for a source whose manager is missing.
//
// Threads: the rows are constant. Each operation runs on the thread that called the registry and
// relies on the source manager's own locking.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/CFrameBuffer.h"
#include "texelcore/IFBO.h"
#include "texelcore/IPBO.h"
#include "win32/base.h"

class CImagePlayerManager;
class CCameraManager;
class CScreenCaptureManager;
class CRtmpServerInput;
class CObsInput;
class IShadeworks;

// The registry's source managers as the operations reach them; null where one is missing.
struct SourceManagers {
  CCameraManager* cameras = nullptr;
  CImagePlayerManager* pictures = nullptr;
  CScreenCaptureManager* captures = nullptr;
  CRtmpServerInput* rtmpInput = nullptr;
  CObsInput* obsInput = nullptr;
};

// Which manager serves a kind.
enum class SourceServer { NoManager, Cameras, Pictures, Captures, RtmpInput, ObsInput };

// What a kind can do beyond drawing.
enum SourceCap : uint32_t {
  // Elements that show the same source share its stream: each open is one use, and the entry goes
  // with the release of the last.
  kSourceSharedUses = 1u << 0,
  // One source of the kind serves the whole engine, whatever id binds it: its manager knows it by
  // the type.
  kSourceOneInstance = 1u << 1,
  // It can be opened again in place.
  kSourceRestartable = 1u << 2,
  // The beauty thread takes its raw frames and hands processed ones back.
  kSourceBeautyFrames = 1u << 3,
  // The beauty pass retouches it: decoded into the pass's texture, cropped, given the processor and
  // the pass's verdict.
  kSourceRetouched = 1u << 4,
  // The error picture of the kind is drawn to fill, whatever fit the source had.
  kSourceErrorPictureFills = 1u << 5,
};

// The fit mode set before the kind's frame is asked for.
enum class SourceFit {
  Keep,           // left as the caller had it
  Fill,           // 0
  Whole,          // 1
  WholeWhenMain,  // 1 for the engine-wide source (the argument is the type itself), else 0
  FillOnTexture,  // 0 on the texture path; left as it was on the frame path
};

// Where the output thread wants a frame: into a texture (the GPU path) or into the composed frame
// (the CPU path).
struct DrawTarget {
  bool texturePath = false;
  unsigned* texture = nullptr;
  IPBO* uploadBuffer = nullptr;
  IFBO* frameBuffer = nullptr;
  SIZE* frameSize = nullptr;  // out: the size of what was drawn
  CFrameBuffer* frame = nullptr;
  const RECT* rect = nullptr;
  bool isMain = false;
};

// Draws one of the picture manager's pictures (a picture stream or a reserved picture) with the fit
// given; on the frame path the fit goes into the frame's fit mode first.
HRESULT DrawPicture(CImagePlayerManager& pictures, int32_t pictureId, int fit, const DrawTarget& target);

// A kind's operations. `key` is the id its manager knows the source by (the type itself for a
// one-instance kind, else the stream id). A null operation is one the kind does not have. Each is
// called only while the kind's manager exists.
struct SourceOps {
  // Draws the source with the fit set before the call (on the frame path it is in the frame's fit
  // mode as well); the result is the source's own.
  HRESULT (*draw)(const SourceManagers&, uint32_t key, int fit, const DrawTarget&) = nullptr;
  // Closes the source; true when its entry in the type map goes with it.
  bool (*release)(const SourceManagers&, uint32_t key) = nullptr;
  bool (*isActive)(const SourceManagers&, uint32_t key) = nullptr;
  bool (*restart)(const SourceManagers&, uint32_t key) = nullptr;
  // The rectangle the source is shown in.
  void (*setRect)(const SourceManagers&, uint32_t key, const RECT*) = nullptr;
  // The engine chose this kind (type) as its running source.
  void (*select)(const SourceManagers&, uint32_t type) = nullptr;
  // Beauty thread, for kinds with kSourceBeautyFrames.
  bool (*hasNewFrame)(const SourceManagers&, uint32_t key) = nullptr;
  void (*getRawFrame)(const SourceManagers&, uint32_t key, CFrameBuffer* out) = nullptr;
  void (*putProcessedFrame)(const SourceManagers&, uint32_t key, CFrameBuffer* frame) = nullptr;
  // Beauty thread, for kinds with kSourceRetouched. The processed verdict and the processor go to
  // every retouched kind: the stream's own kind gets the value, the others none (false, null).
  void (*decodeToTexture)(const SourceManagers&, uint32_t key, unsigned texture, IPBO*, int* width, int* height,
                          bool swapRedBlue) = nullptr;
  void (*getCrop)(const SourceManagers&, uint32_t key, int* width, int* height, int* slimLevel, int* rotation,
                  int* orientation) = nullptr;
  void (*setProcessed)(const SourceManagers&, uint32_t key, bool processed) = nullptr;
  void (*setBeautyProcessor)(const SourceManagers&, uint32_t key, IShadeworks* processor) = nullptr;
  // The rectangle the beauty pass frames the source in; store keeps it for later opens.
  void (*setTargetRect)(const SourceManagers&, uint32_t key, const RECT*, bool store) = nullptr;
};

// One row of the table.
struct SourceKind {
  uint32_t type;  // EStreamType
  const char* name;
  SourceServer server;
  uint32_t caps;  // SourceCap bits
  SourceFit fit;
  int32_t errorPicture;  // the reserved picture drawn when the source cannot deliver; 0 none
  const SourceOps* ops;  // null: no source serves the kind

  bool Has(uint32_t cap) const { return (caps & cap) != 0; }
  // The id the kind's manager knows the source of idOrType by.
  uint32_t Key(uint32_t idOrType) const { return Has(kSourceOneInstance) ? type : idOrType; }
  // The kind's manager exists (always false for a kind no manager serves).
  bool ServedBy(const SourceManagers& managers) const;
  // The fit mode before the frame is asked for: fit as the caller had it, for the argument the
  // registry was given.
  int FitBefore(int fit, uint32_t idOrType, bool texturePath) const;
};

// Every kind, one row each; null for a type no row describes.
const SourceKind* FindSourceKind(uint32_t type);
std::span<const SourceKind> SourceKinds();
