// The base of the colour styles: a filter whose extra inputs are picture files found from one
// resource path. Each picture name is appended to the path as it stands (so a folder path ends with
// its separator; an empty name stands for the path itself) and bound to inputImageTexture2, 3, ...
// in order. A style whose pictures are not all loaded must not be drawn: its samplers would read
// whatever texture is left bound.
//
// Threads: as CGPUBase (the thread whose GL context is current). When Uninit returns, the
// pictures are deleted and HasPictures is false; Init starts with Uninit, so the owner loads the
// pictures again after each Init.
#pragma once

#include <string>
#include <vector>

#include "src/CGPUMulitInputBase.h"

class CGPUStyleFilter : public CGPUMulitInputBase {
 public:
  CGPUStyleFilter(const char* fragmentSource, std::vector<std::string> pictureNames);

  void Uninit() override;
  // Loads (or takes from the cache) the pictures under path; each that cannot be loaded is logged.
  void LoadResources(const std::string& path) override;
  // Whether every picture of the last LoadResources is loaded and bound.
  bool HasPictures() const { return m_hasPictures; }

 private:
  std::vector<std::string> m_pictureNames;
  bool m_hasPictures = false;
};
