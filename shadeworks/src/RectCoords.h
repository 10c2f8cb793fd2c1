// Rectangles of the drawing tools: RECT values (y growing downwards) in pixels of a target of
// width x height, turned into GL coordinates (y growing upwards) or clipped for drawing into a
// 24-bit bottom-up picture in main memory.
// Threads: any thread (plain arithmetic).
#pragma once

#include <algorithm>

#include "src/BgrPixels.h"
#include "win32/base.h"

class IVBO;

namespace RectCoords {

// x_ndc = x * 2 / width - 1.
inline float NdcX(long x, int width) { return static_cast<float>(static_cast<double>(x) * 2.0 / width - 1.0); }
// y_ndc = (height - y) * 2 / height - 1, for a y counted from the top.
inline float NdcY(long y, int height) {
  return static_cast<float>((static_cast<double>(height) - static_cast<double>(y)) * 2.0 / height - 1.0);
}

// Bytes of one row of a 24-bit picture, padded to four bytes.
inline size_t Stride24(int width) { return BgrPixels::Stride(width); }

// The part of rect inside a picture of width x height; false when nothing of it is inside.
inline bool ClipToPicture(const RECT& rect, int width, int height, RECT* clipped) {
  clipped->left = std::max<LONG>(rect.left, 0);
  clipped->top = std::max<LONG>(rect.top, 0);
  clipped->right = std::min<LONG>(rect.right, width);
  clipped->bottom = std::min<LONG>(rect.bottom, height);
  return clipped->left < clipped->right && clipped->top < clipped->bottom;
}

// The colour of a COLORREF (0x00BBGGRR) as the bytes of a BGR pixel.
struct BgrColor {
  unsigned char blue, green, red;
};
inline BgrColor FromColorref(int colorref) {
  const unsigned value = static_cast<unsigned>(colorref);
  return {static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 8),
          static_cast<unsigned char>(value)};
}

// The corners of a rectangle, in the order a quad takes them.
enum class Corner { BottomLeft, BottomRight, TopLeft, TopRight };
// The strip order of a quad, and the order round the edge of an outline.
constexpr Corner kStripOrder[4] = {Corner::BottomLeft, Corner::BottomRight, Corner::TopLeft, Corner::TopRight};
constexpr Corner kLoopOrder[4] = {Corner::BottomLeft, Corner::BottomRight, Corner::TopRight, Corner::TopLeft};

// Puts the corners of rect (of a target of width x height) in GL coordinates into the first four
// positions of quad, z 0 and w 1, in the given order. Only the copy in main memory changes.
// The GL thread (nothing runs on GL here, but the quad belongs to it).
void SetCorners(IVBO* quad, const RECT& rect, int width, int height, const Corner (&order)[4]);
// Draws the x and y of the quad's first four positions in fixed-function immediate mode
// (glBegin (mode) ... glEnd), in the current colour. The GL thread.
void DrawCorners(IVBO* quad, unsigned mode);

}  // namespace RectCoords
