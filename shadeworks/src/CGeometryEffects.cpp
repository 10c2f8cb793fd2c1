/*
 * Runs a picture through a fixed order of steps: quarter turn, rescale with the slim warp, then
 * mirror and flip. The setters only record settings; Process and ProcessBuffer read them on each
 * call and rebuild the post list first, because the test for having nothing to do depends on it.
 * Each step's result is the next one's input, and the size after the turn is the source size for
 * the rescale.
 */
#include "src/CGeometryEffects.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "src/BgrPixels.h"
#include "texelcore/IFBO.h"

CGeometryEffects::CGeometryEffects(HWND notifyWindow) : m_notifyWindow(notifyWindow) {}

CGeometryEffects::~CGeometryEffects() = default;

void CGeometryEffects::Init(int width, int height) {
  m_rotateFilter.Init();
  m_slimFilter.Init();
  m_flipFilter.Init();
}

void CGeometryEffects::Uninit() {
  m_rotateFilter.Uninit();
  m_slimFilter.Uninit();
  m_flipFilter.Uninit();
}

void CGeometryEffects::SetSlimLevel(int level) {
  m_slimFilter.SetLevel(level);
  // Reads back the clamped level, so that the test for having nothing to do sees the level the
  // filter uses: 150 is stored as 100, and -5 as 0.
  m_slimLevel = m_slimFilter.GetLevel();
}

void CGeometryEffects::SetRotation(int quarterTurns) {
  m_rotation = quarterTurns;
  m_rotateFilter.SetRotation(quarterTurns);
}

void CGeometryEffects::SetSlimMode(int mode) { m_slimFilter.SetMode(mode); }

void CGeometryEffects::SetVerticalFlip(int on) { m_verticalFlip = static_cast<uint8_t>(on); }

void CGeometryEffects::SetMirror(int horizontal, int vertical) {
  m_horizontalMirror = static_cast<uint8_t>(horizontal);
  m_verticalMirror = static_cast<uint8_t>(vertical);
}

void CGeometryEffects::BuildPostFilters() {
  m_postFilters.clear();
  // Each atomic switch is read once, so the test and the flags below agree even if another thread
  // changes a mirror meanwhile.
  const uint8_t horizontal = m_horizontalMirror, vertical = m_verticalMirror, flip = m_verticalFlip;
  if (horizontal == 1 || vertical == 1 || flip == 1) {
    // A vertical mirror and a vertical flip cancel out: 1 ^ 1 is 0, leaving just the horizontal
    // flag.
    m_flipFilter.SetFlags(horizontal, static_cast<uint8_t>(vertical ^ flip));
    m_postFilters.push_back(&m_flipFilter);
  }
}

bool CGeometryEffects::Process(int* outTexture, unsigned texture, int srcWidth, int srcHeight, int dstWidth,
                               int dstHeight, IFBO* fbo) {
  if (!outTexture || texture == 0 || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1 || !fbo) {
    return false;
  }
  BuildPostFilters();
  if (m_slimLevel == 0 && m_rotation == 0 && srcWidth == dstWidth && srcHeight == dstHeight && m_postFilters.empty()) {
    *outTexture = static_cast<int>(texture);
    return true;
  }
  fbo->Bind(dstWidth, dstHeight);
  int w = srcWidth, h = srcHeight;
  if (m_rotation != 0) {
    // An odd number of quarter turns exchanges the sides: 640 x 480 becomes 480 x 640, which is
    // also the source size given to the slim filter.
    if (m_rotation == 1 || m_rotation == 3) std::swap(w, h);
    fbo->Resize(w, h);
    m_rotateFilter.Draw(texture, false);
    texture = fbo->SwapTexture(w, h);
  }
  fbo->Resize(dstWidth, dstHeight);
  m_slimFilter.SetSourceSize(w, h);
  m_slimFilter.DrawSlim(texture, dstWidth, dstHeight);
  texture = fbo->SwapTexture(dstWidth, dstHeight);
  if (!m_postFilters.empty()) {
    fbo->Resize(dstWidth, dstHeight);
    for (CGPUBase* filter : m_postFilters) {
      filter->Draw(texture, false);
      // Takes the picture just drawn as the next input; GL leaves the result undefined when a draw
      // samples the texture it is rendering to.
      texture = fbo->SwapTexture(dstWidth, dstHeight);
    }
  }
  fbo->Unbind();
  *outTexture = static_cast<int>(texture);
  return true;
}

bool CGeometryEffects::ProcessBuffer(const unsigned char* src, int srcWidth, int srcHeight, unsigned char* dst,
                                     int dstWidth, int dstHeight) {
  if (!src || !dst || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1) return false;
  BuildPostFilters();
  if (m_slimLevel == 0 && m_rotation == 0 && srcWidth == dstWidth && srcHeight == dstHeight && m_postFilters.empty()) {
    // Copies whole rows with their padding, 16 bytes for a row five pixels wide; src and dst must
    // not overlap.
    std::memcpy(dst, src, BgrPixels::Stride(dstWidth) * static_cast<size_t>(dstHeight));
    return true;
  }
  const unsigned char* source = src;
  int w = srcWidth, h = srcHeight;
  if (m_rotation != 0) {
    // The turn the texture pass draws: a value outside 0 .. 3 keeps the one set before.
    const int turn = m_rotation >= 1 && m_rotation <= 3 ? m_rotation : m_rotateFilter.GetQuadTurn();
    if (turn == 1 || turn == 3) std::swap(w, h);
    const size_t bytes = BgrPixels::Stride(w) * static_cast<size_t>(h);
    if (m_rotationBuffer.size() != bytes) m_rotationBuffer.assign(bytes, 0);
    // Takes the size before the turn, while w and h already hold the turned size that the buffer
    // was allocated for.
    CGPUImageRotateFilter::TurnPicture(turn, src, srcWidth, srcHeight, m_rotationBuffer.data());
    source = m_rotationBuffer.data();
  }
  // Level 0 skips the warp, and a warp that returns anything but 0, such as 1 for a source under
  // eight pixels wide in strips mode, falls back to the plain rescale.
  bool written = m_slimFilter.GetLevel() != 0 && m_slimFilter.WarpBuffer(source, w, h, dst, dstWidth, dstHeight) == 0;
  if (!written) written = m_slimFilter.Rescale(source, w, h, dst, dstWidth, dstHeight);
  if (!written) return false;
  // These work in place on the finished dst, hence its size and not the source's.
  for (CGPUBase* filter : m_postFilters) filter->ProcessBuffer(dst, dstWidth, dstHeight);
  return true;
}
