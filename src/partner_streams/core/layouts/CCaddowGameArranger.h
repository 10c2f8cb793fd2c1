// The game broadcast layouts for portrait output (width below height): the game picture with the
// streamer's camera beside or inside it, decorative frame pictures around both, and a subtitle band
// that shows the game title on its background pictures. Also the pieces both game arrangers share.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/CFrameBuffer.h"
#include "core/layouts/CArranger.h"

class IGPUCombiner;
class IPBO;
class IWeirdSubtitleManager;

// ---- shared by both game arrangers ----

// A GL texture of a game arranger and whether an upload has given it a picture yet: a texture
// without storage samples as opaque black, so it is never drawn.
struct GameTexture {
  unsigned name = 0;
  bool filled = false;
};

// root + "/Skin/img/" + name; root empty: the running executable's folder.
std::wstring GameSkinPicturePath(const std::wstring& root, const wchar_t* name);
// Loads a picture file as 32 bits, rows bottom-up; a file that cannot be read leaves 0 x 0.
void LoadGamePicture(CFrameBuffer* picture, const std::wstring& path);
// A picture with a size and a block that holds it.
bool HoldsGamePicture(const CFrameBuffer& picture);
// A 24-bit output frame whose block holds its whole picture.
bool IsGameOutputFrame(const CFrameBuffer* frame);
// Scales frame i whole into rectangle i of a 24-bit destination, for i below both counts.
void ComposeGameFrames(uint8_t* dstPixels, int dstWidth, int dstHeight, const std::vector<RECT>* rects,
                       const CFrameBuffer* frames, int frameCount);
// Makes the texture when missing and uploads a 32-bit picture into it through pbo (GL_BGRA).
// An empty picture or no pbo uploads nothing. GL context current.
void UploadGamePicture(GameTexture* texture, const CFrameBuffer& picture, IPBO* pbo);
// Draws a filled texture into dst of the bound target of width x height, blending by alpha.
void DrawGameTexture(IGPUCombiner* combiner, const GameTexture& texture, const RECT& dst, int width, int height);
// The title subtitle on the GPU path: rendered at reference size into *texture, scaled by
// (scaleX, scaleY), centred in area when it fits (else area itself) and drawn. GL context current.
void DrawGameSubtitleTexture(IWeirdSubtitleManager* subtitles, IGPUCombiner* combiner, unsigned* texture,
                             const RECT& area, int width, int height, float scaleX, float scaleY, IPBO* pbo);
// Deletes the three textures, the subtitle texture and the combiner's GL objects when a GL context
// is current (otherwise they go with the context), destroys the combiner and forgets every name.
void ReleaseGameGLObjects(IGPUCombiner** combiner, GameTexture* textures[3], unsigned* subtitleTexture);

// ---- the portrait arranger ----

// One row of the size table, chosen by the output width. c0 top of the game picture (modes 9 to
// 11), c1 its height (9, 10), c2 and c3 height and width of the camera inset (10), c4 height of the
// narrowed game picture (11), c5 and c6 height and width of the side camera (11), c7 top and c8
// height of the game picture (8), c9 and c10 height and width of the camera (8).
struct PortraitGameLayout {
  int32_t width;
  int32_t c[11];
};

// Not locked: the arranger manager calls every operation with its lock held (the subtitle text
// from the UI thread too, so it never meets a draw). AddRect and the overlays run on the output
// thread, the GPU overlay with its GL context current. The destructor makes no GL call: GL objects
// go with ReleaseResources (output thread, context current) or with the context itself.
class CCaddowGameArranger : public CArranger {
 public:
  static constexpr int kRowCount = 4;
  static const PortraitGameLayout kLayouts[kRowCount];

  // skinRoot: the folder holding "Skin"; empty for the running executable's folder.
  explicit CCaddowGameArranger(const std::wstring& skinRoot = {});
  // When it returns the subtitle manager, the combiner object and the pictures are gone.
  ~CCaddowGameArranger() override;

  // Modes 8 to 11. A width outside the table makes the size 540 x 960 first.
  void AddRect(RectMap* rectMap, int mode) override;
  void ComposeFrames(uint8_t* dstPixels, int dstWidth, int dstHeight, const std::vector<RECT>* rects,
                     const CFrameBuffer* frames, int frameCount, bool reversed) override;
  // Subtitle into the last rectangle, frame pictures around the game (r1) and camera (r2).
  void DrawOverlay(CFrameBuffer* frame, const std::vector<RECT>* rects, int count, int mode) override;
  void DrawOverlayTexture(const std::vector<RECT>* rects, int width, int height, int mode, IPBO* uploadPbo) override;
  // The size of the camera rectangle of the mode; empty outside modes 8 to 11.
  RECT* GetContentRect(RECT* out, int mode) override;
  void SetSubtitleText(const wchar_t* text) override;
  // Output thread, GL context current: deletes the textures and the combiner's GL objects; the
  // next GPU overlay makes them again. When it returns no GL object of the arranger is left.
  void ReleaseResources() override;

  int GetSizeIndex() const { return m_sizeIndex; }
  bool HasSubtitleManager() const { return m_subtitles != nullptr; }

  // Scales source whole into scaled at width x height (a copy at the source's own size). False,
  // and nothing done, when scaled already has that size. Without a source picture the scaled one is
  // transparent.
  static bool ScalePicture(const CFrameBuffer& source, int width, int height, CFrameBuffer* scaled);

 private:
  IWeirdSubtitleManager* m_subtitles = nullptr;
  int32_t m_sizeIndex = 1;
  CFrameBuffer m_framePicture, m_frameScaled;
  CFrameBuffer m_smallFramePicture, m_smallFrameScaled;
  CFrameBuffer m_cameraFramePicture, m_cameraFrameScaled;
  IGPUCombiner* m_combiner = nullptr;
  GameTexture m_frameTexture, m_smallFrameTexture, m_cameraFrameTexture;
  unsigned m_subtitleTexture = 0;
  bool m_texturesStale = true;
};
