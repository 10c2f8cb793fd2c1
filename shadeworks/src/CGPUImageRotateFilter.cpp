#include "src/CGPUImageRotateFilter.h"

#include <cstddef>

#include "src/BgrPixels.h"
#include "texelcore/IVBO.h"

namespace {

// Texture coordinates of the vertices (-1, -1), (1, -1), (-1, 1), (1, 1) per quarter turn.
constexpr float kTurnCoords[4][4][2] = {
    {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
    {{1, 0}, {1, 1}, {0, 0}, {0, 1}},
    {{1, 1}, {0, 1}, {1, 0}, {0, 0}},
    {{0, 1}, {0, 0}, {1, 1}, {1, 0}},
};

}  // namespace

void CGPUImageRotateFilter::Init() {
  CGPUBase::Init();
  UpdateQuad();
}

void CGPUImageRotateFilter::SetRotation(int quarterTurns) {
  m_rotation = quarterTurns;
  if (quarterTurns < 0 || quarterTurns > 3) return;
  m_quadTurn = quarterTurns;
  UpdateQuad();
}

void CGPUImageRotateFilter::UpdateQuad() {
  if (!m_vbo) return;
  for (int i = 0; i < 4; ++i) m_vbo->SetTexCoord(i, kTurnCoords[m_quadTurn][i][0], kTurnCoords[m_quadTurn][i][1]);
  m_vbo->Update();
}

void CGPUImageRotateFilter::TurnPicture(int quarterTurns, const unsigned char* src, int srcWidth, int srcHeight,
                                        unsigned char* dst) {
  const bool sideways = quarterTurns == 1 || quarterTurns == 3;
  const int dstWidth = sideways ? srcHeight : srcWidth;
  const int dstHeight = sideways ? srcWidth : srcHeight;
  const size_t srcStride = BgrPixels::Stride(srcWidth);
  const size_t dstStride = BgrPixels::Stride(dstWidth);
  for (int y = 0; y < dstHeight; ++y) {
    unsigned char* out = dst + dstStride * static_cast<size_t>(y);
    // Output row y walks the source along a column (sideways) or along a row, in a fixed direction.
    ptrdiff_t at = 0;
    ptrdiff_t step = 3;
    switch (quarterTurns) {
      case 1:  // pixel (x, y) <- source (srcWidth - 1 - y, x)
        at = static_cast<ptrdiff_t>(srcWidth - 1 - y) * 3;
        step = static_cast<ptrdiff_t>(srcStride);
        break;
      case 2:  // pixel (x, y) <- source (srcWidth - 1 - x, srcHeight - 1 - y)
        at = static_cast<ptrdiff_t>(srcStride * static_cast<size_t>(srcHeight - 1 - y)) +
             static_cast<ptrdiff_t>(srcWidth - 1) * 3;
        step = -3;
        break;
      case 3:  // pixel (x, y) <- source (y, srcHeight - 1 - x)
        at = static_cast<ptrdiff_t>(srcStride * static_cast<size_t>(srcHeight - 1)) + static_cast<ptrdiff_t>(y) * 3;
        step = -static_cast<ptrdiff_t>(srcStride);
        break;
      default:
        at = static_cast<ptrdiff_t>(srcStride * static_cast<size_t>(y));
        break;
    }
    for (int x = 0; x < dstWidth; ++x, at += step) {
      out[x * 3] = src[at];
      out[x * 3 + 1] = src[at + 1];
      out[x * 3 + 2] = src[at + 2];
    }
  }
}
