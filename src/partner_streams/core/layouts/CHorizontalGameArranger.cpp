/*
 * Arranges landscape game output and decorates it with frame pictures and a title subtitle.
 * Lengths are stored as fractions of a 1920 x 1440 reference and turned into pixels for the
 * current size. AddRect produces the rectangles and also refreshes the pixel lengths in m_p, which
 * both overlay paths read, so it has to run after a size change and before the next overlay.
 * DrawOverlay blends into a frame in memory, DrawOverlayTexture draws with the combiner; both load
 * the pictures on first use. Both rely on the rectangle order: whole output, game, camera if there
 * is one, subtitle band last.
 */
#include "core/layouts/CHorizontalGameArranger.h"

#include "core/base/FrameUtils.h"
#include "flairtext/IWeirdSubtitleManager.h"
#include "partner_streams/ELayoutMode.h"
#include "shadeworks/CProcessorFactory.h"
#include "texelcore/IPBO.h"

namespace {

const wchar_t kCameraFrame[] = L"game_camera_frame_1920.png";
const wchar_t kFrame[] = L"game_frame_bigger_1920.png";
const wchar_t kSmallFrame[] = L"game_frame_smaller_1920.png";
const wchar_t kSubtitleCircle[] = L"game_subtitle_bk_circle_1920.png";
const wchar_t kSubtitleRectangle[] = L"game_subtitle_bk_rectangle_1920.png";

// Each length is divided by the reference side it belongs to, chosen by ofWidth at the same index.
// The order of lengths is therefore a contract: PixelLength and m_p use these indices. A camera
// width of 320 becomes 320 / 1920, one sixth of the output width, and a band height of 180 becomes
// 180 / 1440 = 0.125 of the output height.
LandscapeGameLayout MakeLayout() {
  LandscapeGameLayout layout{
      180, 884, 240, 320, 28, 28, 24, 8, 48, {}, {false, false, false, true, true, true, false, false}};
  const int32_t lengths[8] = {layout.bandHeight, layout.gameHeight, layout.cameraHeight, layout.cameraWidth,
                              layout.frameLeft,  layout.frameRight, layout.frameTop,     layout.frameBottom};
  for (int i = 0; i < 8; ++i) {
    layout.fractions[i] = static_cast<float>(lengths[i]) / (layout.ofWidth[i] ? 1920.0f : 1440.0f);
  }
  return layout;
}

// Length i of the layout at width x height, truncated toward zero.
int32_t PixelLength(int i, int width, int height) {
  // At 1280 x 960 the camera width, index 3, is 1280 / 6 = 213.33, cut to 213, and the band
  // height, index 0, is 960 x 0.125 = 120.
  const LandscapeGameLayout& layout = LandscapeGameLayout::Get();
  const float side = static_cast<float>(layout.ofWidth[i] ? width : height);
  return static_cast<int32_t>(side * layout.fractions[i]);
}

}  // namespace

const LandscapeGameLayout& LandscapeGameLayout::Get() {
  // A function-local static is built once, on the first call, and that initialisation is
  // thread-safe in C++.
  static const LandscapeGameLayout layout = MakeLayout();
  return layout;
}

CHorizontalGameArranger::CHorizontalGameArranger(const std::wstring& skinRoot) : m_skinRoot(skinRoot) {
  m_framePicture.bitsPerPixel = m_smallFramePicture.bitsPerPixel = m_cameraFramePicture.bitsPerPixel = 32;
  m_subtitles = CreateWeirdSubtitleManager();
  // The arranger keeps working without a subtitle manager; the later uses check the pointer and
  // leave out the title.
  if (!m_subtitles) return;
  const std::wstring circle = GameSkinPicturePath(m_skinRoot, kSubtitleCircle);
  const std::wstring rectangle = GameSkinPicturePath(m_skinRoot, kSubtitleRectangle);
  m_subtitles->SetBrameGameTexts(circle.c_str(), rectangle.c_str());
  OutputDebugStringW((rectangle + L"\n" + circle + L"\n").c_str());
}

// Deletes none of the texture names itself. That is the job of ReleaseResources, which has to run
// earlier while the GL context is current.
CHorizontalGameArranger::~CHorizontalGameArranger() {
  DeleteWeirdSubtitleManager(m_subtitles);
  CProcessorFactory::DestroyCombiner(m_combiner);
}

