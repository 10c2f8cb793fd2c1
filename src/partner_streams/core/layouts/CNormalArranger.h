// The arranger of the seven ordinary layout modes (full, half, 70 %, 80 %, split, picture in
// picture, screen picture in picture), laid out from a fixed table of eight output sizes: the
// frame sizes the camera devices offer. Any other size is laid out as 640 x 480.
#pragma once

#include <cstdint>

#include "core/layouts/CArranger.h"

class IArrangerCollaborators;
class IArrangerRectFilter;

// The layout of one output size, in pixels.
struct NormalLayoutConfig {
  int32_t width, height;
  int32_t splitTop, splitWidth, splitHeight;
  int32_t insetLeft, insetTop, insetWidth, insetHeight;
  int32_t halfTop, halfWidth, halfHeight;
  int32_t half70Top, half70Width, half70Height;
  int32_t half80Top, half80Width, half80Height;
};

// Called by the arranger manager with its lock held; the overlays on the output thread with its GL
// context current. The destructor may run on a thread without a GL context: it hands the filter
// back through the collaborators, whose destroy must allow that.
class CNormalArranger : public CArranger {
 public:
  static constexpr int kConfigCount = 8;
  static const NormalLayoutConfig kConfigs[kConfigCount];

  // collaborators (may be null) supplies the inset's outline filter and must outlive the arranger.
  explicit CNormalArranger(IArrangerCollaborators* collaborators = nullptr);
  // When it returns, the outline filter (if one was made) has been destroyed.
  ~CNormalArranger() override;

  // Chooses the table row of the size; a size outside the table becomes 640 x 480 (row 0). True
  // when the row changed.
  bool ConfirmConfigIndex(int* width, int* height);
  int GetConfigIndex() const { return m_configIndex; }

  void AddRect(RectMap* rectMap, int mode) override;
  // Modes 2 to 5: the two trailing strips black. Mode 6: a white outline around the inset. Writes
  // only into a 24-bit frame whose block holds its whole picture, and only inside the picture.
  void DrawOverlay(CFrameBuffer* frame, const std::vector<RECT>* rects, int count, int mode) override;
  // Mode 6: the outline around the inset, in the filter's current colour.
  void DrawOverlayTexture(const std::vector<RECT>* rects, int width, int height, int mode, IPBO* uploadPbo) override;
  void ReleaseResources() override;

 private:
  // The outline filter, made and initialised on first use; null while none can be made.
  IArrangerRectFilter* FrameFilter();

  int32_t m_configIndex = 0;
  IArrangerRectFilter* m_frameFilter = nullptr;
  IArrangerCollaborators* m_collaborators;
};
