/*
 * Gives arrangers default behaviour, with empty drawing operations and a stored size and
 * orientation, plus two helpers that centre and clip rectangles.
 */
#include "core/layouts/CArranger.h"

#include <algorithm>

CArranger::CArranger() = default;
CArranger::~CArranger() = default;

void CArranger::AddRect(RectMap*, int) {}

void CArranger::ComposeFrames(uint8_t*, int, int, const std::vector<RECT>*, const CFrameBuffer*, int, bool) {}

void CArranger::DrawOverlay(CFrameBuffer*, const std::vector<RECT>*, int, int) {}

void CArranger::DrawOverlayTexture(const std::vector<RECT>*, int, int, int, IPBO*) {}

RECT* CArranger::GetContentRect(RECT* out, int) {
  if (out) *out = RECT{0, 0, 0, 0};
  return out;
}

void CArranger::SetSize(int width, int height) {
  m_size.width = width;
  m_size.height = height;
}

const ArrangerSize* CArranger::GetSize() { return &m_size; }

void CArranger::SetOrientation(int orientation) { m_orientation = orientation; }

int CArranger::GetOrientation() { return m_orientation; }

void CArranger::ReleaseResources() {}

void CArranger::SetSubtitleText(const wchar_t*) {}

void CenterRectIn(RECT* out, const RECT* box, int width, int height) {
  if (!out || !box) return;
  // The subtraction is done in 64 bits, so edges far apart cannot overflow a 32-bit LONG.
  const int64_t boxWidth = static_cast<int64_t>(box->right) - box->left;
  const int64_t boxHeight = static_cast<int64_t>(box->bottom) - box->top;
  if (height > boxHeight || width > boxWidth) {
    *out = *box;
    return;
  }
  // For box {10, 20, 110, 70} and a size of 40 x 20, left is 10 + 30 and top is 20 + 15, giving
  // {40, 35, 80, 55}.
  const int64_t left = box->left + (boxWidth - width) / 2;
  const int64_t top = box->top + (boxHeight - height) / 2;
  *out = RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + width),
              static_cast<LONG>(top + height)};
}

bool ClipRectToCanvas(RECT* rect, int width, int height) {
  if (!rect || width < 1 || height < 1) return false;
  // rect is changed even when the result is false. On a 20 x 20 canvas {-10, 5, 30, 40} becomes
  // {0, 5, 20, 20}, while {30, 0, 40, 10} becomes {30, 0, 20, 10}, with right below left, so test
  // the result before using rect.
  rect->left = std::max<LONG>(rect->left, 0);
  rect->top = std::max<LONG>(rect->top, 0);
  rect->right = std::min<LONG>(rect->right, width);
  rect->bottom = std::min<LONG>(rect->bottom, height);
  return rect->right > rect->left && rect->bottom > rect->top;
}