void CHorizontalGameArranger::AddRect(RectMap* rectMap, int mode) {
  const LONG W = m_size.width, H = m_size.height;
  // Done before the early return, so the border lengths follow the current size even when the map
  // is null or already holds this mode.
  for (int i = 0; i < 8; ++i) m_p[i] = PixelLength(i, W, H);
  // An entry already in the map is kept, so rectangles for a new size appear only once the old
  // entry has been removed. The range test relies on the game modes having consecutive values.
  if (!rectMap || mode < LAYOUT_GAME || mode > LAYOUT_GAME_CAMERA2 || rectMap->count(mode)) return;

  const LONG band = m_p[0], game = m_p[1], cameraH = m_p[2], cameraW = m_p[3], frameLeft = m_p[4], frameTop = m_p[6];
  const RECT whole{0, 0, W, H};
  // The camera sits against the right edge, directly on top of the bottom band. At 1920 x 1440 it
  // is {1600, 1020, 1920, 1260}.
  const RECT camera{W - cameraW, H - band - cameraH, W, H - band};
  const RECT bottomBand{0, H - band, W, H};
  std::vector<RECT> rects;
  if (mode == LAYOUT_GAME) {
    // The game lies between two bands of equal height. At 1920 x 1440 it spans 180 to 1260, which
    // is 1920 x 1080.
    rects = {whole, {0, band, W, H - band}, bottomBand};
  } else if (mode == LAYOUT_GAME_CAMERA) {
    // The camera comes after the game and overlaps its lower right corner, so it has to be
    // composed later to stay visible.
    rects = {whole, {0, band, W, H - band}, camera, bottomBand};
  } else {
    // Here the game ends where the camera column begins, from 28 to 1600 at a width of 1920, so
    // the two do not overlap. The last rectangle, used for the subtitle, fills the space under the
    // game down to the bottom band and stops at the camera's left edge.
    rects = {whole,
             {frameLeft, band + frameTop, W - cameraW, band + frameTop + game},
             camera,
             {0, band + game + frameTop, W - cameraW, H - band}};
  }
  rectMap->emplace(mode, std::move(rects));
}

void CHorizontalGameArranger::ComposeFrames(uint8_t* dstPixels, int dstWidth, int dstHeight,
                                            const std::vector<RECT>* rects, const CFrameBuffer* frames, int frameCount,
                                            bool) {
  ComposeGameFrames(dstPixels, dstWidth, dstHeight, rects, frames, frameCount);
}

// The camera has the same size whatever the mode, so mode is ignored. Computing from m_size
// instead of m_p gives a current result even before AddRect has run.
RECT* CHorizontalGameArranger::GetContentRect(RECT* out, int) {
  if (out) *out = RECT{0, 0, PixelLength(3, m_size.width, m_size.height), PixelLength(2, m_size.width, m_size.height)};
  return out;
}

void CHorizontalGameArranger::SetSubtitleText(const wchar_t* text) {
  if (m_subtitles) m_subtitles->SetBrameGameTitle(text, LandscapeGameLayout::Get().subtitleFontSize);
}

void CHorizontalGameArranger::LoadPictures(IPBO* uploadPbo) {
  if (m_picturesLoaded) return;
  // Set before loading, so a picture that cannot be read is not tried again on every frame.
  m_picturesLoaded = true;
  LoadGamePicture(&m_framePicture, GameSkinPicturePath(m_skinRoot, kFrame));
  LoadGamePicture(&m_smallFramePicture, GameSkinPicturePath(m_skinRoot, kSmallFrame));
  LoadGamePicture(&m_cameraFramePicture, GameSkinPicturePath(m_skinRoot, kCameraFrame));
  if (m_subtitles) {
    m_subtitles->SetBrameGameTexts(GameSkinPicturePath(m_skinRoot, kSubtitleCircle).c_str(),
                                   GameSkinPicturePath(m_skinRoot, kSubtitleRectangle).c_str());
  }
  if (uploadPbo) {
    UploadPictures(uploadPbo);
  } else {
    // Loaded from the memory path, the pictures have not reached GL yet; the flag makes the first
    // texture overlay with a pixel buffer upload them.
    m_texturesStale = true;
  }
}

void CHorizontalGameArranger::UploadPictures(IPBO* uploadPbo) {
  UploadGamePicture(&m_frameTexture, m_framePicture, uploadPbo);
  UploadGamePicture(&m_smallFrameTexture, m_smallFramePicture, uploadPbo);
  UploadGamePicture(&m_cameraFrameTexture, m_cameraFramePicture, uploadPbo);
}

