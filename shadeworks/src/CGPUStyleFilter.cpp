/*
 * Finds a style's one to five pictures under a resource path and loads them on two separate sides:
 * as GL inputs for drawing, and decoded in main memory for the buffer tables. Both sides resolve
 * names through PicturePaths and count as ready only when every needed picture has loaded. A
 * derived class builds the tables and sets the stage that ProcessBuffer runs.
 */
#include "src/CGPUStyleFilter.h"

#include <mutex>

#include "log.h"

CGPUStyleFilter::CGPUStyleFilter(const char* fragmentSource, std::vector<std::string> pictureNames)
    : m_pictureNames(std::move(pictureNames)) {
  m_fragmentSource = fragmentSource;
  // Fixes the list at five slots, so that indices 0 to 4 are valid: a shorter list gains empty
  // names, a longer one loses its tail.
  m_pictureNames.resize(5);
}

void CGPUStyleFilter::Uninit() {
  CGPUMulitInputBase::Uninit();
  m_hasPictures = false;
}

std::vector<std::string> CGPUStyleFilter::PictureNames() const {
  std::vector<std::string> names{m_pictureNames[0]};
  for (size_t i = 1; i < m_pictureNames.size(); ++i) {
    if (!m_pictureNames[i].empty()) names.push_back(m_pictureNames[i]);
  }
  return names;
}

std::vector<std::string> CGPUStyleFilter::PicturePaths(const std::string& path) const {
  std::vector<std::string> paths(5);
  for (int i = 0; i < 5; ++i) {
    if (i == 0 || !m_pictureNames[i].empty()) paths[i] = path + m_pictureNames[i];
  }
  return paths;
}

void CGPUStyleFilter::LoadResources(const std::string& path) {
  const std::vector<std::string> paths = PicturePaths(path);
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

void CGPUStyleFilter::LoadBufferResources(const std::string& path) {
  // Released first, so that a failed load leaves no tables from an earlier path.
  ReleaseBufferResources();
  const std::vector<std::string> paths = PicturePaths(path);
  std::vector<BgrPicture> pictures;
  bool all = true;
  for (int i = 0; i < 5; ++i) {
    if (i > 0 && m_pictureNames[i].empty()) continue;
    BgrPicture picture;
    if (paths[i].empty()) {
      all = false;
    } else if (!LoadBgrPicture(paths[i].c_str(), &picture)) {
      all = false;
      LOGE("colour style picture cannot be loaded: \"%s\"", paths[i].c_str());
    }
    // Unnamed slots add nothing, so positions follow PictureNames() and not the slots: the names
    // a, empty, c give pictures[1] from c.
    pictures.push_back(std::move(picture));
  }
  if (!all) return;
  BuildBufferTables(pictures);
  m_hasBufferPictures = true;
}

void CGPUStyleFilter::ReleaseBufferResources() {
  ReleaseBufferTables();
  m_hasBufferPictures = false;
}

void CGPUStyleFilter::BufferStage(int width, int height, ColourPixelStages* stages) {
  if (m_hasBufferPictures && width > 0 && height > 0) SetBufferStage(width, height, stages);
}

void CGPUStyleFilter::ProcessBuffer(unsigned char* pixels, int width, int height) {
  ColourPixelStages stages;
  BufferStage(width, height, &stages);
  RunColourPixelPass(pixels, width, height, stages);
}
