/*
 * Picks a decoder for a YUV layout, lends out the input textures it needs and draws frames through
 * it. SetFormat comes first, because GetTextures and DrawFrame do nothing without a current
 * decoder. Decoders and textures are made on demand and then reused.
 */
#include "src/CGPUDecoderMgr.h"

#include <new>

#include "src/CGPUImageYUVDecoder.h"
#include "texelcore/CGLObjectFactory.h"

CGPUDecoderMgr::~CGPUDecoderMgr() {
  delete m_planar;
  for (auto& entry : m_decoders) delete entry.second;
}

void CGPUDecoderMgr::SetFormat(int layout) {
  m_layout = layout;
  if (layout == 0) {
    auto found = m_decoders.find(0);
    if (found == m_decoders.end()) {
      auto* decoder = new (std::nothrow) CGPUImageYUVDecoder(0);
      if (!decoder) return;
      decoder->Init();
      found = m_decoders.emplace(0, decoder).first;
    }
    m_current = found->second;
  } else if (layout >= 1 && layout <= 4) {
    if (!m_planar) {
      m_planar = new (std::nothrow) CGPUImageYUVDecoder(static_cast<unsigned>(layout));
      if (!m_planar) return;
      m_planar->Init();
    }
    m_current = m_planar;
  }
}

// The caller's array needs room for three names unless the decoder takes a single texture.
void CGPUDecoderMgr::GetTextures(unsigned* textures, unsigned* count) {
  if (!m_current) return;
  *count = m_current->IsSingleTexture() ? 1 : 3;
  // Only the missing textures are made: going from one to three adds two, and going back keeps all
  // three.
  for (unsigned i = m_textureCount; i < *count; ++i) m_textures[i] = CGLObjectFactory::CreateTexture();
  if (m_textureCount < *count) m_textureCount = *count;
  for (unsigned i = 0; i < *count; ++i) textures[i] = m_textures[i];
}

bool CGPUDecoderMgr::DrawFrame(const unsigned* textures, int count, int layout, int width, int height) {
  if (!m_current) return false;
  // The size reaches the decoder even when the layout differs and nothing is drawn.
  m_current->SetSize(width, height);
  if (layout != m_layout) return false;
  m_current->DrawTextures(textures, count, false);
  return true;
}

void CGPUDecoderMgr::UninitDecoders() {
  if (m_planar) m_planar->Uninit();
  for (auto& entry : m_decoders) entry.second->Uninit();
}
