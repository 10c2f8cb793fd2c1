// The double mirror: the left half of the picture stays and its mirror image fills the right half
// (a middle column of an odd width stays as it is). The texture pass draws a six-vertex strip whose
// right half samples the left half backwards; the buffer operation copies pixel j to pixel
// width - 1 - j. The two agree exactly.
// Threads: as CGPUBase.
#pragma once

#include "src/CGPUBase.h"

class CGPUDoubleMirrorFilter : public CGPUBase {
 public:
  CGPUDoubleMirrorFilter() = default;

  void InitVBO() override;
  void ProcessBuffer(unsigned char* pixels, int width, int height) override;
};
