// The base of filters with extra picture inputs: a CGPUBase with a picture cache of its own whose
// textures it deletes when it is uninitialised (and so also when Init starts over).
// Threads: as CGPUBase; its own lock guards only its own cache. When Uninit or the destructor
// returns, the cached textures are deleted and the cache is empty.
#pragma once

#include "src/CGPUBase.h"

class CGPUMulitInputBase : public CGPUBase {
 public:
  CGPUMulitInputBase() = default;
  ~CGPUMulitInputBase() override;

  void Uninit() override;
  void SetInputImages(const std::string& path2, const std::string& path3, const std::string& path4,
                      const std::string& path5, const std::string& path6) override;

 protected:
  Utils::CCritSec m_inputLock;
  ImageCache m_inputImages;
};
