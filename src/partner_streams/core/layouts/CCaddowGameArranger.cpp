/*
 * Lays out and decorates the game modes for portrait output, and supplies the picture, texture and
 * subtitle helpers that both game arrangers share. AddRect turns a table row chosen by width into
 * rectangles, ComposeFrames scales the sources into them, and one of two overlay paths adds
 * subtitle and frame pictures: DrawOverlay into pixels, DrawOverlayTexture through GL. Both paths
 * share one set of scaled picture copies, and a stale flag tells the GL path when to upload them
 * again. Rectangle order matters: sources are matched by index and the subtitle goes into the last
 * one.
 */
#include "core/layouts/CCaddowGameArranger.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "core/base/FrameUtils.h"
#include "core/sources/CImagePlayer.h"
#include "flairtext/IWeirdSubtitleManager.h"
#include "partner_streams/ELayoutMode.h"
#include "shadeworks/CProcessorFactory.h"
#include "texelcore/CGLObjectFactory.h"
#include "texelcore/IPBO.h"
#include "wgl/wgl.h"

// ---- shared by both game arrangers ----

std::wstring GameSkinPicturePath(const std::wstring& root, const wchar_t* name) {
  // An empty root means the folder of the executable.
  const std::wstring folder = root.empty() ? Utf8ToWide(Win32ExecutableDir()) : root;
  return folder + L"/Skin/img/" + name;
}

void LoadGamePicture(CFrameBuffer* picture, const std::wstring& path) {
  picture->bitsPerPixel = 32;
  // A failed load leaves a 0 x 0 picture, which HoldsGamePicture rejects, so later drawing skips
  // it instead of reading a half-filled buffer.
  if (!LoadImageToFrameBuffer(picture, path.c_str(), 32, true)) {
    picture->width = 0;
    picture->height = 0;
  }
}

bool HoldsGamePicture(const CFrameBuffer& picture) {
  // The capacity is checked along with the size, because a picture can claim dimensions that its
  // buffer doesn't cover.
  return picture.pixels && picture.width > 0 && picture.height > 0 &&
         picture.capacity >= FrameStride(picture.width, picture.bitsPerPixel) * picture.height;
}

