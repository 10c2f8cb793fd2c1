// Exchanges red and blue: the texture pass outputs (b, g, r, a); the buffer operation exchanges
// bytes 0 and 2 of every pixel. The two agree exactly.
// Threads: as CGPUBase.
#pragma once

#include "src/CGPUBase.h"

class CGPUSwapRBFilter : public CGPUBase {
 public:
  CGPUSwapRBFilter();

  void ProcessBuffer(unsigned char* pixels, int width, int height) override;
};
