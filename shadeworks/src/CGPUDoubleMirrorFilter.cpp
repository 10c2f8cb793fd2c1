/*
 * Mirrors the left half of a picture onto its right half, by vertex layout for textures and by
 * copying pixels for buffers.
 */
#include "src/CGPUDoubleMirrorFilter.h"

#include <GL/glew.h>

#include <cstring>

#include "src/BgrPixels.h"
#include "texelcore/CGLObjectFactory.h"

void CGPUDoubleMirrorFilter::InitVBO() {
  if (m_vbo) return;
  m_vbo = CGLObjectFactory::CreateVBO(6, GL_STATIC_DRAW);
  if (!m_vbo) return;
  // Across the strip u runs 0, 0.5, 0 while x runs -1, 0, 1, so the right half samples backwards;
  // both halves share the middle vertices.
  static const float kPositions[6][2] = {{-1, 1}, {-1, -1}, {0, 1}, {0, -1}, {1, 1}, {1, -1}};
  static const float kTexCoords[6][2] = {{0, 1}, {0, 0}, {0.5f, 1}, {0.5f, 0}, {0, 1}, {0, 0}};
  for (int i = 0; i < 6; ++i) {
    m_vbo->SetPosition(i, kPositions[i][0], kPositions[i][1], 0.0f, 1.0f);
    m_vbo->SetTexCoord(i, kTexCoords[i][0], kTexCoords[i][1]);
  }
  m_vbo->Update();
}

void CGPUDoubleMirrorFilter::ProcessBuffer(unsigned char* pixels, int width, int height) {
  if (!pixels || width < 1 || height < 1) return;
  const size_t stride = BgrPixels::Stride(width);
  for (int y = 0; y < height; ++y) {
    unsigned char* row = pixels + stride * static_cast<size_t>(y);
    // At width 5, pixel 0 goes to 4 and 1 to 3, and 2 stays. Source and target never overlap, as
    // memcpy requires, because j stays below width / 2.
    for (int j = 0; j < width / 2; ++j) std::memcpy(row + 3 * static_cast<size_t>(width - 1 - j), row + 3 * j, 3);
  }
}