namespace {

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

bool IsGameOutputFrame(const CFrameBuffer* frame) {
  return frame && frame->bitsPerPixel == 24 && HoldsGamePicture(*frame);
}

void ComposeGameFrames(uint8_t* dstPixels, int dstWidth, int dstHeight, const std::vector<RECT>* rects,
                       const CFrameBuffer* frames, int frameCount) {
  if (!dstPixels || !rects || !frames || dstWidth < 1 || dstHeight < 1) return;
  // Frame i belongs to rectangle i and the shorter list decides: five rectangles and two frames
  // fill the first two. A negative count is raised to 0 first, since as size_t it would become
  // huge.
  const size_t n = std::min(rects->size(), static_cast<size_t>(std::max(frameCount, 0)));
  for (size_t i = 0; i < n; ++i) {
    const CFrameBuffer& f = frames[i];
    // A skipped frame leaves its place as it was; the frames after it keep their own rectangles.
    // Later frames are painted over earlier ones, so a camera covers the game beneath it.
    if (!HoldsGamePicture(f) || (f.bitsPerPixel != 24 && f.bitsPerPixel != 32)) continue;
    const RECT source{0, 0, f.width, f.height};
    const int conversion = f.bitsPerPixel == 32 ? FRAME_BGRA_TO_BGR24 : FRAME_RGB24_TO_RGB24;
    ScaleFrameIntoRect(dstPixels, &(*rects)[i], &dstWidth, &dstHeight, f.pixels, &source, &f.width, &f.height, false,
                       conversion);
  }
}

void UploadGamePicture(GameTexture* texture, const CFrameBuffer& picture, IPBO* pbo) {
  // The name is made even when nothing can be uploaded yet. Drawing depends on filled, which turns
  // true with the first successful upload and then stays, so a later failure keeps the earlier
  // picture.
  if (!texture->name) texture->name = CGLObjectFactory::CreateTexture();
  if (!pbo || !texture->name || !HoldsGamePicture(picture) || picture.bitsPerPixel != 32) return;
  pbo->Resize(picture.width, picture.height);
  // Four bytes per pixel without row padding: 540 x 312 gives 673920 bytes.
  const unsigned bytes = static_cast<unsigned>(picture.width) * 4u * static_cast<unsigned>(picture.height);
  if (pbo->UploadTextureFrom(texture->name, picture.pixels, bytes, GL_BGRA)) texture->filled = true;
}

void DrawGameTexture(IGPUCombiner* combiner, const GameTexture& texture, const RECT& dst, int width, int height) {
  if (combiner && texture.name && texture.filled) combiner->DrawTextureInRect(texture.name, &dst, width, height, true);
}

void DrawGameSubtitleTexture(IWeirdSubtitleManager* subtitles, IGPUCombiner* combiner, unsigned* texture,
                             const RECT& area, int width, int height, float scaleX, float scaleY, IPBO* pbo) {
  if (!subtitles || !combiner || !texture) return;
  if (!*texture) *texture = CGLObjectFactory::CreateTexture();
  if (!*texture) return;
  int w = 0, h = 0;
  subtitles->RenderBrameGameTexture(*texture, &w, &h, pbo);
  if (w <= 0 || h <= 0) return;
  // The text comes back at its own size and is shrunk to the output: at a scale of 0.28125 a width
  // of 960 becomes 270. Fractions are cut off, and the result is centred in the area.
  w = static_cast<int>(static_cast<float>(w) * scaleX);
  h = static_cast<int>(static_cast<float>(h) * scaleY);
  RECT placed{};
  CenterRectIn(&placed, &area, w, h);
  combiner->DrawTextureInRect(*texture, &placed, width, height, true);
}

void ReleaseGameGLObjects(IGPUCombiner** combiner, GameTexture* textures[3], unsigned* subtitleTexture) {
  // GL names can be deleted only while a context is current. Without one the GL calls are left out
  // and just the references below are dropped.
  if (wglGetCurrentContext()) {
    if (*combiner) (*combiner)->Uninit();
    for (int i = 0; i < 3; ++i) {
      if (textures[i]->name) glDeleteTextures(1, &textures[i]->name);
    }
    if (*subtitleTexture) glDeleteTextures(1, subtitleTexture);
  }
  CProcessorFactory::DestroyCombiner(*combiner);
  *combiner = nullptr;
  // Clearing name and filled together makes the next upload create new textures and keeps the
  // deleted names from being drawn.
  for (int i = 0; i < 3; ++i) *textures[i] = GameTexture{};
  *subtitleTexture = 0;
}

// ---- the portrait arranger ----

// clang-format off
const PortraitGameLayout CCaddowGameArranger::kLayouts[kRowCount] = {
  // width   c0   c1   c2   c3   c4   c5   c6   c7   c8   c9  c10
  { 360, {134, 203,  52,  72, 162, 128,  72,  68, 201,  90, 120}},
  { 540, {201, 304,  80, 108, 243, 192, 108, 102, 302, 136, 180}},
  { 720, {268, 405, 108, 144, 324, 256, 144, 136, 402, 181, 240}},
  {1080, {402, 608, 160, 212, 486, 384, 216, 204, 604, 272, 360}},
};
// clang-format on

namespace {

constexpr int kDefaultRow = 1;  // 540 x 960

// Matches the exact width and ignores the height; -1 leaves the fallback to the caller.
int RowForWidth(int width) {
  for (int i = 0; i < CCaddowGameArranger::kRowCount; ++i) {
    if (CCaddowGameArranger::kLayouts[i].width == width) return i;
  }
  return -1;
}

}  // namespace

CCaddowGameArranger::CCaddowGameArranger(const std::wstring& skinRoot) {
  m_subtitles = CreateWeirdSubtitleManager();
  // Without a subtitle manager the pictures aren't loaded either; layout and composing don't
  // depend on them.
  if (!m_subtitles) return;
  m_subtitles->SetCaddowGameText(GameSkinPicturePath(skinRoot, L"game_video_bk.png").c_str());
  const std::wstring circle = GameSkinPicturePath(skinRoot, L"game_subtitle_bk_circle_1920.png");
  const std::wstring rectangle = GameSkinPicturePath(skinRoot, L"game_subtitle_bk_rectangle_1920.png");
  m_subtitles->SetBrameGameTexts(circle.c_str(), rectangle.c_str());
  OutputDebugStringW((rectangle + L"\n" + circle + L"\n").c_str());
  LoadGamePicture(&m_framePicture, GameSkinPicturePath(skinRoot, L"game_frame_bigger_1920.png"));
  LoadGamePicture(&m_smallFramePicture, GameSkinPicturePath(skinRoot, L"game_frame_smaller_1920.png"));
  LoadGamePicture(&m_cameraFramePicture, GameSkinPicturePath(skinRoot, L"game_camera_frame_1920.png"));
}

// Textures aren't deleted here. ReleaseResources does that and has to run earlier, while the GL
// context is still current.
CCaddowGameArranger::~CCaddowGameArranger() {
  DeleteWeirdSubtitleManager(m_subtitles);
  CProcessorFactory::DestroyCombiner(m_combiner);
}

void CCaddowGameArranger::AddRect(RectMap* rectMap, int mode) {
  int row = RowForWidth(m_size.width);
  if (row < 0) {
    // A width without a row, such as 600, changes the arranger's own size to 540 x 960, so the
    // output size the manager publishes changes with it.
    SetSize(540, 960);
    row = kDefaultRow;
  }
  m_sizeIndex = row;
  // The size and row are settled even when no rectangles are added. An existing entry is kept, so
  // the caller must clear the map to get a new layout.
  if (!rectMap || !IsGameLayoutMode(mode) || rectMap->count(mode)) return;

  const int32_t* c = kLayouts[row].c;
  const LONG W = m_size.width, H = m_size.height;
  std::vector<RECT> rects;
  if (mode == LAYOUT_GAME_PORTRAIT) {
    const RECT game{0, c[7], W, c[7] + c[8]};
    const RECT camera{W - c[10], game.bottom, W, game.bottom + c[9]};
    const RECT band{0, camera.top, camera.left, camera.bottom};
    // At 540 x 960 the game is {0, 102, 540, 404}, the camera {360, 404, 540, 540} and the band
    // left of it {0, 404, 360, 540}. The strips above and below fill the rest. The two sources
    // come first, and the bottom strip comes last because the subtitle is placed there.
    rects = {game, camera, band, {0, 0, W, game.top}, {0, band.bottom, W, H}};
  } else {
    // A 4:3 area around the game, shared by modes 9 to 11.
    const float d = static_cast<float>(W) * 0.1875f / 2.0f;
    // 0.1875 is 3/4 minus 9/16, so d is half of what a 4:3 area has in height over a 16:9 one of
    // the same width. For 540 it is 50.625, the top becomes 201 - 50.625, cut to 150, and the area
    // ends at 555.
    const LONG top = static_cast<LONG>(static_cast<float>(c[0]) - d);
    const RECT area{0, top, W, top + (3 * W) / 4};
    if (mode == LAYOUT_GAME || mode == LAYOUT_GAME_CAMERA) {
      const RECT game{0, c[0], W, c[0] + c[1]};
      rects = {area, game};
      // The camera sits in the game's lower right corner: {432, 425, 540, 505} at width 540. It
      // follows the game in the list so that it is painted over it.
      if (mode == LAYOUT_GAME_CAMERA) rects.push_back({W - c[3], game.bottom - c[2], W, game.bottom});
      rects.push_back({0, game.bottom, W, area.bottom});
    } else {
      const RECT game{0, c[0], W - c[6], c[0] + c[4]};
      const RECT camera{W - c[6], game.bottom - c[5], W, game.bottom};
      // Here the game is narrower and the camera stands beside it, both ending at 444 for width
      // 540. The text band below runs from 444 to 494.
      const LONG bandBottom = static_cast<LONG>(static_cast<float>(game.bottom) + d);
      rects = {area, game, camera, {0, game.bottom, W, bandBottom}};
    }
  }
  rectMap->emplace(mode, std::move(rects));
}

void CCaddowGameArranger::ComposeFrames(uint8_t* dstPixels, int dstWidth, int dstHeight, const std::vector<RECT>* rects,
                                        const CFrameBuffer* frames, int frameCount, bool) {
  ComposeGameFrames(dstPixels, dstWidth, dstHeight, rects, frames, frameCount);
}

// Returns true when the copy's size changed, which tells the caller that its texture is out of
// date. The result is true even if no picture could be drawn into the copy. Only the size is
// compared, as the source pictures are loaded once in the constructor.
bool CCaddowGameArranger::ScalePicture(const CFrameBuffer& source, int width, int height, CFrameBuffer* scaled) {
  if (!scaled || (scaled->width == width && scaled->height == height)) return false;
  scaled->bitsPerPixel = 32;
  scaled->width = std::max(width, 0);
  scaled->height = std::max(height, 0);
  if (width < 1 || height < 1) return true;
  EnsureFrameCapacity(scaled, width, height, 32);
  if (!HoldsGamePicture(*scaled)) return true;
  // Transparent where no source picture (or no scaler) fills it.
  std::memset(scaled->pixels, 0, static_cast<size_t>(FrameStride(width, 32) * height));
  // Leaves the cleared, fully transparent copy in place, so blending it has no visible effect.
  if (!HoldsGamePicture(source) || source.bitsPerPixel != 32) return true;
  const RECT to{0, 0, width, height};
  const RECT from{0, 0, source.width, source.height};
  ScaleFrameIntoRect(scaled->pixels, &to, &width, &height, source.pixels, &from, &source.width, &source.height, false,
                     FRAME_RGBA_TO_RGBA);
  return true;
}

void CCaddowGameArranger::DrawOverlay(CFrameBuffer* frame, const std::vector<RECT>* rects, int, int mode) {
  if (!rects || rects->empty() || !IsGameOutputFrame(frame)) return;
  const int W = frame->width, H = frame->height;
  // Drawn before the picture check, so the subtitle appears even when a frame picture failed to
  // load. The frames need all three pictures, whichever mode is drawn.
  if (m_subtitles) m_subtitles->DrawBrameGame(frame->pixels, W, H, &rects->back(), FloatRatio(W, 1920));
  if (!HoldsGamePicture(m_framePicture) || !HoldsGamePicture(m_smallFramePicture) ||
      !HoldsGamePicture(m_cameraFramePicture)) {
    return;
  }
  const auto blend = [&](const CFrameBuffer& picture, const RECT& dst, const RECT& src) {
    if (HoldsGamePicture(picture)) {
      BlendFrameRect(frame->pixels, W, H, 24, &dst, picture.pixels, picture.width, picture.height, 32, &src);
    }
  };
  const size_t n = rects->size();
  bool rescaled = false;
  if ((mode == LAYOUT_GAME && n >= 2) || (mode == LAYOUT_GAME_CAMERA && n >= 3)) {
    const RECT& game = (*rects)[1];
    rescaled |= ScalePicture(m_framePicture, Width(game), Height(game) + 8, &m_frameScaled);
    const LONG bottom = mode == LAYOUT_GAME ? game.bottom + 8 : game.bottom - 8;
    blend(m_frameScaled, {game.left, game.top - 8, game.right, bottom},
          {0, 0, m_framePicture.width, m_framePicture.height});
    if (mode == LAYOUT_GAME_CAMERA) {
      const RECT& camera = (*rects)[2];
      rescaled |= ScalePicture(m_cameraFramePicture, Width(camera), Height(camera), &m_cameraFrameScaled);
      blend(m_cameraFrameScaled, camera, {0, 0, m_cameraFramePicture.width, m_cameraFramePicture.height});
    }
  } else if (mode == LAYOUT_GAME_CAMERA2 && n >= 3) {
    const RECT& game = (*rects)[1];
    const RECT& camera = (*rects)[2];
    // Both overlay paths ask for the same copy size, here 12 wider and 8 taller than the game (444
    // x 251 for 432 x 243). With different sizes they would force each other to rescale every
    // time.
    rescaled |= ScalePicture(m_smallFramePicture, Width(game) + 12, Height(game) + 8, &m_smallFrameScaled);
    blend(m_smallFrameScaled, {game.left + 2, game.top - 8, game.right + 2, game.bottom},
          {8, 0, m_smallFrameScaled.width, m_smallFrameScaled.height});
    rescaled |= ScalePicture(m_cameraFramePicture, Width(camera), Height(camera), &m_cameraFrameScaled);
    blend(m_cameraFrameScaled, {camera.left, camera.top + 2, camera.right, camera.bottom + 2},
          {1, 1, m_cameraFrameScaled.width, m_cameraFrameScaled.height - 1});
  }
  // The GPU path draws the same scaled copies: they must be uploaded again.
  if (rescaled) m_texturesStale = true;
}

void CCaddowGameArranger::DrawOverlayTexture(const std::vector<RECT>* rects, int width, int height, int mode,
                                             IPBO* uploadPbo) {
  // Without an upload buffer the flag stays set and the upload waits for a later call.
  if (m_texturesStale && uploadPbo) {
    UploadGamePicture(&m_frameTexture, m_frameScaled, uploadPbo);
    UploadGamePicture(&m_smallFrameTexture, m_smallFrameScaled, uploadPbo);
    UploadGamePicture(&m_cameraFrameTexture, m_cameraFrameScaled, uploadPbo);
    m_texturesStale = false;
  }
  if (!m_combiner) {
    // Made at the first draw, where a GL context is current, and made again after ReleaseResources
    // has cleared it.
    m_combiner = CProcessorFactory::CreateCombiner();
    if (m_combiner) m_combiner->Init();
  }
  if (!m_combiner || !rects || rects->empty() || width < 1 || height < 1) return;

  const float scale = FloatRatio(width, 1920);
  DrawGameSubtitleTexture(m_subtitles, m_combiner, &m_subtitleTexture, rects->back(), width, height, scale, scale,
                          uploadPbo);
  m_combiner->SetAlpha(1.0f);

  // Textures show the pictures as scaled by an earlier call; a rescale here is uploaded next call.
  const size_t n = rects->size();
  // On a first call no texture is filled, so DrawGameTexture skips the frames; the rescale sets
  // the flag and the next call uploads and shows them.
  bool rescaled = false;
  if ((mode == LAYOUT_GAME && n >= 2) || (mode == LAYOUT_GAME_CAMERA && n >= 3)) {
    const RECT& game = (*rects)[1];
    rescaled |= ScalePicture(m_framePicture, Width(game), Height(game) + 8, &m_frameScaled);
    // Eight rows above the game make the target as tall as the scaled copy: 304 + 8 = 312 at width
    // 540.
    DrawGameTexture(m_combiner, m_frameTexture, {game.left, game.top - 8, game.right, game.bottom}, width, height);
    if (mode == LAYOUT_GAME_CAMERA) {
      const RECT& camera = (*rects)[2];
      rescaled |= ScalePicture(m_cameraFramePicture, Width(camera), Height(camera), &m_cameraFrameScaled);
      DrawGameTexture(m_combiner, m_cameraFrameTexture, camera, width, height);
    }
  } else if (mode == LAYOUT_GAME_CAMERA2 && n >= 3) {
    const RECT& game = (*rects)[1];
    const RECT& camera = (*rects)[2];
    rescaled |= ScalePicture(m_smallFramePicture, Width(game) + 12, Height(game) + 8, &m_smallFrameScaled);
    // Six columns on each side and eight rows on top match the copy's size, so it is drawn one to
    // one.
    DrawGameTexture(m_combiner, m_smallFrameTexture, {game.left - 6, game.top - 8, game.right + 6, game.bottom}, width,
                    height);
    rescaled |= ScalePicture(m_cameraFramePicture, Width(camera), Height(camera), &m_cameraFrameScaled);
    DrawGameTexture(m_combiner, m_cameraFrameTexture, {camera.left, camera.top + 2, camera.right, camera.bottom + 2},
                    width, height);
  }
  if (rescaled) m_texturesStale = true;
}

RECT* CCaddowGameArranger::GetContentRect(RECT* out, int mode) {
  if (!out) return out;
  int row = RowForWidth(m_size.width);
  // Uses the default row for an unlisted width but, unlike AddRect, leaves the arranger's size
  // alone.
  if (row < 0) row = kDefaultRow;
  const int32_t* c = kLayouts[row].c;
  // The answer is the size of the camera's place, moved to the origin. At width 540 that is 180 x
  // 136 in the portrait mode, 108 x 80 in the next two and 108 x 192 with the camera beside the
  // game. LAYOUT_GAME gets a size although it lays out no camera rectangle.
  switch (mode) {
    case LAYOUT_GAME_PORTRAIT:
      *out = RECT{0, 0, c[10], c[9]};
      break;
    case LAYOUT_GAME:
    case LAYOUT_GAME_CAMERA:
      *out = RECT{0, 0, c[3], c[2]};
      break;
    case LAYOUT_GAME_CAMERA2:
      *out = RECT{0, 0, c[6], c[5]};
      break;
    default:
      *out = RECT{0, 0, 0, 0};
  }
  return out;
}

void CCaddowGameArranger::SetSubtitleText(const wchar_t* text) {
  if (m_subtitles) m_subtitles->SetBrameGameTitle(text, 48);
}

void CCaddowGameArranger::ReleaseResources() {
  GameTexture* textures[3] = {&m_frameTexture, &m_smallFrameTexture, &m_cameraFrameTexture};
  ReleaseGameGLObjects(&m_combiner, textures, &m_subtitleTexture);
  // The scaled copies in memory survive, so no rescale would report a change. Without this flag
  // the new textures would stay empty.
  m_texturesStale = true;
}