// Scales a picture by the ratio of the output to 1920 x 1440 and caches the result per target
// size: a picture 960 wide becomes 640 at an output width of 1280. The returned pointer refers to
// either the picture or the cached copy, so it is not owned by the caller and its content changes
// when another size is requested. Null means there is nothing to draw.
const CFrameBuffer* CHorizontalGameArranger::ScaleToReference(const CFrameBuffer& picture, int outputWidth,
                                                              int outputHeight, ReferenceScaled* scaled) {
  if (!scaled) return nullptr;
  const int width = static_cast<int>(static_cast<float>(outputWidth) * FloatRatio(picture.width, 1920));
  const int height = static_cast<int>(static_cast<float>(outputHeight) * FloatRatio(picture.height, 1440));
  // The cache is keyed by size alone, which works because the pictures are loaded only once. A
  // failed attempt is remembered too and is not repeated until the size changes.
  if (width != scaled->width || height != scaled->height) {
    scaled->width = width;
    scaled->height = height;
    scaled->useOriginal = width == picture.width && height == picture.height;
    // Emptied first, so if scaling is skipped or the buffer cannot be obtained, the check at the
    // end sees no picture instead of the previous size's pixels.
    scaled->copy.width = scaled->copy.height = 0;
    if (width > 0 && height > 0 && !scaled->useOriginal && HoldsGamePicture(picture) && picture.bitsPerPixel == 32) {
      scaled->copy.bitsPerPixel = 32;
      EnsureFrameCapacity(&scaled->copy, width, height, 32);
      scaled->copy.width = width;
      scaled->copy.height = height;
      if (HoldsGamePicture(scaled->copy)) {
        const RECT to{0, 0, width, height};
        const RECT from{0, 0, picture.width, picture.height};
        ScaleFrameIntoRect(scaled->copy.pixels, &to, &width, &height, picture.pixels, &from, &picture.width,
                           &picture.height, false, FRAME_RGBA_TO_RGBA);
      }
    }
  }
  if (scaled->width <= 0 || scaled->height <= 0) return nullptr;
  // At the picture's own size the original is used directly, which saves a copy.
  const CFrameBuffer* result = scaled->useOriginal ? &picture : &scaled->copy;
  return HoldsGamePicture(*result) ? result : nullptr;
}

void CHorizontalGameArranger::DrawOverlay(CFrameBuffer* frame, const std::vector<RECT>* rects, int, int mode) {
  LoadPictures(nullptr);
  if (!rects || rects->empty() || !IsGameOutputFrame(frame)) return;
  // All or nothing: if one of the three pictures is missing, the subtitle is left out as well.
  if (!HoldsGamePicture(m_framePicture) || !HoldsGamePicture(m_smallFramePicture) ||
      !HoldsGamePicture(m_cameraFramePicture)) {
    return;
  }
  const int W = frame->width, H = frame->height;
  // Drawn before the frames, so the frame pictures blend over the title where they meet.
  if (m_subtitles) m_subtitles->DrawBrameGame(frame->pixels, W, H, &rects->back(), FloatRatio(W, 1920));

  const CFrameBuffer* frameScaled = ScaleToReference(m_framePicture, W, H, &m_frameScaled);
  const CFrameBuffer* smallScaled = ScaleToReference(m_smallFramePicture, W, H, &m_smallFrameScaled);
  const CFrameBuffer* cameraScaled = ScaleToReference(m_cameraFramePicture, W, H, &m_cameraFrameScaled);
  if (!frameScaled || !smallScaled || !cameraScaled) return;

  const auto blend = [&](const CFrameBuffer& picture, const RECT& dst, const RECT& src) {
    BlendFrameRect(frame->pixels, W, H, 24, &dst, picture.pixels, picture.width, picture.height, 32, &src);
  };
  const LONG p4 = m_p[4], p5 = m_p[5], p6 = m_p[6], p7 = m_p[7];
  const size_t n = rects->size();
  // The counts are checked along with the mode because the rectangles come from the caller, and
  // indexing a shorter list would read past its end.
  if ((mode == LAYOUT_GAME && n >= 2) || (mode == LAYOUT_GAME_CAMERA && n >= 3)) {
    const RECT& game = (*rects)[1];
    blend(*frameScaled, {game.left, game.top - p6, game.right, game.bottom - p6},
          {0, 0, m_framePicture.width, m_framePicture.height});
    if (mode == LAYOUT_GAME_CAMERA) {
      const RECT& camera = (*rects)[2];
      blend(*cameraScaled, {camera.left, camera.top, camera.right, camera.bottom - p7},
            {0, 0, m_cameraFramePicture.width, m_cameraFramePicture.height});
    }
  } else if (mode == LAYOUT_GAME_CAMERA2 && n >= 3) {
    const RECT& game = (*rects)[1];
    const RECT& camera = (*rects)[2];
    blend(*smallScaled, {game.left - p4, game.top - p6, game.right + p5, game.bottom - p6},
          {0, 0, smallScaled->width, smallScaled->height});
    // Blended after the game's frame, whose right edge reaches p5 pixels into the camera column,
    // so the camera's frame ends up on top there.
    blend(*cameraScaled, {camera.left, camera.top, camera.right, camera.bottom - p7},
          {0, 0, cameraScaled->width, cameraScaled->height});
  }
}

