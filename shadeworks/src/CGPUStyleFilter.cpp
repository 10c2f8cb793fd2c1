#include "src/CGPUStyleFilter.h"

#include <mutex>

#include "log.h"

CGPUStyleFilter::CGPUStyleFilter(const char* fragmentSource, std::vector<std::string> pictureNames)
    : m_pictureNames(std::move(pictureNames)) {
  m_fragmentSource = fragmentSource;
  m_pictureNames.resize(5);
}

void CGPUStyleFilter::Uninit() {
  CGPUMulitInputBase::Uninit();
  m_hasPictures = false;
}

void CGPUStyleFilter::LoadResources(const std::string& path) {
  std::string paths[5];
  for (int i = 0; i < 5; ++i) {
    if (i == 0 || !m_pictureNames[i].empty()) paths[i] = path + m_pictureNames[i];
  }
  SetInputImages(paths[0], paths[1], paths[2], paths[3], paths[4]);

  bool all = true;
  std::lock_guard<Utils::CCritSec> hold(m_inputLock);
  for (int i = 0; i < 5; ++i) {
    if (i > 0 && m_pictureNames[i].empty()) continue;
    if (paths[i].empty()) {
      all = false;
    } else if (m_inputImages.find(paths[i]) == m_inputImages.end()) {
      all = false;
      LOGE("colour style picture cannot be loaded: \"%s\"", paths[i].c_str());
    }
  }
  m_hasPictures = all;
}
