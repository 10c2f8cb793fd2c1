/*
 * Mirrors a picture by two flags that both paths read. On the GPU only the quad's texture
 * coordinates are exchanged, so a change of flags costs one quad update; in main memory
 * ProcessBuffer swaps pixels pairwise in place, without a second buffer.
 */
#include "src/CGPUFlipFilter.h"

#include <algorithm>
#include <cstddef>

#include "src/BgrPixels.h"
#include "texelcore/IVBO.h"

namespace {

// Texture coordinates of the vertices (-1, -1), (1, -1), (-1, 1), (1, 1): index bit 0 horizontal,
// bit 1 vertical.
constexpr float kFlipCoords[4][4][2] = {
    {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
    {{1, 0}, {0, 0}, {1, 1}, {0, 1}},
    {{0, 1}, {1, 1}, {0, 0}, {1, 0}},
    {{1, 1}, {0, 1}, {1, 0}, {0, 0}},
};

void SwapPixels(unsigned char* a, unsigned char* b) {
  std::swap(a[0], b[0]);
  std::swap(a[1], b[1]);
  std::swap(a[2], b[2]);
}

void ReverseRow(unsigned char* row, int width) {
  // Stopping at width / 2 keeps pairs from being swapped back: for width 5, pixels 0 and 4, then 1
  // and 3 change places and pixel 2 stays.
  for (int x = 0; x < width / 2; ++x) SwapPixels(row + x * 3, row + (width - 1 - x) * 3);
}

}  // namespace

void CGPUFlipFilter::Init() {
  CGPUBase::Init();
  UpdateQuad();
}

void CGPUFlipFilter::SetFlags(uint8_t horizontal, uint8_t vertical) {
  if (horizontal == m_horizontal && vertical == m_vertical) return;
  m_horizontal = horizontal;
  m_vertical = vertical;
  UpdateQuad();
}

void CGPUFlipFilter::UpdateQuad() {
  // Flags set before Init wait in the members; Init calls this again once the quad exists.
  if (!m_vbo) return;
  const int index = (m_horizontal ? 1 : 0) | (m_vertical ? 2 : 0);
  for (int i = 0; i < 4; ++i) m_vbo->SetTexCoord(i, kFlipCoords[index][i][0], kFlipCoords[index][i][1]);
  m_vbo->Update();
}

void CGPUFlipFilter::ProcessBuffer(unsigned char* pixels, int width, int height) {
  if (!pixels || width < 1 || height < 1) return;
  const size_t stride = BgrPixels::Stride(width);
  auto row = [&](int y) { return pixels + stride * static_cast<size_t>(y); };
  if (m_horizontal && m_vertical) {
    // A half turn: each pixel of the lower half with its opposite, the middle row reversed.
    for (int y = 0; y < height / 2; ++y) {
      unsigned char* low = row(y);
      unsigned char* high = row(height - 1 - y);
      for (int x = 0; x < width; ++x) SwapPixels(low + x * 3, high + (width - 1 - x) * 3);
    }
    if (height % 2) ReverseRow(row(height / 2), width);
  } else if (m_horizontal) {
    for (int y = 0; y < height; ++y) ReverseRow(row(y), width);
  } else if (m_vertical) {
    // Only width * 3 bytes are swapped, so the row padding stays untouched.
    for (int y = 0; y < height / 2; ++y) std::swap_ranges(row(y), row(y) + width * 3, row(height - 1 - y));
  }
}
