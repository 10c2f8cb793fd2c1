// The game broadcast layouts for landscape (and square) output: modes 9 to 11, laid out on a
// reference canvas of 1920 x 1440 whose lengths are fractions applied to the output size. Mode 8
// has no landscape layout.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/CFrameBuffer.h"
#include "core/layouts/CArranger.h"
#include "core/layouts/CCaddowGameArranger.h"

class IGPUCombiner;
class IPBO;
class IWeirdSubtitleManager;

// The layout's lengths on the reference canvas, their fractions of the canvas (single precision,
// computed once) and the subtitle's font size.
struct LandscapeGameLayout {
  int32_t bandHeight, gameHeight, cameraHeight, cameraWidth, frameLeft, frameRight, frameTop, frameBottom;
  int32_t subtitleFontSize;
  // bandHeight / 1440 ... frameBottom / 1440, in the order of the lengths.
  float fractions[8];
  // true: the fraction is of the width (1920), else of the height (1440).
  bool ofWidth[8];

  static const LandscapeGameLayout& Get();
};

// Not locked: the arranger manager calls every operation with its lock held. AddRect and the
// overlays run on the output thread, the GPU overlay with its GL context current. The destructor
// makes no GL call: GL objects go with ReleaseResources (output thread, context current) or with the
// context itself.
class CHorizontalGameArranger : public CArranger {
 public:
  // skinRoot: the folder holding "Skin"; empty for the running executable's folder.
  explicit CHorizontalGameArranger(const std::wstring& skinRoot = {});
  // When it returns the subtitle manager, the combiner object and the pictures are gone.
  ~CHorizontalGameArranger() override;

  // Lays the lengths out for the current size, then modes 9 to 11.
  void AddRect(RectMap* rectMap, int mode) override;
  void ComposeFrames(uint8_t* dstPixels, int dstWidth, int dstHeight, const std::vector<RECT>* rects,
                     const CFrameBuffer* frames, int frameCount, bool reversed) override;
  // Subtitle into the last rectangle, frame pictures around the game (r1) and camera (r2).
  void DrawOverlay(CFrameBuffer* frame, const std::vector<RECT>* rects, int count, int mode) override;
  void DrawOverlayTexture(const std::vector<RECT>* rects, int width, int height, int mode, IPBO* uploadPbo) override;
  // The size of the camera rectangle, for every mode.
  RECT* GetContentRect(RECT* out, int mode) override;
  void SetSubtitleText(const wchar_t* text) override;
  // Output thread, GL context current: deletes the textures and the combiner's GL objects; the
  // next GPU overlay uploads the pictures again. When it returns no GL object of the arranger is left.
  void ReleaseResources() override;

  // The pixel lengths of the last AddRect, in the layout's order (p0 to p7).
  const int32_t* GetPixelLengths() const { return m_p; }
  bool HasSubtitleManager() const { return m_subtitles != nullptr; }

  // A picture scaled to the reference canvas at one output size: its own pixels, a scaled copy, or
  // none. Kept between calls; rescaled only when the target size changes.
  struct ReferenceScaled {
    int32_t width = 0, height = 0;  // the target size last asked for
    bool useOriginal = false;
    CFrameBuffer copy;
  };
  // The picture at (trunc(outputWidth x pictureWidth / 1920), trunc(outputHeight x pictureHeight /
  // 1440)); null when that size has a side of 0 or less.
  static const CFrameBuffer* ScaleToReference(const CFrameBuffer& picture, int outputWidth, int outputHeight,
                                              ReferenceScaled* scaled);

 private:
  void LoadPictures(IPBO* uploadPbo);
  void UploadPictures(IPBO* uploadPbo);

  std::wstring m_skinRoot;
  bool m_picturesLoaded = false;
  bool m_texturesStale = false;
  IWeirdSubtitleManager* m_subtitles = nullptr;
  IGPUCombiner* m_combiner = nullptr;
  GameTexture m_frameTexture, m_smallFrameTexture, m_cameraFrameTexture;
  unsigned m_subtitleTexture = 0;
  CFrameBuffer m_framePicture, m_smallFramePicture, m_cameraFramePicture;
  ReferenceScaled m_frameScaled, m_smallFrameScaled, m_cameraFrameScaled;
  int32_t m_p[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};
