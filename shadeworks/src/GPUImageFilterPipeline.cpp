/*
 * Filters draw in list order, each taking the texture the previous draw left in the frame-buffer
 * object, until the final draw goes to a shared result texture. ProcessTexture needs
 * SetResultTarget to have supplied a record first. Without a lock, or without the pass-through
 * filter that Init makes, the output stays in the frame-buffer object and the result record is not
 * written.
 */
#include "src/GPUImageFilterPipeline.h"

#include <GL/glew.h>

#include <mutex>
#include <new>

#include "src/CGPUBase.h"
#include "src/WaitForGPU.h"
#include "texelcore/IFBO.h"

GPUImageFilterPipeline::~GPUImageFilterPipeline() { delete m_passThrough; }

void GPUImageFilterPipeline::Init() {
  if (!m_passThrough) m_passThrough = new (std::nothrow) CGPUBase();
  if (m_passThrough) m_passThrough->Init();
}

void GPUImageFilterPipeline::Uninit() {
  if (m_passThrough) m_passThrough->Uninit();
}

void GPUImageFilterPipeline::Clear() { m_filters.clear(); }

void GPUImageFilterPipeline::Add(CGPUBase* filter) {
  if (filter) m_filters.push_back(filter);
}

void GPUImageFilterPipeline::SetResultTarget(ResultTextureRecord* record, Utils::CCritSec* lock) {
  m_result = record;
  m_resultLock = lock;
}

void GPUImageFilterPipeline::ProcessBuffer(unsigned char* pixels, int width, int height) {
  for (CGPUBase* filter : m_filters) filter->ProcessBuffer(pixels, width, height);
}

void GPUImageFilterPipeline::ProcessTexture(unsigned texture, int width, int height, IFBO* fbo) {
  if (!fbo || texture == 0 || !m_result) return;
  m_lastPassCount = 0;
  fbo->Bind(width, height);
  const bool toResult = m_resultLock && m_passThrough;
  // Without a result to draw into, every filter draws through the frame-buffer object.
  const size_t throughFbo = toResult && !m_filters.empty() ? m_filters.size() - 1 : m_filters.size();
  // With a result target, three filters give two draws here and one below; an empty list gives
  // none here and one pass-through draw below.
  for (size_t i = 0; i < throughFbo; ++i) {
    m_filters[i]->Draw(texture, false);
    texture = fbo->SwapTexture(width, height);
    ++m_lastPassCount;
  }
  if (toResult) {
    CGPUBase* last = m_filters.empty() ? m_passThrough : m_filters.back();
    std::lock_guard<Utils::CCritSec> hold(*m_resultLock);
    glBindTexture(GL_TEXTURE_2D, m_result->texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    fbo->AttachTexture(m_result->texture);
    last->Draw(texture, false);
    ++m_lastPassCount;
    fbo->RestoreTexture();
    // Written under the same lock as the picture, so a reader holding it never pairs a new texture
    // with an old size.
    m_result->width = width;
    m_result->height = height;
    Utils::WaitForGPU();
  }
  fbo->Unbind();
}
