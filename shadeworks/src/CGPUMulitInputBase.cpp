/*
 * Keeps a private cache of extra input textures for a filter and deletes them in Uninit, which
 * therefore needs the GL context to be current.
 */
#include "src/CGPUMulitInputBase.h"

#include <GL/glew.h>

#include <mutex>

// The cache must be emptied here, because it no longer exists when the base destructor runs.
CGPUMulitInputBase::~CGPUMulitInputBase() { CGPUMulitInputBase::Uninit(); }

void CGPUMulitInputBase::Uninit() {
  CGPUBase::Uninit();
  std::lock_guard<Utils::CCritSec> hold(m_inputLock);
  for (const auto& entry : m_inputImages) {
    const GLuint texture = entry.second;
    glDeleteTextures(1, &texture);
  }
  m_inputImages.clear();
}

void CGPUMulitInputBase::SetInputImages(const std::string& path2, const std::string& path3, const std::string& path4,
                                        const std::string& path5, const std::string& path6) {
  const std::string* const paths[5] = {&path2, &path3, &path4, &path5, &path6};
  BindInputImages(m_inputLock, m_inputImages, paths);
}