// Needs the GL context current, since it may upload textures and create the combiner before
// drawing.
void CHorizontalGameArranger::DrawOverlayTexture(const std::vector<RECT>* rects, int width, int height, int mode,
                                                 IPBO* uploadPbo) {
  LoadPictures(uploadPbo);
  // The flag is set when pictures were loaded without a pixel buffer or the GL objects were
  // released. Without a buffer it stays set, leaving the upload to a later call.
  if (m_texturesStale && uploadPbo) {
    UploadPictures(uploadPbo);
    m_texturesStale = false;
  }
  // Created on demand, which also covers the first draw after ReleaseResources has destroyed the
  // previous combiner.
  if (!m_combiner) {
    m_combiner = CProcessorFactory::CreateCombiner();
    if (m_combiner) m_combiner->Init();
  }
  if (!m_combiner || !rects || rects->empty() || width < 1 || height < 1) return;

  // The scales for width and height are separate here, while the memory path uses the width ratio
  // alone.
  DrawGameSubtitleTexture(m_subtitles, m_combiner, &m_subtitleTexture, rects->back(), width, height,
                          FloatRatio(width, 1920), FloatRatio(height, 1440), uploadPbo);
  // Alpha is combiner state, so it is set explicitly rather than relying on what the subtitle
  // drawing left behind.
  m_combiner->SetAlpha(1.0f);

  // The pictures are stretched unscaled into their rectangles.
  const LONG p4 = m_p[4], p5 = m_p[5], p6 = m_p[6], p7 = m_p[7];
  const size_t n = rects->size();
  if ((mode == LAYOUT_GAME && n >= 2) || (mode == LAYOUT_GAME_CAMERA && n >= 3)) {
    const RECT& game = (*rects)[1];
    // The frame reaches beyond the game by p6 above and p7 below. At 1920 x 1440 the game {0, 180,
    // 1920, 1260} gets a frame in {0, 156, 1920, 1268}.
    DrawGameTexture(m_combiner, m_frameTexture, {game.left, game.top - p6, game.right, game.bottom + p7}, width,
                    height);
    if (mode == LAYOUT_GAME_CAMERA) {
      const RECT& camera = (*rects)[2];
      DrawGameTexture(m_combiner, m_cameraFrameTexture,
                      {camera.left, camera.top - p7, camera.right, camera.bottom + p7}, width, height);
    }
  } else if (mode == LAYOUT_GAME_CAMERA2 && n >= 3) {
    const RECT& game = (*rects)[1];
    const RECT& camera = (*rects)[2];
    // This frame surrounds the game on all four sides: at a width of 1920 the game's 28 to 1600
    // becomes 0 to 1628. The camera's frame follows and covers the 28 pixels that reach into its
    // column.
    DrawGameTexture(m_combiner, m_smallFrameTexture, {game.left - p4, game.top - p6, game.right + p5, game.bottom + p7},
                    width, height);
    DrawGameTexture(m_combiner, m_cameraFrameTexture, {camera.left, camera.top, camera.right, camera.bottom + p7},
                    width, height);
  }
}

void CHorizontalGameArranger::ReleaseResources() {
  GameTexture* textures[3] = {&m_frameTexture, &m_smallFrameTexture, &m_cameraFrameTexture};
  ReleaseGameGLObjects(&m_combiner, textures, &m_subtitleTexture);
  // The pictures stay in memory, so the next texture overlay only uploads them again without
  // reading files. If they were not loaded yet, LoadPictures takes care of the first upload.
  if (m_picturesLoaded) m_texturesStale = true;
}
